"""PCs of a classroom writing one report through a real share: two client mounts of one
server (smbnetfs over Samba, or sshfs over OpenSSH's SFTP), as two PCs under one login.

    share_test.py smb|sftp SHARE_WRITER [SHARE_WINDOW]

Each case runs in a folder of its own on the share, and the record check reads what the
server holds, from the server's own folder. Exit 77 where the shares cannot be made here.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shares  # noqa: E402

KIND = sys.argv[1]
WRITER = sys.argv[2]
WINDOW = sys.argv[3] if len(sys.argv) > 3 else None
SECONDS = 3.0
failures = []


def expect(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def check(server_folder, logs):
    out = subprocess.run([WRITER, "check", server_folder] + logs, check=True, capture_output=True, text=True).stdout
    return {k: int(v) for k, v in re.findall(r"(\w+) (\d+)", out)}


def whole_and_nothing_else(case, figures, told_at_least=1):
    # A record refused after it was written (its place could not be shown) may stay whole
    # without an index line; every record told written has one.
    expect(figures["told"] >= told_at_least and figures["lost"] == 0 and figures["damaged"] == 0
           and figures["wrong"] == 0 and figures["index"] == figures["told"],
           "%s: %s" % (case, " ".join("%s %d" % kv for kv in figures.items())))


def crash(folder, writer, writes, kill=None):
    command = [WRITER, "crash", folder, str(writer), str(writes)] + ([",".join(map(str, kill))] if kill else [])
    return subprocess.run(command, capture_output=True, text=True, timeout=60)


def _ended_pid():
    """The number of a process of this computer that has ended."""
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def press_until_written(folder, writer):
    """One record, pressed again after each error box as a student does, for ten seconds at most."""
    for _ in range(20):
        said = crash(folder, writer, 0).stdout.strip()
        if not said.startswith("code "):
            break
        time.sleep(0.5)
    return said


def settle(*pcs):
    """Waits until each PC's client answers again: smbnetfs that has seen many refused renames
    fails every call for a few seconds."""
    for pc in pcs:
        deadline = time.time() + 20
        while True:
            try:
                os.listdir(pc)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)


def new_case(servers, case):
    """A folder of its own on the share, made on the server, as a PC finds it there."""
    os.makedirs(servers.export(KIND, case))
    os.chmod(servers.export(KIND, case), 0o777)


def writers_together(servers, pcs, count, case):
    """`count` writers, taking turns over the PCs, each pressing again on a busy report."""
    new_case(servers, case)
    settle(*pcs)
    logs = []
    running = []
    scratch = tempfile.mkdtemp(prefix="share-logs-")
    for w in range(count):
        log = os.path.join(scratch, "w%d.log" % w)
        logs.append(log)
        folder = os.path.join(pcs[w % len(pcs)], case)
        running.append(subprocess.Popen([WRITER, "write", folder, str(w), str(SECONDS), log],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
    said = [p.communicate() for p in running]
    errors = "".join(err for _, err in said)
    if errors:
        print(errors.strip(), flush=True)
    figures = check(servers.export(KIND, case), logs)
    # Not a test of speed: how long a PC waited at most is told, for the README's figures.
    figures["longest_wait_ms"] = max(int(re.search(r"longest (\d+)", out).group(1)) for out, _ in said)
    return figures


def main():
    reason = shares.missing()
    if reason:
        print("skipped: " + reason)
        return 77
    with shares.Servers() as servers:
        a, a_client = servers.mount(KIND)
        b, b_client = servers.mount(KIND)

        # Two, five and ten writers on two PCs for a few seconds: nothing told written is
        # lost or damaged, and every index line names its record's bytes.
        for count in (2, 5, 10):
            case = "together%d" % count
            whole_and_nothing_else("%d writers on two PCs" % count, writers_together(servers, [a, b], count, case))

        # A writer killed inside its record on one PC: the other PC's next record cuts the
        # torn part, and every whole record stays.
        case = "killed-writer"
        new_case(servers, case)
        settle(a, b)
        for n in range(3):
            press_until_written(os.path.join(a, case), 100 + n)
        crash(os.path.join(a, case), 200, 3)
        torn = os.path.getsize(servers.export(KIND, case, "Reports", "Report.rtf"))
        after = press_until_written(os.path.join(b, case), 300)
        figures = check(servers.export(KIND, case), [])
        expect(after == "written" and figures["whole"] == 4 and figures["damaged"] == 0 and figures["wrong"] == 0,
               "a writer killed in its record (%d bytes there), the other PC writes: %s, %s" % (torn, after, figures))

        # A record under way on this computer (several PCs under one login share a note's
        # name): its note is left alone while its process runs, and obeyed once it has ended.
        case = "notes"
        new_case(servers, case)
        settle(a, b)
        press_until_written(os.path.join(b, case), 700)
        report = servers.export(KIND, case, "Reports", "Report.rtf")
        whole = open(report, "rb").read()
        results = []
        for process in (os.getpid(), _ended_pid()):
            length = os.path.getsize(report)
            with open(report, "ab") as f:
                f.write(whole[:300])
            subprocess.run([WRITER, "note", servers.export(KIND, case), str(length), str(process)], check=True)
            results.append((press_until_written(os.path.join(a, case), 701 + len(results)),
                            check(servers.export(KIND, case), [])))
        (live, live_figures), (ended, ended_figures) = results
        expect(live == "written" and live_figures["whole"] == 2 and live_figures["damaged"] == 302
               and ended == "written" and ended_figures["whole"] == 3 and ended_figures["damaged"] == 302,
               "a note of a process that runs: %s %s; of one that ended: %s %s"
               % (live, live_figures, ended, ended_figures))

        # A lock another PC left: obeyed while it may still be writing, cleared once it is
        # older than any record takes.
        case = "left-lock"
        new_case(servers, case)
        os.makedirs(servers.export(KIND, case, "Reports"), 0o777)
        settle(a)
        lock = servers.export(KIND, case, "Reports", ".Report.rtf.lock")
        os.mkdir(lock)

        def owner(taken):
            with open(os.path.join(lock, "owner"), "w") as f:
                f.write(("studtest report lock\nhost another-pc\nboot 0c5e2f3a-9b1d-4e77-8f00-1a2b3c4d5e6f\n"
                         "process 4242\nuser 0\ntime %d\ntoken 00112233445566778899aabbccddeeff\nend\n"
                         % taken).ljust(511) + "\n")
            os.utime(lock, (taken, taken))
        owner(time.time())
        fresh = crash(os.path.join(a, case), 400, 0).stdout.strip()
        owner(time.time() - 120)
        # sshfs may keep the lock's attributes for 20 s: a new mount sees them fresh.
        c, _ = servers.mount(KIND)
        stale = crash(os.path.join(c, case), 401, 0).stdout.strip()
        expect(fresh == "code 32" and stale == "written" and not os.path.exists(lock),
               "another PC's lock: while fresh %r, two minutes old %r" % (fresh, stale))

        # Two students at two PCs press "Результат" at the same moment, three times over:
        # each sees the result only once the record is written, and then it is there.
        if WINDOW:
            for round_ in range(3):
                case = "windows%d" % round_
                new_case(servers, case)
                settle(a, b)
                students = [subprocess.Popen([WINDOW, os.path.join(pc, case), name], stdin=subprocess.PIPE,
                                             stdout=subprocess.PIPE, text=True,
                                             env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
                            for pc, name in ((a, "Первов"), (b, "Второв"))]
                ready = [s.stdout.readline().strip() for s in students]
                for s in students:
                    s.stdin.write("go\n")
                for s in students:
                    s.stdin.flush()
                said = [s.communicate(timeout=120)[0] for s in students]
                report = open(servers.export(KIND, case, "Reports", "Report.rtf"), "rb").read()
                names = [report.count(("ФИО: %s Пример Примерович\r\n" % n).encode("cp1251"))
                         for n in ("Первов", "Второв")]
                shown = [("result: Количество правильных ответов: 24" in t) for t in said]
                expect(ready == ["ready", "ready"] and shown == [True, True] and names == [1, 1]
                       and len(report) == 2 * (763 - len("Примеров") + len("Первов")),
                       "two windows press together (round %d): results shown %s, records %s, %d bytes; %s"
                       % (round_ + 1, shown, names, len(report), [t.strip().replace("\n", " / ") for t in said]))

        # The share's client killed inside a record: that PC's record fails, and the other
        # PC's next record repairs the file.
        case = "killed-client"
        new_case(servers, case)
        settle(a, b)
        press_until_written(os.path.join(b, case), 500)
        dying = crash(os.path.join(a, case), 501, 3, [a_client]).stdout.strip()
        after = press_until_written(os.path.join(b, case), 502)
        figures = check(servers.export(KIND, case), [])
        expect(dying.startswith("code ") and after == "written" and figures["whole"] == 2
               and figures["damaged"] == 0 and figures["wrong"] == 0,
               "the client killed in a record: %r, then the other PC %r, %s" % (dying, after, figures))

        # The server killed inside a record, and started again: the next record, through a
        # PC that connects anew, repairs the file.
        case = "killed-server"
        new_case(servers, case)
        settle(b)
        press_until_written(os.path.join(b, case), 600)
        dying = crash(os.path.join(b, case), 601, 3, servers.server_pids(KIND)).stdout.strip()
        torn = os.path.getsize(servers.export(KIND, case, "Reports", "Report.rtf"))
        servers.restart(KIND)
        c, _ = servers.mount(KIND)
        after = press_until_written(os.path.join(c, case), 602)
        figures = check(servers.export(KIND, case), [])
        expect(dying.startswith("code ") and after == "written" and figures["whole"] == 2
               and figures["damaged"] == 0 and figures["wrong"] == 0,
               "the server killed in a record (%d bytes there): %r, then a PC %r, %s" % (torn, dying, after, figures))

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
