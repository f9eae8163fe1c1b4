"""Fixtures: one real homeserver for the session, a fresh room per test, and the built binary
run in a temporary tree (<tmp>/work as the working directory, <tmp>/ravelmoor/config.yaml
beside it)."""
import os
import re
import signal
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

import rig

BIN = os.environ.get("RAVELMOOR_BIN") or str(
    Path(__file__).resolve().parents[2] / "build" / "ravelmoor")
RUN_TIMEOUT = 120

STAMP = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ")

# A terminated test run still stops the server and unmounts: pytest tears fixtures down on
# KeyboardInterrupt.
signal.signal(signal.SIGTERM, signal.default_int_handler)


@dataclass
class Run:
    status: int
    stderr: str

    def lines(self):
        """The log entries without their stamps; unstamped lines continue the entry before."""
        entries = []
        for line in self.stderr.removesuffix("\n").split("\n") if self.stderr else []:
            if STAMP.match(line):
                entries.append(line[20:])
            else:
                assert entries, f"stderr does not begin with a stamped line: {self.stderr!r}"
                entries[-1] += "\n" + line
        return entries


@pytest.fixture(scope="session")
def synapse():
    reason = rig.need_root()
    if reason:
        pytest.skip(reason)
    rig.setup()
    with rig.Server() as server:
        yield server


@pytest.fixture
def room(synapse):
    """A new room that the bot has joined."""
    return synapse.create_room()


@pytest.fixture
def bot(synapse, tmp_path):
    """Runs the program as the bot, with the right password unless told otherwise."""

    def run(today, next_day, room_id, password=None, extra=""):
        (tmp_path / "work").mkdir(exist_ok=True)
        (tmp_path / "ravelmoor").mkdir(exist_ok=True)
        secret = synapse.bot_password if password is None else password
        (tmp_path / "ravelmoor" / "config.yaml").write_text(
            "bot:\n"
            f"  homeserver_url: {synapse.base}\n"
            f"  user: {rig.BOT}\n"
            f'  password: "{secret}"\n'
            f'  room_id: "{room_id}"\n' + extra)
        p = subprocess.run([BIN, today, next_day], cwd=tmp_path / "work", capture_output=True,
                           timeout=RUN_TIMEOUT)
        stderr = p.stderr.decode("utf-8", "surrogateescape")
        # Checked here, so that no failing assertion below ever prints the password.
        leaked = secret in stderr
        assert not leaked, "the password reached a log line"
        assert p.stdout == b""
        return Run(p.returncode, stderr)

    return run
