#!/usr/bin/python3
"""What a screen reader reads of the program, through the accessibility bus.

Starts its own X server, session bus and accessibility bus, runs the real program on them,
works through a whole attempt with the keyboard alone (XTEST keys from xdotool) and reads
the names, roles, states, descriptions and events as a screen reader gets them over AT-SPI.
Prints what it read at each step; exits non-zero when something a student needs is missing.

Usage: atspi_test.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

if os.environ.get("STUDTEST_ATSPI_INNER") != "1":
    # A private session bus, so nothing of the caller's desktop is touched or needed.
    os.environ["STUDTEST_ATSPI_INNER"] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)

from orca_desktop import check, finish, key, start_x_server, xdotool  # noqa: E402
import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

KEYS_HINT = "Ctrl+Page Down — следующее открытое задание, Ctrl+Page Up — предыдущее."
ALL_ANSWERED = "Отвечены все задания: до кнопки «Результат» можно дойти клавишей Tab."
REFUSED_NOTE = "Извините, символ «Ә» в этом поле использовать нельзя."
class Reader:
    """The bus as a screen reader sees it: where the focus is and what was announced."""

    def __init__(self):
        self.focus = None
        self.events = []
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in ("object:state-changed:focused", "object:state-changed:checked",
                     "object:state-changed:sensitive", "object:property-change:accessible-description",
                     "object:text-changed:insert", "object:state-changed:showing"):
            self.listener.register(kind)

    def on_event(self, event):
        if event.type.startswith("object:state-changed:focused"):
            if event.detail1:
                self.focus = event.source
        self.events.append((event.type, event.source, event.detail1))

    def pump(self, seconds=0.0):
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while True:
            while context.iteration(False):
                pass
            if time.monotonic() >= end:
                return
            time.sleep(0.005)

    def wait(self, condition, seconds=8.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump()
            try:
                if condition():
                    return True
            except GLib.Error:
                pass
            time.sleep(0.01)
        return False

    def take_events(self):
        events, self.events = self.events, []
        return events

    def descriptions_changed(self, obj):
        """The description changes of `obj` since the last look, which a screen reader speaks."""
        return [e for e in self.take_events()
                if e[0].startswith("object:property-change:accessible-description") and e[1] == obj]


def states(obj):
    return {Atspi.StateType(s).value_nick for s in obj.get_state_set().get_states()}


def spoken(obj):
    """Role, name, description and the states a screen reader speaks, as one line."""
    if obj is None:
        return "(nothing)"
    s = states(obj)
    said = [obj.get_role_name(), repr(obj.get_name())]
    if obj.get_description():
        said.append("— " + obj.get_description())
    for state, word in (("checked", "checked"), ("focused", "focused"), ("selected", "selected")):
        if state in s:
            said.append(word)
    if "sensitive" not in s:
        said.append("unavailable")
    return " ".join(said)


def walk(obj):
    yield obj
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def find(root, name, role=None):
    for obj in walk(root):
        if obj.get_name() == name and (role is None or obj.get_role_name() == role):
            return obj
    return None


def text_of(obj):
    return Atspi.Text.get_text(obj, 0, Atspi.Text.get_character_count(obj))


def main():
    program = os.path.abspath(sys.argv[1])
    x_server = start_x_server()
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stderr=subprocess.DEVNULL)
    scratch = tempfile.mkdtemp(prefix="studtest-atspi-")
    app_process = None
    try:
        reader = Reader()
        # Qt's own switch for its accessibility bridge, which it otherwise ties to a desktop's
        # setting; a run that ends by a kill is no leak.
        runtime = os.path.join(scratch, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   ASAN_OPTIONS="detect_leaks=0", XDG_RUNTIME_DIR=runtime)
        app_process = subprocess.Popen([program], cwd=scratch, env=env)

        desktop = Atspi.get_desktop(0)
        app = None

        def app_found():
            nonlocal app
            for i in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(i)
                if child is not None and child.get_name() == os.path.basename(program):
                    app = child
            return app is not None and app.get_child_count() > 0

        if not reader.wait(app_found, 20):
            sys.exit("the program never appeared on the accessibility bus")
        window = app.get_child_at_index(0)
        # No window manager: give the window the keyboard the way one would.
        window_id = subprocess.run(["xdotool", "search", "--sync", "--name", "Зельвантика"],
                                   check=True, capture_output=True, text=True).stdout.split()[0]
        xdotool("windowfocus", "--sync", window_id)

        fam = find(window, "Фамилия", "text")
        print("step: the window opens")
        check(reader.wait(lambda: "focused" in states(fam)), "the surname field has the focus")
        print("  window:", spoken(window))
        print("  focus:", spoken(fam))
        check(window.get_description() == "", "the window tells no question keys on the registration screen")

        print("step: a letter the report cannot hold")
        reader.take_events()

        def notes_shown():
            return [e[1] for e in reader.events if e[0].startswith("object:state-changed:showing")
                    and e[2] == 1 and e[1].get_role_name() == "notification"]

        # xdotool types a letter that no key has by remapping a key for a moment, and a busy
        # machine can lose it: the letter is typed again until it arrives, three times at most.
        for _ in range(3):
            xdotool("type", "--delay", "20", "Ә")
            if reader.wait(notes_shown, 3):
                break
        if check(notes_shown(), "a notification shows, which a screen reader speaks"):
            print("  note:", spoken(notes_shown()[0]))
            check(notes_shown()[0].get_name() == REFUSED_NOTE, "it names the letter")
        check("focused" in states(fam) and text_of(fam) == "", "the field keeps the focus and takes nothing")

        print("step: registration by keys")
        for field, text in (("Фамилия", "Ivanov"), ("Имя", "Ivan"), ("Отчество", "Ivanovich"),
                            ("№ группы", "101")):
            obj = find(window, field, "text")
            check(reader.wait(lambda: "focused" in states(obj)), field + " has the focus")
            xdotool("type", "--delay", "20", text)
            check(reader.wait(lambda: text_of(obj) == text), field + " reads back " + repr(text))
            key("Return")

        def on_question(number, prompt_start):
            expected = "Задание %d из 30. %s" % (number, prompt_start)
            return reader.wait(lambda: reader.focus is not None and "focused" in states(reader.focus)
                               and reader.focus.get_description().startswith(expected))

        print("step: the test starts")
        reader.take_events()
        check(on_question(1, "Наука, изучающая"), "the focused option tells question 1 and its prompt")
        print("  focus:", spoken(reader.focus))
        check(reader.wait(lambda: any(e[1].get_name() == KEYS_HINT for e in reader.events
                                      if e[0].startswith("object:state-changed:showing") and e[2] == 1
                                      and e[1].get_role_name() == "notification")),
              "a notification names the question keys as the test starts")
        button = {n: find(window, "Задание %d" % n) for n in range(1, 31)}
        # The test screen's widgets exist from the start of the test.
        label = find(window, "Номер задания", "label")
        check(label.get_description() == KEYS_HINT, "the question buttons' caption names them too")
        check("checked" in states(button[1]) and button[1].get_description() == "текущее задание",
              "the pressed button is the current question")

        print("step: Down chooses option a")
        key("Down")
        check(reader.wait(lambda: reader.focus.get_name() == "a) анатомия;"
                          and "checked" in states(reader.focus)), "option a is read as checked")
        print("  focus:", spoken(reader.focus))

        print("step: Ctrl+PageDown moves to question 2")
        reader.take_events()
        key("ctrl+Next")
        check(on_question(2, "Усложнение строения"), "question 2 is announced on the focused option")
        print("  focus:", spoken(reader.focus))
        check(reader.wait(lambda: "sensitive" not in states(button[1])), "question 1 is unavailable")
        print("  " + spoken(button[1]))
        print("  " + spoken(button[2]))
        check(button[2].get_description() == "текущее задание" and button[1].get_description() == "",
              "only button 2 is the current question")

        print("step: Ctrl+PageUp skips the locked question 1 and wraps round to 30")
        key("ctrl+Prior")
        check(on_question(30, ""), "question 30 is announced")
        print("  focus:", spoken(reader.focus))

        print("step: six more Ctrl+PageUp reach the statements of question 24")
        for _ in range(6):
            key("ctrl+Prior")
        group = find(window, "Варианты ответов", "panel")
        check(reader.wait(lambda: "focused" in states(group)
                          and group.get_description().startswith("Задание 24 из 30.")),
              "the focused options frame tells question 24")
        print("  focus:", spoken(group))

        print("step: Ctrl+PageUp to question 23, whose frame keeps the focus")
        reader.take_events()
        key("ctrl+Prior")
        check(reader.wait(lambda: group.get_description().startswith("Задание 23 из 30.")),
              "the frame tells question 23")
        check(reader.descriptions_changed(group), "the change of the focused frame's description is an event")
        print("  focus:", spoken(group))

        print("step: Shift+Tab into the statements, Down to the first, Space checks it")
        statements = find(window, "Утверждения", "list")
        key("shift+Tab")
        check(reader.wait(lambda: reader.focus is not None and (reader.focus == statements
                          or reader.focus.get_parent() == statements)), "the statement list has the focus")
        print("  focus:", spoken(statements))
        check(statements.get_description().startswith("Задание 23 из 30."), "the list tells question 23")
        count_line = find(window, "Выбрано утверждений", "text")
        reader.take_events()
        key("Down")
        first = statements.get_child_at_index(0)
        check(reader.wait(lambda: "selected" in states(first)), "the first statement is current")
        check(reader.wait(lambda: "showing" in states(count_line)
                          and text_of(count_line) == "Количество, выбранных ответов 0"),
              "the count line reads 0")
        print("  count line:", spoken(count_line), repr(text_of(count_line)))
        reader.take_events()
        key("space")
        check(reader.wait(lambda: "checked" in states(first)), "the first statement is read as checked")
        check(reader.wait(lambda: text_of(count_line) == "Количество, выбранных ответов 1"),
              "the count line reads 1 as soon as Space checks the statement")
        reader.pump(0.1)
        events = reader.take_events()
        check([e for e in events if e[0].startswith("object:state-changed:checked")
               and e[1] == first and e[2] == 1], "checking it is an event")
        check([e for e in events if e[1] == count_line and "text-changed" in e[0]],
              "the count line's changes are events")
        print("  item:", spoken(first))
        print("  count line:", repr(text_of(count_line)))

        print("step: every other question answered by keys, moving with Ctrl+PageDown")
        multiple = {19, 23, 24, 26, 28, 29}
        dalee = None
        for _ in range(30):
            key("ctrl+Next")
            shown = {}

            def moved():
                shown["n"] = next(n for n in range(1, 31) if "checked" in states(button[n]))
                return reader.focus is not None and reader.focus.get_description().startswith(
                    "Задание %d из 30." % shown["n"])

            if not reader.wait(moved):
                check(False, "a move announces the question it shows")
                break
            print("  question %d: %s" % (shown["n"], spoken(reader.focus)))
            if shown["n"] in multiple:
                key("shift+Tab", "Down", "space")  # into the list, to the first statement, check it
            else:
                key("Down")  # option a
            reader.pump(0.05)
            dalee = find(window, "Результат", "push button")
            if dalee is not None and reader.wait(lambda: "showing" in states(dalee), 0.3):
                break
        dalee = find(window, "Результат", "push button")
        check(dalee is not None and reader.wait(lambda: "showing" in states(dalee)),
              "\"Результат\" is shown")
        check(reader.wait(lambda: any(e[1].get_name() == ALL_ANSWERED for e in reader.events
                                      if e[0].startswith("object:state-changed:showing") and e[2] == 1
                                      and e[1].get_role_name() == "notification")),
              "a notification tells how to reach it")
        print("  focus:", spoken(reader.focus))

        print("step: Tab to \"Результат\" and Space")
        for _ in range(4):
            if "focused" in states(dalee):
                break
            key("Tab")
            reader.wait(lambda: "focused" in states(dalee), 1)
        check("focused" in states(dalee), "\"Результат\" has the focus")
        print("  focus:", spoken(dalee))
        reader.take_events()
        key("space")
        check(reader.wait(lambda: window.get_description().startswith("Количество правильных ответов: ")),
              "the window's description is the result")
        check(reader.descriptions_changed(window), "the result's description change is an event")
        check(not [e for e in reader.events if e[0].startswith("object:state-changed:focused") and e[2] == 1],
              "nothing takes the focus, which would be read before the result")
        print("  window:", spoken(window))
        check(os.path.exists(os.path.join(scratch, "Reports", "Report.rtf")), "the record was written")
    finally:
        if app_process is not None:
            app_process.terminate()
            app_process.wait(10)
        bus.terminate()
        x_server.terminate()
        shutil.rmtree(scratch, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
