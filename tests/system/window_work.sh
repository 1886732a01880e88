#!/usr/bin/env bash
# The window work of arrivals on a real X server: the test binary delivers bursts of
# messages to the main window on a fake segment and counts the event window's paints
# and its own waits for the X server's replies. On a bare Xvfb, where the server stacks
# the windows, and then under openbox, which restacks them when asked.
# Usage: window_work.sh WINDOW-WORK-TESTS
set -u
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/desktop.sh"
TESTS="${1:?path of tellwater_window_work_tests}"
netns_require
desktop_require openbox xprop
netns_setup
mkdir -p "$TW_WORK/run"
chmod 700 "$TW_WORK/run"
export XDG_RUNTIME_DIR="$TW_WORK/run"
export QT_QPA_PLATFORM=xcb
desktop_xvfb 170

# run_tests WHERE [GTEST-ARGUMENT...]
run_tests() {
    local where="$1"
    shift
    netns_run "$NS_A" tw-a 60 "$TESTS" "$@" >"$TW_WORK/tests.out" 2>&1 || {
        cat "$TW_WORK/tests.out" >&2
        netns_fail "the window-work tests failed $where"
    }
    grep -q '^\[  PASSED  \] [1-9]' "$TW_WORK/tests.out" && ! grep -q '^\[  SKIPPED \]' "$TW_WORK/tests.out" || {
        cat "$TW_WORK/tests.out" >&2
        netns_fail "the window-work tests did not all run $where"
    }
    grep -E "^animation (on|off):" "$TW_WORK/tests.out"
    echo "passed $where"
}

run_tests "on a bare X server"

bg_in "$TW_WORK/wm.out" "$NS_A" tw-a 100 openbox --sm-disable
wait_window_manager openbox
# The raise test plays the window manager itself: not beside a real one.
run_tests "under openbox" --gtest_filter='WindowWorkTest.*:AnimationOnX.*'

