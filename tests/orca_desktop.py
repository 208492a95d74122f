"""A desktop of the test's own, with the screen reader Orca listening, for the tests that check
what Orca says.

Starts its own X server with a window manager, session bus and accessibility bus, a speech
server that speaks with espeak-ng to no sound device, and Orca in Russian with its debug log,
whose "SPEECH OUTPUT" lines are what it spoke. Keys are XTEST keys from xdotool.
Exits 77 (skipped) when a package it needs is missing.

Orca is started from its Python module, not as the program `orca`: an `orca` looks for other
instances by name and would refuse to run beside a user's own (or end it, with --replace).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
NEEDS = {
    "orca": "/usr/lib/python3/dist-packages/orca/orca.py",
    "speech-dispatcher": "/usr/bin/speech-dispatcher",
    "speech-dispatcher-espeak-ng": "/usr/lib/speech-dispatcher-modules/sd_espeak-ng",
    "openbox": "/usr/bin/openbox",
    "xdotool": "/usr/bin/xdotool",
    "xvfb": "/usr/bin/Xvfb",
    "at-spi2-core": "/usr/libexec/at-spi-bus-launcher",
}

# Orca as its own program starts it, with its debug log at the level that holds what it speaks.
ORCA = r"""
import sys
from orca import debug
debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1)
from orca import orca
orca.getSettingsManager().activate(None, {})
sys.exit(orca.main())
"""
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)' ?\{'established.*$", re.S)
SPEAKING = "SPEECH OUTPUT: '"
# Orca drops what it was told, whatever it was, when too much comes at once.
FLOOD = "Pruning event queue due to flood"
failures = []


def needed():
    """Skips the test when a package is missing; runs it again on a private session bus, so
    nothing of the caller's desktop is touched or needed."""
    missing = [package for package, path in NEEDS.items() if not os.path.exists(path)]
    if missing:
        print("skipped: needs the packages " + " ".join(missing) + " (tools/setup.sh installs them)")
        sys.exit(SKIPPED)
    if os.environ.get("STUDTEST_ORCA_INNER") != "1":
        os.environ["STUDTEST_ORCA_INNER"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)


def check(condition, what):
    print(("  ok: " if condition else "  FAILED: ") + what)
    if not condition:
        failures.append(what)
    return condition


class Speech:
    """The lines Orca has spoken, read from its log as they come."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.lines = []
        self.floods = []  # for each flood Orca pruned, how many lines it had spoken by then
        self.pending = None  # a text of several lines spoken, its lines so far

    def read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            data = log.read()
        end = data.rfind(b"\n") + 1
        self.offset += end
        for line in data[:end].decode("utf-8", "replace").splitlines():
            if self.pending is not None:
                # The log goes on with a text's next line, indented.
                line = self.pending + "\n" + line.strip()
                self.pending = None
            elif FLOOD in line:
                self.floods.append(len(self.lines))
            match = SPOKEN.search(line)
            if match:
                # A key's echo carries a blank before its voice.
                self.lines.append(match.group(1).rstrip())
            elif SPEAKING in line:
                self.pending = line

    def since(self, mark):
        self.read()
        return self.lines[mark:]

    def wait(self, mark, condition, seconds=6.0):
        end = time.monotonic() + seconds
        while True:
            if condition(self.since(mark)):
                return True
            if time.monotonic() >= end:
                return False
            time.sleep(0.03)

    def quiet(self, seconds=0.3):
        """Waits until Orca has said nothing more for a moment."""
        count = -1
        while count != len(self.since(0)):
            count = len(self.lines)
            time.sleep(seconds)


def in_order(lines, phrases):
    """Each phrase was spoken, each after the one before (in the same line or a later one)."""
    spoken = "\n".join(lines)
    at = 0
    for phrase in phrases:
        at = spoken.find(phrase, at)
        if at < 0:
            return False
        at += len(phrase)
    return True


def first_of(lines, phrases):
    """The phrase of `phrases` that Orca spoke first, or None."""
    for line in lines:
        for phrase in phrases:
            if phrase in line:
                return phrase
    return None


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def key(*names):
    xdotool("key", "--delay", "30", *names)


def start_x_server():
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        display = pipe.readline().strip()
    if not display:
        sys.exit("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + display
    return server


def speech_server(scratch):
    """A speech server of the test's own: espeak-ng, its sound sent to libao's null device."""
    config = os.path.join(scratch, "speech-dispatcher")
    os.makedirs(os.path.join(config, "modules"))
    shutil.copy("/etc/speech-dispatcher/modules/espeak-ng.conf", os.path.join(config, "modules"))
    with open(os.path.join(config, "speechd.conf"), "w") as conf:
        conf.write('AudioOutputMethod "libao"\n'
                   'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                   'DefaultModule espeak-ng\nDefaultLanguage "ru"\n')
    with open(os.path.join(os.environ["HOME"], ".libao"), "w") as libao:
        libao.write("default_driver=null\n")
    socket = os.path.join(scratch, "speechd.sock")
    server = subprocess.Popen(["speech-dispatcher", "--run-single", "--communication-method", "unix_socket",
                               "--socket-path", socket, "--config-dir", config, "--timeout", "0",
                               "--log-dir", scratch], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["SPEECHD_ADDRESS"] = "unix_socket:" + socket
    return server


def run(program, listen):
    """Starts the desktop and Orca, then `program` (a list: the command) in a work folder of the
    scratch one, and calls listen(speech, work); `program` may be a function of the work folder
    that gives the command, for what must be made there first. Exits 1 when a check failed."""
    scratch = tempfile.mkdtemp(prefix="studtest-orca-")
    home = os.path.join(scratch, "home")
    runtime = os.path.join(scratch, "runtime")
    work = os.path.join(scratch, "work")
    os.mkdir(home)
    os.mkdir(runtime, 0o700)
    os.mkdir(work)
    # Orca's settings, caches and speech in the scratch folder, its words in Russian.
    os.environ.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                      XDG_CACHE_HOME=os.path.join(home, ".cache"), GSETTINGS_BACKEND="memory",
                      LANGUAGE="ru", LANG="C.UTF-8")
    started = []
    try:
        started.append(start_x_server())
        # A window manager gives the window back its focus when a message box closes.
        started.append(subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
        started.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                        stderr=subprocess.DEVNULL))
        started.append(speech_server(scratch))
        log = os.path.join(scratch, "orca.log")
        speech = Speech(log)
        started.append(subprocess.Popen(["/usr/bin/python3", "-c", ORCA, log],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not speech.wait(0, lambda lines: lines, 20):
            sys.exit("Orca never spoke")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   ASAN_OPTIONS="detect_leaks=0")
        command = program(work) if callable(program) else program
        app = subprocess.Popen(command, cwd=work, env=env, stderr=subprocess.DEVNULL)
        started.append(app)
        listen(speech, work)
    finally:
        for process in reversed(started):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(scratch, ignore_errors=True)
    finish()


def finish():
    """Says how the checks went, and exits with 1 when one failed."""
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
    print("every check passed")


class Steps:
    """Steps of keys, each with what Orca says from its keys on."""

    def __init__(self, speech):
        self.speech = speech
        self.mark = 0

    def step(self, name, *keys):
        print("step: " + name)
        self.mark = len(self.speech.since(0))
        if keys:
            key(*keys)

    def hears(self, what, *phrases, seconds=6.0):
        heard = self.speech.wait(self.mark, lambda lines: in_order(lines, phrases), seconds)
        print("  Orca: " + " | ".join(self.speech.since(self.mark)))
        return check(heard, what)
