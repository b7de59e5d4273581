#!/bin/sh
# Runs halvorn-demo headless and interpreted over the demo ROM set for a
# few thousand frames and prints the frames per second and their ratio to
# the machine's real 59.185606 frames per second.
# Usage: scripts/bench-demo.sh [BUILD_DIR (default build)] [FRAMES (default 3000)]
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${2:-3000}
program="$build/halvorn-demo"
roms="$build/demo-roms"
if [ ! -x "$program" ] || [ ! -f "$roms/hd-p1.p1" ]; then
  echo "bench-demo: build halvorn-demo first: cmake --build $build --target halvorn-demo" >&2
  exit 1
fi
start=$(date +%s.%N)
"$program" --rom-path "$roms" --headless --interp --mute --frames "$frames" 2>/dev/null
end=$(date +%s.%N)
awk -v frames="$frames" -v start="$start" -v end="$end" 'BEGIN {
  seconds = end - start
  fps = frames / seconds
  printf "halvorn-demo: %d frames in %.3f s: %.1f frames per second, %.1f times real time (interpreted)\n",
         frames, seconds, fps, fps / 59.185606
}'
