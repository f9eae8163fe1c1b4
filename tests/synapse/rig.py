#!/usr/bin/python3
"""A real Matrix homeserver on loopback for the end-to-end tests.

Debian 12 has no package of the homeserver, so it runs from a Debian unstable chroot that is
built once and cached outside the repository, under
${XDG_CACHE_HOME:-$HOME/.cache}/ravelmoor-synapse. Everything here needs root (debootstrap,
chroot, mounts) and only Python's standard library.

    rig.py setup            build the chroot unless the cache holds a finished one
    rig.py start [--stock-login]
                            start a server in the background; prints its URL and directory.
                            With --stock-login the login keeps the homeserver's own defaults
                            (its login rate limits, 12 bcrypt rounds), for measurements
    rig.py stop STATE_DIR   stop a server that `start` left running
    rig.py clean            unmount all left mounted in the chroot (when no server runs)

A `Server` stops what it started (its one process, by PID, and its mounts) on every path:
`stop()`, the end of a `with` block, or interpreter exit.
"""
import atexit
import base64
import ctypes
import fcntl
import glob
import hashlib
import hmac
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

SERVER_NAME = "localhost"
BOT = "bot"
READER = "reader"

# Bounds on every wait.
HTTP_TIMEOUT = 30
START_TIMEOUT = 90
STOP_TIMEOUT = 20
DEBOOTSTRAP_TIMEOUT = 1200
APT_TIMEOUT = 1200
PAGE_LIMIT = 1000  # pages of /messages read at most


def log(*parts):
    print("synapse rig:", *parts, file=sys.stderr, flush=True)


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return Path(base) / "ravelmoor-synapse"


def chroot_dir():
    return cache_dir() / "chroot"


def need_root():
    """None when the rig can run, else the reason it cannot."""
    if os.geteuid() != 0:
        return (f"the Synapse rig needs root for debootstrap, chroot and mounts "
                f"(running as uid {os.geteuid()})")
    return None


# ---------------------------------------------------------------------------------------------
# The host's apt sources: where the chroot's packages come from.


def _deb822_stanzas(text):
    stanza, key = {}, None
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if stanza:
                yield stanza
            stanza, key = {}, None
            continue
        if line[0] in " \t" and key:
            stanza[key] += " " + line.strip()
            continue
        key, _, value = line.partition(":")
        key = key.strip().lower()
        stanza[key] = value.strip()
    if stanza:
        yield stanza


def _is_main_suite(suite):
    # "bookworm", "sid", "stable": not "-updates", "-security", "-backports".
    return "-" not in suite and "/" not in suite


def _deb822_sources(text):
    for st in _deb822_stanzas(text):
        if "deb" not in st.get("types", "").split():
            continue
        if st.get("enabled", "yes").lower() == "no":
            continue
        if not any(_is_main_suite(s) for s in st.get("suites", "").split()):
            continue
        if "main" not in st.get("components", "").split():
            continue
        keyring = st.get("signed-by")
        if keyring and not keyring.startswith("/"):
            keyring = None  # an inline key: leave it to debootstrap's default
        for uri in st.get("uris", "").split():
            yield uri, keyring


def _one_line_sources(text):
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if not words or words[0] != "deb":
            continue
        words = words[1:]
        keyring = None
        if words and words[0].startswith("["):
            while words:
                w = words.pop(0)
                opt = w.strip("[]")
                if opt.startswith("signed-by="):
                    keyring = opt.split("=", 1)[1]
                if w.endswith("]"):
                    break
        if len(words) >= 3 and _is_main_suite(words[1]) and "main" in words[2:]:
            yield words[0], keyring if keyring and keyring.startswith("/") else None


def host_sources(apt_dir="/etc/apt"):
    """(uri, keyring or None) of every enabled `deb` source of the host's main archive, in the
    order apt reads them: sources.list, then sources.list.d/ by file name."""
    files = [f"{apt_dir}/sources.list"] + sorted(
        glob.glob(f"{apt_dir}/sources.list.d/*.list") +
        glob.glob(f"{apt_dir}/sources.list.d/*.sources"), key=os.path.basename)
    found = []
    for path in files:
        try:
            text = Path(path).read_text(errors="replace")
        except OSError:
            continue
        parse = _deb822_sources if path.endswith(".sources") else _one_line_sources
        found += parse(text)
    return [(u, k) for u, k in found if u.startswith(("http://", "https://", "file:/"))]


