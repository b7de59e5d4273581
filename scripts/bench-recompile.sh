#!/bin/sh
# The cost of building native code, for two programs: a synthetic fenrik
# set the size of the real game, whose 1 MB program ROM holds 34,000 small
# routines that call each other (tens of thousands of call targets), and
# the C fixture the build makes (build/fixture-roms, tests/c_program), from
# what the recompiler finds by itself. Each is run through
# halvorn-recompile and compiled unit by unit as the build compiles
# halvorn's routines (the build's own compiler and flags, JOBS at once).
# Prints the guest instructions translated per distinct one (from the
# instruction comments of the generated code), its lines, the generation
# time, the compile time of the 16 units and the peak memory of the
# recompiler and of the largest compiler process (/usr/bin/time -v), and
# the same for the main unit with the entry table.
# The synthetic ROM files are made here, in a temporary directory, with the
# m68k assembler and romtool, and removed at the end.
# Usage: scripts/bench-recompile.sh [BUILD_DIR (default build)] [JOBS (default 8)] [ROUTINES (default 34000)]
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-8}
routines=${3:-34000}
recompile="$build/halvorn-recompile"
romtool="$build/tools/romtool"
flags_make="$build/CMakeFiles/halvorn_routines.dir/flags.make"
for f in "$recompile" "$romtool" "$flags_make"; do
  if [ ! -e "$f" ]; then
    echo "bench-recompile: $f not found: configure and build $build first" >&2
    exit 1
  fi
done
for tool in m68k-linux-gnu-as m68k-linux-gnu-ld m68k-linux-gnu-objcopy /usr/bin/time; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "bench-recompile: $tool not found (scripts/install-deps.sh)" >&2
    exit 1
  fi
done
# The compiler and flags the build gives the routine units.
compiler=$(sed -n 's/^# compile CXX with //p' "$flags_make")
flags=$(sed -n 's/^CXX_FLAGS = //p; s/^CXX_DEFINES = //p; s/^CXX_INCLUDES = //p' "$flags_make" | tr '\n' ' ')

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-recompile.XXXXXX")
[ -n "$BENCH_KEEP" ] || trap 'rm -rf "$work"' EXIT
roms="$work/roms"
mkdir -p "$roms" "$work/objects"

# Routine i calls routines 2i+1 and 2i+2 (modulo the count), so every one
# is reached from the reset vector through constant JSR targets. Every
# third is a counted loop with a store and a conditional call, the others a
# load, a shift and a conditional call: 30 bytes a routine on average.
awk -v n="$routines" 'BEGIN {
  print "        .text"
  print "        .long   0x0010F300, r0"
  for (v = 2; v < 64; v++) print "        .long   r0"
  print "        .org    0x200"
  for (i = 0; i < n; i++) {
    c1 = (2 * i + 1) % n; c2 = (2 * i + 2) % n
    k = (i * 37) % 4096; o = 2 * (i % 2000)
    printf "r%d:\n", i
    if (i % 3 == 0) {
      print "        move.l  %d0,%d1"
      printf "        addi.w  #%d,%%d1\n", k
      printf "        move.w  %%d1,%d(%%a5)\n", o
      print "        moveq   #3,%d7"
      print "1:      add.l   %d1,%d2"
      print "        dbra    %d7,1b"
      print "        beq.s   2f"
      printf "        jsr     r%d\n", c1
      printf "2:      jsr     r%d\n", c2
      print "        rts"
    } else {
      printf "        move.w  %d(%%a5),%%d3\n", o
      print "        lsl.w   #2,%d3"
      print "        and.b   %d0,%d3"
      print "        bne.s   1f"
      printf "        jsr     r%d\n", c1
      printf "1:      jsr     r%d\n", c2
      print "        move.l  %d3,%d4"
      print "        addq.w  #1,%d5"
      print "        rts"
    }
  }
}' > "$work/program.s"
# The system ROM: every vector points at a loop on itself.
awk 'BEGIN {
  print "        .text"
  print "        .long   0x0010F300"
  for (v = 1; v < 64; v++) print "        .long   0xC00400"
  print "        .org    0x400"
  print "idle:   bra.s   idle"
}' > "$work/system.s"

