"""Shared fixtures: the built binary run in a temporary tree, and the servers it talks to.

The tree is <tmp>/work (the working directory) with <tmp>/ravelmoor/config.yaml beside it.
Servers: the scripted homeserver (homeserver.py) on 127.0.0.1, over HTTP or HTTPS with a CA
made per session with openssl; nghttpx as an HTTP/2 TLS front; tinyproxy as a forward proxy.
Every process a fixture starts is ended by its own handle at teardown.
"""
import base64
import json
import os
import pwd
import re
import signal
import socket
import subprocess
import sys
import time
import unicodedata
import urllib.parse
from dataclasses import dataclass
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
import homeserver as hsmod  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
BIN = os.environ.get("RAVELMOOR_BIN") or str(REPO / "build" / "ravelmoor")

STAMP = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ")

# The bot account of the test homeserver.
USER = "bot"
PASSWORD = "pw-Quartz-7731-Lumen"
USER_ID = "@bot:localhost"
ROOM = "!room:localhost"
ALIAS = "#alias:localhost"

# Variables of the environment that would change where the binary connects or what it trusts.
_SCRUBBED = ("HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY", "http_proxy", "https_proxy",
             "no_proxy", "all_proxy", "SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE")

WAIT = 10.0  # seconds any fixture waits for a process to become ready


def version():
    m = re.search(r"project\(ravelmoor VERSION (\S+)", (REPO / "CMakeLists.txt").read_text())
    return m.group(1)


_SHORT_ESCAPES = {"\a": r"\a", "\b": r"\b", "\f": r"\f", "\n": r"\n", "\r": r"\r",
                  "\t": r"\t", "\v": r"\v"}


def logged(text):
    """A text from outside (an argument, a value, a server's text) as a log line shows it:
    printable characters as they are; controls, invisible and private characters, and bytes
    that are not UTF-8 (surrogate-escaped, as os.fsdecode gives them) as escapes."""
    out = []
    for c in text:
        o = ord(c)
        if c in _SHORT_ESCAPES:
            out.append(_SHORT_ESCAPES[c])
        elif o < 0x20 or o == 0x7F or 0xDC80 <= o <= 0xDCFF:
            out.append(f"\\x{o & 0xFF:02x}")
        elif o >= 0x80 and (unicodedata.category(c) in ("Cc", "Cf", "Cn", "Co", "Zl", "Zp", "Zs")
                            or (o & 0xFFFE) == 0xFFFE or 0xFDD0 <= o <= 0xFDEF):
            out.append(f"\\u{o:04x}" if o < 0x10000 else f"\\U{o:08x}")
        else:
            out.append(c)
    return "".join(out)


def payload(records):
    """The command-line form of a day's entries: base64 of the JSON array."""
    return base64.b64encode(json.dumps(records).encode()).decode()


# The worked example: one entry today, the next day skipped; its message event content is the
# PUT body, byte for byte.
WORKED = {"hour": "3", "class": "7b", "representative": "TZ", "teacher": "RW",
          "subject": "Mathe", "room": "B12", "note": "Buch & Heft"}
WORKED_ARG = payload([WORKED])
WORKED_LOG = "[{3 7b TZ RW Mathe B12 Buch & Heft}]"
WORKED_BODY = (
    rb'{"msgtype":"m.text","body":"**Vertretung - Heute**\nStunde: **3**\nKlasse: **7b**\n'
    rb'Vertreter: **TZ**\nLehrer: **RW**\nFach: **Mathe**\nRaum: **B12**\n'
    rb'Hinweis: **Buch \u0026 Heft**","format":"org.matrix.custom.html","formatted_body":"'
    rb'\u003cb\u003eVertretung - Heute\u003c/b\u003e\u003cbr\u003eStunde: \u003cb\u003e3'
    rb'\u003c/b\u003e\u003cbr\u003eKlasse: \u003cb\u003e7b\u003c/b\u003e\u003cbr\u003e'
    rb'Vertreter: \u003cb\u003eTZ\u003c/b\u003e\u003cbr\u003eLehrer: \u003cb\u003eRW'
    rb'\u003c/b\u003e\u003cbr\u003eFach: \u003cb\u003eMathe\u003c/b\u003e\u003cbr\u003e'
    rb'Raum: \u003cb\u003eB12\u003c/b\u003e\u003cbr\u003eHinweis: \u003cb\u003eBuch '
    rb'\u0026amp; Heft\u003c/b\u003e\u003cbr\u003e"}')

