#!/usr/bin/env bash
# Runs the unit tests again as an ordinary user when the suite runs as root (as CI does),
# so that the cases about files the user may not write run somewhere instead of being
# skipped. Usage: run_unprivileged.sh UNIT_TEST_BINARY
set -u
binary="${1:?path of the unit test binary}"
# Under CI a skip is a failure: CI runs as root, so these cases must run somewhere.
skip() {
    [ "${CI:-}" = true ] && { echo "FAIL (a skip under CI): $*"; exit 1; }
    echo "SKIP: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "not root; the unit tests already run as an ordinary user"
command -v setpriv >/dev/null || skip "setpriv is not installed"
user_id=65534  # nobody
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The build tree may sit below a directory only root can enter.
cp "$binary" "$work/unit_tests"
mkdir "$work/tmp"
chmod 755 "$work" "$work/unit_tests"
chown "$user_id:$user_id" "$work/tmp"
cd "$work/tmp" || exit 1
exec setpriv --reuid="$user_id" --regid="$user_id" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$work/tmp" TMPDIR="$work/tmp" "$work/unit_tests" --gtest_brief=1
