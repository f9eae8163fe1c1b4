"""ravelmoor-post, the wrapper that posts only when the plan changed: which calls reach the
homeserver, what it logs and returns, and when it keeps the fingerprint."""
import json
import os
import re
import shutil
import subprocess

import pytest

from conftest import (BEFORE_SEND, BIN, STAMP, WORKED, WORKED_ARG, WORKED_LOG, WRAPPER, Run,
                      assert_lines, send_failure, unreadable)

UNCHANGED = "plan unchanged since the last post, nothing sent"
SENT = ["login", "send", "logout"]
OTHER = {"hour": "1", "class": "9a", "representative": "PL", "teacher": "KS",
         "subject": "Englisch", "room": "A3", "note": ""}
OTHER_LOG = "[{1 9a PL KS Englisch A3 }]"


def endpoints(hs):
    return [q.endpoint for q in hs.requests]


def test_unchanged_plan_sends_nothing_and_a_change_posts_once(post, hs):
    post.write([WORKED], [])
    first = post.run()
    assert first.status == 0, first.stderr
    assert_lines(first, BEFORE_SEND)
    assert endpoints(hs) == SENT

    again = post.run()
    assert again.status == 0
    assert again.stderr.count("\n") == 1 and STAMP.match(again.stderr), again.stderr
    assert_lines(again, [UNCHANGED])
    assert endpoints(hs) == SENT, "an unchanged plan reached the homeserver"

    post.write([WORKED], [OTHER])
    changed = post.run()
    assert changed.status == 0, changed.stderr
    assert_lines(changed, ["3", WORKED_ARG, WORKED_LOG, f"{OTHER_LOG} {WORKED_LOG}"])
    assert endpoints(hs) == SENT * 2
    assert len(hs.messages) == 2
    assert_lines(post.run(), [UNCHANGED])
    assert endpoints(hs) == SENT * 2
    assert post.leftovers() == []


def test_refused_send_returns_its_status_and_the_next_call_posts_again(post, hs, tree):
    tree.configure(hs.url, room="!elsewhere:localhost")
    post.write([WORKED], None)
    refused = post.run()
    assert refused.status == 1
    # The program's own lines, unchanged, and none of the wrapper's.
    assert_lines(refused, BEFORE_SEND + [send_failure(
        re.escape("M_FORBIDDEN (HTTP 403): User @bot:localhost not in room !elsewhere:localhost"),
        room="!elsewhere:localhost")])
    assert not post.state.exists()

    retried = post.run()
    assert retried.status == 1
    assert endpoints(hs) == SENT * 2  # a failed send still logs out

    tree.configure(hs.url)
    ok = post.run()
    assert ok.status == 0, ok.stderr
    assert_lines(ok, BEFORE_SEND)
    assert endpoints(hs) == SENT * 3
    assert_lines(post.run(), [UNCHANGED])
    assert post.leftovers() == []


def test_failed_login_stores_nothing(post, hs, tree):
    tree.configure(hs.url, password="not-the-password")
    post.write([WORKED], [])
    assert post.run().status == 1
    assert post.run().status == 1
    assert endpoints(hs) == ["login", "login"]
    assert not post.state.exists()


@pytest.mark.parametrize("today,nextday,lines", [
    pytest.param(None, [WORKED], ["3", "-", f"{WORKED_LOG} []"], id="today-missing"),
    pytest.param("", [WORKED], ["3", "-", f"{WORKED_LOG} []"], id="today-empty"),
    pytest.param([WORKED], None, BEFORE_SEND, id="nextday-missing"),
    pytest.param([WORKED], "", BEFORE_SEND, id="nextday-empty"),
    pytest.param("", "", ["3", "-", "[] []"], id="both-empty"),
])
def test_missing_or_empty_file_leaves_its_day_out(post, hs, today, nextday, lines):
    for path, value in ((post.today, today), (post.nextday, nextday)):
        if value == "":
            path.write_bytes(b"")
        elif value is not None:
            path.write_text(json.dumps(value))
    r = post.run()
    assert r.status == 0, r.stderr
    assert_lines(r, lines)
    assert endpoints(hs) == (["login", "logout"] if lines[-1] == "[] []" else SENT)


# POSIX zones 26 hours apart: their local dates differ at every moment.
WEST, EAST = "UTC12", "UTC-14"


def test_new_local_date_posts_the_same_files_again(post, hs):
    post.write([WORKED], [OTHER])
    assert post.run(env={"TZ": WEST}).status == 0
    assert_lines(post.run(env={"TZ": WEST}), [UNCHANGED])
    assert endpoints(hs) == SENT

    next_day = post.run(env={"TZ": EAST})
    assert next_day.status == 0, next_day.stderr
    assert_lines(next_day, ["3", WORKED_ARG, WORKED_LOG, f"{OTHER_LOG} {WORKED_LOG}"])
    assert endpoints(hs) == SENT * 2
    assert_lines(post.run(env={"TZ": EAST}), [UNCHANGED])
    assert endpoints(hs) == SENT * 2


