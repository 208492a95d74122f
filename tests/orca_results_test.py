#!/usr/bin/python3
"""What a blind teacher hears: the screen reader Orca over the teacher's window on a class, by keys.

On a desktop of its own with Orca listening (orca_desktop), writes the sample class, starts
the teacher's program on it and, by keys alone, checks what Orca says for the tabs, a row of
the grade sheet, a row with a mark, a change of group, the distribution's chart, the rows of the
questions and the problems, the focus stops beside the questions, a record's text line by line,
and what a sort, a new attempt rule and a saved workbook say. Prints it.
Exits 77 (skipped) when a package it needs is missing, non-zero when a step is not heard.

Usage: orca_results_test.py PROGRAM MAKE_CLASS_SAMPLE
"""
import datetime
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orca_desktop import Steps, check, key, needed, run  # noqa: E402

needed()

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def table_rows(name):
    """The rows of the program's table `name` over the accessibility bus, or None."""
    def find(node, depth):
        if node is None or depth > 12:
            return None
        if node.get_role() == Atspi.Role.TABLE:
            return Atspi.Table.get_n_rows(node) if node.get_name() == name else None
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), depth + 1)
            if found is not None:
                return found
        return None

    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "studtest-results":
            try:
                return find(app, 0)
            except GLib.Error:
                return None
    return None