# ---------------------------------------------------------------------------------------------
# Mounts.


def _mount_points():
    points = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            # The mount point is field 5, with blanks and the like written as octal escapes.
            raw = line.split()[4]
            points.append(raw.encode().decode("unicode_escape"))
    return points


def mounts_under(root):
    root = os.path.realpath(root)
    return [p for p in _mount_points() if p == root or p.startswith(root + "/")]


def _run(cmd, timeout, **kw):
    return subprocess.run(cmd, timeout=timeout, check=True, **kw)


def umount(path):
    r = subprocess.run(["umount", path], timeout=STOP_TIMEOUT, capture_output=True, text=True)
    if r.returncode != 0:
        # Busy means something we do not own sits in it; detach it rather than leave it.
        log(f"umount {path}: {r.stderr.strip()}; detaching it lazily")
        subprocess.run(["umount", "-l", path], timeout=STOP_TIMEOUT, check=False)


class Mounts:
    """The mounts one user of the chroot made, undone in reverse order. Mounts stack, so two
    users of the chroot at once each unmount their own layer."""

    def __init__(self, root):
        self.root = Path(root)
        self.made = []

    def mount(self, *args, target):
        _run(["mount", *args, str(target)], timeout=STOP_TIMEOUT)
        self.made.append(str(target))

    def proc_and_devices(self):
        self.mount("-t", "proc", "proc", target=self.root / "proc")
        # debootstrap normally leaves real device nodes; where it could not make them (a
        # container without mknod) the host's are bound over placeholder files.
        for name in ("null", "zero", "random", "urandom", "full", "tty"):
            node = self.root / "dev" / name
            if node.is_char_device():
                continue
            if os.path.lexists(node):
                node.unlink()
            node.touch()
            self.mount("--bind", f"/dev/{name}", target=node)

    def undo(self):
        while self.made:
            umount(self.made.pop())


def _start_time(pid):
    """The start time of a live process (field 22 of its stat), which tells a reused PID apart;
    None when there is no such process or it has ended and waits to be reaped."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = stat.rsplit(")", 1)[1].split()
    return None if fields[0] in ("Z", "X") else fields[19]


def _end(pid, started):
    """Ends the process PID if it is still the one that started at `started`: SIGTERM, and
    SIGKILL when it has not ended within the stop time."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        if _start_time(pid) != started:
            return
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + STOP_TIMEOUT
        while time.monotonic() < deadline and _start_time(pid) == started:
            time.sleep(0.1)
    if _start_time(pid) == started:
        raise RuntimeError(f"process {pid} does not end")


def reap(parent):
    """Undoes the servers whose owning test process died without stopping them (a SIGKILL):
    their process ended with its owner, but their mounts and directory remain."""
    for d in Path(parent).glob("hs-*"):
        try:
            rec = json.loads((d / "owner.json").read_text())
        except (OSError, ValueError):
            continue
        owner = rec.get("owner")
        if owner is None or _start_time(owner["pid"]) == owner["start"]:
            continue  # started to outlive its command, or its owner still runs
        pid, started = rec.get("pid"), rec.get("pid_start")
        if pid and started and _start_time(pid) == started:
            # Our server, still shutting down after its owner's death: give it the time a
            # stop gives, then end it.
            _end(pid, started)
        log(f"undoing {d.name}, left by a test process that was killed")
        for m in reversed(rec.get("mounts", [])):
            umount(m)
        shutil.rmtree(d, ignore_errors=True)


def clean():
    """Unmounts everything left mounted under the chroot (after a run that was killed)."""
    for p in sorted(mounts_under(chroot_dir()), key=len, reverse=True):
        umount(p)
    new = cache_dir() / "chroot.new"
    for p in sorted(mounts_under(new), key=len, reverse=True):
        umount(p)


# ---------------------------------------------------------------------------------------------
# Set-up: the cached chroot.


def _remove_tree(path):
    path = Path(path)
    if not os.path.lexists(path):
        return
    for p in sorted(mounts_under(path), key=len, reverse=True):
        umount(p)
    if mounts_under(path):
        raise RuntimeError(f"{path} still has mounts in it; not removing it")
    _run(["rm", "-rf", "--one-file-system", str(path)], timeout=600)


