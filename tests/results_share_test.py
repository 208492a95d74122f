"""The teacher's window on real shares, Samba through smbnetfs and SFTP through sshfs, while
another PC writes to the share through a mount of its own: a record added to a report, a first
report in a PC's folder that was empty, and a new PC's folder are each shown within one of the
window's polls, though the teacher's client keeps what it saw before (sshfs answers a file's
size and a folder's listing from its cache for 20 s); and while nothing changes nothing is
shown anew.

    results_share_test.py RESULTS_SHARE_WATCH

Exits with 77 where the shares cannot be made here (see shares.missing()).
"""

import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shares  # noqa: E402

POLL = 2.0      # the window looks at a share this often
SETTLE = 0.3    # and reads a change this long after it saw one
# sshfs lists a folder anew only once its last listing is this old (its dcache_timeout): a
# new folder in a folder it listed cannot be seen by a client that only reads before then.
SSHFS_LISTING = 20.0
QUIET = 3.0     # long enough for every cache of the kernel's own (1 s) to run out

watch_program = sys.argv[1]


def record(surname, seed):
    return subprocess.run([watch_program, "--record", surname, str(seed)], check=True,
                          capture_output=True).stdout


def write(path, data):
    """Appends through the writer's mount, making the file and its folders as needed.
    Read and write: smbnetfs now and then fails a write-only open with EIO."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    try:
        os.lseek(fd, 0, os.SEEK_END)
        os.write(fd, data)
    finally:
        os.close(fd)


class Window:
    """The teacher's window over one mount, and every reading it showed: (time, status, names)."""

    def __init__(self, kind, folder):
        self.kind = kind
        self.process = subprocess.Popen([watch_program, folder], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.pending = b""
        self.shown = []

    def take(self):
        data = os.read(self.process.stdout.fileno(), 65536)
        if not data:
            raise RuntimeError("the %s window ended (status %s)" % (self.kind, self.process.wait()))
        self.pending += data
        *lines, self.pending = self.pending.split(b"\n")
        for line in lines:
            status, *names = line.decode("utf-8").split("\t")
            self.shown.append((time.monotonic(), status, names))

    def seen(self, name):
        """When a reading first showed the student, or None."""
        return next((at for at, _, names in self.shown if name in names), None)

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def pump(windows, until, done=lambda: False):
    while not done() and time.monotonic() < until:
        ready, _, _ = select.select([w.process.stdout for w in windows], [], [],
                                    max(0.0, until - time.monotonic()))
        for w in windows:
            if w.process.stdout in ready:
                w.take()


def main():
    why = shares.missing()
    if why:
        print("skipped:", why)
        return 77
    failures = []
    with shares.Servers() as servers:
        kinds = ("smb", "sftp")
        pcs = {kind: servers.mounts(kind, 2) for kind in kinds}  # the student's PC, the teacher's
        for kind in kinds:
            writer = pcs[kind][0]
            write(os.path.join(writer, "PC01", "Reports", "Report.rtf"), record("Первый", 1))
            os.makedirs(os.path.join(writer, "PC02"))
        windows = [Window(kind, pcs[kind][1]) for kind in kinds]
        try:
            pump(windows, time.monotonic() + 60, lambda: all(w.shown for w in windows))
            for w in windows:
                if not w.shown:
                    raise RuntimeError("the %s window showed no reading" % w.kind)
                _, status, names = w.shown[0]
                if not status.endswith("папки проверяются каждые 2 с.") or names != ["Первый Пётр Ильич"]:
                    failures.append("%s: first reading: %r %r" % (w.kind, status, names))

            pump(windows, time.monotonic() + QUIET)
            for w in windows:
                if len(w.shown) != 1:
                    failures.append("%s: %d readings shown while nothing changed"
                                    % (w.kind, len(w.shown) - 1))

            steps = [
                ("a record added to a report", "Второй", 2, "PC01", lambda kind: POLL + SETTLE),
                ("a first report in a PC's empty folder", "Третий", 3, "PC02", lambda kind: POLL + SETTLE),
                ("a new PC's folder with its report", "Четвёртый", 4, "PC03",
                 lambda kind: POLL + SETTLE + (SSHFS_LISTING if kind == "sftp" else 0)),
            ]
            done = []
            for what, surname, seed, pc, limit in steps:
                # Written halfway between two polls (the last one showed the step before): a
                # busy machine has room, and what waits for a second poll is still late.
                if done:
                    pump(windows, time.monotonic() + POLL / 2)
                name = surname + " Пётр Ильич"
                written = {}
                for kind in kinds:
                    write(os.path.join(pcs[kind][0], pc, "Reports", "Report.rtf"), record(surname, seed))
                    written[kind] = time.monotonic()
                pump(windows, max(written[w.kind] + limit(w.kind) for w in windows) + 0.5,
                     lambda: all(w.seen(name) for w in windows))
                done.append((what, name, written, limit))
            # What was late may have come meanwhile: by when, is told too.
            for what, name, written, limit in done:
                for w in windows:
                    at = w.seen(name)
                    took = "not shown" if at is None else "%.2f s" % (at - written[w.kind])
                    print("%-4s %-40s %s (at most %.1f s)" % (w.kind, what, took, limit(w.kind)))
                    if at is None or at - written[w.kind] > limit(w.kind):
                        failures.append("%s: %s: %s" % (w.kind, what, took))
        finally:
            for w in windows:
                w.close()
    for failure in failures:
        print("FAILED", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
