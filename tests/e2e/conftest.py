"""Shared fixtures: the built binary run in a temporary tree.

The tree is <tmp>/work (the working directory) with <tmp>/ravelmoor/config.yaml beside it.
"""
import os
import re
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

BIN = os.environ.get("RAVELMOOR_BIN") or str(
    Path(__file__).resolve().parents[2] / "build" / "ravelmoor")

STAMP = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ")


@dataclass
class Run:
    status: int
    stderr: str
    stdout: str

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

    def write_config(self, text):
        data = text.encode() if isinstance(text, str) else text
        self.config.write_bytes(data)

    def run(self, *args, env=None, timeout=60):
        full_env = dict(os.environ)
        full_env.update(env or {})
        p = subprocess.run([BIN, *args], cwd=self.work, env=full_env, capture_output=True,
                           timeout=timeout)
        stderr = p.stderr.decode("utf-8", "surrogateescape")
        assert stderr.endswith("\n") or stderr == "", f"last log line unterminated: {stderr!r}"
        return Run(p.returncode, stderr, p.stdout.decode("utf-8", "surrogateescape"))


@pytest.fixture
def tree(tmp_path):
    return Tree(tmp_path)
