"""ravelmoor-import --csv: a spreadsheet's export becomes the two plan files, which
ravelmoor-post posts."""
import json

import pytest

from test_import import run_import

# A German spreadsheet's export: semicolons, CRLF, headers in mixed case, umlauts, empty fields,
# a quoted note with the separator, doubled quotes and a line break, a row for another day.
SEMICOLON_EXPORT = (
    'Tag;Stunde;KLASSE;Vertreter;Lehrer;Fach;Raum;Hinweis\r\n'
    'heute;1;5a;Frau Müller;Herr Schäfer;Deutsch;A104;Arbeitsblätter im Sekretariat\r\n'
    'Heute;3-4;7b;;Frau Weiß;Mathematik;B12;"Buch; Heft mitbringen, ""Kapitel 4"" entfällt"\r\n'
    'übermorgen;2;8c;Herr Groß;Frau Löwe;Sport;Halle;\r\n'
    ' morgen ;2;6d;Frau Jäger;Herr Böhm;Englisch;C201;\r\n'
    'morgen;5;10a;Herr Krüger;;Physik;;"Raum folgt;\r\nsiehe Aushang"\r\n'
    '\r\n')
TODAY = [
    {"hour": "1", "class": "5a", "representative": "Frau Müller", "teacher": "Herr Schäfer",
     "subject": "Deutsch", "room": "A104", "note": "Arbeitsblätter im Sekretariat"},
    {"hour": "3-4", "class": "7b", "representative": "", "teacher": "Frau Weiß",
     "subject": "Mathematik", "room": "B12",
     "note": 'Buch; Heft mitbringen, "Kapitel 4" entfällt'},
]
NEXTDAY = [
    {"hour": "2", "class": "6d", "representative": "Frau Jäger", "teacher": "Herr Böhm",
     "subject": "Englisch", "room": "C201", "note": ""},
    {"hour": "5", "class": "10a", "representative": "Herr Krüger", "teacher": "",
     "subject": "Physik", "room": "", "note": "Raum folgt;\nsiehe Aushang"},
]

# English headers in capitals, commas, columns in another order, no room column, a quoted
# field with commas, a backslash and a tab, LF line ends.
COMMA_EXPORT = (
    'NOTE,Day,Hour,Class,Subject,Teacher,Representative\n'
    '"Test, Kapitel 4 \\ 5\tfällt aus",heute,2,9b,Chemie,Frau Öz,"Herr ""Max"" Ähm"\n')
COMMA_TODAY = [{"hour": "2", "class": "9b", "representative": 'Herr "Max" Ähm',
                "teacher": "Frau Öz", "subject": "Chemie", "room": "",
                "note": "Test, Kapitel 4 \\ 5\tfällt aus"}]

# A quoted heading holding the separator must not shift the columns after it; a quote inside an
# unquoted field is one of its characters.
QUOTES_EXPORT = (
    'Tag,"Zeit, Raum",Stunde,Klasse,Vertreter\n'
    'heute,x,1,5"a,Herr "Max" Ähm\n')
QUOTES_TODAY = [{"hour": "1", "class": '5"a', "representative": 'Herr "Max" Ähm',
                 "teacher": "", "subject": "", "room": "", "note": ""}]

# A date column, in each form a spreadsheet writes, on a Friday: Monday is the next day; an
# earlier and a later date are left out. Headings as the pages abbreviate them, the kind of
# change before the note.
DATED_EXPORT = (
    'Datum;Std.;Kl.;Art;Bemerkung\n'
    'Fr 18.12.;1;5a;Entfall;\n'
    '17.12.2026;2;5b;Entfall;\n'
    '2026-12-21;3;6a;Vertretung;Buch\n'
    '21.12.;4;6b;Raum-Vertretung;in B12\n'
    '22.12.2026;5;6c;Entfall;\n'
    'Mo 21.12.;6;6d;;\n'
    '21.12.2026;7;6e;;\n')
DATED_TODAY = [{"hour": "1", "class": "5a", "representative": "", "teacher": "", "subject": "",
                "room": "", "note": "Entfall"}]
DATED_NEXTDAY = [
    {"hour": h, "class": c, "representative": "", "teacher": "", "subject": "", "room": "",
     "note": n}
    for h, c, n in (("3", "6a", "Buch"), ("4", "6b", "Raum-Vertretung: in B12"), ("6", "6d", ""),
                    ("7", "6e", ""))]

