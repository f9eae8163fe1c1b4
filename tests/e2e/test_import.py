"""ravelmoor-import on export pages: each fixture set (src/import/testdata/<set>/) with its
arguments gives the exact bytes of both plan files (testdata/expected/<case>/) and one report
line a day; bad inputs give one line, status 1 and leave the plan files as they were."""
import os
import stat
import subprocess
import time
import threading
from pathlib import Path

import pytest

from conftest import BIN, REPO

IMPORT_BIN = os.environ.get("RAVELMOOR_IMPORT_BIN") or str(Path(BIN).parent / "ravelmoor-import")
TESTDATA = REPO / "src" / "import" / "testdata"
EXAMPLE = TESTDATA / "class-column"


def run_import(cwd, *args, timeout=60):
    p = subprocess.run([IMPORT_BIN, *map(str, args)], cwd=cwd, capture_output=True,
                       timeout=timeout)
    return p.returncode, p.stdout.decode(), p.stderr.decode("utf-8", "surrogateescape")


def pages(name):
    return sorted((TESTDATA / name).glob("subst_*.htm"))


# (case, fixture set, arguments before the pages, report lines)
SETS = [
    ("class-column", "class-column", ["--date", "2026-12-21"],
     ["today 2026-12-21: 6 entries; the news of the day left out (2 lines, --news takes it)",
      "nextday 2026-12-22: 2 entries"]),
    ("class-column-news", "class-column", ["--date", "2026-12-21", "--news"],
     ["today 2026-12-21: 8 entries, 2 of them news", "nextday 2026-12-22: 2 entries"]),
    ("class-column-last-day", "class-column", ["--date", "2026-12-23"],
     ["today 2026-12-23: 1 entry", "nextday: not in the export, file left empty"]),
    ("class-column-day-missing", "class-column", ["--date", "2026-12-20"],
     ["today 2026-12-20: not in the export, file left empty",
      "nextday 2026-12-21: 6 entries; the news of the day left out (2 lines, --news takes it)"]),
    ("class-column-all-past", "class-column", ["--date", "2026-12-24"],
     ["today 2026-12-24: not in the export, file left empty",
      "nextday: not in the export, file left empty"]),
    ("by-class-friday", "by-class", ["--date", "2026-12-18"],
     ["today 2026-12-18: 3 entries", "nextday 2026-12-21: 2 entries"]),
    ("bom-over-meta", "bom", ["--date", "2026-12-18"],
     ["today 2026-12-18: 3 entries", "nextday: not in the export, file left empty"]),
    ("headings", "headings", ["--date", "2026-12-21"],
     ['today 2026-12-21: 4 entries; not used: "statt Fach", "Vertr. von"',
      "nextday: not in the export, file left empty"]),
    ("teachers", "teachers", ["--date", "2026-12-21", "--inline-header", "representative"],
     ["today 2026-12-21: 5 entries", "nextday: not in the export, file left empty"]),
    ("column-option", "custom",
     ["--date", "2026-12-21", "--column", "note=Info", "--column", "teacher=Abw.,Lehrer",
      "--column", "kind="],
     ["today 2026-12-21: not in the export, file left empty",
      'nextday 2026-12-22: 2 entries; not used: "Art"']),
    ("empty-tables", "empty", ["--date", "2026-12-21"],
     ["today 2026-12-21: 0 entries", "nextday 2026-12-22: 0 entries"]),
]


@pytest.mark.parametrize("case,fixture,args,report", SETS, ids=[s[0] for s in SETS])
def test_fixture_set_gives_both_files(tmp_path, case, fixture, args, report):
    plan = tmp_path / "plan"
    plan.mkdir()
    status, out, err = run_import(tmp_path, *args, TESTDATA / fixture, "-o", plan)
    assert (status, err) == (0, "")
    assert out.splitlines() == report
    expected = TESTDATA / "expected" / case
    for name in ("today.json", "nextday.json"):
        assert (plan / name).read_bytes() == (expected / name).read_bytes(), name
        # The bot's user reads them as a member of the directory's group; nobody else does.
        assert stat.S_IMODE((plan / name).stat().st_mode) == 0o640, name
    assert sorted(p.name for p in plan.iterdir()) == ["nextday.json", "today.json"]


