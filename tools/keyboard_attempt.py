#!/usr/bin/env python3
"""A whole attempt by keys alone, in a real window on the X server of $DISPLAY.

    keyboard_attempt.py --run DIR --report OUT [--shots DIR] [--type-with CMD] -- PROGRAM...

Starts PROGRAM in the empty folder DIR, registers a student by typing the four fields with
Enter after each, answers the 30 questions with the keyboard as a student with no mouse
would (Alt+letter or arrows among the options, Home, Down and Space in the statements,
Ctrl+PageDown to the next question), Tabs to "Результат" and presses Enter, then copies
Reports/Report.rtf to OUT. With --shots, the screen at the registration and at question 1.
--type-with names a program that types its argument into the focused window (xdotool types
one letter for every Cyrillic letter under wine); by default xdotool types.
"""
import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import time

# The example student's answers: an option letter, or the statements' numbers to check.
ANSWERS = ["c", "c", "b", "a", "c", "a", "b", "a", "d", "b",
           "c", "d", "c", "d", "a", "d", "b", "d", [4], "d",
           "b", "c", [1, 3, 6], [2, 4], "a", [5, 6, 7], "c",
           [1, 4, 5, 6, 7, 9, 11, 13, 14, 15, 17, 18, 20], [1, 3], "b"]
TITLE = "Тест по дисциплине"


def fail(message):
    print(f"keyboard_attempt: {message}", file=sys.stderr)
    sys.exit(1)


def xdotool(*args, check=True):
    return subprocess.run(["xdotool", *args], check=check, capture_output=True, text=True).stdout


