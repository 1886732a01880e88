#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tellwater 2.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tellwater2
exec build/tellwater2 "$@"
