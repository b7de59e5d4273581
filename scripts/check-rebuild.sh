#!/bin/sh
# Shows from the build's own log that a rebuild regenerates and compiles
# only what changed, on the demo's two generated programs:
#   1. touching runtime/video/render.cpp, then runtime/video/lspc.cpp (the
#      video chip, which the bus reaches), compiles that file and relinks
#      the programs, but relinks no recompiler, runs no generation, compiles
#      no generated unit and records no miss list;
#   2. touching a recompiler source regenerates both programs, but compiles
#      no generated unit (their text is the same) and records no miss list;
#   3. changing one byte of the demo's P1 ROM (the immediate of a MOVEQ)
#      regenerates halvorn-demo-first and compiles exactly the unit that
#      holds that instruction; the byte is then put back and the build run
#      again, which restores the previous units.
#   4. halvorn built from a ROM directory whose path holds a blank and a
#      colon (links to the C fixture's set, build/fixture-roms) is built
#      twice: the second build regenerates, records and compiles nothing.
#      The build's fenrik settings are put back afterwards.
# Usage: scripts/check-rebuild.sh [BUILD_DIR] (default build; configured
# already). JOBS bounds the build's jobs (default 3). Needs a first full
# build (made here if missing); the three rebuilds then take a minute or two.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-3}
log=$build/check-rebuild.log
units='generated/halvorn-demo[a-z-]*/routines_[0-9]*\.cpp\.o'
linked='Linking CXX executable [./]*(halvorn-demo[a-z-]*|halvorn-recompile)$'

fail() {
  echo "check-rebuild: FAILED: $*" >&2
  exit 1
}

# Builds everything; the log of this build alone is in $log.
build_all() {
  cmake --build "$build" -j "$jobs" > "$log" 2>&1 || { cat "$log"; fail "the build failed"; }
}

# What the last build's log says about generation, units and miss lists.
show() {
  echo "  $1:"
  lines=$(grep -E "recompiling|$units|the miss-list round of halvorn-demo|$linked" "$log" || true)
  if [ -n "$lines" ]; then
    echo "$lines" | sed 's/^/    /'
  else
    echo "    (no generation, no generated unit, no miss list, no program relinked)"
  fi
}

echo "check-rebuild: bringing $build up to date"
build_all

for file in render lspc; do
  echo "check-rebuild: 1. touch runtime/video/$file.cpp"
  touch runtime/video/$file.cpp
  build_all
  show "rebuilt"
  grep -q "$file\\.cpp\\.o" "$log" || fail "$file.cpp was not compiled"
  grep -qE 'Linking CXX executable [./]*halvorn-demo$' "$log" || fail "halvorn-demo was not relinked"
  ! grep -qE 'Linking CXX executable [./]*halvorn-recompile$' "$log" || fail "the recompiler was relinked"
  ! grep -q 'recompiling' "$log" || fail "a generation ran"
  ! grep -qE "$units" "$log" || fail "a generated unit was compiled"
  ! grep -q "the miss-list round of halvorn-demo" "$log" || fail "the miss list was recorded again"
done

echo "check-rebuild: 2. touch tools/recompiler/unit_writer.cpp"
touch tools/recompiler/unit_writer.cpp
build_all
show "rebuilt"
grep -q 'recompiling demo for halvorn-demo-first' "$log" || fail "halvorn-demo-first was not regenerated"
grep -q 'recompiling demo for halvorn-demo$' "$log" || fail "halvorn-demo was not regenerated"
! grep -qE "$units" "$log" || fail "a generated unit was compiled though no text changed"
! grep -q "the miss-list round of halvorn-demo" "$log" || fail "the miss list was recorded again"

