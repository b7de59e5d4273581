#!/bin/sh
# Frame pacing of a windowed run, measured by hand (never a pass/fail test):
# window_probe presents 600 frames under a private Xvfb display, and the time
# it took is set beside 600 / 59.185606 s.
#   tests/host/pacing_bench.sh build/tests/host/window_probe [FRAMES]
set -e
probe=${1:?usage: pacing_bench.sh PATH/TO/window_probe [FRAMES]}
frames=${2:-600}
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$dir/display") SDL_AUDIODRIVER=dummy timeout 120 "$probe" 3 0 "$dir/shot.png" "$frames" >"$dir/out"
awk -v n="$frames" '/^shutdown after/ {
  want = n / 59.185606
  printf "pacing: %d frames in %.4f s, expected %.4f s, off by %+.3f %%\n", $3, $6, want, ($6 - want) / want * 100
}' "$dir/out"
