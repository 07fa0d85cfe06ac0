"""Tables shared by processes on different client machines of one volume.

usage: across_clients.py TABLE_TOOL ORDER_TOOL DBFCHECK [APPENDS]
Run by gluster_rig.sh, which sets CLUSTER_CLIENTS to three mount points of one
volume, each standing for a machine of its own (or CLUSTER_SKIP to the reason
there are none). APPENDS (200 unless given) is what each appender adds.

- appenders: two writers on each of two clients append to one table with a
  structural bag of two tags, and add 1 to a random record under its lock every
  fourth append. Afterwards, read from the third client: exactly the records
  written, none twice, every record whole, every increment present, and
  dbfcheck verify finds nothing (the tags included).
- increments: two processes on each of two clients add 1 to one record, each
  under the record's lock, as fast as they can: the lock passes from client to
  client hundreds of times, and not one increment may be lost (each holder must
  read what the previous one wrote), nor may the tag on that field go wrong.
- memos: a reader on one client has read a table; another client rewrites every
  memo (the memo file grows); the reader reads them again at once and must get
  every new text, though its client still has the old size of the memo file.
- follower: a reader on one client keeps the table open and reads each record
  as a writer on another client appends it: every record whole and in order,
  though its client's idea of the table's size trails the writer's.
- locks: exclusive opens and record locks held on one client keep the other
  client out, and once let go, let it in.
- an append beside a cached copy: a writer on one client has opened the table
  (on a volume with GlusterFS's default quick-read cache, its client then
  holds the file's bytes for a second), a writer on another client appends;
  the first writer's append must come after that one, not over it. The test
  command runs it on a volume with the default options too.
- killed writer: a writer on one client is killed inside a change (the bag's
  counter, read from the server, odd), then writers on that client are killed
  at random moments while a writer on the other goes on; a new writer on the
  first client then appends
  (mending what the killed one left), and the third client finds the table
  sound: no record twice, the live writers' records all there, tags verifying.

Ends with "cluster tests: N passed, N failed, N skipped"; exit code 1 when any
test failed.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import time

TABLE_TOOL, ORDER_TOOL, DBFCHECK = sys.argv[1:4]
APPENDS = int(sys.argv[4]) if len(sys.argv) > 4 else 200
TIMEOUT = 300


class Failed(Exception):
    pass


def reap_killed(victim, what):
    """Waits for a process sent SIGKILL. One that outlives it sits in the kernel
    waiting for the file-system client to answer a request; with GlusterFS 10
    that is a lock request the client stopped answering when it ran out of event
    threads (the rig gives it enough), so it is a failure, said with the system
    call and kernel stack the process waits in."""
    try:
        return victim.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        pass
    details = {}
    for name in ("stat", "wchan", "syscall", "stack"):
        try:
            with open(f"/proc/{victim.pid}/{name}") as f:
                details[name] = f.read()
        except OSError:
            details[name] = ""
    fields = details["stat"].rsplit(")", 1)[-1].split()
    state = fields[0] if fields else "?"
    call = (details["syscall"].split() or ["?"])[0]
    stack = " < ".join(line.split()[-1].split("+")[0] for line in details["stack"].splitlines() if line.strip())
    raise Failed(f"{what} outlived SIGKILL in state {state}, waiting in {details['wchan'].strip() or '?'}, "
                 f"system call {call}, kernel stack {stack or '?'}")


def run(*cmd, expect=0):
    p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT)
    out = p.stdout.decode("latin-1") + p.stderr.decode("latin-1")
    if expect is not None and p.returncode != expect:
        raise Failed(f"{' '.join(map(os.path.basename, cmd[:2]))} {' '.join(cmd[2:])}: exit {p.returncode}, "
                     f"wanted {expect}\n{out.strip()}")
    return p.returncode, out


def spawn(*cmd, stdin=None):
    return subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(p, what):
    out, err = p.communicate(timeout=TIMEOUT)
    if p.returncode != 0:
        said = (out + err).decode("latin-1").strip()
        raise Failed(f"{what} failed ({p.returncode}): {said}")
    return out.decode("latin-1")


def dbfcheck_clean(path):
    code, out = run(DBFCHECK, "verify", path, expect=None)
    if code != 0:
        raise Failed(f"dbfcheck verify found problems:\n{out.strip()}")


def appenders(c1, c2, c3):
    name = "appenders.dbf"
    run(TABLE_TOOL, "create", os.path.join(c1, name), "tags")
    start = time.monotonic()
    procs = [spawn(TABLE_TOOL, "append", os.path.join(c, name), str(w), str(APPENDS), str(100 + w))
             for w, c in ((1, c1), (2, c1), (3, c2), (4, c2))]
    touches = sum(int(finish(p, "appender").split()[-1]) for p in procs)
    took = time.monotonic() - start
    _, out = run(TABLE_TOOL, "verify", os.path.join(c3, name), "4", str(APPENDS), str(touches))
    dbfcheck_clean(os.path.join(c3, name))
    return f"{out.strip()}; {4 * APPENDS / took:.0f} appends/s"


def increments(c1, c2, c3):
    name = "increments.dbf"
    run(TABLE_TOOL, "create", os.path.join(c1, name), "tags")
    run(TABLE_TOOL, "append", os.path.join(c1, name), "1", "2", "1")
    each = max(APPENDS // 2, 1)
    procs = [spawn(TABLE_TOOL, "bump", os.path.join(c, name), "2", str(each)) for c in (c1, c2, c1, c2)]
    for p in procs:
        finish(p, "an incrementer")
    _, out = run(TABLE_TOOL, "dump", os.path.join(c3, name))
    touches = [line.split()[2] for line in out.splitlines() if line.startswith("F TOUCH ")]
    if touches != ["-", str(4 * each)]:
        raise Failed(f"TOUCH of the two records: {touches}, wanted ['-', '{4 * each}']")
    dbfcheck_clean(os.path.join(c3, name))
    return f"{4 * each} increments"


def memos(c1, c2, c3):
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "foxpro")
    for ext in (".dbf", ".dbt"):
        shutil.copyfile(os.path.join(fixtures, "dbase_8b" + ext), os.path.join(c1, "memos" + ext))
    a, b = os.path.join(c1, "memos.dbf"), os.path.join(c2, "memos.dbf")
    run(TABLE_TOOL, "dump", b)
    run(TABLE_TOOL, "memos", a, "MEMO")
    _, out = run(TABLE_TOOL, "dump", b)
    got = [line.split()[2] for line in out.splitlines() if line.startswith("F MEMO ")]
    # table_tool's text for record n of `memos`
    want = [(f"record {n}\r\n" + chr(ord("a") + n % 26) * (100 + n if n % 2 else 600 * n + 7)).encode().hex()
            for n in range(1, len(got) + 1)]
    if not got or got != want:
        bad = next((n for n, (g, w) in enumerate(zip(got, want), 1) if g != w), len(got))
        raise Failed(f"{len(got)} memos read on the other client; record {bad} is not the new text")
    return f"{len(got)} memos"


def follower(c1, c2, c3):
    name = "follow.dbf"
    run(TABLE_TOOL, "create", os.path.join(c1, name))
    reader = spawn(TABLE_TOOL, "follow", os.path.join(c2, name), str(APPENDS))
    writer = spawn(TABLE_TOOL, "crash-append", os.path.join(c1, name), "1")
    try:
        out = finish(reader, "the reader")
    finally:
        writer.kill()
        writer.communicate()
    return out.strip()


def locks(c1, c2, c3):
    name = "locks.dbf"
    run(TABLE_TOOL, "create", os.path.join(c1, name))
    run(TABLE_TOOL, "append", os.path.join(c1, name), "1", "4", "1")
    a, b = os.path.join(c1, name), os.path.join(c2, name)
    # (held on client 1, tried on client 2, wanted exit: 0 granted, 1 refused)
    cases = [
        (("exclusive",), ("shared",), 1),
        (("exclusive",), ("exclusive",), 1),
        (("record", "2"), ("record", "2"), 1),
        (("record", "2"), ("record", "3"), 0),
        (("record", "2"), ("exclusive",), 1),
    ]
    for held, tried, want in cases:
        holder = spawn(TABLE_TOOL, "hold", a, *held, stdin=subprocess.PIPE)
        try:
            if holder.stdout.readline().strip() != b"held":
                raise Failed(f"hold {' '.join(held)}: {holder.stderr.read().decode('latin-1').strip()}")
            code, out = run(TABLE_TOOL, "try", b, *tried, expect=None)
            if code != want:
                raise Failed(f"{' '.join(held)} held on one client, {' '.join(tried)} on another: "
                             f"{out.strip() or code}, wanted {'granted' if want == 0 else 'refused'}")
        finally:
            holder.stdin.close()
            holder.wait(timeout=TIMEOUT)
        # Let go on one client, free on the other.
        run(TABLE_TOOL, "try", b, *tried)
    return f"{len(cases)} cases"


def cached_copy(c1, c2, c3):
    name = "cached.dbf"
    run(TABLE_TOOL, "create", os.path.join(c1, name))
    run(TABLE_TOOL, "append", os.path.join(c1, name), "1", "1", "1")
    waiting = spawn(TABLE_TOOL, "append-on-cue", os.path.join(c2, name), "3", stdin=subprocess.PIPE)
    try:
        if waiting.stdout.readline().strip() != b"ready":
            raise Failed(f"append-on-cue: {waiting.stderr.read().decode('latin-1').strip()}")
        # Within the second a quick-read copy lives (filled when the waiting
        # writer opened the file), a writer on client 1 appends what the copy
        # does not hold.
        run(TABLE_TOOL, "append", os.path.join(c1, name), "2", "1", "2")
        waiting.stdin.write(b"go\n")
        waiting.stdin.flush()
        out = finish(waiting, "the cued append")
    finally:
        if waiting.poll() is None:
            waiting.kill()
            waiting.wait()
    if out.split()[-1:] != ["3"]:
        raise Failed(f"the append on client 2 went to record {out.split()[-1:]}, wanted 3")
    _, checked = run(TABLE_TOOL, "verify", os.path.join(c3, name), "3", "1")
    return checked.strip()


KILLED = (11, 12, 13, 14)


def bag_counter(fd):
    """The bag's change counter (header offset 8) as the server has it."""
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    return int.from_bytes(os.pread(fd, 4, 8), "little")