def wait_for_rows(name, rows, seconds=60):
    """Waits until table `name` holds `rows` rows: the class is read on a thread of its own,
    and a key pressed before its tables are shown finds them empty (as on a busy machine)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if table_rows(name) == rows:
            return True
        time.sleep(0.1)
    return False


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
    check(wait_for_rows("Ведомость", 32), "the class is read and shown before the first key")
    speech.quiet()

    # Each tab is named as it is shown, with its view and what it holds.
    tabs = [("Распределение", ["Распределение правильных ответов", "Учеников: "]),
            ("Задания", ["Задания.", "таблица с 30 строками"]),
            # The students, then the key's row and the share right.
            ("Ответы", ["Ответы.", "таблица с 32 строками"]),
            ("Замечания", ["Замечания.", "таблица с 8 строками"]),
            ("Ведомость", ["Ведомость.", "таблица с 32 строками", "Enter или двойной щелчок открывает попытку"])]
    for name, phrases in tabs:
        s.step("Ctrl+Tab to " + name, "ctrl+Tab")
        s.hears("the tab " + name + " is named", *phrases)
        speech.quiet()

    s.step("Down in the grade sheet", "Down")
    # The row whole, in the columns' order, each cell under its column's name.
    s.hears("the student's row whole, with its columns' names", "Белова Мария Андреевна",
            "Правильных: 27 из 30", "Оценка: 5", "Замечания: копия: та же запись", "Группа: ИС-21",
            "Попытка: 1 из 1")
    speech.quiet()
    # The count and the grade come right after the name, then the marks.
    s.step("Right to the count", "Right")
    s.hears("the count's column", "Правильных", "27 из 30")
    speech.quiet()
    s.step("Right to the grade", "Right")
    s.hears("the grade's column", "Оценка", "5")
    speech.quiet()
    s.step("Right to the marks", "Right")
    s.hears("the marks' column and the copy's mark with its source", "Замечания", "копия",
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
    # A record that breaks off has no attempt: its empty cells are left out, not named.
    s.hears("the student and the damage", "Кузнецов Ян Олегович", "повреждённая запись: ", "обрывается",
            "Группа: ИС-21. Папка: PC04.")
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
    s.hears("the chart is named and each question's figures told", "Все задания: доля правильных и D",
            "Задания: 1: доля правильных ")
    speech.quiet()

    s.step("Ctrl+Tab to the questions", "ctrl+Tab")
    s.hears("the questions' table", "Задания.", "таблица с 30 строками")
    speech.quiet()
    s.step("Down to the second question", "Down")
    s.hears("the question's row whole, with its columns' names", "Задание 2", "Тип: один", "Ключ: c",
            "Доля правильных: 0,60", "D: 0,50", "r: ", "Индекс дискриминации: ")
    speech.quiet()
    # Out of the table, each stop named: the question's text, then its chart.
    s.step("Tab to the question's text", "Tab")
    s.hears("the question's text, named, at its first line", "Выбранное задание",
            "Задание 2 (один верный вариант), ключ: c")
    speech.quiet()
    # The question's lines, the wording first, however many lines it takes, then the options.
    # A key at a time: Orca reads the line the caret comes to once it is still.
    s.step("Down through the question's text")
    for _ in range(6):
        key("Down")
        speech.quiet()
    s.hears("the text's lines, down to its first option", "a — ", "b — ")
    speech.quiet()
    s.step("Tab to the question's chart", "Tab")
    s.hears("the chart of the question", "Ответы на выбранное задание")
    speech.quiet()

    s.step("Ctrl+Tab to the answers", "ctrl+Tab")
    s.hears("the answers' table", "Ответы.")
    speech.quiet()
    s.step("Ctrl+Tab to the problems", "ctrl+Tab")
    s.hears("the problems' table", "Замечания.", "таблица с 8 строками")
    speech.quiet()
    s.step("Down to the first problem", "Down")
    s.hears("the problem's row whole, with its columns' names", "повреждённая запись",
            "Ученик: Кузнецов Ян Олегович", "Описание: запись со строки 118 обрывается",
            "Папка: PC04", "Файл: Reports/Report.rtf", "Строка: 118")
    speech.quiet()
    s.step("Return opens the record", "Return")
    # It opens on the line where the record breaks, marked.
    s.hears("the record's text, at the line it breaks", "Запись, как она в файле", "▶   127 │")
    speech.quiet()
    # The record is read line by line: its lines as the file holds them, by their numbers.
    s.step("Down to the record's next line", "Down")
    s.hears("the record's next line", "128 │")
    speech.quiet()
    s.step("Down to the line after", "Down")
    s.hears("the line after", "129 │")
    speech.quiet()
    s.step("Escape closes the record", "Escape")
    s.hears("back at the problems", "Замечания")
    speech.quiet()

    s.step("Ctrl+R sorts by the column", "ctrl+r")
    s.hears("the order said", "Упорядочено по столбцу «Вид»: по возрастанию")
    speech.quiet()
    s.step("Ctrl+R again sorts the other way", "ctrl+r")
    s.hears("the order said", "Упорядочено по столбцу «Вид»: по убыванию")
    speech.quiet()

    s.step("Ctrl+T to the attempt rule", "ctrl+t")
    s.hears("the attempt rule's box", "Попытка в ведомости")
    speech.quiet()
    s.step("Down to the last attempt", "Down")
    s.hears("the rule offered", "последняя")
    speech.quiet()
    s.step("Return chooses it", "Return")
    s.hears("the sheet made again by the rule chosen", "В ведомости последняя попытка каждого ученика",
            seconds=20)
    speech.quiet()

    s.step("Ctrl+Shift+X saves the workbook", "ctrl+shift+x")
    s.hears("the workbook's file dialog", "Книга Excel")
    speech.quiet()
    # The name proposed: what it is, the class's groups and the date.
    workbook = os.path.join(os.environ["HOME"], f"результаты ИС-21 ИС-22 {datetime.date.today():%Y-%m-%d}.xlsx")
    s.step("Return saves it", "Return")
    s.hears("the workbook saved, and where", "Записано: " + workbook, seconds=20)
    check(os.path.getsize(workbook) > 0 if os.path.exists(workbook) else False, "the workbook is there")
    speech.quiet()

    s.step("Ctrl+S saves the sheet as PDF", "ctrl+s")
    s.hears("the PDF's file dialog", "Ведомость в PDF")
    speech.quiet()
    s.step("Return saves it", "Return")
    s.hears("the PDF saved, and where", "Записано: " + os.environ["HOME"] + "/", ".pdf", seconds=20)
    speech.quiet()
    s.step("Ctrl+E writes the tables as CSV", "ctrl+e")
    s.hears("the folder's dialog", "Папка для таблиц CSV")
    speech.quiet()
    # The dialog opens where the files before were saved.
    s.step("Return writes them in the folder it opens at", "Return")
    s.hears("the tables written, and where", "Таблицы записаны в " + os.environ["HOME"], seconds=20)

if __name__ == "__main__":
    main()