def titled(title="21.12.2026 Montag", headings=("Stunde", "Klasse"), rows=(), meta=""):
    ths = "".join(f"<th class=list>{h}</th>" for h in headings)
    trs = "".join("<tr>" + "".join(f"<td class=list>{c}</td>" for c in r) + "</tr>" for r in rows)
    return (f"<html><head>{meta}</head><body><div class=mon_title>{title}</div>"
            f"<table class=mon_list><tr>{ths}</tr>{trs}</table></body></html>").encode()


SIXTEEN_MIB = 16 << 20
BAD = [
    ("no-title", [b"<p>Vertretungsplan</p>"], [],
     'no page has a title with its date (div class="mon_title")'),
    ("date-does-not-parse", [titled("Montag, 21.12.2026")], [],
     'p1.htm: the title "Montag, 21.12.2026" does not begin with a date (d.m.yyyy)'),
    ("no-date-at-all", [titled(), titled("Woche A")], [],
     'p2.htm: the title "Woche A" does not begin with a date (d.m.yyyy)'),
    ("no-known-heading", [titled(headings=("Zeit", "Gruppe"), rows=[("1", "5a")])], [],
     'p1.htm: no heading of the table names a field ("Zeit", "Gruppe")'),
    ("more-cells-than-headings", [titled(rows=[("1", "5a"), ("2", "5b", "Sp")])], [],
     "p1.htm: row 3 of the table has 3 cells, but there are 2 headings"),
    ("unknown-charset", [titled(meta='<meta charset="iso-8859-15">')], [],
     'p1.htm: the charset "iso-8859-15" is not read (UTF-8, ISO-8859-1 and windows-1252 are)'),
    ("larger-than-16-MiB", [titled(), b" " * (SIXTEEN_MIB + 1)], [],
     "p2.htm is larger than 16 MiB"),
    ("nested-too-deep", [titled(rows=[("1", "<div>" * 100000 + "5a" + "</div>" * 100000)])], [],
     "p1.htm: its elements nest more than 256 levels deep (end tags left out count as open)"),
    ("missing-page", [], ["gone.htm"], "cannot read gone.htm: no such file or directory"),
    ("bad-date-option", [titled()], ["--date", "21.12.2026"],
     '--date "21.12.2026" is not a date (YYYY-MM-DD)'),
    ("bad-column-option", [titled()], ["--column", "lesson=Stunde"],
     '--column "lesson=Stunde": give FIELD=HEADING,... with FIELD one of hour, class, '
     "representative, teacher, subject, room, note, kind, day"),
    ("bad-settle", [titled()], ["--settle", "5s"],
     '--settle "5s" is not a number of seconds (0 to 600)'),
    ("settle-too-long", [titled()], ["--settle", "601"],
     '--settle "601" is not a number of seconds (0 to 600)'),
    ("bad-inline-header", [titled()], ["--inline-header", "kind"],
     '--inline-header "kind": give one of hour, class, representative, teacher, subject, room, '
     "note"),
]


@pytest.mark.parametrize("case,files,args,line", BAD, ids=[b[0] for b in BAD])
def test_bad_input_writes_nothing(tmp_path, case, files, args, line):
    plan = tmp_path / "plan"
    plan.mkdir()
    for name in ("today.json", "nextday.json"):
        (plan / name).write_text("[old]")
    names = []
    for i, data in enumerate(files, 1):
        (tmp_path / f"p{i}.htm").write_bytes(data)
        names.append(f"p{i}.htm")
    status, out, err = run_import(tmp_path, *args, *names, "-o", "plan")
    assert (status, out, err) == (1, "", f"ravelmoor-import: {line}\n")
    assert [(plan / n).read_text() for n in ("today.json", "nextday.json")] == ["[old]"] * 2
    assert sorted(p.name for p in plan.iterdir()) == ["nextday.json", "today.json"]


def test_report_nobody_reads(tmp_path):
    """The report's reader is gone before the import starts: the plan files are written, and
    the status is that of the import."""
    plan = tmp_path / "plan"
    plan.mkdir()
    read, write = os.pipe()
    os.close(read)
    try:
        p = subprocess.run([IMPORT_BIN, "--date", "2026-12-21", str(EXAMPLE), "-o", str(plan)],
                           cwd=tmp_path, stdout=write, stderr=subprocess.PIPE, timeout=60)
    finally:
        os.close(write)
    assert (p.returncode, p.stderr) == (0, b"")
    expected = TESTDATA / "expected" / "class-column"
    for name in ("today.json", "nextday.json"):
        assert (plan / name).read_bytes() == (expected / name).read_bytes(), name


