"""ravelmoor-import and the files around it: an export left from an earlier day, files that are
not regular files, plan files that cannot be replaced, and the plan files it leaves."""
import datetime
import os
import re
import stat

from test_import import run_import, titled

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