LOGIN = "/_matrix/client/r0/login"
LOGIN_BODY = ('{"type":"m.login.password","identifier":{"type":"m.id.user","user":"bot"},'
              f'"password":"{PASSWORD}"}}').encode()
LOGOUT = "/_matrix/client/r0/logout"
FORBIDDEN_LOGIN = ("failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): "
                   "Invalid username or password")
# The log lines of a run with the worked example up to the send.
BEFORE_SEND = ["3", WORKED_ARG, WORKED_LOG, f"[] {WORKED_LOG}"]


def content_json(body, html):
    """A message event content as the bot writes it: compact, "<", ">", "&", U+2028 and U+2029
    escaped."""
    text = json.dumps({"msgtype": "m.text", "body": body, "format": "org.matrix.custom.html",
                       "formatted_body": html}, ensure_ascii=False, separators=(",", ":"))
    for c in "<>&\u2028\u2029":
        text = text.replace(c, "\\u%04x" % ord(c))
    return text.encode()


def send_target(room="%21room:localhost", base="", query=""):
    """The pattern of a send's request target; group 1 is the time part of the transaction."""
    return re.compile(re.escape(f"{base}/_matrix/client/r0/rooms/{room}/send/m.room.message/")
                      + r"ravelmoor_(\d+)_1" + re.escape(query))


def send_failure(rest, room=ROOM):
    """The pattern of a refused send's line; `rest` follows the path's ": " (a pattern)."""
    return re.compile(re.escape(f"failed to PUT /_matrix/client/r0/rooms/{room}/send/"
                                "m.room.message/") + r"ravelmoor_\d+_1: " + rest)


def session_token(login):
    """The access token that the answer to the recorded login request gave."""
    a = login.answer
    return (a.json if a.json is not None else json.loads(a.body))["access_token"]


def assert_logout(logout, login, base="", query=""):
    """`logout` ends the session that `login` opened: its token, an empty object as body."""
    assert (logout.method, logout.target, logout.body) == ("POST", f"{base}{LOGOUT}{query}",
                                                           b"{}")
    assert logout.header("Authorization") == f"Bearer {session_token(login)}"


@dataclass
class Run:
    status: int
    stderr: str
    stdout: str
    peak_rss: int = 0  # KiB

    def lines(self):
        """The log entries without their stamps. A stamped line starts an entry; unstamped
        lines continue the entry before them."""
        entries = []
        for line in self.stderr.split("\n")[:-1] if self.stderr.endswith("\n") else \
                self.stderr.split("\n"):
            if STAMP.match(line):
                entries.append(line[20:])
            else:
                assert entries, f"stderr does not begin with a stamped line: {self.stderr!r}"
                entries[-1] += "\n" + line
        return entries


