"""ravelmoor-import and the files around it: an export left from an earlier day, files that are
not regular files, plan files that cannot be replaced, and the plan files it leaves."""
import datetime
import os
import re
import shutil
import subprocess

import pytest

from test_import import IMPORT_BIN, run_import, titled

STAMP = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d"


def local_day(offset=0):
    return datetime.date.today() + datetime.timedelta(days=offset)


def at_noon(day):
    """The time stamp of noon, local time, on day."""
    return datetime.datetime.combine(day, datetime.time(12)).timestamp()


def write_export(export, days, subjects, written=None):
    """One page a day of the export (subst_001.htm, ...), each with one entry of its subject;
    dated with written (a time stamp) when given."""
    export.mkdir(exist_ok=True)
    for n, (day, subject) in enumerate(zip(days, subjects), 1):
        page = export / f"subst_{n:03}.htm"
        page.write_bytes(titled(day.strftime("%d.%m.%Y"), ("Stunde", "Klasse", "Fach"),
                                [("1", "5a", subject)]))
        if written is not None:
            os.utime(page, (written, written))


def test_export_of_an_earlier_day_gives_no_plan_for_today(post, hs):
    """Yesterday's export holds yesterday's page and its preview of today. On the new day the
    import leaves the plan files as yesterday's import wrote them, so the wrapper sees their age
    and posts nothing, until today's export arrives."""
    yesterday, today, tomorrow = local_day(-1), local_day(), local_day(1)
    export = post.tree.root / "export"
    write_export(export, (yesterday, today), ("Gestern", "Vorschau"), at_noon(yesterday))
    # Yesterday's import.
    assert run_import(post.tree.work, "--date", yesterday.isoformat(), export, "-o",
                      post.plan)[0] == 0
    for plan_file in (post.today, post.nextday):
        os.utime(plan_file, (at_noon(yesterday), at_noon(yesterday)))
    before = [(p.read_bytes(), p.stat().st_ino, p.stat().st_mtime_ns)
              for p in (post.today, post.nextday)]

    status, out, err = run_import(post.tree.work, export, "-o", post.plan)
    assert (status, out, err) == (
        0, f"the export's pages were last written on {yesterday.isoformat()}, before today: no "
           "plan for today, the plan files are left as they were\n", "")
    assert [(p.read_bytes(), p.stat().st_ino, p.stat().st_mtime_ns)
            for p in (post.today, post.nextday)] == before
    r = post.run()
    assert r.status == 0, r.stderr
    assert re.fullmatch(f"{STAMP} the plan files were last written on "
                        f"{yesterday.strftime('%Y/%m/%d')}, before today: nothing sent, waiting "
                        "for today's export\n", r.stderr), r.stderr
    assert hs.requests == []

    # Today's export: one page of it is enough to make it today's.
    write_export(export, (today, tomorrow), ("Heute", "Morgen"))
    os.utime(export / "subst_002.htm", (at_noon(yesterday), at_noon(yesterday)))
    status, out, err = run_import(post.tree.work, export, "-o", post.plan)
    assert (status, err) == (0, "")
    assert out == f"today {today.isoformat()}: 1 entry\nnextday {tomorrow.isoformat()}: 1 entry\n"
    r = post.run()
    assert r.status == 0, r.stderr
    assert [q.endpoint for q in hs.requests] == ["login", "send", "logout"]
    body = hs.messages[0]["content"]["body"]
    assert "Heute" in body and "Morgen" in body and "Vorschau" not in body, body


@pytest.mark.parametrize("args,line", [
    (["export"], "cannot read export/subst_002.htm: not a regular file"),
    (["export/subst_001.htm", "export/subst_002.htm"],
     "cannot read export/subst_002.htm: not a regular file"),
    (["--csv", "export/subst_002.htm"], "cannot read export/subst_002.htm: not a regular file"),
    (["/dev/zero"], "cannot read /dev/zero: not a regular file"),
], ids=["in-a-directory", "named", "csv", "device"])
def test_file_that_is_not_regular_is_refused(tmp_path, args, line):
    """A FIFO among the pages whose writer never writes: it is refused at once, not waited on."""
    write_export(tmp_path / "export", (local_day(),), ("Heute",))
    fifo = tmp_path / "export" / "subst_002.htm"
    os.mkfifo(fifo)
    writer = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    try:
        status, out, err = run_import(tmp_path, *args, "-o", ".", timeout=10)
    finally:
        os.close(writer)
    assert (status, out, err) == (1, "", f"ravelmoor-import: {line}\n")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["export"]


def plan_dir(tmp_path, today="[old today]", nextday="[old next]"):
    """A plan directory with both files, None for a directory in a file's place; the export."""
    plan = tmp_path / "plan"
    plan.mkdir()
    for name, text in (("today.json", today), ("nextday.json", nextday)):
        if text is None:
            (plan / name).mkdir()
        else:
            (plan / name).write_text(text)
    write_export(tmp_path / "export", (local_day(), local_day(1)), ("Heute", "Morgen"))
    return plan


def plan_state(plan):
    return {p.name: (p.is_dir() or p.read_text(), p.stat().st_ino) for p in plan.iterdir()}


@pytest.mark.parametrize("directory", ["today.json", "nextday.json"])
def test_plan_file_that_is_a_directory_replaces_neither(tmp_path, directory):
    plan = plan_dir(tmp_path, **{directory.split(".")[0]: None})
    before = plan_state(plan)
    status, out, err = run_import(tmp_path, "export", "-o", "plan")
    assert (status, out, err) == (
        1, "", f"ravelmoor-import: cannot write plan/{directory}: is a directory\n")
    assert plan_state(plan) == before


needs_mounts = pytest.mark.skipif(
    os.geteuid() != 0 or shutil.which("unshare") is None,
    reason="a mount over a plan file needs root and unshare")


@needs_mounts
@pytest.mark.parametrize("nextday", ["[old next]", None], ids=["replaced", "new"])
def test_second_rename_that_fails_undoes_the_first(tmp_path, nextday):
    """today.json is a mount point, which no rename replaces, though nothing shows it before:
    the next day's file, already renamed, is put back as it was (or removed when it is new)."""
    plan = plan_dir(tmp_path)
    if nextday is None:
        (plan / "nextday.json").unlink()
    before = plan_state(plan)
    (tmp_path / "over").write_text("[old today]")
    p = subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c",
         'mount --bind over plan/today.json && exec "$0" "$@"', IMPORT_BIN, "export", "-o",
         "plan"], cwd=tmp_path, capture_output=True, timeout=60)
    assert (p.returncode, p.stdout, p.stderr) == (
        1, b"", b"ravelmoor-import: cannot write plan/today.json: device or resource busy\n")
    assert plan_state(plan) == before
