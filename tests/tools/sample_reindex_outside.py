"""The sample database's bags, as their own program wrote them and as dbfcheck
reindex rebuilds them, listed by a CDX reader no one here wrote (index_dump of
libdbd-xbase-perl): every tag's keys and record numbers must list the same.

usage: sample_reindex_outside.py DBFCHECK INDEX_DUMP FIXTURE_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys

# The container's .dcx is left out: the reader takes only .cdx by name.
TABLES = [("customers.dbf", "customers.cdx"), ("products.dbf", "products.cdx"),
          ("suppliers.dbf", "suppliers.cdx")]


def listing(index_dump, bag):
    """Each tag's entries, read as text: the reader knows no null-key byte or
    binary keys, but reads both bags the same way."""
    tags = subprocess.run([index_dump, "-type", "char", bag], capture_output=True, check=True)
    out = {}
    for tag in tags.stdout.decode("latin-1").split():
        p = subprocess.run([index_dump, "-type", "char", "-tag", tag, bag], capture_output=True, check=True)
        out[tag] = p.stdout
    return out


def main():
    dbfcheck, index_dump, fixtures, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(fixtures, work)
    for name in os.listdir(work):
        os.chmod(os.path.join(work, name), 0o644)
    failures = []
    for table, bag in TABLES:
        before = listing(index_dump, os.path.join(work, bag))
        p = subprocess.run([dbfcheck, "reindex", os.path.join(work, table)], capture_output=True)
        if p.returncode != 0:
            failures.append(f"{table}: reindex failed: {p.stderr.decode('latin-1')}")
            continue
        after = listing(index_dump, os.path.join(work, bag))
        if not before or sorted(before) != sorted(after):
            failures.append(f"{bag}: tags {sorted(before)} before, {sorted(after)} after")
        for tag in before:
            if before[tag] != after.get(tag):
                failures.append(f"{bag}: tag {tag} lists other keys or another order")
        print(f"{bag}: {len(before)} tag(s) compared")
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


main()
