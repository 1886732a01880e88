#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing, through sudo when not root.
# Usage: deps.sh [run|test]   run: what building and running the program needs;
#                             test (the default): that and the tests' and packaging's tools.
# Without root and without a usable sudo it names the missing packages and the command
# that installs them, and exits with status 1.
set -euo pipefail
run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n libcanberra-dev libcanberra0
              libxcb1-dev libxcb-keysyms1-dev fonts-ipafont-gothic)
test_packages=(clang clang-format libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-utils iproute2 imagemagick
               desktop-file-utils appstream lintian debootstrap openbox xfwm4 nftables)
# The desktop-session tests: a Wayland compositor and Qt's Wayland platform, a session bus
# and a StatusNotifierItem host; python3 reads the firewalld service of the install check.
test_packages+=(weston qt6-wayland lxqt-panel dbus-daemon dbus-bin python3)
# Japanese typed through Mozc on ibus and on fcitx5 (with its Qt 6 module), on a jp106 keyboard.
test_packages+=(ibus ibus-mozc fcitx5 fcitx5-mozc fcitx5-frontend-qt6 x11-xkb-utils)
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
command="apt-get install ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo=(sudo)
  elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
    sudo=(sudo)  # sudo asks for the password on the terminal
  else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  su -c 'apt-get update && $command'" >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
