"""The README's troubleshooting table against real runs: every log line the table quotes is made
by a run of its case here, so that a line the programs no longer write cannot stay in the table.

A quoted line is a pattern: "..." (or "…") stands for any text, DATE for a date as the lines
write it, N and M for a number; it must occur in a line of its case's output.
"""
import base64
import fcntl
import json
import os
import re
import signal
import time
from pathlib import Path

import pytest

from conftest import STAMP, WORKED, WORKED_ARG, payload, unreadable, wait_for
from homeserver import Answer

README = Path(__file__).resolve().parents[2] / "README.md"
BAD_TOKEN = "syt_this-one-was-logged-out"


def quoted_lines():
    """The backquoted texts of the first column of the troubleshooting table."""
    text = README.read_text()
    table = text.split("\n## Troubleshooting\n", 1)[1].split("\n## ", 1)[0]
    quotes = []
    for row in table.splitlines():
        if row.startswith("| `"):
            first = re.split(r"(?<!\\)\|", row)[1]
            quotes += [q.replace("\\|", "|") for q in re.findall(r"`([^`]+)`", first)]
    return quotes


PLACEHOLDERS = {"...": ".*", "…": ".*", "DATE": r"\d{4}/\d\d/\d\d", "N": r"\d+", "M": r"\d+"}


def pattern(quote):
    pieces = re.split(r"(\.\.\.|…|\bDATE\b|\bN\b|\bM\b)", quote)
    return re.compile("".join(PLACEHOLDERS.get(p) or re.escape(p) for p in pieces))


# --- the cases: each runs what makes its line and returns the run's log entries -------------

def entries(r):
    """The lines of stderr without their stamps; also lines without one (a shell's notice)."""
    return [STAMP.sub("", line) for line in r.stderr.splitlines()]


def post_old_files(c):
    c.post.write([WORKED], [])
    for f in (c.post.today, c.post.nextday):
        day_before = time.time() - 2 * 86400
        os.utime(f, (day_before, day_before))
    return c.post.run().lines()


def post_no_files(c):
    c.post.write(None, None)
    return c.post.run().lines()


def post_unreadable(path_of):
    def case(c):
        c.post.write([WORKED], [])
        unreadable(path_of(c.post))
        return c.post.run(unprivileged=True).lines()
    return case


