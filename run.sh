#!/usr/bin/env bash
# Builds studtest and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSTUDTEST_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null
echo "studtest: the window is not built yet; ./test.sh builds and tests what there is."
