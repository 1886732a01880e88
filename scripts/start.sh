#!/usr/bin/env bash
# Installs what building and running needs, builds the program and tellwater-peer, and
# starts the program (build/shell/tellwater2; the peer tool is build/tools/peer/tellwater-peer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
# Tests and benchmarks stay out, so running needs no test libraries.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=OFF >/dev/null
cmake --build build --target tellwater2 tellwater-peer
exec build/shell/tellwater2 "$@"
