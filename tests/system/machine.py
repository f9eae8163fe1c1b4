#!/usr/bin/python3
"""A Debian 12 system booted in a container with systemd as PID 1, for the package's tests.

The root is built once by debootstrap and cached outside the repository, under
${XDG_CACHE_HOME:-$HOME/.cache}/ravelmoor-system. Every boot runs on a throwaway overlay of it
(systemd-nspawn --volatile=overlay), so the cache stays as built. The container shares the
host's network: a server on the host's loopback is reachable from inside. Needs root and
systemd-nspawn (package systemd-container); only Python's standard library.

    machine.py setup    build the root unless the cache holds a finished one

A `Machine` powers off what it booted, and ends its systemd-nspawn by PID when that does not
end in time.
"""
import fcntl
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "synapse"))
import rig  # noqa: E402  the host's apt sources, the removal of a half-built tree

SUITE = "bookworm"
# What the package depends on, and what boots.
PACKAGES = ("systemd", "systemd-sysv", "dbus", "libcurl4", "libyaml-0-2", "libgumbo1")
DEBOOTSTRAP_TIMEOUT = 1200
BOOT_TIMEOUT = 90
STOP_TIMEOUT = 30
PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def log(*parts):
    print("system machine:", *parts, file=sys.stderr, flush=True)


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return Path(base) / "ravelmoor-system"


def unavailable():
    """None when a machine can boot here, else the reason it cannot."""
    if os.geteuid() != 0:
        return f"a booted container needs root (running as uid {os.geteuid()})"
    for tool in ("systemd-nspawn", "debootstrap", "nsenter"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    return None


def setup():
    """Builds the root unless the cache holds a finished one; returns its path."""
    cache = cache_dir()
    cache.mkdir(parents=True, exist_ok=True)
    root, ready = cache / "root", cache / "ready"
    with open(cache / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if ready.exists() and (root / "usr/lib/systemd/systemd").exists():
            return root
        t0 = time.monotonic()
        new = cache / "root.new"
        rig._remove_tree(root)
        rig._remove_tree(new)
        sources = rig.host_sources()
        if not sources:
            raise RuntimeError("no Debian main archive among the host's apt sources")
        for n, (mirror, keyring) in enumerate(sources, 1):
            log(f"debootstrap --variant=minbase {SUITE} from the host's main source {n} of "
                f"{len(sources)}")
            cmd = ["debootstrap", "--variant=minbase", f"--include={','.join(PACKAGES)}"]
            if keyring:
                cmd.append(f"--keyring={keyring}")
            with open(cache / "debootstrap.log", "w") as out:
                done = subprocess.run([*cmd, SUITE, str(new), mirror], stdout=out,
                                      stderr=subprocess.STDOUT, timeout=DEBOOTSTRAP_TIMEOUT)
            if done.returncode == 0:
                break
            rig._remove_tree(new)
        else:
            raise RuntimeError(f"debootstrap failed; see {cache / 'debootstrap.log'}")
        new.rename(root)
        ready.touch()
        log(f"root built in {time.monotonic() - t0:.0f} s")
        return root


# What `systemctl is-system-running` says of a machine that has come up.
UP = ("running", "degraded")


class BootFailure(RuntimeError):
    """A booted container that did not come up: the host cannot run the package's tests."""


class Machine:
    """One boot of the cached root."""

    def __init__(self, root, console_log):
        self.root = root
        self.console_log = console_log
        self.proc = None
        self.leader = None
        self.booted_state = None  # "running" or "degraded", once up

    def boot(self):
        with open(self.console_log, "wb") as console:
            self.proc = subprocess.Popen(
                ["systemd-nspawn", "--quiet", "--register=no", "--keep-unit", "-D",
                 str(self.root), "--volatile=overlay", f"--machine=ravelmoor-{os.getpid()}",
                 "--boot", "--console=passive"],
                stdin=subprocess.DEVNULL, stdout=console, stderr=subprocess.STDOUT,
                start_new_session=True)
        # Up is "running", or "degraded" where a unit of the host's kind cannot start in a
        # container; "maintenance" and "stopping" never become either, so they end the wait.
        deadline = time.monotonic() + BOOT_TIMEOUT
        state = "not started"
        while time.monotonic() < deadline and self.proc.poll() is None:
            if self.leader is None:
                self.leader = self._child(self.proc.pid)
            else:
                state = self.state() or "no answer"
                if state in UP:
                    self.booted_state = state
                    return self
                if state in ("maintenance", "stopping"):
                    break
            time.sleep(0.2)
        if self.proc.poll() is not None:
            state = f"systemd-nspawn exited with {self.proc.returncode}"
        self.stop()
        raise BootFailure(f"the container did not come up within {BOOT_TIMEOUT} s "
                          f"(state: {state}); see {self.console_log}")

    @staticmethod
    def _child(pid):
        try:
            children = Path(f"/proc/{pid}/task/{pid}/children").read_text().split()
        except OSError:
            return None
        return int(children[0]) if children else None

    def state(self):
        return self.run("systemctl is-system-running", check=False).stdout.strip()

    def run(self, script, check=True, timeout=120):
        """Runs a shell script inside, as root with a clean environment; its output as text."""
        done = subprocess.run(
            ["nsenter", "-t", str(self.leader), "-a", "env", "-i", f"PATH={PATH}",
             "LANG=C.UTF-8", "sh", "-c", script],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError(f"{script!r} exited with {done.returncode}:\n{done.stdout}"
                                 f"{done.stderr}")
        return done

    def path(self, inside):
        """A path inside the container, as the host reaches it."""
        return Path(f"/proc/{self.leader}/root") / inside.lstrip("/")

    def stop(self):
        if self.proc is None or self.proc.poll() is not None:
            return
        if self.leader:
            self.run("systemctl poweroff", check=False, timeout=STOP_TIMEOUT)
        try:
            self.proc.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            log("the container did not power off; ending systemd-nspawn")
            self.proc.kill()
            self.proc.wait(timeout=STOP_TIMEOUT)


if __name__ == "__main__":
    if sys.argv[1:] != ["setup"]:
        sys.exit(__doc__)
    reason = unavailable()
    if reason:
        sys.exit(f"system machine: {reason}")
    print(setup())
