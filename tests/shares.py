"""Real network shares on loopback for the tests: a Samba server and an SFTP server, each
reached by client mounts of their own, as two or three PCs of a classroom reach the school's
file server. Everything runs in a network namespace of the test's own, so the servers take
their usual ports and nothing outside sees them; the mounts are seen by every process.

    with shares.Servers() as servers:
        a, b = servers.mounts("smb", 2)   # folders of one share, one per "PC"
        ...

Needs root, FUSE, smbd, smbnetfs, sshd and sshfs; `missing()` says what is not there.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

SMB_USER_PASSWORD = "studtest"

FILE_SYSTEMS = ("smb", "sftp")


def missing():
    """What keeps the shares from being made here, or None."""
    if os.geteuid() != 0:
        return "the shares need root (a network namespace, servers and FUSE mounts)"
    if not os.path.exists("/dev/fuse"):
        return "there is no FUSE here (/dev/fuse)"
    for tool in ("smbd", "smbpasswd", "smbnetfs", "sshfs", "unshare", "ip", "fusermount3"):
        if not shutil.which(tool) and not os.path.exists("/usr/sbin/" + tool):
            return tool + " is not installed"
    if not os.path.exists("/usr/sbin/sshd"):
        return "sshd is not installed"
    return None


def _write(path, text, mode=0o600):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


class Servers:
    """A network namespace holding one Samba and one SFTP server, and the client mounts
    made of them. Every mount is a client process of its own: one SMB session or one ssh
    connection, as each PC has."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="studtest-shares-")
        os.chmod(self.root, 0o755)
        self.exports = {"smb": os.path.join(self.root, "smb-export"),
                        "sftp": os.path.join(self.root, "sftp-export")}
        self._namespace = None
        self._mounts = []
        self._count = 0

    # The namespace is kept by a process that sleeps in it; every server and client is
    # started in it with nsenter.
    def __enter__(self):
        for export in self.exports.values():
            os.makedirs(export)
            os.chmod(export, 0o777)
        self._namespace = subprocess.Popen(
            ["unshare", "--net", "--", "sh", "-c", "ip link set lo up && exec sleep infinity"],
            stdin=subprocess.DEVNULL)
        deadline = time.time() + 5
        while not self._lo_up():
            if time.time() > deadline or self._namespace.poll() is not None:
                self.__exit__(None, None, None)
                raise RuntimeError("the test's network namespace did not come up")
            time.sleep(0.02)
        try:
            self._start_samba()
            self._start_sshd()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _lo_up(self):
        result = subprocess.run(self.inside(["ip", "-o", "link", "show", "lo"]),
                                capture_output=True, text=True)
        return "UP" in result.stdout.split("mtu")[0] or ",UP" in result.stdout

    def inside(self, command):
        """The command run in the servers' network namespace."""
        return ["nsenter", "--net=/proc/%d/ns/net" % self._namespace.pid, "--"] + list(command)

    def _run(self, command, **kwargs):
        if "input" not in kwargs:
            kwargs["stdin"] = subprocess.DEVNULL
        return subprocess.run(self.inside(command), check=True, **kwargs)

    def _start_samba(self):
        d = os.path.join(self.root, "samba")
        for sub in ("private", "lock", "state", "cache", "pid", "log"):
            os.makedirs(os.path.join(d, sub))
        self.smb_conf = os.path.join(d, "smb.conf")
        _write(self.smb_conf, f"""[global]
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  private dir = {d}/private
  lock directory = {d}/lock
  state directory = {d}/state
  cache directory = {d}/cache
  pid directory = {d}/pid
  ncalrpc dir = {d}/pid/ncalrpc
  log file = {d}/log/smbd.log
  passdb backend = tdbsam:{d}/private/passdb.tdb
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = SMB2
[class]
  path = {self.exports["smb"]}
  read only = no
  force user = root
""", 0o644)
        self._run(["smbpasswd", "-c", self.smb_conf, "-s", "-a", "root"],
                  input=(SMB_USER_PASSWORD + "\n") * 2, text=True, capture_output=True)
        self._run_samba()

    def _run_samba(self):
        self._run(["smbd", "-s", self.smb_conf, "-D", "--no-process-group"])
        self._wait_for_port(445)

    def _start_sshd(self):
        d = os.path.join(self.root, "ssh")
        os.makedirs(d)
        os.chmod(d, 0o700)
        for key in ("host_key", "client_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(d, key)],
                           check=True, stdin=subprocess.DEVNULL)
        shutil.copy(os.path.join(d, "client_key.pub"), os.path.join(d, "authorized_keys"))
        self.client_key = os.path.join(d, "client_key")
        config = os.path.join(d, "sshd_config")
        _write(config, f"""ListenAddress 127.0.0.1:22
HostKey {d}/host_key
PidFile {d}/sshd.pid
AuthorizedKeysFile {d}/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
StrictModes no
Subsystem sftp internal-sftp
""")
        self.sshd_config = config
        self._run_sshd()

    def _run_sshd(self):
        os.makedirs("/run/sshd", exist_ok=True)
        self._run(["/usr/sbin/sshd", "-f", self.sshd_config, "-E", os.path.join(self.root, "ssh", "sshd.log")])
        self._wait_for_port(22)

    def _wait_for_port(self, port):
        deadline = time.time() + 10
        while time.time() < deadline:
            out = subprocess.run(self.inside(["ss", "-Hltn", "sport = :%d" % port]),
                                 capture_output=True, text=True).stdout
            if out.strip():
                return
            time.sleep(0.05)
        raise RuntimeError("no server came up on port %d" % port)

    def mount(self, kind):
        """A new client mount of the share: the share's folder as this "PC" sees it, and
        the client process's pid."""
        self._count += 1
        point = os.path.join(self.root, "%s-pc%d" % (kind, self._count))
        os.makedirs(point)
        if kind == "smb":
            home = os.path.join(self.root, "smbnetfs-home%d" % self._count)
            os.makedirs(os.path.join(home, ".smb"))
            _write(os.path.join(home, ".smb", "smb.conf"),
                   "[global]\n  client min protocol = SMB2\n  client max protocol = SMB3\n")
            conf = os.path.join(home, ".smb", "smbnetfs.conf")
            _write(conf, f'auth "127.0.0.1" "root" "{SMB_USER_PASSWORD}"\n'
                         'smb_query_browsers "false"\nshow_hidden_hosts "true"\n'
                         'host "127.0.0.1" visible=true\n')
            # Foreground, so that its pid is the client's and killing it kills the "PC".
            client = subprocess.Popen(
                self.inside(["smbnetfs", point, "-f", "-o", "config=" + conf + ",allow_other"]),
                env=dict(os.environ, HOME=home), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            folder = os.path.join(point, "127.0.0.1", "class")
        else:
            client = subprocess.Popen(
                self.inside(["sshfs", "-f", "root@127.0.0.1:" + self.exports["sftp"], point, "-o",
                             "IdentityFile=%s,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                             "BatchMode=yes,LogLevel=ERROR,allow_other" % self.client_key]),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            folder = point
        self._mounts.append((point, client))
        deadline = time.time() + 15
        while not (os.path.ismount(point) and os.path.isdir(folder)):
            if time.time() > deadline or client.poll() is not None:
                raise RuntimeError("the %s mount did not come up" % kind)
            time.sleep(0.05)
        return folder, client.pid

    def mounts(self, kind, count):
        return [self.mount(kind)[0] for _ in range(count)]

    def export(self, kind, *parts):
        """A path as the server itself holds it."""
        return os.path.join(self.exports[kind], *parts)

    def _in_namespace(self):
        ns = os.readlink("/proc/%d/ns/net" % self._namespace.pid)
        for pid in os.listdir("/proc"):
            if pid.isdigit() and int(pid) != self._namespace.pid:
                try:
                    if os.readlink("/proc/%s/ns/net" % pid) == ns:
                        yield int(pid)
                except OSError:
                    pass

    def server_pids(self, kind):
        """Every process of the server of `kind`: its listener and the one of each PC."""
        program = "smbd" if kind == "smb" else "sshd"
        pids = []
        for pid in self._in_namespace():
            try:
                if os.path.basename(os.readlink("/proc/%d/exe" % pid)) == program:
                    pids.append(pid)
            except OSError:
                pass
        return pids

    def restart(self, kind):
        """Starts the server of `kind` again, after it was killed."""
        self._run_samba() if kind == "smb" else self._run_sshd()

    def __exit__(self, *exc):
        for point, client in reversed(self._mounts):
            subprocess.run(["fusermount3", "-u", "-z", point], capture_output=True)
            if client.poll() is None:
                client.send_signal(signal.SIGTERM)
                try:
                    client.wait(5)
                except subprocess.TimeoutExpired:
                    client.kill()
        if self._namespace is not None:
            # Whatever still runs in the namespace (the servers and their children) goes too.
            for pid in list(self._in_namespace()):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            self._namespace.kill()
            self._namespace.wait()
        shutil.rmtree(self.root, ignore_errors=True)
        return False
