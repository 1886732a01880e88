#!/usr/bin/env bash
# Builds the Debian package with CPack, checks it with lintian, installs it into a fresh
# root of this machine's own Debian release made by debootstrap, and there runs
# `tellwater2 --version` and a start under Xvfb (inside network namespaces: the main
# window must map, the LOGIN must reach the installed tellwater-peer, the settings must
# land in ~/.config/Tellwater2/, and SIGTERM must end it with a LOGOUT).
# Usage: bash packaging/deb.sh [--build-dir DIR] [--keep-root]   (needs root)
# The Debian mirror is the one this machine's apt uses (TW_DEBIAN_MIRROR overrides it);
# the bare debootstrap root is cached in ~/.cache/tellwater2/ and copied for each run.
set -u
cd "$(dirname "$0")/.."
SOURCE="$PWD"
BUILD="$SOURCE/build-deb"
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) BUILD="$(cd "$2" && pwd)" || exit 2; shift 2 ;;
        --keep-root) DEBROOT_KEEP=1; shift ;;
        *) echo "usage: $0 [--build-dir DIR] [--keep-root]" >&2; exit 2 ;;
    esac
done
source "$SOURCE/tests/system/netns.sh"
source "$SOURCE/tests/system/desktop.sh"
source "$SOURCE/tests/system/debroot.sh"
netns_require
desktop_require debootstrap lintian chroot dpkg-deb
step() { echo "== $*"; }

# --- The package.
step "building the package in $BUILD"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$SOURCE" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || netns_fail "cmake failed"
fi
cmake --build "$BUILD" --target tellwater2 tellwater-peer tw_package_files >/dev/null || netns_fail "the build failed"
rm -f "$BUILD"/tellwater2_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null) || netns_fail "cpack failed"
DEB="$(ls "$BUILD"/tellwater2_*.deb)"
echo "package: $DEB ($(stat -c %s "$DEB") bytes)"
dpkg-deb -f "$DEB" Package Version Depends Recommends Suggests
step "lintian"
lintian --suppress-tags initial-upload-closes-no-bugs "$DEB" 2>&1 | grep -v 'root privileges'
lintian_rc=${PIPESTATUS[0]}
[ "$lintian_rc" -eq 0 ] || netns_fail "lintian reported errors (status $lintian_rc)"
echo "lintian: no errors"

# --- A fresh root of this machine's release.
release="$(debroot_release)"
[ -n "$release" ] || netns_skip "no VERSION_CODENAME in /etc/os-release"
netns_setup
trap 'netns_cleanup; debroot_cleanup' EXIT
debroot_unpack "$release"
cp "$DEB" "$ROOT/tmp/"
[ ! -e "$ROOT/usr/bin/tellwater2" ] || netns_fail "the root is not clean"

step "apt-get install ./$(basename "$DEB") in the root"
chroot "$ROOT" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$TW_WORK/apt.log" 2>&1 &&
    chroot "$ROOT" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "/tmp/$(basename "$DEB")" >>"$TW_WORK/apt.log" 2>&1 ||
    { tail -n 30 "$TW_WORK/apt.log" >&2; netns_fail "the package did not install"; }
echo "installed: $(chroot "$ROOT" dpkg-query -W -f='${Package} ${Version} ${Status}' tellwater2)"
for f in /usr/bin/tellwater2 /usr/bin/tellwater-peer /usr/share/tellwater2/help/index.html \
    /usr/share/applications/net.example.tellwater2.desktop /usr/share/metainfo/net.example.tellwater2.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/net.example.tellwater2.svg /usr/share/man/man1/tellwater2.1.gz; do
    [ -e "$ROOT$f" ] || netns_fail "$f is missing in the root"
done
# The firewalls' descriptions of the port, the ufw profile kept as a configuration file.
for f in /etc/ufw/applications.d/tellwater2 /usr/lib/firewalld/services/tellwater2.xml; do
    [ -s "$ROOT$f" ] || netns_fail "$f is missing in the root"
done
grep -q '^ports=51000/udp$' "$ROOT/etc/ufw/applications.d/tellwater2" || netns_fail "the ufw profile names another port"
grep -q '<port protocol="udp" port="51000"/>' "$ROOT/usr/lib/firewalld/services/tellwater2.xml" ||
    netns_fail "the firewalld service names another port"
dpkg-deb -I "$DEB" conffiles | grep -qx /etc/ufw/applications.d/tellwater2 ||
    netns_fail "the ufw profile is not a configuration file of the package"

# --- The installed program, in the namespaces, from inside the root.
export DISPLAY=""  # desktop_xvfb sets it before the start; --version needs none
step "tellwater2 --version in the root"
version="$(in_root "$NS_A" tw-a 10 tellwater2 --version)" || netns_fail "tellwater2 --version failed: $version"
echo "$version"
[ "$version" = "tellwater2 $(dpkg-deb -f "$DEB" Version | sed 's/-[0-9]*$//')" ] || netns_fail "unexpected: $version"

step "a start under Xvfb in the root"
desktop_xvfb 120
# The X server's abstract socket belongs to namespace A, so the root needs no bind mount.
in_root "$NS_B" tw-b 110 tellwater-peer watch --for 100 --kind Tellwater2 >"$TW_WORK/watch" 2>&1 &
TW_PIDS+=($!)
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-b"'
in_root "$NS_A" tw-a 60 tellwater2 >"$TW_WORK/program.out" 2>&1 &
PROGRAM_PID=$!
TW_PIDS+=("$PROGRAM_PID")
win="$(wait_window 20 '^Tellwater 2$')" || netns_fail "no main window: $(cat "$TW_WORK/program.out")"
echo "main window mapped: $win"
expect_line "$TW_WORK/watch" 10 '"event":"Login"' '"MachineName":"tw-a"'
echo "LOGIN of tw-a seen by the installed tellwater-peer"
kill -TERM "$PROGRAM_PID"
for _ in $(seq 1 100); do kill -0 "$PROGRAM_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PROGRAM_PID" 2>/dev/null && netns_fail "SIGTERM did not end the program"
wait "$PROGRAM_PID"
rc=$?
[ "$rc" -eq 0 ] || netns_fail "the program ended with status $rc"
expect_line "$TW_WORK/watch" 10 '"event":"Logout"' '"MachineName":"tw-a"'
echo "SIGTERM: status 0, LOGOUT seen"
# The home of the root's user 0, as its own passwd names it.
root_home="$(awk -F: '$3 == 0 {print $6; exit}' "$ROOT/etc/passwd")"
[ -f "$ROOT$root_home/.config/Tellwater2/Tellwater2.INI" ] || netns_fail "no settings in ~/.config/Tellwater2/"
[ ! -e "$ROOT/usr/bin/Tellwater2.INI" ] || netns_fail "settings written beside /usr/bin/tellwater2"
echo "settings in $root_home/.config/Tellwater2/Tellwater2.INI, none in /usr/bin"
echo "deb: all steps passed"
