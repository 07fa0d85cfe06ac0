"""Two processes append to one copy of the sample products table, whose PRODUCTID
is an autoincrement field (next value 78, step 1, in its descriptor).

usage: autoinc_processes.py AUTOINC_TOOL FIXTURE_DIR WORK_DIR COUNT
Afterwards the table holds 77 + 2 x COUNT records whose PRODUCTID values are
1 .. 77 + 2 x COUNT, each once; the counter stands at the next one, and every
tag verifies.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "engine"))
from tool_runner import run, spawn  # noqa: E402


def main():
    fixtures, work, count = sys.argv[2], sys.argv[3], int(sys.argv[4])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name in ("products.dbf", "products.cdx"):
        shutil.copyfile(os.path.join(fixtures, name), os.path.join(work, name))
    path = os.path.join(work, "products.dbf")
    # Its key by UPPER() of the table's code page is not the engine's to keep.
    run("prepare", path, "PRODUCTNAM")
    procs = [spawn("append", path, str(count), str(w)) for w in (1, 2)]
    for p in procs:
        _, err = p.communicate()
        if p.returncode != 0:
            raise SystemExit("appender failed: " + err.decode("latin-1"))
    p = run("check", path, check=False)
    text = p.stdout.decode("latin-1")
    print(text.strip())
    facts = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 2:
            facts[parts[0]] = int(parts[1])
    total = 77 + 2 * count
    want = {"records": total, "duplicates": 0, "lowest": 1, "highest": total, "next": total + 1, "problems": 0}
    ok = p.returncode == 0 and all(facts.get(k) == v for k, v in want.items())
    if not ok:
        print("expected", want)
    sys.exit(0 if ok else 1)


main()