def kill_inside_a_change(table, bag):
    """Starts writers on `table` one at a time, alone, and kills one while the
    bag's counter says its change is under way; True once a kill left the
    counter odd (the change unfinished, for the next writer to mend)."""
    fd = os.open(bag, os.O_RDONLY)
    try:
        for attempt in range(20):
            victim = spawn(ORDER_TOOL, "whole", table, str(20 + attempt), "0", "7")
            deadline = time.monotonic() + 10
            while bag_counter(fd) % 2 == 0 and time.monotonic() < deadline and victim.poll() is None:
                pass
            # The counter turns odd before the change's first write: a moment
            # later, some of its writes are made and others not.
            time.sleep(random.uniform(0.001, 0.006))
            victim.send_signal(signal.SIGKILL)
            reap_killed(victim, f"writer {20 + attempt}")
            if bag_counter(fd) % 2:
                return True
    finally:
        os.close(fd)
    return False


def killed_writer(c1, c2, c3):
    name = "killed.dbf"
    run(ORDER_TOOL, "create", os.path.join(c1, name))
    # First a kill that surely stops a writer inside its change: the writers
    # after it must mend the bag before they change it.
    if not kill_inside_a_change(os.path.join(c1, name), os.path.join(c3, "killed.cdx")):
        raise Failed("no writer could be killed inside a change in 20 tries")
    going_on = spawn(ORDER_TOOL, "append", os.path.join(c2, name), "2", str(APPENDS), "12")
    # Rounds of two writers, killed at a random moment (the moment is the point,
    # not a state to wait for); most of a writer's time goes to waiting for the
    # header lock, so it takes several kills to stop one inside a change.
    for pair in zip(KILLED[::2], KILLED[1::2]):
        victims = [spawn(ORDER_TOOL, "whole", os.path.join(c1, name), str(v), "0", str(v)) for v in pair]
        time.sleep(random.uniform(0.7, 1.5))
        for v in victims:
            v.send_signal(signal.SIGKILL)
        for v, victim_id in zip(victims, pair):
            _, err = reap_killed(v, f"writer {victim_id}")
            if v.returncode != -signal.SIGKILL:
                raise Failed(f"writer {victim_id}, to be killed, ended by itself ({v.returncode}): "
                             f"{err.decode('latin-1').strip()}")
    after = spawn(ORDER_TOOL, "whole", os.path.join(c1, name), "3", str(APPENDS), "13")
    finish(going_on, "the writer on the other client")
    finish(after, "the writer after the kill")
    code, out = run(ORDER_TOOL, "check", os.path.join(c3, name), expect=None)
    facts = dict(line.split(None, 1) for line in out.splitlines() if line.split() and
                 line.split()[0] in ("records", "duplicates", "problems"))
    writers = {int(p[1]): int(p[2]) for p in (line.split() for line in out.splitlines())
               if len(p) == 3 and p[0] == "writer"}
    if code != 0 or facts.get("duplicates") != "0" or facts.get("problems") != "0" \
            or writers.get(2) != APPENDS or writers.get(3) != APPENDS:
        raise Failed(f"after the kill, check exited {code}:\n{out.strip()}")
    dbfcheck_clean(os.path.join(c3, name))
    killed = sum(n for w, n in writers.items() if w not in (2, 3))
    return f"{facts['records'].strip()} records, {killed} of them by killed writers"


TESTS = [("appenders on two clients", appenders), ("increments under one lock", increments),
         ("memos read at once on another client", memos), ("a reader following a writer", follower),
         ("locks across clients", locks), ("an append beside a cached copy", cached_copy),
         ("writer killed on one client", killed_writer)]


def main():
    skip = os.environ.get("CLUSTER_SKIP", "")
    clients = os.environ.get("CLUSTER_CLIENTS", "").split()
    if not skip and len(clients) < 3:
        skip = "no volume mounted three times (run through tests/cluster/gluster_rig.sh)"
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    only = os.environ.get("CLUSTER_ONLY")  # one test's function name, while working on it
    for name, test in TESTS:
        if only and test.__name__ != only:
            continue
        if skip:
            print(f"cluster: {name}: skipped ({skip})")
            counts["skipped"] += 1
            continue
        try:
            note = test(*clients[:3])
            print(f"cluster: {name}: passed ({note})")
            counts["passed"] += 1
        except (Failed, subprocess.TimeoutExpired) as e:
            print(f"cluster: {name}: FAILED: {e}")
            counts["failed"] += 1
        sys.stdout.flush()
    print(f"cluster tests: {counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped")
    sys.exit(1 if counts["failed"] else 0)


main()