m68k-linux-gnu-as -m68000 -o "$work/program.o" "$work/program.s"
m68k-linux-gnu-ld -z noexecstack -Ttext=0 -e 0 -o "$work/program.elf" "$work/program.o"
m68k-linux-gnu-objcopy -O binary "$work/program.elf" "$work/program.bin"
m68k-linux-gnu-as -m68000 -o "$work/system.o" "$work/system.s"
m68k-linux-gnu-ld -z noexecstack -Ttext=0xC00000 -e 0xC00000 -o "$work/system.elf" "$work/system.o"
m68k-linux-gnu-objcopy -O binary "$work/system.elf" "$work/system.bin"
code_bytes=$(wc -c < "$work/program.bin")
"$romtool" pack "$roms/917-p1.p1" 0x100000 --swap "$work/program.bin"
"$romtool" pack "$roms/917-p2.ep1" 0x400000 --swap
"$romtool" pack "$roms/sp-s2.sp1" 0x20000 --swap "$work/system.bin"

# measure NAME ROM_DIR SYSTEM_DIR: generation and compilation of one set.
measure() {
  name=$1
  out="$work/$name"
  mkdir -p "$out/objects"
  /usr/bin/time -v -o "$out/recompile.time" "$recompile" --game fenrik --rom-path "$2" --bios-path "$3" \
    --out "$out/generated" > "$out/recompile.out"
  generation=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/recompile.time")
  generation_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/recompile.time")
  source_bytes=$(cat "$out/generated"/*.cpp "$out/generated"/*.h | wc -c)
  source_lines=$(cat "$out/generated"/*.cpp "$out/generated"/*.h | wc -l)
  # Every translated guest instruction has a comment with its address.
  grep -h -o '^    // [0-9A-F]\{6\}  ' "$out/generated"/routines_*.cpp > "$out/instructions"
  translated=$(wc -l < "$out/instructions")
  distinct=$(sort -u "$out/instructions" | wc -l)

  # The 16 units, JOBS at once, each compiler process timed on its own.
  start=$(date +%s.%N)
  ls "$out/generated"/routines_*.cpp | xargs -P "$jobs" -I UNIT sh -c '
    unit=$(basename UNIT .cpp)
    /usr/bin/time -v -o "$1/objects/$unit.time" $2 $3 -c UNIT -o "$1/objects/$unit.o"
  ' sh "$out" "$compiler" "$flags"
  end=$(date +%s.%N)
  # The main unit with the entry table, which the build compiles as well.
  /usr/bin/time -v -o "$out/entry_table.time" $compiler $flags -c "$out/generated/entry_table.cpp" \
    -o "$out/entry_table.o"

  echo "  recompiler: $(cat "$out/recompile.out")"
  awk -v t="$translated" -v d="$distinct" 'BEGIN {
    printf "  translated: %d guest instructions for %d distinct ones (%.2f per distinct instruction)\n", t, d,
           d ? t / d : 0 }'
  echo "  generation: $generation (wall), peak memory $((generation_kb / 1024)) MB; $source_lines lines, $((source_bytes / 1048576)) MB of C++"
  awk -v start="$start" -v end="$end" -v jobs="$jobs" '
    /Elapsed \(wall clock\)/ {
      split($NF, t, ":"); s = (length(t) == 3) ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2]
      units++; sum += s; if (s > longest) longest = s
    }
    /Maximum resident set size/ { kb = $NF; if (kb > peak) peak = kb }
    END {
      printf "  compile: %d units in %.1f s wall with %d jobs (%.1f s summed, longest unit %.1f s)\n",
             units, end - start, jobs, sum, longest
      printf "  compiler: peak memory of the largest process %d MB\n", peak / 1024
    }' "$out/objects"/*.time
  awk '/Elapsed \(wall clock\)/ { t = $NF } /Maximum resident set size/ { kb = $NF }
    END { printf "  entry table unit: %s (wall), peak memory %d MB\n", t, kb / 1024 }' "$out/entry_table.time"
}

echo "bench-recompile: synthetic fenrik program: $code_bytes bytes of code, $routines routines written"
measure synthetic "$roms" "$roms"
fixture="$build/fixture-roms"
if [ -f "$fixture/917-p1.p1" ] && [ -f "$build/demo-roms/sp-s2.sp1" ]; then
  echo "bench-recompile: the C fixture (tests/c_program), from what the recompiler finds by itself"
  measure fixture "$fixture" "$build/demo-roms"
else
  echo "bench-recompile: $fixture not built (cmake --build $build --target fixture_roms): the C fixture skipped"
fi
