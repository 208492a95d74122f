#!/usr/bin/python3
"""What a blind teacher hears: the screen reader Orca over the teacher's window on a class, by keys.

On a desktop of its own with Orca listening (orca_desktop), writes the sample class, starts
the teacher's program on it and, by keys alone, checks what Orca says for the tabs, a row of
the grade sheet, a row with a mark, a change of group and the distribution's chart. Prints it.
Exits 77 (skipped) when a package it needs is missing, non-zero when a step is not heard.

Usage: orca_results_test.py PROGRAM MAKE_CLASS_SAMPLE
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orca_desktop import Steps, needed, run  # noqa: E402

needed()


def main():
    program, sample = (os.path.abspath(path) for path in sys.argv[1:3])

    def command(work):
        subprocess.run([sample, os.path.join(work, "class")], check=True)
        return [program, os.path.join(work, "class")]

    run(command, listen)


def listen(speech, work):
    s = Steps(speech)
    s.step("the window opens on the class")
    s.hears("the window", "Результаты теста", seconds=20)
    speech.quiet()

    # Each tab is named as it is shown, with its view and what it holds.
    tabs = [("Распределение", ["Распределение правильных ответов", "Учеников: "]),
            ("Вопросы", ["Вопросы.", "таблица с 30 строками"]),
            # The students, then the key's row and the share right.
            ("Ответы", ["Ответы.", "таблица с 32 строками"]),
            ("Замечания", ["Замечания.", "таблица с 8 строками"]),
            ("Ведомость", ["Ведомость.", "таблица с 32 строками", "Enter или двойной щелчок открывает попытку"])]
    for name, phrases in tabs:
        s.step("Ctrl+Tab to " + name, "ctrl+Tab")
        s.hears("the tab " + name + " is named", *phrases)
        speech.quiet()

    s.step("Down in the grade sheet", "Down")
    s.hears("the student of the row", "Белова Мария Андреевна")
    speech.quiet()
    # The count and the grade come right after the name, then the marks.
    s.step("Right to the count", "Right")
    s.hears("the count's column", "Правильных", "27 из 30")
    speech.quiet()
    s.step("Right to the grade", "Right")
    s.hears("the grade's column", "Оценка", "5")
    speech.quiet()
    s.step("Right to the marks", "Right")
    s.hears("the marks' column and the copy's mark with its source", "Отметки", "копия",
            "копия: та же запись, что и в ", "PC02")
    speech.quiet()

    # Down the marks' column: each row names its student, and a mark is read with it.
    rows = ["Васильев Пётр Олегович", "Григорьева Елена Викторовна", "Давыдов Артём Сергеевич",
            "Ёлкина Ольга Николаевна", "Жуков Иван Петрович", "Зайцева Дарья Алексеевна",
            "Ильин Максим Юрьевич", "Ковалёва Софья Денисовна"]
    for name in rows:
        s.step("Down to " + name, "Down")
        s.hears("the row's student", name)
        speech.quiet()
    s.step("Down to the damaged record", "Down")
    s.hears("the student and the damage", "Кузнецов Ян Олегович", "повреждённая запись: ", "обрывается")
    speech.quiet()
    for name in ["Лебедев Никита Романович", "Морозова Алина Ильинична", "Новиков Егор Владимирович",
                 "Орлова Виктория Павловна"]:
        s.step("Down to " + name, "Down")
        s.hears("the row's student", name)
        speech.quiet()
    s.step("Down to " + "Павлов Кирилл Андреевич", "Down")
    s.hears("the row's student", "Павлов Кирилл Андреевич")
    speech.quiet()

    s.step("Ctrl+G to the group box", "ctrl+g")
    s.hears("the group box", "Группа")
    speech.quiet()
    s.step("Down to the first group", "Down")
    s.hears("the group offered", "ИС-21")
    speech.quiet()
    s.step("Return chooses it", "Return")
    s.hears("the group shown, with its count", "Показана группа ИС-21: учеников 15")
    speech.quiet()

    s.step("Ctrl+Tab to the distribution of the group", "ctrl+Tab")
    # The class has two students of 12 right answers, both of ИС-22.
    s.hears("the chart is named and described for the group", "Распределение правильных ответов",
            "Учеников: 8 правильных — 1; 15 правильных — 1; 18 правильных — 4;")
    speech.quiet()
    # Every question at once, its figures read as words.
    s.step("Tab to the chart of every question", "Tab")
    s.hears("the chart is named and each question's figures told", "Все задания: доля верных и D",
            "Задания: 1: доля верных ")

if __name__ == "__main__":
    main()