class Tree:
    def __init__(self, root: Path):
        self.root = root
        self.work = root / "work"
        self.confdir = root / "ravelmoor"
        self.work.mkdir()
        self.confdir.mkdir()
        self.config = self.confdir / "config.yaml"
        self.secrets = set()

    def write_config(self, text):
        data = text.encode() if isinstance(text, str) else text
        self.config.write_bytes(data)

    def configure(self, url, user=USER, password=PASSWORD, room=ROOM, token=None):
        """Writes the bot section; every value double-quoted (JSON strings are YAML scalars). A
        setting given as None is left out; access_token only when a token is given."""
        in_url = urllib.parse.urlsplit(url).password
        for secret in (password, token, in_url, in_url and urllib.parse.unquote(in_url)):
            if secret:
                self.secrets.add(secret)
        q = lambda s: json.dumps(s)  # noqa: E731
        settings = (("homeserver_url", url), ("user", user), ("password", password),
                    ("room_id", room), ("access_token", token))
        self.write_config("bot:\n" + "".join(f"  {key}: {q(value)}\n" for key, value in settings
                                             if value is not None))

    def environment(self, env=None):
        """The binary's environment: ours without the scrubbed variables, with env added (a
        value None removes one)."""
        full_env = {k: v for k, v in os.environ.items() if k not in _SCRUBBED}
        for k, v in (env or {}).items():
            if v is None:
                full_env.pop(k, None)
            else:
                full_env[k] = v
        return full_env

    def run(self, *args, env=None, timeout=60, measure=False, user=None):
        """Runs the binary; env adds variables (a value None removes one). Fails the test when a
        configured password or any access token a test homeserver issued shows on stderr. With
        measure, the run's peak_rss is the binary's peak resident set in KiB, as GNU time reads
        it from wait4: a child of ours would count the test's own memory, which it starts
        with. With user (a name, when the tests run as root), the binary runs as that user with
        its group and no others."""
        rss_file = self.root / "peak-rss"
        argv = [BIN, *args]
        if user is not None:
            entry = pwd.getpwnam(user)
            argv = ["setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}",
                    "--clear-groups", *argv]
        if measure:
            argv = ["/usr/bin/time", "-o", str(rss_file), "-f", "%M", *argv]
        # A process group of its own, so that a run that overstays ends with time's child.
        with subprocess.Popen(argv, cwd=self.work, env=self.environment(env),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, start_new_session=True) as p:
            try:
                out, err = p.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.communicate()
                raise
        p = subprocess.CompletedProcess(argv, p.returncode, out, err)
        stderr = p.stderr.decode("utf-8", "surrogateescape")
        lowered = stderr.lower()
        leaked = sorted(kind for kind, values in (("password", self.secrets),
                                                  ("access token", hsmod.ISSUED_TOKENS))
                        if any(s.lower() in lowered for s in values))
        assert not leaked, f"stderr shows a secret ({', '.join(leaked)})"
        assert p.stdout == b"", "the program wrote on standard output"
        assert stderr.endswith("\n") or stderr == "", f"last log line unterminated: {stderr!r}"
        return Run(p.returncode, stderr, p.stdout.decode("utf-8", "surrogateescape"),
                   int(rss_file.read_text().split()[-1]) if measure else 0)


@pytest.fixture
def tree(tmp_path):
    return Tree(tmp_path)


# --- homeservers --------------------------------------------------------------------------------

@pytest.fixture
def servers():
    """A factory of started homeservers on a loopback address (keyword arguments of
    homeserver.Homeserver, with the test account as default); all are stopped at teardown."""
    started = []

    def make(host="127.0.0.1", **kw):
        kw.setdefault("user", USER)
        kw.setdefault("password", PASSWORD)
        kw.setdefault("user_id", USER_ID)
        kw.setdefault("rooms", (ROOM, ALIAS))
        s = hsmod.Homeserver(**kw).start(host)
        started.append(s)
        return s

    yield make
    for s in started:
        s.stop()


@pytest.fixture
def hs(servers):
    """The plain-HTTP homeserver of a test."""
    return servers()


