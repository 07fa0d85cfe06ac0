"""Packs sample tables, each with its memo file and bag, into the inputs of
fuzz_table_files (see damage_checks.h: "ACEF", then per file a 32-bit
little-endian length and the bytes).

usage: pack_table_seeds.py OUT_DIR FIXTURE_DIR...
"""
import os
import struct
import sys


def companion(folder, base, exts):
    for ext in exts:
        for name in (base + ext.lower(), base + ext.upper()):
            path = os.path.join(folder, name)
            if os.path.exists(path):
                return open(path, "rb").read()
    return b""


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for folder in sys.argv[2:]:
        for name in sorted(os.listdir(folder)):
            base, ext = os.path.splitext(name)
            if ext.lower() != ".dbf":
                continue
            files = [open(os.path.join(folder, name), "rb").read(),
                     companion(folder, base, [".fpt", ".dbt"]),
                     companion(folder, base, [".cdx"])]
            packed = b"ACEF" + b"".join(struct.pack("<I", len(f)) + f for f in files)
            with open(os.path.join(out, base.lower() + ".acef"), "wb") as f:
                f.write(packed)


main()
