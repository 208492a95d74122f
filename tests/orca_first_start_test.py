#!/usr/bin/python3
"""What a blind teacher hears when the teacher's window starts with no class: Orca, by keys.

On a desktop of its own with Orca listening (orca_desktop), starts the teacher's program with
no folder and checks that Orca says where the reports are and how to open them, at the button
the focus starts on and at the text Tab reaches. Prints it. Exits 77 (skipped) when a package
it needs is missing, non-zero when a step is not heard.

Usage: orca_first_start_test.py PROGRAM
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orca_desktop import Steps, needed, run  # noqa: E402

needed()


def listen(speech, work):
    s = Steps(speech)
    s.step("the window opens with no class")
    s.hears("the window, then its button with what the screen says", "Результаты теста",
            "Открыть папку", "Reports/Report.rtf", "Ctrl+O", "Недавние папки", seconds=20)
    speech.quiet()
    s.step("Tab to the recent folders", "Tab")
    s.hears("the recent folders' button", "Недавние папки")
    speech.quiet()
    s.step("Tab to the text", "Tab")
    s.hears("the text, whole", "Каждый компьютер класса записывает отчёт", "Reports/Report.rtf",
            "Все клавиши — F1")

if __name__ == "__main__":
    run([os.path.abspath(sys.argv[1])], listen)