echo "check-rebuild: 3. change one byte of $build/demo-roms/hd-p1.p1"
rom=$build/demo-roms/hd-p1.p1
first=$build/generated/halvorn-demo-first
# The first "moveq #$0, Dn" of the first program: its unit, its address.
found=$(grep -H -m1 -E '^    // [0-9A-F]{6}  moveq   #\$0, D[0-7]$' "$first"/routines_*.cpp | head -n 1)
[ -n "$found" ] || fail "no moveq #\$0 in $first"
unit=$(basename "${found%%:*}")
address=$(echo "$found" | sed -E 's/.*\/\/ ([0-9A-F]{6}) .*/\1/')
# The file holds the image byte-swapped: the instruction's low byte (the
# immediate) is the file's byte at the instruction's own (even) offset.
offset=$(printf '%d' "0x$address")
byte=$(od -An -tx1 -j "$offset" -N 2 "$rom" | tr -d ' \n')
[ "${byte%??}" = 00 ] || fail "unexpected bytes $byte at $address"
cp -p "$rom" "$rom.check-rebuild"
trap 'mv -f "$rom.check-rebuild" "$rom" 2>/dev/null || true' EXIT
printf '\001' | dd of="$rom" bs=1 seek="$offset" conv=notrunc status=none
echo "  \$$address (in $unit): moveq #\$0 becomes moveq #\$1"
cmake --build "$build" -j "$jobs" --target halvorn-demo-first > "$log" 2>&1 || { cat "$log"; fail "the build failed"; }
show "rebuilt"
grep -q 'recompiling demo for halvorn-demo-first' "$log" || fail "the program was not regenerated"
[ "$(grep -cE "$units" "$log")" = 1 ] || fail "not exactly one generated unit was compiled"
grep -qE "generated/halvorn-demo-first/$unit\.o" "$log" || fail "$unit was not compiled"
grep -q "moveq   #\$1" "$first/$unit" || fail "$unit does not show the new byte"

echo "check-rebuild: putting the byte back"
mv -f "$rom.check-rebuild" "$rom"
touch "$rom"
trap - EXIT
build_all
show "rebuilt"
grep -qE "generated/halvorn-demo-first/$unit\.o" "$log" || fail "$unit was not compiled back"

echo "check-rebuild: 4. halvorn from a ROM directory named 'check rebuild:roms', built twice"
absolute=$(cd "$build" && pwd)
roms="$absolute/check rebuild:roms"
rm -rf "$roms"
mkdir "$roms"
for file in "$absolute"/fixture-roms/*; do ln -s "$file" "$roms/"; done
setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
saved_roms=$(setting HALVORN_FENRIK_ROMS)
saved_bios_path=$(setting HALVORN_FENRIK_BIOS_PATH)
saved_frames=$(setting HALVORN_FENRIK_ROUND_FRAMES)
restore() {
  cmake "$build" -DHALVORN_FENRIK_ROMS="$saved_roms" -DHALVORN_FENRIK_BIOS_PATH="$saved_bios_path" \
        -DHALVORN_FENRIK_ROUND_FRAMES="$saved_frames" > /dev/null
  rm -rf "$roms"
}
trap restore EXIT
cmake "$build" -DHALVORN_FENRIK_ROMS="$roms" -DHALVORN_FENRIK_BIOS_PATH="$absolute/demo-roms" \
      -DHALVORN_FENRIK_ROUND_FRAMES=120 > "$log" 2>&1 || { cat "$log"; fail "the configuration failed"; }
fenrik() {
  cmake --build "$build" -j "$jobs" --target halvorn > "$log" 2>&1 || { cat "$log"; fail "the build failed"; }
  grep -E 'recompiling fenrik|the miss-list round of halvorn|generated/halvorn(-first)?/routines_[0-9]*\.cpp\.o|Linking CXX executable [./]*halvorn(-first)?$' "$log" || true
}
echo "  first build:"
fenrik | sed 's/^/    /'
grep -q 'recompiling fenrik for halvorn$' "$log" || fail "halvorn was not generated"
echo "  second build:"
second=$(fenrik)
[ -z "$second" ] || fail "the second build did something: $second"
! grep -qE 'recompiling|miss-list round|Building|Linking' "$log" || { cat "$log"; fail "the second build did something"; }
echo "    (nothing)"
trap - EXIT
restore
echo "check-rebuild: OK"
