#!/usr/bin/env python3
"""Rebuilds the compact samples of the outside CPU test vectors that the
repository carries (tests/m68k/vectors, tests/z80/vectors) from the full sets
(default: ../shared/testdata beside the repository). The 68000 sample keeps
the first 100 tests of every file, each file gzipped; the Z80 sample keeps the
first 10 tests of every file, in file-name order, as one gzipped JSON array.
The output is byte-for-byte reproducible (no time stamps in the gzip headers).
"""
import gzip
import json
import os
import shutil
import struct
import sys

M68K_TESTS = 100
Z80_TESTS = 10

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "..", "shared", "testdata")


def write_gz(path, data):
    with open(path, "wb") as f:
        f.write(gzip.compress(data, 9, mtime=0))


def sample_m68k(src, dst):
    for name in sorted(os.listdir(src)):
        if not name.endswith(".json.bin"):
            continue
        data = open(os.path.join(src, name), "rb").read()
        magic, count = struct.unpack_from("<II", data, 0)
        kept = min(count, M68K_TESTS)
        end = 8
        for _ in range(kept):
            (length,) = struct.unpack_from("<I", data, end)  # a test record starts with its own length
            end += length
        write_gz(os.path.join(dst, name + ".gz"), struct.pack("<II", magic, kept) + data[8:end])


def sample_z80(src, dst):
    tests = []
    for name in sorted(os.listdir(src)):
        if name.endswith(".json.gz"):
            with gzip.open(os.path.join(src, name)) as f:
                tests += json.load(f)[:Z80_TESTS]
    write_gz(os.path.join(dst, "sample.json.gz"), json.dumps(tests, separators=(",", ":")).encode())


for cpu, sample in (("m68000", sample_m68k), ("z80", sample_z80)):
    src = os.path.join(source, cpu)
    dst = os.path.join(root, "tests", "m68k" if cpu == "m68000" else "z80", "vectors")
    os.makedirs(dst, exist_ok=True)
    for old in os.listdir(dst):
        if old.endswith(".gz"):
            os.remove(os.path.join(dst, old))
    sample(src, dst)
    shutil.copyfile(os.path.join(src, "LICENSE"), os.path.join(dst, "LICENSE"))
