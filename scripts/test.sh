#!/bin/sh
# Installs what is missing, builds twice (normally and with ASan+UBSan) and
# runs every test in both builds; the last lines are ctest's summary of the
# normal build. HALVORN_M68K_VECTORS and HALVORN_Z80_VECTORS, when set, name
# the directories of the outside CPU vectors (otherwise the build picks the
# shared full sets beside the repository, or the repository's samples).
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-asan -DHALVORN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  ${HALVORN_M68K_VECTORS:+"-DHALVORN_M68K_VECTORS=$HALVORN_M68K_VECTORS"} \
  ${HALVORN_Z80_VECTORS:+"-DHALVORN_Z80_VECTORS=$HALVORN_Z80_VECTORS"}
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  ${HALVORN_M68K_VECTORS:+"-DHALVORN_M68K_VECTORS=$HALVORN_M68K_VECTORS"} \
  ${HALVORN_Z80_VECTORS:+"-DHALVORN_Z80_VECTORS=$HALVORN_Z80_VECTORS"}
cmake --build build -j "$jobs"
cd build && ctest --output-on-failure -j "$jobs"