def test_program_found_on_path_when_not_beside_the_wrapper(post, hs, tmp_path):
    post.write([WORKED], [])
    pathbin = tmp_path / "pathbin"
    pathbin.mkdir()
    (pathbin / "ravelmoor").symlink_to(BIN)
    path = f"{pathbin}:{os.environ.get('PATH', '/usr/bin:/bin')}"
    r = post.run(wrapper=WRAPPER, env={"PATH": path})
    assert r.status == 0, r.stderr
    assert endpoints(hs) == SENT

    alone = tmp_path / "alone"
    alone.mkdir()
    shutil.copy(WRAPPER, alone / "ravelmoor-post")
    post.write([WORKED], [OTHER])
    missing = post.run(wrapper=alone / "ravelmoor-post", env={"PATH": "/usr/bin:/bin"})
    assert missing.status == 127
    assert_lines(missing, ["ravelmoor not found beside ravelmoor-post or on PATH"])
    assert endpoints(hs) == SENT


PLAN_UNREADABLE = ("cannot read ../plan/today.json: Permission denied; the export must leave it "
                   "readable by the group ravelmoor-export (chmod g+r)")
AS_OWNER = "run ravelmoor-post as the owner of ../ravelmoor (sudo -u ravelmoor)"


@pytest.mark.parametrize("args,setup,env,status,line", [
    pytest.param(("../plan/today.json",), None, None, 2,
                 "usage: ravelmoor-post TODAY_FILE NEXTDAY_FILE", id="one-argument"),
    pytest.param(("../plan", "../plan/nextday.json"), None, None, 1,
                 "cannot read ../plan: Is a directory", id="today-is-a-directory"),
    pytest.param(None, lambda post: unreadable(post.today), None, 1, PLAN_UNREADABLE,
                 id="today-unreadable"),
    pytest.param(None, lambda post: post.write(None, None), None, 1,
                 "neither ../plan/today.json nor ../plan/nextday.json exists: nothing sent",
                 id="both-missing"),
    # A fingerprint left by a run as another user: posting without it could post twice.
    pytest.param(None, lambda post: unreadable(post.state), None, 1,
                 f"cannot read ../ravelmoor/last-posted: Permission denied; {AS_OWNER}",
                 id="fingerprint-unreadable"),
    pytest.param(None, lambda post: post.state.mkdir(), None, 1,
                 "cannot read ../ravelmoor/last-posted: Is a directory",
                 id="fingerprint-is-a-directory"),
    pytest.param(None, lambda post: unreadable(post.lock), None, 1,
                 f"cannot open ../ravelmoor/last-posted.lock: Permission denied; {AS_OWNER}",
                 id="lock-unreadable"),
    pytest.param(None, lambda post: shutil.rmtree(post.tree.confdir), None, 1,
                 "cannot open ../ravelmoor/last-posted.lock: No such file or directory; run "
                 "ravelmoor-post from the directory beside ravelmoor/", id="no-config-directory"),
    pytest.param(None, None, {"TMPDIR": "/nonexistent"}, 1,
                 "cannot make a temporary file in /nonexistent", id="no-temporary-directory"),
    pytest.param(None, None, {"RAVELMOOR_POST_SETTLE_MS": "0.5"}, 2,
                 "RAVELMOOR_POST_LOCK_WAIT and RAVELMOOR_POST_SETTLE_MS take a whole number",
                 id="settle-not-a-number"),
])
def test_wrapper_errors_run_nothing(post, hs, args, setup, env, status, line):
    post.write([WORKED], [])
    if setup:
        setup(post)
    r = post.run(unprivileged=True, env=env, **({"args": args} if args else {}))
    assert r.status == status
    assert_lines(r, [line])
    assert hs.requests == []


def test_fingerprint_that_cannot_be_stored_fails_the_run(post, hs):
    post.write([WORKED], [])
    post.lock.touch()
    post.tree.confdir.chmod(0o500)  # no new file, so no rename over last-posted
    r = post.run(unprivileged=True)
    assert r.status == 1
    assert_lines(r, BEFORE_SEND + ["cannot store the fingerprint in ../ravelmoor/last-posted: "
                                   "the next run posts again"])
    assert endpoints(hs) == SENT
    assert post.leftovers() == []


def test_plan_too_large_for_one_argument_is_named(post, hs):
    """A day whose base64 text would not fit one command-line argument gets a line that says
    so, instead of the shell's "Argument list too long"; nothing is sent or stored."""
    post.write([dict(WORKED, note="x" * 100_000)], [])
    r = post.run()
    assert r.status == 1
    assert_lines(r, ["a plan file is too large: its base64 text is over the 131071 bytes one "
                     "argument may hold"])
    assert endpoints(hs) == []
    assert not post.state.exists()