def test_page_of_exactly_16_MiB_is_read(tmp_path):
    page = titled(rows=[("1", "5a")])
    (tmp_path / "p.htm").write_bytes(page + b" " * (SIXTEEN_MIB - len(page)))
    status, out, err = run_import(tmp_path, "--date", "2026-12-21", "p.htm", "-o", ".")
    assert (status, out, err) == (0, "today 2026-12-21: 1 entry\n"
                                     "nextday: not in the export, file left empty\n", "")


def test_plan_directory_that_cannot_be_written(tmp_path):
    (tmp_path / "p.htm").write_bytes(titled())
    status, out, err = run_import(tmp_path, "p.htm", "-o", "missing")
    assert (status, out, err) == (
        1, "", "ravelmoor-import: cannot write missing/today.json: no such file or directory\n")


@pytest.mark.parametrize("args", [[], ["-o", "plan"], ["p.htm"], ["p.htm", "-o"],
                                  ["--csv", "x.csv", "p.htm", "-o", "plan"], ["-x", "p.htm"]])
def test_usage(tmp_path, args):
    status, out, err = run_import(tmp_path, *args)
    assert (status, out) == (2, "")
    assert err == ("usage: ravelmoor-import [--date YYYY-MM-DD] [--column FIELD=HEADING,...]... "
                   "[--inline-header FIELD] [--news] [--settle SECONDS] (PAGE... | --csv FILE) -o PLANDIR\n")


# The message of the example export for 2026-12-21, as a reader sees the pages.
EXAMPLE_BODY = """**Vertretung - Heute**
Stunde: **1**
Klasse: **5a**
Vertreter: **Jäg**
Lehrer: **Mül**
Fach: **D**
Raum: **A104**
Hinweis: **Arbeitsblätter liegen im Sekretariat**

Stunde: **2**
Klasse: **5a**
Vertreter: **Jäg**
Lehrer: **Mül**
Fach: **D**
Raum: **A104**
Hinweis: ****

Stunde: **3 - 4**
Klasse: **7b**
Vertreter: **---**
Lehrer: **Sch**
Fach: **M**
Raum: **---**
Hinweis: **Entfall**

Stunde: **6**
Klasse: **9c, 9d**
Vertreter: **Gro**
Lehrer: **Gro**
Fach: **Sp**
Raum: **TH1 → A012**
Hinweis: **Raum-Vertretung: bei Regen in der Aula**

Stunde: **5 - 6**
Klasse: **Q1**
Vertreter: **Öz**
Lehrer: **Löw**
Fach: **Ph → Ch**
Raum: **N203**
Hinweis: **Buch & Heft mitbringen, Test <Kapitel 4> entfällt**

Stunde: **8**
Klasse: **10a**
Vertreter: ****
Lehrer: **Böh**
Fach: **E**
Raum: ****
Hinweis: **Verlegung: verlegt auf Do, 24.12., 3. Std.**

**Vertretung - Nächster Tag**
Stunde: **2**
Klasse: **6d**
Vertreter: **Krü**
Lehrer: **Jäg**
Fach: **E**
Raum: **C201**
Hinweis: **Vokabeltest wird verschoben**

Stunde: **3**
Klasse: **8a, 8b, 8c**
Vertreter: **---**
Lehrer: **Wei**
Fach: **Rel**
Raum: **---**
Hinweis: **Entfall: Selbststudium**"""


def test_example_export_is_posted(post, hs):
    status, out, err = run_import(post.tree.work, "--date", "2026-12-21", EXAMPLE, "-o", "../plan")
    assert (status, err) == (0, "")
    r = post.run()
    assert r.status == 0, r.stderr
    assert [q.endpoint for q in hs.requests] == ["login", "send", "logout"]
    assert hs.messages[0]["content"]["body"] == EXAMPLE_BODY