class Attempt:
    def __init__(self, options):
        self.options = options
        self.log = open(os.path.join(options.run, "..", os.path.basename(options.run) + ".log"), "w")
        self.process = subprocess.Popen(options.program, cwd=options.run, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.pause = options.pause

    def alive(self):
        if self.process.poll() is not None:
            self.log.flush()
            with open(self.log.name) as log:
                fail(f"the program ended with {self.process.returncode}: {log.read()[-2000:]}")

    def settle(self, factor=1.0):
        time.sleep(self.pause * factor)
        self.alive()

    def key(self, *names):
        for name in names:
            xdotool("key", "--clearmodifiers", name)
            self.settle()

    def type(self, text):
        if self.options.type_with:
            subprocess.run([*shlex.split(self.options.type_with), text], check=True)
        else:
            xdotool("type", "--delay", "40", "--clearmodifiers", text)
        self.settle(2)

    def shot(self, name):
        if self.options.shots:
            self.settle(3)
            subprocess.run([self.options.xshot, os.path.join(self.options.shots, name)], check=True)

    def find_window(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.alive()
            found = xdotool("search", "--onlyvisible", "--name", TITLE, check=False).split()
            if found:
                return found[0]
            time.sleep(0.3)
        fail(f"no window named {TITLE!r} in {seconds} s")

    def run(self):
        window = self.find_window(self.options.start_seconds)
        # The window's first paint and its focus come a moment after it maps, later under wine.
        self.settle(8)
        geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).split())
        # Without a window manager the keyboard follows the pointer: keep it on the window.
        xdotool("mousemove", str(int(geometry["X"]) + int(geometry["WIDTH"]) // 2), str(int(geometry["Y"]) + 10))
        xdotool("windowfocus", window, check=False)
        self.settle(2)
        self.shot("registration.png")
        for field in self.options.names:
            self.type(field)
            self.key("Return")
        self.settle(4)
        self.shot("question-1.png")
        for number, answer in enumerate(ANSWERS, start=1):
            if isinstance(answer, list):
                # From the options back to the statements; Home takes the first whatever is current.
                self.key("shift+Tab", "Home")
                at = 1
                for position in answer:
                    self.key(*["Down"] * (position - at))
                    at = position
                    self.key("space")
            elif number % 2 == 1:
                self.key("alt+" + answer)
            else:
                # From none chosen, Down chooses a, and each one more the next option.
                self.key(*["Down"] * (ord(answer) - ord("a") + 1))
            if number < len(ANSWERS):
                self.key("ctrl+Next")
                self.settle(2)
        self.key(*["Tab"] * self.options.tabs)
        if self.options.refused_first:
            self.refused_then_written(window)
        elif self.options.held_first:
            self.held_then_written(window)
        else:
            self.key("Return")
        report = os.path.join(self.options.run, "Reports", "Report.rtf")
        # Written by a thread of its own: done once its size holds still.
        deadline = time.monotonic() + 30
        last = -1
        while time.monotonic() < deadline:
            size = os.path.getsize(report) if os.path.exists(report) else -1
            if size > 0 and size == last:
                break
            last = size
            time.sleep(1)
        if not os.path.exists(report):
            fail(f"no {report} after Результат")
        self.shot("result.png")
        shutil.copyfile(report, self.options.report)

    def refused_then_written(self, window):
        """A file named Reports where the report's folder goes: "Результат" brings up the error
        box, whose closing gives the focus back to "Результат"; with the file gone, the record is
        written at the next press."""
        blocker = os.path.join(self.options.run, "Reports")
        with open(blocker, "w"):
            pass
        self.box_then_written(window, lambda: os.remove(blocker), "error-box.png")

    def held_then_written(self, window):
        """Another program holds the report without sharing writes: the error box, and the record
        at the next press once it lets go."""
        held = os.path.join(self.options.run, "held")
        holder = subprocess.Popen(shlex.split(self.options.held_first), cwd=self.options.run, stdin=subprocess.PIPE,
                                  start_new_session=True)
        deadline = time.monotonic() + 60
        while not os.path.exists(held):
            if holder.poll() is not None or time.monotonic() > deadline:
                fail("the report could not be held")
            time.sleep(0.2)

        def let_go():
            holder.stdin.close()
            holder.wait(30)
            os.remove(held)
        self.box_then_written(window, let_go, "held-box.png")

    def box_then_written(self, window, clear, shot):
        before = set(xdotool("search", "--onlyvisible", "--name", ".", check=False).split())
        self.key("Return")
        deadline = time.monotonic() + 30
        box = None
        while box is None and time.monotonic() < deadline:
            self.alive()
            shown = set(xdotool("search", "--onlyvisible", "--name", ".", check=False).split()) - before
            box = next(iter(shown - {window}), None)
            time.sleep(0.3)
        if box is None:
            # What the window shows instead is the first thing to look at.
            self.shot("no-box.png")
            fail("no error box came up for a report that cannot be written")
        print("keyboard_attempt: error box %r" % xdotool("getwindowname", box).strip())
        self.shot(shot)
        clear()
        xdotool("windowfocus", box, check=False)
        self.key("Return")
        deadline = time.monotonic() + 30
        while box in xdotool("search", "--onlyvisible", "--name", ".", check=False).split():
            if time.monotonic() > deadline:
                fail("the error box did not close")
            time.sleep(0.3)
        xdotool("windowfocus", window, check=False)
        self.settle(4)
        self.key("Return")

    def end(self):
        # The program may be a starter of it (wine): its whole group, which it leads, goes.
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--shots")
    parser.add_argument("--xshot")
    parser.add_argument("--type-with")
    parser.add_argument("--names", nargs=4, default=["Primerov", "Primer", "Primerovich", "101"])
    parser.add_argument("--tabs", type=int, default=2)
    parser.add_argument("--held-first", metavar="COMMAND",
                        help="the first press of \"Результат\" meets the report held by COMMAND")
    parser.add_argument("--refused-first", action="store_true",
                        help="the first press of \"Результат\" meets a file named Reports")
    parser.add_argument("--pause", type=float, default=0.15)
    parser.add_argument("--start-seconds", type=float, default=60)
    parser.add_argument("program", nargs="+")
    options = parser.parse_args()
    attempt = Attempt(options)
    try:
        attempt.run()
    finally:
        attempt.end()


if __name__ == "__main__":
    main()