CASES = [
    pytest.param(SEMICOLON_EXPORT.encode("utf-8"), [], TODAY, NEXTDAY, id="semicolon-utf8"),
    pytest.param(b"\xef\xbb\xbf" + SEMICOLON_EXPORT.encode("utf-8"), [], TODAY, NEXTDAY,
                 id="semicolon-utf8-bom"),
    pytest.param(SEMICOLON_EXPORT.encode("cp1252"), [], TODAY, NEXTDAY,
                 id="semicolon-windows-1252"),
    pytest.param(COMMA_EXPORT.encode("cp1252"), [], COMMA_TODAY, [], id="comma-windows-1252"),
    pytest.param(QUOTES_EXPORT.encode("utf-8"), [], QUOTES_TODAY, [], id="quotes"),
    pytest.param(DATED_EXPORT.encode("cp1252"), ["--date", "2026-12-18"], DATED_TODAY,
                 DATED_NEXTDAY, id="date-column"),
]


def from_csv(cwd, csv, plan, *args):
    status, out, err = run_import(cwd, *args, "--csv", csv, "-o", plan)
    return status, err


@pytest.mark.parametrize("export,args,today,nextday", CASES)
def test_export_becomes_the_two_plan_files(tmp_path, export, args, today, nextday):
    (tmp_path / "plan").mkdir()
    (tmp_path / "export.csv").write_bytes(export)
    status, stderr = from_csv(tmp_path, "export.csv", "plan", *args)
    assert (status, stderr) == (0, "")
    assert json.loads((tmp_path / "plan" / "today.json").read_bytes()) == today
    assert json.loads((tmp_path / "plan" / "nextday.json").read_bytes()) == nextday
    assert sorted(p.name for p in (tmp_path / "plan").iterdir()) == ["nextday.json",
                                                                      "today.json"]


NO_ROW = "ravelmoor-import: no row of export.csv is for heute, morgen, 2026-12-21 or a later date"


@pytest.mark.parametrize("export,line", [
    pytest.param("Tag;Stunde;Klasse\nübermorgen;1;5a\nMontag;2;6b\n".encode(), NO_ROW,
                 id="no-row"),
    pytest.param(b"Tag;Stunde;Klasse\n", NO_ROW, id="header-only"),
    pytest.param(b"Datum;Stunde\n18.12.2026;1\n20.12.;2\n", NO_ROW, id="only-past-dates"),
    pytest.param(b"Wann,Stunde,Klasse\nheute,1,5a\n",
                 "ravelmoor-import: export.csv has no column day (Tag) or date (Datum) in its "
                 "header line", id="no-day-column"),
    pytest.param(b"", "ravelmoor-import: export.csv has no column day (Tag) or date (Datum) in "
                 "its header line", id="empty"),
    pytest.param(b"Tag;Stunde\nheute;\x81\n",
                 "ravelmoor-import: export.csv is neither UTF-8 nor Windows-1252 text",
                 id="undefined-windows-1252-byte"),
])
def test_export_without_rows_fails_and_keeps_the_old_files(tmp_path, export, line):
    plan = tmp_path / "plan"
    plan.mkdir()
    (plan / "today.json").write_text("[old]")
    (plan / "nextday.json").write_text("[old]")
    (tmp_path / "export.csv").write_bytes(export)
    status, stderr = from_csv(tmp_path, "export.csv", "plan", "--date", "2026-12-21")
    assert (status, stderr) == (1, line + "\n")
    assert [(plan / n).read_text() for n in ("today.json", "nextday.json")] == ["[old]"] * 2
    assert sorted(p.name for p in plan.iterdir()) == ["nextday.json", "today.json"]


def test_windows_1252_export_is_posted_in_utf8(post, hs):
    (post.tree.root / "export.csv").write_bytes(SEMICOLON_EXPORT.encode("cp1252"))
    status, stderr = from_csv(post.tree.work, "../export.csv", "../plan")
    assert (status, stderr) == (0, "")
    r = post.run()
    assert r.status == 0, r.stderr
    assert [q.endpoint for q in hs.requests] == ["login", "send", "logout"]
    body = hs.messages[0]["content"]["body"]
    for text in ("Vertreter: **Frau Müller**", "Lehrer: **Frau Weiß**",
                 'Hinweis: **Buch; Heft mitbringen, "Kapitel 4" entfällt**',
                 "Hinweis: **Raum folgt;\nsiehe Aushang**"):
        assert text in body, body
