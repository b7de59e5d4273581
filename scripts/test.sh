#!/bin/sh
# Installs what is missing, builds twice (normally and with ASan+UBSan) and
# runs every test in both builds; the last lines are ctest's summary of the
# normal build.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-asan -DHALVORN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
cd build && ctest --output-on-failure -j "$jobs"