def test_fingerprint_is_replaced_by_a_rename(post, hs):
    """A new fingerprint is a new file renamed over the old one: a reader holding the old one
    (here a second link to it) never sees it change, nor half of the new one."""
    post.write([WORKED], [])
    assert post.run().status == 0
    first = post.state.read_bytes()
    assert re.fullmatch(rb"[0-9a-f]{64}\n", first), first
    held = post.tree.root / "held-fingerprint"
    os.link(post.state, held)

    post.write([WORKED], [OTHER])
    assert post.run().status == 0
    assert endpoints(hs) == SENT * 2
    assert post.state.stat().st_ino != held.stat().st_ino
    assert held.read_bytes() == first
    assert post.state.read_bytes() != first
    assert post.state.stat().st_mode & 0o777 == 0o600
    assert post.leftovers() == []


def test_command_alone_finds_the_program_on_path(post, hs, tmp_path):
    """A copy of the command with no program beside it runs the one that PATH names."""
    alone = tmp_path / "alone"
    alone.mkdir()
    shutil.copy(WRAPPER, alone / "ravelmoor-post")
    pathbin = tmp_path / "pathbin"
    pathbin.mkdir()
    (pathbin / "ravelmoor").symlink_to(BIN)
    post.write([WORKED], [])
    path = f"/nonexistent::{pathbin}:{os.environ.get('PATH', '/usr/bin:/bin')}"
    r = post.run(wrapper=alone / "ravelmoor-post", env={"PATH": path})
    assert r.status == 0, r.stderr
    assert_lines(r, BEFORE_SEND)
    assert endpoints(hs) == SENT


NOT_REGULAR = "Not a regular file"


@pytest.mark.parametrize("name,writer,line", [
    ("lock", False, f"cannot open ../ravelmoor/last-posted.lock: {NOT_REGULAR}"),
    ("lock", True, f"cannot open ../ravelmoor/last-posted.lock: {NOT_REGULAR}"),
    ("today", False, f"cannot read ../plan/today.json: {NOT_REGULAR}"),
    ("today", True, f"cannot read ../plan/today.json: {NOT_REGULAR}"),
    ("nextday", True, f"cannot read ../plan/nextday.json: {NOT_REGULAR}"),
    ("state", True, f"cannot read ../ravelmoor/last-posted: {NOT_REGULAR}"),
])
def test_fifo_is_refused_without_waiting(post, hs, name, writer, line):
    """A FIFO in place of a file the command opens, with no writer or with one that never
    writes, is named and refused at once: it neither holds the call nor stands for a file."""
    post.write([WORKED], [OTHER])
    path = {"lock": post.lock, "today": post.today, "nextday": post.nextday,
            "state": post.state}[name]
    path.unlink(missing_ok=True)
    os.mkfifo(path)
    held = os.open(path, os.O_RDWR) if writer else None
    try:
        r = post.run(env={"RAVELMOOR_POST_LOCK_WAIT": "1"})
    finally:
        if held is not None:
            os.close(held)
    assert r.status == 1
    assert_lines(r, [line])
    assert hs.requests == []
    assert name == "state" or not post.state.exists()


def test_plan_file_far_too_large_is_refused_before_it_is_read(post, hs, tmp_path):
    """A plan file of 64 MiB is refused by its size: the command never holds it (a command
    that read it whole, and its base64 text, would pass 150 MB)."""
    post.write([], [])
    with open(post.today, "wb") as f:
        f.truncate(64 << 20)
    rss = tmp_path / "peak-rss"
    env = {k: v for k, v in os.environ.items() if k not in ("JOURNAL_STREAM",)}
    env["RAVELMOOR_POST_SETTLE_MS"] = "0"
    p = subprocess.run(["/usr/bin/time", "-o", str(rss), "-f", "%M", str(post.wrapper),
                        "../plan/today.json", "../plan/nextday.json"], cwd=post.tree.work,
                       env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    assert p.returncode == 1
    assert_lines(Run(p.returncode, p.stderr.decode(), ""), [
        "a plan file is too large: its base64 text is over the 131071 bytes one argument may "
        "hold"])
    peak_kib = int(rss.read_text().split()[-1])
    assert peak_kib < 16 * 1024, f"peak RSS {peak_kib} KiB"
    assert hs.requests == []
    assert not post.state.exists()


def test_program_that_cannot_be_started_is_named(post, hs, tmp_path):
    alone = tmp_path / "alone"
    alone.mkdir()
    shutil.copy(WRAPPER, alone / "ravelmoor-post")
    program = alone / "ravelmoor"
    program.write_text("not a program\n")
    program.chmod(0o755)
    post.write([WORKED], [])
    r = post.run(wrapper=alone / "ravelmoor-post")
    assert r.status == 126
    assert_lines(r, [f"cannot run {program}: Exec format error"])
    assert hs.requests == []
    assert not post.state.exists()