def synapse_version(root):
    p = subprocess.run(["chroot", str(root), "/usr/bin/python3", "-c",
                        "import synapse; print(synapse.__version__)"],
                       capture_output=True, text=True, timeout=120)
    return p.stdout.strip() if p.returncode == 0 else None


def setup():
    """Builds the chroot unless the cache already holds a finished one. Returns its path."""
    reason = need_root()
    if reason:
        raise RuntimeError(reason)
    cache = cache_dir()
    cache.mkdir(parents=True, exist_ok=True)
    root, ready = cache / "chroot", cache / "ready"
    with open(cache / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if ready.exists() and (root / "usr/bin/python3").exists():
            return root
        t0 = time.monotonic()
        _remove_tree(root)
        new = cache / "chroot.new"
        _remove_tree(new)

        if not shutil.which("debootstrap"):
            log("installing debootstrap")
            env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
            _run(["apt-get", "update", "-qq"], timeout=APT_TIMEOUT, env=env)
            _run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", "debootstrap"],
                 timeout=APT_TIMEOUT, env=env, stdout=subprocess.DEVNULL)

        sources = host_sources()
        if not sources:
            raise RuntimeError("no Debian main archive among the host's apt sources")
        # The first source that serves unstable wins; the chroot's apt then uses it too.
        for n, (mirror, keyring) in enumerate(sources, 1):
            log(f"debootstrap --variant=minbase sid from the host's main source {n} of "
                f"{len(sources)}")
            cmd = ["debootstrap", "--variant=minbase"]
            if keyring and os.path.exists(keyring):
                cmd.append(f"--keyring={keyring}")
            cmd += ["sid", str(new), mirror]
            with open(cache / "debootstrap.log", "w") as out:
                try:
                    _run(cmd, timeout=DEBOOTSTRAP_TIMEOUT, stdout=out, stderr=subprocess.STDOUT)
                    break
                except subprocess.SubprocessError:
                    log(f"debootstrap failed; its output is in {cache / 'debootstrap.log'}")
                    _remove_tree(new)
        else:
            raise RuntimeError("debootstrap failed from every main source of the host")
        log(f"debootstrap done after {time.monotonic() - t0:.0f} s")

        # The mirror's unstable Release file may be older than its validity window.
        (new / "etc/apt/apt.conf.d/99ravelmoor").write_text(
            'Acquire::Check-Valid-Until "false";\n'
            'APT::Install-Recommends "false";\n'
            'APT::Install-Suggests "false";\n')
        # No service starts inside the chroot while packages install.
        policy = new / "usr/sbin/policy-rc.d"
        policy.write_text("#!/bin/sh\nexit 101\n")
        policy.chmod(0o755)

        mounts = Mounts(new)
        try:
            mounts.proc_and_devices()
            env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8",
                   "DEBIAN_FRONTEND": "noninteractive", "HOME": "/root"}
            with open(cache / "apt.log", "w") as out:
                for args in (["apt-get", "update", "-q"],
                             ["apt-get", "install", "-y", "-q", "matrix-synapse"],
                             ["apt-get", "clean"]):
                    try:
                        _run(["chroot", str(new), *args], timeout=APT_TIMEOUT, env=env,
                             stdout=out, stderr=subprocess.STDOUT)
                    except subprocess.SubprocessError:
                        log(f"{' '.join(args)} failed in the chroot; see {cache / 'apt.log'}")
                        raise
        finally:
            mounts.undo()
        version = synapse_version(new)
        if not version:
            raise RuntimeError("the homeserver does not import in the new chroot")
        new.rename(root)
        ready.write_text(version + "\n")
        log(f"set-up done after {time.monotonic() - t0:.0f} s: Synapse {version}")
        return root


# ---------------------------------------------------------------------------------------------
# The client-server API, as the rig uses it.


class MatrixError(Exception):

    def __init__(self, status, body):
        super().__init__(f"HTTP {status}: {body}")
        self.status = status
        self.body = body


def request(base, method, path, body=None, token=None, timeout=HTTP_TIMEOUT):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method)
    if data is not None:
        req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(req, timeout=timeout) as resp:
            return json.loads(resp.read() or b"{}")
    except urllib.error.HTTPError as e:
        raw = e.read()
        try:
            parsed = json.loads(raw)
        except ValueError:
            parsed = raw.decode(errors="replace")
        raise MatrixError(e.code, parsed) from None


