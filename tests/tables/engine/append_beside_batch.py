"""A user appending through LNETRECADD beside a batch import appending back to back.

usage: append_beside_batch.py TABLES_TOOL WORK_DIR
The batch holds the header lock for microseconds at a time, nearly all the
time; an append that meets it waits its turn, so the user, with a budget of one
second, is never refused, and no record of either goes missing.
"""
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tool_process import Tool, run  # noqa: E402

ADDS = 40


def record_count(table):
    with open(table, "rb") as f:
        return struct.unpack("<I", f.read(8)[4:8])[0]


def main():
    tool, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    table = os.path.join(work, "clientes.dbf")
    stop = os.path.join(work, "stop")
    run(tool, "create", table)
    failures = []
    batch = Tool(tool, "append-batch", table, stop)
    if batch.line() != "ready":
        raise SystemExit(f"batch did not start: {batch.seen}")
    user = Tool(tool, "netrecadd-each", table, "1", str(ADDS))
    lines = user.until("result")
    user.finish()
    open(stop, "w").close()
    done = batch.until("appended")[-1].split()
    batch.finish()
    appended = int(done[1])
    refusals = [line for line in lines if line.startswith("error")]
    print(f"user: {lines[-1]}; attempts refused: {len(refusals)}; batch: appended {appended}, refused {done[3]}")
    result = lines[-1].split()
    added = ADDS if result[1] == "added" else int(result[-1]) - 1
    if added != ADDS:
        failures.append(f"the user was refused: {lines}")
    if appended < ADDS:
        failures.append(f"the batch appended only {appended} records: the user met no contention")
    count = record_count(table)
    if count != 3 + added + appended:
        failures.append(f"the table counts {count} records, not 3 + {added} + {appended}")
    for f in failures:
        print("FAILED", f)
    print("append beside batch:", "ok" if not failures else f"{len(failures)} failed")
    sys.exit(1 if failures else 0)


main()
