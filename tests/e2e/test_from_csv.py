"""The CSV example: a spreadsheet's export becomes the two plan files, which ravelmoor-post
posts."""
import json
import subprocess

import pytest

from conftest import REPO

FROM_CSV = REPO / "packaging" / "examples" / "from-csv.sh"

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

CASES = [
    pytest.param(SEMICOLON_EXPORT.encode("utf-8"), TODAY, NEXTDAY, id="semicolon-utf8"),
    pytest.param(b"\xef\xbb\xbf" + SEMICOLON_EXPORT.encode("utf-8"), TODAY, NEXTDAY,
                 id="semicolon-utf8-bom"),
    pytest.param(SEMICOLON_EXPORT.encode("cp1252"), TODAY, NEXTDAY, id="semicolon-windows-1252"),
    pytest.param(COMMA_EXPORT.encode("cp1252"), COMMA_TODAY, [], id="comma-windows-1252"),
]


def from_csv(cwd, *args):
    p = subprocess.run(["sh", str(FROM_CSV), *map(str, args)], cwd=cwd, capture_output=True,
                       timeout=60)
    return p.returncode, p.stderr.decode("utf-8", "replace")


@pytest.mark.parametrize("export,today,nextday", CASES)
def test_export_becomes_the_two_plan_files(tmp_path, export, today, nextday):
    (tmp_path / "plan").mkdir()
    (tmp_path / "export.csv").write_bytes(export)
    status, stderr = from_csv(tmp_path, "export.csv", "plan")
    assert (status, stderr) == (0, "")
    assert json.loads((tmp_path / "plan" / "today.json").read_bytes()) == today
    assert json.loads((tmp_path / "plan" / "nextday.json").read_bytes()) == nextday
    assert sorted(p.name for p in (tmp_path / "plan").iterdir()) == ["nextday.json",
                                                                      "today.json"]


@pytest.mark.parametrize("export,line", [
    pytest.param("Tag;Stunde;Klasse\nübermorgen;1;5a\nMontag;2;6b\n",
                 "from-csv.sh: no row of export.csv is for heute or morgen", id="no-row"),
    pytest.param("Tag;Stunde;Klasse\n", "from-csv.sh: no row of export.csv is for heute or morgen",
                 id="header-only"),
    pytest.param("Datum,Stunde,Klasse\nheute,1,5a\n",
                 "from-csv.sh: export.csv has no column day (Tag) in its header line",
                 id="no-day-column"),
])
def test_export_without_rows_fails_and_keeps_the_old_files(tmp_path, export, line):
    plan = tmp_path / "plan"
    plan.mkdir()
    (plan / "today.json").write_text("[old]")
    (plan / "nextday.json").write_text("[old]")
    (tmp_path / "export.csv").write_text(export)
    status, stderr = from_csv(tmp_path, "export.csv", "plan")
    assert (status, stderr) == (1, line + "\n")
    assert [(plan / n).read_text() for n in ("today.json", "nextday.json")] == ["[old]"] * 2
    assert sorted(p.name for p in plan.iterdir()) == ["nextday.json", "today.json"]


def test_windows_1252_export_is_posted_in_utf8(post, hs):
    """The plan directory beside the working directory is the script's default."""
    (post.tree.root / "export.csv").write_bytes(SEMICOLON_EXPORT.encode("cp1252"))
    status, stderr = from_csv(post.tree.work, "../export.csv")
    assert (status, stderr) == (0, "")
    r = post.run()
    assert r.status == 0, r.stderr
    assert [q.endpoint for q in hs.requests] == ["login", "send", "logout"]
    body = hs.messages[0]["content"]["body"]
    for text in ("Vertreter: **Frau Müller**", "Lehrer: **Frau Weiß**",
                 'Hinweis: **Buch; Heft mitbringen, "Kapitel 4" entfällt**',
                 "Hinweis: **Raum folgt;\nsiehe Aushang**"):
        assert text in body, body