@pytest.fixture
def dead_port():
    """A loopback port on which nothing listens: a connection is refused at once."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    yield s.getsockname()[1]
    s.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(proc, port, what):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError(f"{what} exited with status {proc.returncode}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"{what} not listening on port {port} after {WAIT} s")


class Processes:
    """Processes a fixture started; ended by their own handles."""

    def __init__(self):
        self.procs = []

    def start(self, argv, **kw):
        p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def end_all(self):
        for p in self.procs:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=WAIT)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(timeout=WAIT)


@pytest.fixture
def processes():
    procs = Processes()
    yield procs
    procs.end_all()


# --- TLS ----------------------------------------------------------------------------------------

@dataclass
class Pki:
    ca: str          # the CA certificate: SSL_CERT_FILE for the binary
    cadir: str       # a hashed directory holding it: SSL_CERT_DIR
    local: tuple     # (cert, key) for 127.0.0.1 and localhost
    other: tuple     # (cert, key) for ravelmoor.invalid only


TUNNEL_HOST = "ravelmoor.invalid"  # never resolves; reachable only through the proxy's upstream


@pytest.fixture(scope="session")
def pki(tmp_path_factory):
    d = tmp_path_factory.mktemp("pki")

    def ossl(*args):
        subprocess.run(["openssl", *args], cwd=d, check=True, capture_output=True, timeout=60)

    key = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes")
    ossl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
         "-subj", "/CN=ravelmoor test CA", "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    for name, san in (("local", "IP:127.0.0.1,DNS:localhost"), ("other", f"DNS:{TUNNEL_HOST}")):
        (d / f"{name}.ext").write_text(f"subjectAltName={san}\nbasicConstraints=CA:FALSE\n"
                                       "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
        ossl("req", *key, "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj",
             f"/CN={name}")
        ossl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", f"{name}.ext", "-out", f"{name}.pem")
    (d / "cadir").mkdir()
    (d / "cadir" / "ca.pem").write_bytes((d / "ca.pem").read_bytes())
    ossl("rehash", str(d / "cadir"))
    return Pki(str(d / "ca.pem"), str(d / "cadir"), (str(d / "local.pem"), str(d / "local.key")),
               (str(d / "other.pem"), str(d / "other.key")))


# --- HTTP/2 front ---------------------------------------------------------------------------------

@pytest.fixture
def h2front(pki, processes, tmp_path):
    """A factory: nghttpx with TLS (HTTP/2 by ALPN) on a free port in front of a plain backend
    homeserver; returns the front's port."""

    def start(backend):
        port = free_port()
        log = tmp_path / f"nghttpx-{port}.log"
        proc = processes.start(
            ["nghttpx", "--conf=/dev/null", f"--frontend=127.0.0.1,{port}",
             f"--backend=127.0.0.1,{backend.port}", "--workers=1", "--no-ocsp",
             f"--accesslog-file={log}", f"--errorlog-file={tmp_path}/nghttpx-{port}.err",
             pki.local[1], pki.local[0]],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_listening(proc, port, "nghttpx")
        return port

    return start


# --- forward proxy ------------------------------------------------------------------------------

class Proxy:
    def __init__(self, port, log):
        self.port = port
        self.log = log
        self.url = f"http://127.0.0.1:{port}"

    def requests(self):
        """The request lines the proxy logged, such as "CONNECT ravelmoor.invalid:443 HTTP/1.1"."""
        text = self.log.read_text(errors="replace") if self.log.exists() else ""
        return re.findall(r'Request \(file descriptor \d+\): (.*)', text)


@pytest.fixture
def proxy(processes, tmp_path):
    """A factory: tinyproxy on a free loopback port, with its own config and log. With an
    upstream homeserver, the proxy hands every request (and tunnel) to it, so names that no
    resolver knows, such as ravelmoor.invalid, reach the test homeserver through the proxy."""

    def start(upstream=None):
        port = free_port()
        log = tmp_path / f"tinyproxy-{port}.log"
        conf = tmp_path / f"tinyproxy-{port}.conf"
        conf.write_text(f'Port {port}\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n'
                        f'LogFile "{log}"\nLogLevel Info\nAllow 127.0.0.1\n'
                        + (f"Upstream http 127.0.0.1:{upstream.port}\n" if upstream else ""))
        proc = processes.start(["tinyproxy", "-d", "-c", str(conf)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_listening(proc, port, "tinyproxy")
        return Proxy(port, log)

    return start


def assert_lines(run, expected):
    """The run's log entries equal `expected`, where an re.Pattern entry must match whole."""
    lines = run.lines()
    ok = len(lines) == len(expected) and all(
        e.fullmatch(line) if isinstance(e, re.Pattern) else e == line
        for line, e in zip(lines, expected))
    assert ok, f"log lines {lines!r}\nexpected  {expected!r}"


def wait_for(condition, timeout=WAIT):
    """Polls condition until it holds or timeout seconds pass; its last value."""
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)
    return condition()


# --- ravelmoor-post -----------------------------------------------------------------------------

import shutil  # noqa: E402

# The built command beside the built program.
WRAPPER = Path(BIN).resolve().parent / "ravelmoor-post"
# The wrapper's settle time in the tests: how long a plan file must be unchanged.
SETTLE_MS = 300


class Post:
    """The wrapper in a bin directory beside a link to the built binary, run from the tree's
    working directory on the plan files plan/today.json and plan/nextday.json."""

    def __init__(self, tree, bindir):
        self.tree = tree
        bindir.mkdir()
        self.wrapper = bindir / "ravelmoor-post"
        shutil.copy(WRAPPER, self.wrapper)
        (bindir / "ravelmoor").symlink_to(BIN)
        self.plan = tree.root / "plan"
        self.plan.mkdir()
        self.today = self.plan / "today.json"
        self.nextday = self.plan / "nextday.json"
        self.state = tree.confdir / "last-posted"
        self.lock = tree.confdir / "last-posted.lock"

    def write(self, today=None, nextday=None):
        """Writes the day files; None removes one."""
        for path, records in ((self.today, today), (self.nextday, nextday)):
            if records is None:
                path.unlink(missing_ok=True)
            else:
                path.write_text(json.dumps(records))

    def start(self, wrapper=None, env=None, args=("../plan/today.json", "../plan/nextday.json"),
              unprivileged=False, stderr=subprocess.PIPE):
        """Starts the wrapper; finish() waits for it. Unprivileged, root runs it without the
        capabilities that pass over file modes, as a service's user would be."""
        full_env = {k: v for k, v in os.environ.items() if k not in _SCRUBBED}
        full_env["RAVELMOOR_POST_SETTLE_MS"] = str(SETTLE_MS)
        full_env.update(env or {})
        argv = [str(wrapper or self.wrapper), *args]
        if unprivileged and os.geteuid() == 0:
            argv = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", *argv]
        return subprocess.Popen(argv, cwd=self.tree.work, env=full_env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr,
                                start_new_session=True)

    def finish(self, proc):
        try:
            out, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
            raise
        stderr = (err or b"").decode("utf-8", "surrogateescape")
        secrets = self.tree.secrets | hsmod.ISSUED_TOKENS
        assert not any(s.lower() in stderr.lower() for s in secrets), "stderr shows a secret"
        assert out == b"", "the wrapper wrote on standard output"
        return Run(proc.returncode, stderr, "")

    def run(self, **kw):
        return self.finish(self.start(**kw))

    def leftovers(self):
        """Files in the config directory other than the config, the fingerprint and its lock."""
        return sorted(p.name for p in self.tree.confdir.iterdir()
                      if p.name not in ("config.yaml", "last-posted", "last-posted.lock"))


def unreadable(path):
    """Makes path unreadable for a run with Post.start(unprivileged=True): another user's file
    of mode 0600 for root, mode 0 for anyone else."""
    path.touch()
    if os.geteuid() == 0:
        os.chown(path, 4242, 4242)
        path.chmod(0o600)
    else:
        path.chmod(0)


@pytest.fixture
def post(tree, hs, tmp_path):
    tree.configure(hs.url)
    return Post(tree, tmp_path / "bin")