def q(text):
    return urllib.parse.quote(text, safe="")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _passwd_entry(root, name):
    for line in (Path(root) / "etc/passwd").read_text().splitlines():
        f = line.split(":")
        if f[0] == name:
            return int(f[2]), int(f[3])
    return None


_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _config(port, d, secret, stock_login=False, stock_messages=False):
    """The server's configuration: every rate limit out of the tests' way and a cheap password
    hash, unless stock_login keeps the server's own login limits and hash cost, and
    stock_messages its own message limit (0.2 a second, bursts of 10, per user)."""
    big = {"per_second": 10000, "burst_count": 100000}
    cfg = {
        "server_name": SERVER_NAME,
        "public_baseurl": f"http://127.0.0.1:{port}/",
        "pid_file": f"{d}/homeserver.pid",
        "listeners": [{
            "port": port,
            "bind_addresses": ["127.0.0.1"],
            "type": "http",
            "tls": False,
            "x_forwarded": False,
            "resources": [{"names": ["client"], "compress": False}],
        }],
        "database": {"name": "sqlite3", "args": {"database": f"{d}/homeserver.db"}},
        "log_config": f"{d}/log.yaml",
        "media_store_path": f"{d}/media",
        "signing_key_path": f"{d}/signing.key",
        "registration_shared_secret": secret,
        "macaroon_secret_key": secrets.token_hex(32),
        "form_secret": secrets.token_hex(32),
        "enable_registration": False,
        "report_stats": False,
        "enable_metrics": False,
        "url_preview_enabled": False,
        "bcrypt_rounds": 4,
        # No federation: no federation listener, no outbound federation, no key servers.
        "federation_domain_whitelist": [],
        "trusted_key_servers": [],
        "suppress_key_server_warning": True,
        "presence": {"enabled": False},
        "rc_message": big,
        "rc_registration": big,
        "rc_login": {"address": big, "account": big, "failed_attempts": big},
        "rc_admin_redaction": big,
        "rc_joins": {"local": big, "remote": big},
        "rc_joins_per_room": big,
        "rc_invites": {"per_room": big, "per_user": big, "per_issuer": big},
        "rc_room_creation": big,
        "rc_3pid_validation": big,
        "rc_delayed_event_mgmt": big,
    }
    if stock_login:
        del cfg["rc_login"]
        cfg["bcrypt_rounds"] = 12
    if stock_messages:
        del cfg["rc_message"]
    logcfg = {
        "version": 1,
        "formatters": {"f": {"format": "%(asctime)s %(name)s %(levelname)s %(message)s"}},
        "handlers": {"file": {"class": "logging.FileHandler", "formatter": "f",
                              "filename": f"{d}/homeserver.log"}},
        "root": {"level": "INFO", "handlers": ["file"]},
        "disable_existing_loggers": False,
    }
    # JSON is YAML: no YAML writer needed.
    return json.dumps(cfg, indent=1), json.dumps(logcfg, indent=1)