def post_lock_held(c):
    c.post.write([WORKED], [])
    with open(c.post.lock, "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        lines = c.post.run(env={"RAVELMOOR_POST_LOCK_WAIT": "1"}).lines()
    # The wait is made 1 s here; the table quotes the shipped 600 s.
    return [line.replace(" after 1 s: ", " after 600 s: ") for line in lines]


def post_stopped(c):
    c.post.write([WORKED], [])
    c.tree.config.unlink()
    os.mkfifo(c.tree.config)
    writer = os.open(c.tree.config, os.O_RDWR)  # a writer that never writes: the program waits
    try:
        proc = c.post.start()

        def child_started():
            try:
                return Path(f"/proc/{proc.pid}/task/{proc.pid}/children").read_text() != ""
            except OSError:
                return False
        assert wait_for(child_started), "the wrapper never started the program"
        # The wrapper alone: it stops the program and says so. (A signal to the whole group can
        # reach the program first, whose end the wrapper may then report as its status alone.)
        os.kill(proc.pid, signal.SIGTERM)
        return entries(c.post.finish(proc))
    finally:
        os.close(writer)


def run(configure=None, args=(WORKED_ARG, "-"), env=None):
    """A case of the posting program: configure(c) writes the config (default: the test
    homeserver's), then the program runs on args."""
    def case(c):
        if configure:
            configure(c)
        else:
            c.tree.configure(c.hs.url)
        return c.tree.run(*args, env=env).lines()
    return case


def scripted(endpoint, *answers, **kw):
    def configure(c):
        c.hs.script(endpoint, *answers)
        c.tree.configure(c.hs.url, **kw)
    return configure


def many_parts():
    notes = [f"{i:03} " + "Aufgaben im Arbeitsheft " * 16 for i in range(150)]
    return payload([dict(WORKED, note=n) for n in notes])


def huge_entry():
    return payload([dict(WORKED, note="x" * 70000)])


CASES = {
    "the plan files were last written on DATE, before today: nothing sent, waiting for "
    "today's export": post_old_files,
    "neither ../plan/today.json nor ../plan/nextday.json exists: nothing sent": post_no_files,
    "cannot read ../plan/today.json: Permission denied; the export must leave it readable by the "
    "group ravelmoor-export (chmod g+r)": post_unreadable(lambda p: p.today),
    "cannot read ../ravelmoor/last-posted: Permission denied; run ravelmoor-post as the owner of "
    "../ravelmoor (sudo -u ravelmoor)": post_unreadable(lambda p: p.state),
    "another ravelmoor-post still holds ../ravelmoor/last-posted.lock after 600 s: nothing sent":
        post_lock_held,
    "stopped by a signal": post_stopped,
    "failed to load yaml file open ../ravelmoor/config.yaml: no such file or directory":
        run(lambda c: c.tree.config.unlink()),
    "failed to unmarshal config yaml: ...": run(lambda c: c.tree.write_config("bot: [\n")),
    "failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): Invalid username or "
    "password": run(lambda c: c.tree.configure(c.hs.url, password="wrong")),
    "failed to PUT /_matrix/client/r0/rooms/!.../send/...: M_UNKNOWN_TOKEN (HTTP 401): ...":
        run(lambda c: c.tree.configure(c.hs.url, password=None, token=BAD_TOKEN)),
    "failed to GET /_matrix/client/r0/account/whoami: M_UNKNOWN_TOKEN (HTTP 401): ...":
        run(lambda c: c.tree.write_config(
            f'bot:\n  homeserver_url: "{c.hs.url}"\n  user: bot\n  access_token: {BAD_TOKEN}\n'
            f'  room_id: "!room:localhost"\n  edit_in_place: true\n')),
    "access_token holds a blank, a line break or another byte outside visible ASCII (0x21 to "
    "0x7e), which cannot go in a header":
        run(lambda c: c.tree.configure(c.hs.url, password=None, token="syt_a b")),
    "failed to PUT /_matrix/client/r0/rooms/!.../send/...: M_FORBIDDEN (HTTP 403): User ... not "
    "in room ...": run(lambda c: c.tree.configure(c.hs.url, room="!elsewhere:localhost")),
    'request error: Post "https://...": Could not resolve host: ...':
        run(lambda c: c.tree.configure(f"https://localhost.:{c.hs.port}")),
    "request error: Post \"https://...\": Failed to connect to ... Couldn't connect to server":
        run(lambda c: c.tree.configure(f"https://127.0.0.1:{c.dead_port}")),
    'request error: Post "https://...": ... certificate ...':
        run(lambda c: c.tree.configure(c.servers(tls=c.pki.other).url)),
    "failed to load yaml file read ../ravelmoor/config.yaml: file larger than 16777216 bytes":
        run(lambda c: (c.tree.config.unlink(missing_ok=True),
                       c.tree.config.symlink_to("/dev/zero"))),
    "failed to read response body: answer larger than 1048576 bytes":
        run(scripted("login", Answer(200, body=b" " * (1 << 20) + b"{}"))),
    'request error: Post "...": answer headers larger than 102400 bytes':
        run(scripted("login", Answer(200, json={}, headers=(("X-Big", "a" * 200000),)))),
    "Too large response headers: ...": run(scripted("login", Answer(200, json={}, headers=tuple(
        (f"X-H{i}", "b" * 1000) for i in range(400))))),
    "failed to unmarshal response body: login answer has no access_token":
        run(scripted("login", Answer(200, json={"user_id": "@bot:localhost"}))),
    "failed to unmarshal response body: login answer has an access_token with a byte that "
    "cannot go in a header": run(scripted("login", Answer(200, json={
        "access_token": "syt_a\nb", "user_id": "@bot:localhost", "device_id": "D"}))),
    "failed to unmarshal response body: send answer has no event_id":
        run(scripted("send", Answer(200, json={}))),
    "N of M messages were sent before the failure":
        run(scripted("send", Answer(passthrough=True), Answer(500, json={
            "errcode": "M_UNKNOWN", "error": "Internal server error"})), args=(many_parts(), "-")),
    "entry N of today is too large for one message: ...": run(args=(huge_entry(), "-")),
    "illegal base64 data at input byte N": run(args=("ab$c", "-")),
    "unexpected end of JSON input": run(args=(base64.b64encode(b"[").decode(), "-")),
    "invalid character ...": run(args=(base64.b64encode(b"[x]").decode(), "-")),
    "json: cannot unmarshal ...": run(args=(base64.b64encode(json.dumps(
        [{"hour": 3}]).encode()).decode(), "-")),
}


class Context:
    def __init__(self, **fixtures):
        self.__dict__.update(fixtures)


def test_every_quoted_line_has_its_case():
    quotes = quoted_lines()
    assert len(quotes) == len(set(quotes)), "a line is quoted twice"
    assert sorted(quotes) == sorted(CASES)


@pytest.mark.parametrize("quote", sorted(CASES), ids=lambda q: q[:48])
def test_quoted_line_occurs_in_a_real_run(quote, tree, hs, post, servers, pki, dead_port):
    lines = CASES[quote](Context(tree=tree, hs=hs, post=post, servers=servers, pki=pki,
                                 dead_port=dead_port))
    want = pattern(quote)
    assert any(want.search(line) for line in lines), (quote, lines)