# How the day's news shows: an entry of its own for each line, first in the day, all of its
# fields empty but the note.
NEWS_BODY = "".join(f"""Stunde: ****
Klasse: ****
Vertreter: ****
Lehrer: ****
Fach: ****
Raum: ****
Hinweis: **{line}**

""" for line in ("Abwesende Lehrer: Mül (1-4), Sch", "Die 6. Stunde endet heute um 12:50 Uhr."))


def test_news_of_the_day_is_posted_first(post, hs):
    status, out, err = run_import(post.tree.work, "--news", "--date", "2026-12-21", EXAMPLE, "-o",
                                  "../plan")
    assert (status, err) == (0, "")
    r = post.run()
    assert r.status == 0, r.stderr
    heading = "**Vertretung - Heute**\n"
    assert hs.messages[0]["content"]["body"] == heading + NEWS_BODY + EXAMPLE_BODY[len(heading):]


def test_unchanged_plan_file_of_today_is_left_as_it_is(tmp_path):
    """Only a change replaces a file, so that what watches the plan files starts once; a file
    of an earlier day with the same text is written again, with today's time."""
    plan = tmp_path / "plan"
    plan.mkdir()
    args = ("--date", "2026-12-21", EXAMPLE, "-o", plan)
    assert run_import(tmp_path, *args)[0] == 0
    today, nextday = plan / "today.json", plan / "nextday.json"
    first = [(p.stat().st_ino, p.stat().st_mtime_ns) for p in (today, nextday)]
    yesterday = nextday.stat().st_mtime - 86400
    os.utime(nextday, (yesterday, yesterday))
    assert run_import(tmp_path, *args)[0] == 0
    assert (today.stat().st_ino, today.stat().st_mtime_ns) == first[0]
    assert nextday.stat().st_ino != first[1][0] and nextday.stat().st_mtime > yesterday + 3600
    assert nextday.read_bytes() == (TESTDATA / "expected" / "class-column" /
                                    "nextday.json").read_bytes()


def test_settle_reads_the_pages_once_the_export_is_done(tmp_path):
    """The export rewrites its page just after the import started: the import reads the new one."""
    page = tmp_path / "export" / "subst_001.htm"
    page.parent.mkdir()
    page.write_bytes(titled(rows=[("1", "old")]))
    with subprocess.Popen([IMPORT_BIN, "--settle", "2", "--date", "2026-12-21", "export", "-o",
                           "."], cwd=tmp_path, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as p:
        page.write_bytes(titled(rows=[("1", "new")]))
        out, err = p.communicate(timeout=60)
    assert (p.returncode, err) == (0, b"")
    assert b'"class":"new"' in (tmp_path / "today.json").read_bytes()


def test_settle_on_a_directory_watches_a_page_rewritten_in_place(tmp_path):
    """The directory and its page are older than the settle time, so the directory itself shows
    no change; the export then rewrites the page in place (the same inode) while the import
    waits. The import reads the page once it is done."""
    page = tmp_path / "export" / "subst_001.htm"
    page.parent.mkdir()
    page.write_bytes(titled(rows=[("1", "old")]))
    inode = page.stat().st_ino
    time.sleep(2.2)
    page.write_bytes(titled(rows=[("1", "half")]))
    with subprocess.Popen([IMPORT_BIN, "--settle", "2", "--date", "2026-12-21", "export", "-o",
                           "."], cwd=tmp_path, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as p:
        time.sleep(1)
        page.write_bytes(titled(rows=[("1", "new")]))
        out, err = p.communicate(timeout=60)
    assert page.stat().st_ino == inode
    assert (p.returncode, err) == (0, b"")
    assert b'"class":"new"' in (tmp_path / "today.json").read_bytes()


def test_settle_gives_up_on_pages_that_keep_changing(tmp_path):
    page = tmp_path / "subst_001.htm"
    page.write_bytes(titled())
    done = threading.Event()

    def keep_writing():
        for _ in range(200):  # at most 40 s
            if done.wait(0.2):
                return
            page.write_bytes(titled())

    writer = threading.Thread(target=keep_writing)
    writer.start()
    try:
        status, out, err = run_import(tmp_path, "--settle", "1", "subst_001.htm", "-o", ".")
    finally:
        done.set()
        writer.join()
    assert (status, out, err) == (
        1, "", "ravelmoor-import: the pages are still changing after 12 waits of 1 s\n")
    assert not (tmp_path / "today.json").exists()