class Server:
    """One homeserver process in the chroot, with a bot and a reader account.

    The reader is a server admin: it creates rooms, reads them, makes the bot join them and
    lists the bot's devices. Both accounts are registered through the shared-secret admin API,
    which logs each in; the bot's session is logged out at once, so the bot starts with no
    device and every device it has later comes from the program under test.
    """

    def __init__(self, root=None, die_with_parent=True, stock_login=False, stock_messages=False):
        self.root = Path(root or chroot_dir())
        self.die_with_parent = die_with_parent
        self.stock_login = stock_login
        self.stock_messages = stock_messages
        self.proc = None
        self.pid = None
        self.mounts = Mounts(self.root)
        self.dir = None
        self.port = None
        self.base = None
        self.bot_password = "bot-" + secrets.token_urlsafe(12)
        self.reader_token = None
        self._stopped = False

    # -- life cycle ----------------------------------------------------------------------------

    def start(self):
        try:
            self._start()
        except BaseException:
            if self.dir is not None:
                log(f"start failed; the server's log ends:\n{self.log_tail()}")
            self.stop()
            raise
        return self

    def _start(self):
        ids = _passwd_entry(self.root, "matrix-synapse")
        if ids is None:
            raise RuntimeError("the chroot has no matrix-synapse user: run `rig.py setup`")
        uid, gid = ids
        atexit.register(self.stop)
        parent = self.root / "var/lib/ravelmoor-rig"
        parent.mkdir(parents=True, exist_ok=True)
        reap(parent)
        host_dir = Path(tempfile.mkdtemp(prefix="hs-", dir=parent))
        self.dir = host_dir
        inner = "/" + str(host_dir.relative_to(self.root))
        self.secret = secrets.token_hex(24)
        self.mounts.proc_and_devices()
        self._record()

        for attempt in range(3):
            self.port = free_port()
            self.base = f"http://127.0.0.1:{self.port}"
            cfg, logcfg = _config(self.port, inner, self.secret, self.stock_login,
                                  self.stock_messages)
            (host_dir / "homeserver.yaml").write_text(cfg)
            (host_dir / "log.yaml").write_text(logcfg)
            key = secrets.token_bytes(32)
            (host_dir / "signing.key").write_text(
                "ed25519 a_rig " + base64.b64encode(key).decode().rstrip("=") + "\n")
            (host_dir / "media").mkdir(exist_ok=True)
            for p in [host_dir, *host_dir.iterdir()]:
                os.chown(p, uid, gid)
            os.chmod(host_dir / "signing.key", 0o600)
            self._spawn(inner, uid, gid)
            if self._wait_ready():
                break
            # Most likely the port was taken between our probe and Synapse's bind.
            self._terminate()
            log(f"start attempt {attempt + 1} failed")
        else:
            raise RuntimeError("Synapse did not come up")
        self._register_accounts()

    def _spawn(self, inner, uid, gid):
        root = str(self.root)
        die = self.die_with_parent

        def enter():
            os.chroot(root)
            os.chdir("/")
            os.setgroups([])
            os.setgid(gid)
            os.setuid(uid)
            if die:  # set after the uid change, which would clear it
                _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)

        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8",
               "HOME": inner, "PYTHONDONTWRITEBYTECODE": "1"}
        out = open(self.dir / "stdio.log", "ab")
        try:
            self.proc = subprocess.Popen(
                ["/usr/bin/python3", "-m", "synapse.app.homeserver", "-c",
                 f"{inner}/homeserver.yaml"],
                executable="/usr/bin/python3", preexec_fn=enter, env=env,
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                start_new_session=not die)
        finally:
            out.close()
        self.pid = self.proc.pid
        self._record()

    def _record(self):
        """What a later start needs to undo this one if its owner is killed before it stops."""
        owner = None if not self.die_with_parent else {"pid": os.getpid(),
                                                        "start": _start_time(os.getpid())}
        (self.dir / "owner.json").write_text(json.dumps(
            {"owner": owner, "pid": self.pid, "pid_start": self.pid and _start_time(self.pid),
             "mounts": self.mounts.made}))

    def _wait_ready(self):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return False
            try:
                request(self.base, "GET", "/_matrix/client/versions", timeout=2)
                return True
            except (OSError, MatrixError):
                time.sleep(0.1)
        return False

    def _terminate(self):
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(STOP_TIMEOUT)
        self.proc = None

    def stop(self):
        if self._stopped:
            return
        self._stopped = True
        try:
            self._terminate()
        finally:
            self.mounts.undo()
            if self.dir is not None:
                shutil.rmtree(self.dir, ignore_errors=True)
        atexit.unregister(self.stop)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def log_tail(self, lines=40):
        out = []
        for name in ("stdio.log", "homeserver.log"):
            p = self.dir / name if self.dir else None
            if p and p.exists():
                out += [f"--- {name}"] + p.read_text(errors="replace").splitlines()[-lines:]
        return "\n".join(out)

    # -- accounts, rooms, messages -------------------------------------------------------------

    def _register(self, user, password, admin):
        nonce = request(self.base, "GET", "/_synapse/admin/v1/register")["nonce"]
        mac = hmac.new(self.secret.encode(), digestmod=hashlib.sha1)
        mac.update(b"\x00".join([nonce.encode(), user.encode(), password.encode(),
                                 b"admin" if admin else b"notadmin"]))
        return request(self.base, "POST", "/_synapse/admin/v1/register", {
            "nonce": nonce, "username": user, "password": password, "admin": admin,
            "mac": mac.hexdigest()})

    def _register_accounts(self):
        reader = self._register(READER, secrets.token_urlsafe(12), True)
        self.reader_token = reader["access_token"]
        bot = self._register(BOT, self.bot_password, False)
        request(self.base, "POST", "/_matrix/client/v3/logout", {}, token=bot["access_token"])

    @property
    def bot_id(self):
        return f"@{BOT}:{SERVER_NAME}"

    @property
    def reader_id(self):
        return f"@{READER}:{SERVER_NAME}"

    def as_reader(self, method, path, body=None):
        return request(self.base, method, path, body, token=self.reader_token)

    def create_room(self, bot_joins=True, alias=None, invite_bot=False, encrypted=False):
        """A new private room of the reader's; the bot is made to join it unless told not to,
        or only invited with invite_bot. Returns the room ID."""
        body = {"preset": "private_chat"}
        if alias:
            body["room_alias_name"] = alias
        if encrypted:
            body["initial_state"] = [{"type": "m.room.encryption", "state_key": "",
                                      "content": {"algorithm": "m.megolm.v1.aes-sha2"}}]
        room = self.as_reader("POST", "/_matrix/client/v3/createRoom", body)["room_id"]
        if invite_bot:
            self.as_reader("POST", f"/_matrix/client/v3/rooms/{q(room)}/invite",
                           {"user_id": self.bot_id})
        elif bot_joins:
            self.as_reader("POST", f"/_synapse/admin/v1/join/{q(room)}",
                           {"user_id": self.bot_id})
        return room

    def members(self, room):
        got = self.as_reader("GET", f"/_matrix/client/v3/rooms/{q(room)}/joined_members")
        return sorted(got["joined"])

    def messages(self, room):
        """Every m.room.message event of the room, oldest first, read as the reader."""
        events, token = [], None
        for _ in range(PAGE_LIMIT):
            query = {"dir": "f", "limit": "100"}
            if token:
                query["from"] = token
            page = self.as_reader(
                "GET", f"/_matrix/client/v3/rooms/{q(room)}/messages?"
                + urllib.parse.urlencode(query))
            events += [e for e in page.get("chunk", []) if e.get("type") == "m.room.message"]
            if not page.get("chunk") or not page.get("end"):
                return events
            token = page["end"]
        raise RuntimeError(f"more than {PAGE_LIMIT} pages of messages in {room}")

    def bot_devices(self):
        got = self.as_reader("GET", f"/_synapse/admin/v2/users/{q(self.bot_id)}/devices")
        return got["devices"]

    def delete_bot_devices(self):
        ids = [d["device_id"] for d in self.bot_devices()]
        if ids:
            self.as_reader("POST", f"/_synapse/admin/v2/users/{q(self.bot_id)}/delete_devices",
                           {"devices": ids})

    def state(self):
        return {"pid": self.pid, "dir": str(self.dir), "base": self.base,
                "mounts": list(self.mounts.made), "bot": self.bot_id,
                "reader_token": self.reader_token}


