"""ravelmoor-post and time: plan files from before today, files written a moment apart or during
a post, two calls at once, a run stopped by a signal, and the priority of a failed run's lines
in the journal."""
import fcntl
import json
import os
import re
import signal
import time

import pytest

import homeserver as hsmod
from conftest import (BEFORE_SEND, FORBIDDEN_LOGIN, WORKED, WORKED_ARG, WORKED_LOG, assert_lines,
                      payload, wait_for)

SENT = ["login", "send", "logout"]
UNCHANGED = "plan unchanged since the last post, nothing sent"
OTHER = {"hour": "1", "class": "9a", "representative": "PL", "teacher": "KS",
         "subject": "Englisch", "room": "A3", "note": ""}
OTHER_LOG = "[{1 9a PL KS Englisch A3 }]"
DAY = 86400


def endpoints(hs):
    return [q.endpoint for q in hs.requests]


def noon_zone():
    """A POSIX zone in which it is about noon now, the epoch second of its last midnight and
    the date of the day before: a file written a minute before that midnight is from yesterday
    whenever the test runs."""
    now = int(time.time())
    east = 12 - time.gmtime(now).tm_hour  # hours ahead of UTC
    midnight = (now + east * 3600) // DAY * DAY - east * 3600
    return f"LOC{-east:+d}", midnight, time.strftime("%Y/%m/%d", time.gmtime(midnight + east * 3600 - 60))


def set_written(path, when):
    os.utime(path, (when, when))  # as touch -d does: the change time stays now


def replace(path, records):
    """Writes a plan file as an export should: a temporary file renamed over it."""
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_text(json.dumps(records))
    tmp.rename(path)


YESTERDAY, FRESH, OLDER = -60, 60, -3 * DAY + 60  # seconds from the zone's midnight


@pytest.mark.parametrize("today,nextday,lines,sent", [
    pytest.param(YESTERDAY, YESTERDAY, ["the plan files were last written on {y}, before today: "
                                        "nothing sent, waiting for today's export"], [],
                 id="both-from-yesterday"),
    pytest.param(OLDER, YESTERDAY, ["the plan files were last written on {y}, before today: "
                                    "nothing sent, waiting for today's export"], [],
                 id="the-newer-date-named"),
    pytest.param(YESTERDAY, None, ["the plan files were last written on {y}, before today: "
                                   "nothing sent, waiting for today's export"], [],
                 id="one-from-yesterday-one-missing"),
    pytest.param(FRESH, YESTERDAY, ["../plan/nextday.json was last written on {y}, before today: "
                                    "its day is left out"] + BEFORE_SEND, SENT,
                 id="next-day-from-yesterday"),
    pytest.param(YESTERDAY, FRESH, ["../plan/today.json was last written on {y}, before today: "
                                    "its day is left out", "3", "-", f"{WORKED_LOG} []"], SENT,
                 id="today-from-yesterday"),
    pytest.param(FRESH, FRESH, ["3", WORKED_ARG, WORKED_LOG, f"{WORKED_LOG} {WORKED_LOG}"],
                 SENT, id="both-from-today"),
])
def test_plan_files_from_before_today_are_not_posted_as_today(post, hs, today, nextday, lines,
                                                             sent):
    zone, midnight, y = noon_zone()
    post.write([WORKED], [WORKED] if nextday is not None else None)
    for path, offset in ((post.today, today), (post.nextday, nextday)):
        if offset is not None:
            set_written(path, midnight + offset)
    r = post.run(env={"TZ": zone})
    assert r.status == 0, r.stderr
    assert_lines(r, [line.replace("{y}", y) for line in lines])
    assert endpoints(hs) == sent
    assert post.state.exists() == bool(sent)


def test_files_written_a_moment_apart_give_one_post_of_both(post, hs):
    """The export renames today.json, the timer or path unit starts the wrapper, and the new
    nextday.json follows half a second later: one post, with both new files."""
    post.write([WORKED], [WORKED])
    assert post.run().status == 0
    settle = 1500
    replace(post.today, [OTHER])
    proc = post.start(env={"RAVELMOOR_POST_SETTLE_MS": str(settle)})
    time.sleep(0.5)  # well inside the settle time
    replace(post.nextday, [OTHER])
    r = post.finish(proc)
    assert r.status == 0, r.stderr
    assert_lines(r, ["3", payload([OTHER]), OTHER_LOG, f"{OTHER_LOG} {OTHER_LOG}"])
    assert endpoints(hs) == SENT * 2


def test_files_that_never_settle_are_not_posted(post, hs):
    post.write([WORKED], [])
    # Ten writes in each settle time, so that a loaded machine's late write does not settle them.
    proc = post.start(env={"RAVELMOOR_POST_SETTLE_MS": "500"})
    deadline = time.monotonic() + 30
    n = 0
    while proc.poll() is None and time.monotonic() < deadline:
        replace(post.today, [dict(WORKED, note=str(n))])  # every 50 ms, inside the settle time
        n += 1
        time.sleep(0.05)
    r = post.finish(proc)
    assert r.status == 1
    assert_lines(r, ["the plan files are still changing after 12 waits of 500 ms: nothing sent"])
    assert hs.requests == []


