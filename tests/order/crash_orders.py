"""Writers to a table with structural tags are killed (SIGKILL) at random
moments, round after round, on the same table, and after every round the next
process must find it sound with nothing asked of the user: the count covering
only whole records, no record twice, every memo whole and every tag verifying.
Before that, a read-only reader walks a tag: it must get the right order or
refuse, naming the bag a killed writer left unfinished.

usage: crash_orders.py ORDER_TOOL WORK_DIR KILLS_PER_WAY [WRITERS]
The ways, in turn: whole-record appends; blank appends followed by field writes
(with changes to random records between); changes of the key fields of random
records; memo writes to random records; appends with memos and changes by a
process that has the table alone (opened exclusive), whose records go through
the file's view, the file grown ahead of them. Each round starts WRITERS
processes (3 unless given) of one way and kills them all (the exclusive way:
one, which has the table alone); rounds go on until every way has had
KILLS_PER_WAY kills (the exclusive way: KILLS_PER_WAY / WRITERS). Past the counted records a killed writer may leave the
records it was writing and their end-of-file mark, then only zeros; at the end
an exclusive writer's close cuts the zeros off.
"""
import os
import random
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import order_runner  # noqa: E402

WAYS = ["whole", "append", "update", "memo", "exclusive"]


def records_end(path):
    with open(path, "rb") as f:
        head = f.read(12)
    count = int.from_bytes(head[4:8], "little")
    return count, int.from_bytes(head[8:10], "little"), int.from_bytes(head[10:12], "little")


def check_round(path, work, rnd, way):
    """What the next processes find after a kill; returns whether a reader was refused."""
    size = os.path.getsize(path)
    # First a reader that may not write: the tag's right order, or a refusal
    # naming the unfinished bag (then the writable check below repairs it).
    read = order_runner.run("keys", path, "NAME", check=False)
    if read.returncode == 0:
        names = [line.rsplit("|", 2)[0].upper() for line in read.stdout.decode("latin-1").splitlines()]
        if names != sorted(names):
            raise SystemExit(f"round {rnd} ({way}): a reader walked the NAME tag out of order")
    elif b"unfinished" not in read.stderr:
        raise SystemExit(f"round {rnd} ({way}): a reader failed: {read.stderr.decode('latin-1')}")
    facts = order_runner.check(path)
    count, header_len, record_len = records_end(path)
    if read.returncode == 0 and len(names) != count:
        raise SystemExit(f"round {rnd} ({way}): a reader walked {len(names)} of {count} records")
    if header_len + count * record_len > size or facts["records"] != count:
        raise SystemExit(f"round {rnd} ({way}): count {count} does not match the file")
    # Two records (a held-back write and the blank record after it) and the
    # end-of-file mark may lie past the count; beyond them, zeros only.
    with open(path, "rb") as f:
        f.seek(header_len + (count + 2) * record_len + 1)
        if f.read().strip(b"\0"):
            raise SystemExit(f"round {rnd} ({way}): more than zeros past the records the writer left")
    if facts["duplicates"]:
        raise SystemExit(f"round {rnd} ({way}): duplicate records\n" + facts["text"])
    if facts["problems"]:
        raise SystemExit(f"round {rnd} ({way}): {facts['problems']} problems after the kill\n" + facts["text"])
    memos = os.path.getsize(os.path.join(work, "crash.fpt"))
    print(f"round {rnd} ({way}): {count} records, file {size} bytes, memo file {memos} bytes, memos whole, "
          f"tags verify")
    return read.returncode != 0


def main():
    work, kills_per_way = sys.argv[2], int(sys.argv[3])
    writers = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    path = os.path.join(work, "crash.dbf")
    order_runner.run("create", path)
    rng = random.Random(20261213)
    kills = {w: 0 for w in WAYS}
    rnd = refused = 0
    # An exclusive writer has the table alone: one a round.
    wanted = {w: kills_per_way if w != "exclusive" else max(1, kills_per_way // writers) for w in WAYS}
    while any(kills[w] < wanted[w] for w in WAYS):
        way = WAYS[rnd % len(WAYS)]
        procs = [order_runner.spawn(way, path, str(w + 10 * rnd), "0", str(rnd * 10 + w))
                 for w in range(1, (writers if way != "exclusive" else 1) + 1)]
        # Killing at a random moment is the point here, not a wait for a state.
        # Under an emulator processes take longer to start writing.
        slow = 1.0 if os.environ.get("TOOL_EMULATOR") else 0.0
        time.sleep(slow + rng.uniform(0.05, 0.4))
        for p in procs:
            p.send_signal(signal.SIGKILL)
        for p in procs:
            _, err = p.communicate()
            if p.returncode != -signal.SIGKILL and p.returncode != 0:
                raise SystemExit(f"round {rnd} ({way}): a writer failed before the kill: {err.decode('latin-1')}")
        kills[way] += len(procs)
        refused += check_round(path, work, rnd, way)
        rnd += 1
    # The next exclusive writer to close cuts off the zeros a killed one grew
    # (what a killed writer left of its last records past them stays, as its
    # writes would have left it).
    order_runner.run("fill", path, "1")
    count, header_len, record_len = records_end(path)
    if os.path.getsize(path) > header_len + (count + 2) * record_len + 1:
        raise SystemExit(f"an exclusive writer's close left {os.path.getsize(path)} bytes for {count} records")
    print(f"{rnd} rounds, {sum(kills.values())} processes killed ({kills_per_way}+ per way, "
          f"{wanted['exclusive']}+ exclusive); "
          f"the table was sound after every one, with no reindex; a read-only reader was refused "
          f"after {refused} kills and walked the right order after the others")


main()