# ---------------------------------------------------------------------------------------------
# Command line.


def _stop_detached(state_dir):
    rec = json.loads((Path(state_dir) / "owner.json").read_text())
    if rec.get("pid") and rec.get("pid_start"):
        _end(rec["pid"], rec["pid_start"])
    for m in reversed(rec.get("mounts", [])):
        umount(m)
    shutil.rmtree(state_dir, ignore_errors=True)


def main(argv):
    cmd = argv[1] if len(argv) > 1 else ""
    reason = need_root()
    if reason and cmd in ("setup", "start", "stop", "clean"):
        print(f"synapse rig: {reason}", file=sys.stderr)
        return 2
    if cmd == "setup":
        t0 = time.monotonic()
        root = setup()
        log(f"chroot ready at {root} ({time.monotonic() - t0:.1f} s)")
        return 0
    if cmd == "start" and argv[2:] in ([], ["--stock-login"]):
        setup()
        s = Server(die_with_parent=False, stock_login=argv[2:] == ["--stock-login"]).start()
        atexit.unregister(s.stop)  # it outlives this command; `stop` ends it
        # The secrets stay in a file only root can read; the output names it.
        state = s.dir / "state.json"
        state.touch(mode=0o600)
        state.write_text(json.dumps({**s.state(), "bot_password": s.bot_password}, indent=1))
        print(f"{s.base} {s.dir}")
        return 0
    if cmd == "stop" and len(argv) == 3:
        _stop_detached(argv[2])
        return 0
    if cmd == "clean":
        clean()
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
