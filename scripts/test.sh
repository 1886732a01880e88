#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; ends with ctest's summary.
# Usage: test.sh [CTEST-OPTION...]   e.g. -L unit for the unit tests alone
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_WERROR="$werror" -DTW_BUILD_TESTS=ON \
  -DTW_BUILD_BENCH=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
