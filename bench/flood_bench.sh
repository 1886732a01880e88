#!/usr/bin/env bash
# Floods from one peer against the real main window on the fake segment (no socket is
# opened): a burst of messages, floods of input requests and absence answers, the cost
# of a logged arrival on a 10,000-entry log and of a 50-message burst on a 100,000-entry
# log, each beside its floor from the same run. The status is the program's: 1 when a
# robustness condition failed. A flood that goes wrong must not take the machine: the
# run gets 4 GiB of address space.
# Usage: flood_bench.sh TW_FLOOD_BENCH
set -u
BENCH="${1:?path of tw_flood_bench}"
RUNTIME="$(mktemp -d)"
trap 'rm -rf "$RUNTIME"' EXIT
chmod 700 "$RUNTIME"
ulimit -v 4194304
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$RUNTIME" "$BENCH"