def test_change_during_a_post_is_posted_after_it(post, hs):
    """A file replaced while the program runs (here: while the login is answered) is posted
    once more; the last post is the final plan and its fingerprint is kept."""
    post.write([WORKED], [])
    hs.script("login", hsmod.Answer(passthrough=True, delay=1.0))
    proc = post.start()
    assert wait_for(lambda: "login" in endpoints(hs))
    replace(post.today, [OTHER])
    r = post.finish(proc)
    assert r.status == 0, r.stderr
    assert_lines(r, BEFORE_SEND + ["3", payload([OTHER]), OTHER_LOG, f"[] {OTHER_LOG}"])
    assert endpoints(hs) == SENT * 2
    assert [m["content"]["body"].count("Englisch") for m in hs.messages] == [0, 1]
    assert_lines(post.run(), [UNCHANGED])


def test_two_calls_at_once_post_once(post, hs):
    post.write([WORKED], [])
    hs.script("login", hsmod.Answer(passthrough=True, delay=1.0))
    procs = [post.start(), post.start()]
    runs = sorted((post.finish(p) for p in procs), key=lambda r: len(r.lines()))
    assert [r.status for r in runs] == [0, 0]
    assert_lines(runs[0], [UNCHANGED])
    assert_lines(runs[1], BEFORE_SEND)
    assert endpoints(hs) == SENT


def test_a_call_that_waits_too_long_for_the_lock_sends_nothing(post, hs):
    post.write([WORKED], [])
    with open(post.lock, "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        r = post.run(env={"RAVELMOOR_POST_LOCK_WAIT": "1"})
    assert r.status == 1
    assert_lines(r, ["another ravelmoor-post still holds ../ravelmoor/last-posted.lock after 1 s: "
                     "nothing sent"])
    assert hs.requests == []


def journal_run(post, tmp_path, env=None):
    """Runs the wrapper with standard error in a file that JOURNAL_STREAM names, as systemd
    does for the journal's stream; the raw lines."""
    err = tmp_path / "journal-stream"
    with open(err, "wb") as f:
        st = os.fstat(f.fileno())
        env = {"JOURNAL_STREAM": f"{st.st_dev}:{st.st_ino}", **(env or {})}
        status = post.finish(post.start(env=env, stderr=f)).status
    return status, err.read_text().splitlines()


STAMPED = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "


@pytest.mark.parametrize("configure,status,first,last", [
    pytest.param(None, 0, "3", re.escape(f"[] {WORKED_LOG}"), id="posted"),
    pytest.param(lambda tree, hs: tree.configure(hs.url, password="wrong"), 1, "3",
                 re.escape(FORBIDDEN_LOGIN), id="failed"),
    # Every line of a failed run, the continuation of a multi-line error too.
    pytest.param(lambda tree, hs: tree.write_config("bot:\n  user: [a, b]\n"), 1,
                 "failed to unmarshal config yaml: unmarshal errors:",
                 "  line 2: cannot unmarshal !!seq into string", id="config-error"),
])
def test_failed_run_lines_have_the_error_priority_in_the_journal(post, hs, tree, tmp_path,
                                                                  configure, status, first, last):
    post.write([WORKED], [])
    if configure:
        configure(tree, hs)
    got, raw = journal_run(post, tmp_path)
    assert got == status
    prefix = "<3>" if status else ""
    assert len(raw) >= 2 and all(line.startswith(prefix + "<") is False for line in raw), raw
    assert re.fullmatch(prefix + STAMPED + first, raw[0]), raw
    assert re.fullmatch(prefix + (last if last.startswith(" ") else STAMPED + last), raw[-1]), raw
    assert all(line.startswith("<3>") == bool(status) for line in raw), raw


def program_started(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        children = f.read().split()
    for child in children:
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().strip() == "ravelmoor":
                    return True
        except (FileNotFoundError, ProcessLookupError):  # a child that ended meanwhile
            pass
    return False


def test_stopped_run_says_so(post, hs, tree, tmp_path):
    """A run stopped by SIGTERM (a start timeout) ends with a line of its own and status 143,
    in the journal at the error priority."""
    post.write([WORKED], [])
    tree.config.unlink()
    os.mkfifo(tree.config)
    writer = os.open(tree.config, os.O_RDWR)  # a writer that never writes: the program waits
    err = tmp_path / "journal-stream"
    with open(err, "wb") as f, os.fdopen(writer, "wb"):
        st = os.fstat(f.fileno())
        proc = post.start(env={"JOURNAL_STREAM": f"{st.st_dev}:{st.st_ino}"}, stderr=f)
        assert wait_for(lambda: program_started(proc.pid)), "the program never started"
        os.killpg(proc.pid, signal.SIGTERM)
        r = post.finish(proc)
    assert r.status == 143
    raw = err.read_text().splitlines()
    assert len(raw) == 1 and re.fullmatch(f"<3>{STAMPED}stopped by a signal", raw[0]), raw
    assert hs.requests == []



def test_a_stop_that_comes_with_the_programs_end_says_so(post, hs):
    """systemd's timeout signals the unit's whole group, so the program may have ended by the
    time the command takes the signal; the line must not depend on which it sees first. The
    program below holds the command stopped until both its end and the signal are waiting."""
    post.write([WORKED], [])
    program = post.wrapper.parent / "ravelmoor"
    program.unlink()
    program.write_text("#!/bin/sh\nw=$PPID\nkill -STOP $w\nkill -TERM $w\n"
                       "(sleep 0.3; kill -CONT $w) </dev/null >/dev/null 2>&1 &\nexit 3\n")
    program.chmod(0o755)
    for _ in range(3):
        r = post.run()
        assert r.status == 143
        assert re.search(r"stopped by a signal$", r.stderr.strip()), r.stderr
    assert hs.requests == []
