#!/usr/bin/python3
"""What a blind student hears: the real screen reader Orca, through one whole attempt by keys.

On a desktop of its own with Orca listening (orca_desktop), starts the program; works through
a whole attempt with keys alone (XTEST keys from xdotool) and checks the lines Orca spoke at
each step, as its log holds them ("SPEECH OUTPUT"). Prints them.
Exits 77 (skipped) when a package it needs is missing, non-zero when a step is not heard.

Usage: orca_test.py PROGRAM
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orca_desktop import check, first_of, in_order, key, needed, run, xdotool  # noqa: E402

needed()


def main():
    run([os.path.abspath(sys.argv[1])], attempt)


def attempt(speech, work):
    mark = [0]

    def step(name, *keys):
        """Presses the keys; what Orca says from here on belongs to this step."""
        print("step: " + name)
        mark[0] = len(speech.since(0))
        if keys:
            key(*keys)

    def hears(what, *phrases, seconds=6.0):
        heard = speech.wait(mark[0], lambda lines: in_order(lines, phrases), seconds)
        print("  Orca: " + " | ".join(speech.since(mark[0])))
        return check(heard, what)

    def never(what, *phrases):
        """None of the phrases was spoken since the step began, once Orca is quiet."""
        speech.quiet()
        spoken = " | ".join(speech.since(mark[0]))
        return check(not any(phrase in spoken for phrase in phrases), what)

    def once(what, phrase):
        speech.quiet()
        return check(" | ".join(speech.since(mark[0])).count(phrase) == 1, what)

    def hears_first(what, first, later):
        """`first` is spoken before any of `later`."""
        speech.wait(mark[0], lambda lines: first_of(lines, [first] + later) is not None)
        speech.quiet()
        print("  Orca: " + " | ".join(speech.since(mark[0])))
        return check(first_of(speech.since(mark[0]), [first] + later) == first, what)

    step("the window opens")
    hears("the window and the surname field", "Вариант № 1", "Фамилия", seconds=20)
    never("the question keys are not told on the registration screen, where they mean nothing",
          "Ctrl+Page Down")
    opened = len(speech.since(0))

    step("Enter on the empty surname, which keeps the focus there", "Return")
    hears("what to fill is spoken", "Заполните поле «Фамилия»: без него тест не начать.")
    speech.quiet()

    step("a letter the report cannot hold")
    # xdotool types a letter that no key has by remapping a key for a moment, and a busy
    # machine can lose it: the letter is typed again until it is heard, three times at most.
    for _ in range(3):
        xdotool("type", "--delay", "30", "Ә")
        if speech.wait(mark[0], lambda lines: in_order(lines, ["символ «Ә»"]), 3):
            break
    hears("the refused letter is spoken", "Извините, символ «Ә» в этом поле использовать нельзя.")

    step("registration by keys, the patronymic left empty")
    xdotool("type", "--delay", "30", "Ivanov")
    key("Return")
    hears("Enter walks to the first name", "Имя")
    speech.quiet()
    step("the first name")
    xdotool("type", "--delay", "30", "Ivan")
    key("Return")
    hears("Enter walks to the patronymic", "Отчество")
    speech.quiet()
    step("Enter on the empty patronymic", "Return")
    hears("the group field", "№ группы")
    step("Enter on the group with the patronymic empty", "Return")
    hears("why the focus went back to the patronymic", "Отчество", "Заполните поле «Отчество»")
    speech.quiet()

    step("the patronymic and the group typed, Enter starts the test")
    xdotool("type", "--delay", "30", "Ivanovich")
    key("Return")
    xdotool("type", "--delay", "30", "101")
    speech.quiet()
    step("Enter starts the test", "Return")
    hears_first("question 1 is read before any option", "Задание 1 из 30. Наука, изучающая", ["a) анатомия"])
    hears("its options are heard before one is chosen", "Задание 1 из 30. Наука, изучающая",
          "a) анатомия; b) физиология; c) гигиена; d) психология.")
    hears("then the question keys, once the test has begun",
          "d) психология.", "Ctrl+Page Down — следующее открытое задание, Ctrl+Page Up — предыдущее.")
    once("the options are heard once", "b) физиология")
    once("the question keys are told once", "Ctrl+Page Down")

    step("Tab on question 1 goes to the question's text, read at its first line", "Tab")
    hears("the question's first line", "Текст задания", "Наука, изучающая влияние факторов внешней среды на здоровье")
    speech.quiet()
    step("Down reads the question's next line", "Down")
    hears("the second line of the question", "человека:")
    speech.quiet()
    step("Shift+Tab goes back to the options", "shift+Tab")
    hears("the options", "Варианты ответов")
    speech.quiet()

    step("the first Down on question 1 chooses a)", "Down")
    hears("the chosen option is spoken as chosen", "a) анатомия;", "выбрано")
    never("the question is not said again at a choice", "Задание 1 из 30", "Наука, изучающая")

    step("Ctrl+Page Down shows question 2", "ctrl+Next")
    hears_first("question 2 is read before any option", "Задание 2 из 30.", ["a) регенерация"])
    speech.quiet()
    step("Tab on question 2, nothing chosen, goes to the question's text", "Tab")
    hears("the question's text", "Текст задания")
    speech.quiet()
    step("Tab again goes back to the options, which are heard once", "Tab")
    hears("the options", "Варианты ответов", "Задание 2 из 30.", "a) регенерация; b) ретардация; c) развитие; d) рост.")
    speech.quiet()
    check(" | ".join(speech.since(mark[0])).count("b) ретардация") == 1, "the options are heard once")
    step("Shift+Tab goes to the question's text", "shift+Tab")
    hears("the question's text", "Текст задания")
    speech.quiet()
    step("Shift+Tab again goes back to the options", "shift+Tab")
    hears("the options", "Варианты ответов")
    speech.quiet()
    step("Alt+A on question 2 chooses a)", "alt+a")
    hears("the chosen option is spoken as chosen", "a) регенерация;", "выбрано")
    never("the question is not said again at a choice", "Задание 2 из 30", "Усложнение строения")

    multiple = {19, 23, 24, 26, 28, 29}
    skipped = 3

    def keys_heard(keys, phrase, seconds=6.0):
        since = len(speech.since(0))
        key(*keys)
        heard = speech.wait(since, lambda lines: in_order(lines, [phrase]), seconds)
        if not heard:
            print("  Orca: " + " | ".join(speech.since(since)))
        return heard

    def show_next(number):
        return keys_heard(["ctrl+Next"], "Задание %d из 30." % number)

    unheard = []

    def answer(number):
        """Answers the question on screen; a choice that Orca does not speak is noted."""
        if number in multiple:
            heard = keys_heard(["shift+Tab", "Down", "space"], "отмечено", 3)
        else:
            heard = keys_heard(["Down"], "выбрано", 3)
        if not heard:
            unheard.append(number)

    step("questions 3 to 18 by keys, question 3 left open")
    for number in range(3, 19):
        if number == 7:
            step("Ctrl+Page Down leaves question 6, answered", "ctrl+Next")
            hears("the lock is spoken, once, then question 7", "Ответ на задание 6 сохранён, изменить его уже нельзя.",
                  "Задание 7 из 30.")
            speech.quiet()
            check(" | ".join(speech.since(mark[0])).count("Ответ на задание 6 сохранён") == 1, "the lock is spoken once")
            step("questions 7 to 18")
        elif not check(show_next(number), "question %d is announced" % number):
            return
        if number == 6:
            step("Ctrl+O on question 6", "ctrl+o")
            hears("the open questions", "Открыты задания: 3, 6–30.")
            step("questions 6 to 18")
        if number != skipped:
            answer(number)
        if number == 6:
            speech.quiet()
            step("Ctrl+O on question 6 answered", "ctrl+o")
            hears("question 6 is told apart from the open ones",
                  "Открыты задания: 3, 7–30. Задание 6 отвечено и закроется, когда вы перейдёте к другому.")
            speech.quiet()

    step("Ctrl+Page Down to question 19, Shift+Tab into its statements, Down to the first")
    show_next(19)
    key("shift+Tab", "Down")
    hears("the first statement", "Утверждения", "искусственное дыхание и непрямой массаж сердца применяют")
    speech.quiet()
    step("Space checks it", "space")
    hears("checking is spoken, then the count it makes", "отмечено", "Количество, выбранных ответов 1")
    speech.quiet()
    step("Space again unchecks it", "space")
    hears("unchecking is spoken, then the count", "не отмечено", "Количество, выбранных ответов 0")
    speech.quiet()
    step("Space checks it once more", "space")
    hears("the count is spoken as it changes", "отмечено", "Количество, выбранных ответов 1")
    speech.quiet()
    step("Down to the next statement", "Down")
    hears("the next statement", "искусственное дыхание применяют, если человек в сознании")
    speech.quiet()
    step("Tab to the count line", "Tab")
    hears("the count line is read with its number, its text too", "Выбрано утверждений: 1",
          "Количество, выбранных ответов 1")
    speech.quiet()
    step("Shift+Tab back to the statements", "shift+Tab")
    hears("back in the statements", "Утверждения")
    speech.quiet()
    step("Space checks the second statement, Tab goes straight to the count line", "space")
    speech.wait(mark[0], lambda lines: in_order(lines, ["отмечено"]))
    speech.quiet()
    step("Tab to the count line right after Space", "Tab")
    hears("the count is the one on the statements, Space included", "Выбрано утверждений: 2")
    speech.quiet()
    step("Shift+Tab back to the statements again", "shift+Tab")
    hears("back in the statements", "Утверждения")

    step("questions 20 to 30, then question 3 again")
    for number in list(range(20, 31)) + [skipped]:
        if number == 25:
            step("Ctrl+Page Down leaves question 24, whose statements Down went through, none checked",
                 "ctrl+Next")
            hears("the lock is spoken, then question 25", "Ответ на задание 24 сохранён, изменить его уже нельзя.",
                  "Задание 25 из 30.")
            step("questions 25 to 30, then question 3 again")
        elif number == 24:
            step("Ctrl+Page Down from question 23 to question 24, both of statements", "ctrl+Next")
            hears("question 24 is announced, on the options' frame that has the focus", "Ответ на задание 23 сохранён",
                  "Варианты ответов", "Задание 24 из 30.")
        elif not check(show_next(number), "question %d is announced" % number):
            return
        if number == 24:
            speech.quiet()
            step("Shift+Tab into the statements of question 24, Down twice, nothing checked",
                 "shift+Tab", "Down", "Down")
            hears("the second statement", "Утверждения", "Индивидуальны для каждой особи")
            never("a count that stays 0 is not spoken", "Количество, выбранных ответов")
            step("Ctrl+O on question 24", "ctrl+o")
            hears("question 24 is answered, not open", "Задание 24 отвечено и закроется")
            speech.quiet()
            continue
        if number == 23:
            speech.quiet()
            step("Shift+Tab into the statements of question 23, the count line's text still 1 from question 19",
                 "shift+Tab")
            hears("the statements", "Утверждения")
            speech.quiet()
            step("the first Down in them, nothing checked: the count line comes into view with 0", "Down")
            hears("the first statement", "Передаются по наследству.")
            never("a count that did not change is not spoken", "Количество, выбранных ответов")
            step("Space checks it", "space")
            hears("checking is spoken", "отмечено")
            continue
        if number == skipped:
            speech.quiet()
            step("Down chooses the last open question's a)", "Down")
            hears("the choice, then that every question is answered and how to reach \"Результат\"",
                  "выбрано", "Отвечены все задания: до кнопки «Результат» можно дойти клавишей Tab.")
            never("the question is not said again at the choice", "Задание 3 из 30")
            continue
        answer(number)
    check(not unheard, "every answer is spoken (not: %s)" % unheard)
    speech.quiet()
    step("Ctrl+O with every question answered", "ctrl+o")
    hears("no question is open, and how to reach \"Результат\"", "Открытых заданий нет.", "клавишей Tab")

    step("\"Результат\" with Reports made a file: the record fails")
    with open(os.path.join(work, "Reports"), "w"):
        pass
    key("Tab", "Tab")
    hears("Tab reaches \"Результат\"", "Результат")
    speech.quiet()
    step("Space presses it", "space")
    hears("the error box is spoken", "studtest", "Invalid filename.", "OK")
    speech.quiet()
    step("Return closes the error box", "Return")
    note = "Результат не записан в отчёт. Нажмите «Результат», чтобы записать его ещё раз."
    hears("the focus is back on \"Результат\", and the note beside it tells what pressing it does",
          "Результат нажимаемая кнопка", note)
    once("the note is told once", note)
    # The window's title Orca says itself as a window becomes active again, when it does.
    never("the question keys are not told again", "Ctrl+Page Down")
    check(" | ".join(speech.since(mark[0])).count("Вариант № 1") <= 1, "the window's title at most once")

    step("Reports made a folder again, Space on \"Результат\" writes the record")
    os.remove(os.path.join(work, "Reports"))
    key("space")
    hears("the result is announced", "Количество правильных ответов: ", "Ваша оценка")
    never("nor the window's title nor the question keys again", "Вариант № 1", "Ctrl+Page Down")
    once("the result is told once", "Количество правильных ответов")
    report = os.path.join(work, "Reports", "Report.rtf")
    check(os.path.exists(report) and open(report, "rb").read().count(b"\r\n") == 39, "one whole record is written")
    speech.quiet()
    step("Tab to the result", "Tab")
    hears("the result is named \"Результат\", read at its first line", "Результат",
          "Количество правильных ответов: ")
    once("its first line is read once", "Количество правильных ответов")
    step("Down twice reads the result's lines on", "Down", "Down")
    hears("the grade", "Ваша оценка")

    everything = speech.since(0)
    check(not [line for line in everything if "уведомление" in line],
          "no note is told with the word for its role (\"уведомление\")")
    check(not [flood for flood in speech.floods if flood > opened],
          "Orca never dropped what it was told as a flood once the window was read (floods after line %d: %s)"
          % (opened, speech.floods))


if __name__ == "__main__":
    main()
