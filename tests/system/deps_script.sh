#!/usr/bin/env bash
# scripts/deps.sh for an ordinary user without sudo: it names the missing packages and
# the command that installs them, and exits with status 1; "run" asks only for what
# building and running needs, "test" for the test tools as well. Nothing is installed:
# a stand-in dpkg-query reports every package missing, and the script runs as nobody.
# Usage: deps_script.sh SOURCE-DIR
set -u
SOURCE="${1:?the source tree}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
chmod 755 "$work/bin/dpkg-query"
cp "$SOURCE/scripts/deps.sh" "$work/deps.sh" && chmod 644 "$work/deps.sh"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || {
        [ "${CI:-}" = true ] && { echo "FAIL (a skip under CI): setpriv is missing" >&2; exit 1; }
        echo "SKIP: setpriv is missing" >&2
        exit 77
    }
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
for mode in run test; do
    "${as_user[@]}" env PATH="$work/bin:/usr/bin:/bin" HOME="$work" bash "$work/deps.sh" "$mode" \
        </dev/null >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" -eq 1 ] || fail "deps.sh $mode ended with status $rc: $(cat "$work/out" "$work/err")"
    grep -q 'sudo: command not found' "$work/err" && fail "deps.sh $mode still calls sudo"
    grep -q "^These Debian packages are missing: .*qt6-base-dev" "$work/err" || fail "no package list: $(cat "$work/err")"
    grep -q "apt-get update && apt-get install .*qt6-base-dev" "$work/err" || fail "no install command: $(cat "$work/err")"
    case "$mode" in
        run) ! grep -Eq 'clang|xdotool|libgtest-dev|libbenchmark-dev|imagemagick' "$work/err" ||
            fail "deps.sh run asks for test tools: $(cat "$work/err")" ;;
        test) grep -Eq 'xdotool.*libgtest-dev|libgtest-dev.*xdotool' "$work/err" ||
            fail "deps.sh test leaves out the test tools: $(cat "$work/err")" ;;
    esac
done
echo "deps_script: the missing packages and the install command, status 1"
