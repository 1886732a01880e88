# Shared by the scripts that try the program in fresh Debian roots (source it after
# netns.sh): the mirror this machine's apt uses, and bare debootstrap roots (minbase)
# cached in ~/.cache/tellwater2/ as tar files, unpacked anew for each run.

TW_ROOT_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/tellwater2"

# debroot_mirror: the Debian mirror of this machine's apt sources (TW_DEBIAN_MIRROR
# overrides it); empty when none is known.
debroot_mirror() {
    local mirror="${TW_DEBIAN_MIRROR:-}"
    if [ -z "$mirror" ]; then
        mirror="$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v security | head -n 1)"
        [ -n "$mirror" ] || mirror="$(grep -hs '^deb ' /etc/apt/sources.list | awk '{print $2}' | grep -v security | head -n 1)"
    fi
    echo "$mirror"
}

# debroot_release: the code name of this machine's own release (bookworm, trixie, ...).
debroot_release() {
    (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# debroot_base RELEASE: prints the path of the cached bare root of RELEASE, made by
# debootstrap from the machine's mirror when it is not there yet. Skips the test (status
# 77) when no mirror is known or debootstrap cannot fetch the root.
debroot_base() {
    local release="$1" mirror tmp_root base="$TW_ROOT_CACHE/debootstrap-$1.tar"
    mkdir -p "$TW_ROOT_CACHE"
    if [ ! -s "$base" ]; then
        mirror="$(debroot_mirror)"
        [ -n "$mirror" ] || netns_skip "no Debian mirror known (set TW_DEBIAN_MIRROR)"
        command -v debootstrap >/dev/null || netns_skip "debootstrap is not installed"
        echo "== debootstrap (minbase, $release) from $mirror" >&2
        tmp_root="$(mktemp -d /var/tmp/tellwater2-bootstrap.XXXXXX)"
        chmod 755 "$tmp_root"  # the root's own /, which every user must be able to enter
        # The archive keyring names every release's signing keys; an older debootstrap
        # knows a newer release by the script of the development one.
        local script=()
        [ -e "/usr/share/debootstrap/scripts/$release" ] || script=(/usr/share/debootstrap/scripts/sid)
        if ! debootstrap --variant=minbase "$release" "$tmp_root" "$mirror" "${script[@]}" \
            >"$TW_ROOT_CACHE/debootstrap-$release.log" 2>&1; then
            tail -n 20 "$TW_ROOT_CACHE/debootstrap-$release.log" >&2
            rm -rf "$tmp_root"
            netns_skip "debootstrap could not fetch a $release root from the mirror"
        fi
        tar -C "$tmp_root" -cf "$base.part.$$" . && mv "$base.part.$$" "$base"
        rm -rf "$tmp_root"
    fi
    echo "$base"
}

# debroot_unpack RELEASE: a clean root of RELEASE in ROOT (a new folder under /var/tmp),
# with the machine's resolv.conf and /proc; debroot_cleanup takes it down again (kept
# when DEBROOT_KEEP=1). APT_CACHE=DIR binds DIR as its apt archive, so that packages
# fetched once are reused by later runs.
ROOT=""
DEBROOT_KEEP="${DEBROOT_KEEP:-0}"
debroot_unpack() {
    local base
    base="$(debroot_base "$1")" || exit $?
    ROOT="$(mktemp -d "/var/tmp/tellwater2-$1-root.XXXXXX")"
    echo "== a clean $1 root in $ROOT"
    tar -C "$ROOT" -xf "$base" || netns_fail "cannot unpack the root"
    chmod 755 "$ROOT"
    cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
    mount -t proc proc "$ROOT/proc" || netns_fail "cannot mount /proc in the root"
    if [ -n "${APT_CACHE:-}" ]; then
        mkdir -p "$APT_CACHE"
        mount --bind "$APT_CACHE" "$ROOT/var/cache/apt/archives" || netns_fail "cannot bind the apt cache"
        mkdir -p "$ROOT/var/cache/apt/archives/partial"
    fi
    mkdir -p "$ROOT/run/tw" && chmod 700 "$ROOT/run/tw"
}

debroot_cleanup() {
    [ -n "$ROOT" ] || return 0
    umount "$ROOT/var/cache/apt/archives" 2>/dev/null
    umount "$ROOT/proc" 2>/dev/null
    if [ "$DEBROOT_KEEP" -eq 1 ]; then echo "root kept in $ROOT"; else rm -rf --one-file-system "$ROOT"; fi
}

# in_root NS HOST SECONDS COMMAND...: COMMAND in the root, in namespace NS under host
# name HOST (set before entering the root, which may have no hostname program), as its
# root user in /root with HOME=/root and XDG_RUNTIME_DIR=/run/tw, killed after SECONDS.
# Only in a subshell ($(...) or &): it execs timeout, so that the pid of the background
# job is timeout's and a signal to it reaches COMMAND.
in_root() {
    local ns="$1" host="$2" seconds="$3"
    shift 3
    exec timeout -k 2 "$seconds" ip netns exec "$ns" unshare --uts -- sh -c 'hostname "$0" && exec "$@"' "$host" \
        chroot "$ROOT" env -C /root HOME=/root XDG_RUNTIME_DIR=/run/tw DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb "$@"
}

# apt_in_root COMMAND...: COMMAND in the root on the machine's own network (fetching
# packages from the mirror is installing them, not traffic of the program). Roots of
# parallel runs share APT_CACHE, so one at a time holds it.
apt_in_root() {
    if [ -n "${APT_CACHE:-}" ]; then
        flock "$APT_CACHE.lock" chroot "$ROOT" env HOME=/root DEBIAN_FRONTEND=noninteractive "$@"
    else
        chroot "$ROOT" env HOME=/root DEBIAN_FRONTEND=noninteractive "$@"
    fi
}
