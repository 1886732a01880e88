#!/usr/bin/env bash
# The README's two commands on a fresh machine: a bare debootstrap root (minbase) of a
# Debian release with a copy of the source tree and nothing else. `scripts/deps.sh run`
# must install what running needs and nothing of the test tools; `scripts/start.sh`,
# inside a network namespace under Xvfb, must build both programs and map the main
# window, and a message sent by the tellwater-peer built there from the other namespace
# must be confirmed; SIGTERM ends it. Then the test command, with warnings as errors
# (as CI runs it), installs the test tools, builds everything and runs the unit and
# window tests there.
# Usage: fresh_machine.sh RELEASE SOURCE-DIR   (needs root)
# Bare roots and the packages fetched for them are cached in ~/.cache/tellwater2/.
set -u
RELEASE="${1:?the Debian release, e.g. bookworm}"
SOURCE="$(cd "${2:?the source tree}" && pwd)"
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/debroot.sh"
# CI must try every release: a root that cannot be made there is a failure.
if [ "${CI:-}" = "true" ]; then
    netns_skip() { netns_fail "$* (no skipping under CI)"; }
fi
step() { echo "== [$RELEASE, $((SECONDS - started)) s] $*"; }
started=$SECONDS
netns_require
desktop_require debootstrap chroot
netns_setup
trap 'netns_cleanup; debroot_cleanup' EXIT
APT_CACHE="$TW_ROOT_CACHE/apt-$RELEASE"
debroot_unpack "$RELEASE"
for tool in cmake g++ Xvfb; do
    [ -z "$(chroot "$ROOT" sh -c "command -v $tool")" ] || netns_fail "the root is not bare: it has $tool"
done

# A copy without any build folder, as a fresh clone has it.
tree=/root/tellwater2
mkdir -p "$ROOT$tree"
tar -C "$SOURCE" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$ROOT$tree" -xf - ||
    netns_fail "cannot copy the source tree"

installed() { chroot "$ROOT" dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# Package installation reaches the mirror, so it runs on the machine's own network;
# start.sh then finds everything in place and runs its own deps.sh call without fetching.
step "scripts/deps.sh run"
apt_in_root bash "$tree/scripts/deps.sh" run >"$TW_WORK/deps-run.log" 2>&1 ||
    { tail -n 30 "$TW_WORK/deps-run.log" >&2; netns_fail "deps.sh run failed"; }
for p in libgtest-dev libbenchmark-dev xvfb xdotool clang; do
    installed "$p" && netns_fail "deps.sh run installed the test tool $p"
done

step "scripts/start.sh in namespace A"
desktop_xvfb 3000
in_root "$NS_A" tw-a 1500 bash "$tree/scripts/start.sh" >"$TW_WORK/start.out" 2>&1 &
START_PID=$!
TW_PIDS+=("$START_PID")
win="$(wait_start_window "$START_PID" "$TW_WORK/start.out")" || exit 1
step "main window mapped: $win"
[ ! -e "$ROOT$tree/build/tests" ] || netns_fail "start.sh built the tests"
[ ! -e "$ROOT$tree/build/bench" ] || netns_fail "start.sh built the benchmarks"

id="$(in_root "$NS_B" tw-b 40 "$tree/build/tools/peer/tellwater-peer" send tw-a "fresh $RELEASE" --timeout 20)"
rc=$?
[ "$rc" -eq 0 ] || netns_fail "tellwater-peer send ended with status $rc ('$id'): $(tail -n 20 "$TW_WORK/start.out")"
[ "${#id}" -eq 12 ] || netns_fail "tellwater-peer send printed '$id', not a MessageID"
step "message $id from namespace B confirmed"

kill -TERM "$START_PID"
wait_exit "$START_PID" 15
rc=$?
[ "$rc" -ne 124 ] || netns_fail "start.sh did not end on SIGTERM"
[ "$rc" -eq 0 ] || netns_fail "start.sh ended with status $rc on SIGTERM: $(tail -n 20 "$TW_WORK/start.out")"

step "scripts/deps.sh test"
apt_in_root bash "$tree/scripts/deps.sh" test >"$TW_WORK/deps-test.log" 2>&1 ||
    { tail -n 30 "$TW_WORK/deps-test.log" >&2; netns_fail "deps.sh test failed"; }
step "scripts/test.sh -L '^(unit|gui)\$' in namespace A, warnings as errors"
(in_root "$NS_A" tw-a 2400 env CI=true bash "$tree/scripts/test.sh" -L '^(unit|gui)$') >"$TW_WORK/test.out" 2>&1
rc=$?
sed -n '/tests passed/,$p' "$TW_WORK/test.out"
[ "$rc" -eq 0 ] || netns_fail "test.sh ended with status $rc: $(grep -v '^\[[0-9]*/[0-9]*\]' "$TW_WORK/test.out" | tail -n 30)"
grep -Eq '^100% tests passed, 0 tests failed out of [1-9]' "$TW_WORK/test.out" ||
    netns_fail "ctest did not pass every test: $(tail -n 5 "$TW_WORK/test.out")"
step "fresh $RELEASE: both commands passed"
