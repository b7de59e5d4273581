#!/bin/sh
# Runs halvorn-demo headless and muted over the demo ROM set three times,
# for the same number of frames: natively (the generated routines), with
# --interp (the interpreter alone) and natively with --verify. Prints each
# run's speed as a multiple of real time (a frame lasts 1/59.185606 s), the
# native run's lead over the interpreted one, and what --verify costs: how
# many times slower than the plain native run it is.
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
log=$(mktemp "${TMPDIR:-/tmp}/bench-demo.XXXXXX")
trap 'rm -f "$log"' EXIT

# Seconds of one run; its standard error goes to the log.
run() {
  start=$(date +%s.%N)
  "$program" --rom-path "$roms" --headless --mute --frames "$frames" "$@" 2>"$log" >/dev/null
  end=$(date +%s.%N)
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f", end - start }'
}

native=$(run)
interp=$(run --interp)
verified=$(run --verify)
verify_line=$(grep '^\[verify\]' "$log" || true)

awk -v frames="$frames" -v native="$native" -v interp="$interp" -v verified="$verified" 'BEGIN {
  real = frames / 59.185606
  printf "halvorn-demo, %d frames headless (%.1f s of machine time):\n", frames, real
  printf "  %-12s %10s %16s\n", "run", "seconds", "x real time"
  printf "  %-12s %10.3f %16.1f\n", "native", native, real / native
  printf "  %-12s %10.3f %16.1f\n", "--interp", interp, real / interp
  printf "  %-12s %10.3f %16.1f\n", "--verify", verified, real / verified
  printf "  native is %.1f times the interpreted run; --verify is %.1f times slower than native\n",
         interp / native, verified / native
}'
if [ -n "$verify_line" ]; then echo "  $verify_line"; fi
