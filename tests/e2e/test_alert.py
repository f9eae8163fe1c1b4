"""The settings for readers in edit mode: with notify_changes or layout: table every event the bot
sends says it mentions nobody ("m.mentions": {}), a plan of several parts says in each where it
belongs, with notify_changes each part's content carries its entries (hidden fields blank), and
layout: table writes a table."""
import re
import subprocess

import pytest

from conftest import ROOM, USER_ID
from homeserver import Answer
from test_class_rooms import R5A, ROOMS, entry
from test_edit import MARK, N, RETIRED, TUNED, TZ_A, entries, local_date, split, wire
from test_split import arg

ENTRIES = "org.ravelmoor.entries"
FIELDS = ("hour", "class", "representative", "teacher", "subject", "room", "note")
FORBIDDEN = Answer(403, json={"errcode": "M_FORBIDDEN", "error": "nope"})


def run(tree, hs, plan, status=0):
    before = len(hs.requests)
    r = tree.run(arg(plan), "-", env={"TZ": TZ_A})
    assert r.status == status, r.lines()
    return [q for q in hs.requests[before:] if q.endpoint == "send"]


def record(plan, hide=()):
    return [[("" if key in hide else e[key]) for key in FIELDS] for e in plan]


def test_every_event_mentions_nobody_and_each_part_carries_its_entries(tree, hs):
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n  notify_changes: true\n")
    three = split("1", 3)
    posts = run(tree, hs, three)
    # The part lines and the entries count in each part's size: more parts than without them.
    n = len(posts)
    assert n >= 3
    joined = []
    for i, q in enumerate(posts):
        c = q.json()
        assert c["m.mentions"] == {}
        assert c[MARK] == {"date": local_date(TZ_A), "part": i + 1, "parts": n}
        assert c["body"].endswith(f"\nTeil {i + 1} von {n}"), c["body"][-40:]
        assert c["formatted_body"].endswith(f"<br>Teil {i + 1} von {n}")
        assert c[ENTRIES]["next_day"] == [] and c[ENTRIES]["today"]
        joined += c[ENTRIES]["today"]
        # The members after the mark: entries, then m.mentions.
        assert q.body.endswith(wire({ENTRIES: c[ENTRIES], "m.mentions": {}})[1:])
    assert joined == record(three), "the parts' entries joined are the plan's"

    # One part left: the first part is edited, the others are withdrawn, the redaction of the
    # last refused, so that it is retired by an edit.
    hs.script("redact", *[Answer(200, json={"event_id": "$r"})] * (n - 2), FORBIDDEN)
    one = entries("2", 1, TUNED)
    sends = run(tree, hs, one)
    assert kinds(sends)[-1] == "alert"
    edits = [q.json() for q in sends[:-1]]
    assert len(edits) == 2, "the parts beyond the plan withdrawn first, the last retired"
    retired, edit = edits
    assert edit["m.mentions"] == {} and edit["m.new_content"]["m.mentions"] == {}
    assert edit["m.new_content"][ENTRIES] == {"today": record(one), "next_day": []}
    assert "Teil" not in edit["m.new_content"]["body"], "a plan of one part has no part line"
    assert retired["m.new_content"]["body"] == RETIRED
    assert retired["m.mentions"] == {} and retired["m.new_content"]["m.mentions"] == {}
    assert ENTRIES not in retired["m.new_content"], "a retired part shows no entries"


def test_hidden_fields_never_reach_a_class_rooms_content(tree, servers):
    from test_class_rooms import ALIAS9, R7, R9, ROBER
    hs = servers(rooms=(ROOM, R5A, R9, ROBER, R7), aliases={ALIAS9: R9})
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + ROOMS + "  notify_changes: true\n")
    plan = [entry("1", "5a"), entry("2", "7b")]
    run(tree, hs, plan)
    run(tree, hs, [entry("1", "5a", note="neu"), entry("2", "7b")])
    mine = [m for m in hs.messages if m["room_id"] == R5A and m["sender"] == USER_ID]
    assert len(mine) == 3  # the post, its edit and the room's own alert
    alert = mine[2]["content"]
    assert alert["body"] == ("Änderung im Vertretungsplan (heute)\n"
                             "Geändert: 1. Stunde, 5a, Ma: Hinweis - → neu"), alert["body"]
    for m in mine:
        assert "Herr Geheim" not in str(m["content"]) and "Frau Vertretung" not in str(m["content"])
    hidden = ("representative", "teacher")
    assert mine[0]["content"][ENTRIES]["today"] == record(plan[:1], hidden)
    assert mine[1]["content"]["m.new_content"][ENTRIES]["today"][0][6] == "neu"
    # The whole plan's room hides nothing and has its own alert; the room of 7b, unchanged, none.
    whole = [m for m in hs.messages if m["room_id"] == ROOM]
    assert whole[0]["content"][ENTRIES]["today"] == record(plan)
    assert [ALERT in m["content"] for m in whole] == [False, False, True]
    from test_class_rooms import R7
    assert not [m for m in hs.messages if m["room_id"] == R7 and ALERT in m["content"]]


TABLE_ENTRY = {"hour": "3", "class": "7b", "representative": "T<ä>", "teacher": "",
               "subject": "Ma", "room": "B12", "note": "a\nb"}
NEWS = {"hour": "", "class": "", "representative": "", "teacher": "", "subject": "", "room": "",
        "note": "Die 6. Stunde endet um 12:50 Uhr."}


def test_the_table_layout(tree, hs):
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n  layout: table\n")
    before = len(hs.requests)
    r = tree.run(arg([NEWS, TABLE_ENTRY]), arg([TABLE_ENTRY]), env={"TZ": TZ_A})
    assert r.status == 0, r.lines()
    (post,) = [q for q in hs.requests[before:] if q.endpoint == "send"]
    head = ("<table><thead><tr><th>Stunde</th><th>Klasse</th><th>Vertreter</th><th>Lehrer</th>"
            "<th>Fach</th><th>Raum</th><th>Hinweis</th></tr></thead><tbody>")
    row = "<tr><td>3</td><td>7b</td><td>T&lt;ä&gt;</td><td></td><td>Ma</td><td>B12</td><td>a<br>b</td></tr>"
    news = '<tr><td colspan="7">Die 6. Stunde endet um 12:50 Uhr.</td></tr>'
    html = ("<b>Vertretung - Heute</b>" + head + news + row + "</tbody></table>"
            "<br><b>Vertretung - Nächster Tag</b>" + head + row + "</tbody></table>")
    # The plain body: the headings in bold as the list's plain body has them, a line an entry.
    body = ("**Vertretung - Heute**\nDie 6. Stunde endet um 12:50 Uhr.\n3 · 7b · T<ä> · Ma · B12 · "
            "a b\n\n**Vertretung - Nächster Tag**\n3 · 7b · T<ä> · Ma · B12 · a b")
    assert post.body == wire({"msgtype": "m.text", "body": body, "format": "org.matrix.custom.html",
                              "formatted_body": html,
                              MARK: {"date": local_date(TZ_A), "part": 1, "parts": 1},
                              "m.mentions": {}})


def test_the_edit_mode_alone_mentions_nobody_and_adds_nothing_else(tree, hs):
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n")
    for q in run(tree, hs, split("1", 2)):
        c = q.json()
        assert c["m.mentions"] == {} and ENTRIES not in c and "Teil" not in c["body"]


def test_without_the_edit_mode_nothing_is_added(tree, hs):
    tree.configure(hs.url)
    for q in run(tree, hs, split("1", 2)):
        assert "m.mentions" not in q.json() and "Teil" not in q.json()["body"]


ALERT = "org.ravelmoor.alert"
MATH = {"hour": "3", "class": "7b", "representative": "", "teacher": "", "subject": "Mathematik",
        "room": "B12", "note": ""}
MATH_A3 = dict(MATH, room="A3")
GERMAN = {"hour": "5", "class": "8a", "representative": "Herr Krüger", "teacher": "",
          "subject": "Deutsch", "room": "C1", "note": ""}


def kinds(sends):
    return ["alert" if ALERT in q.json() else "edit" if "m.relates_to" in q.json() else "post"
            for q in sends]


def minute_now(tz):
    hh, mm = subprocess.run(["date", "+%H %M"], env={"TZ": tz}, capture_output=True, text=True,
                            check=True).stdout.split()
    return int(hh) * 60 + int(mm)


def alerts_config(tree, hs, hours=None):
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n  notify_changes: true\n"
                      + (f'  notify_hours: "{hours}"\n' if hours else ""))


def test_the_alert_its_mark_and_its_repeats(tree, hs):
    alerts_config(tree, hs)
    assert kinds(run(tree, hs, [MATH])) == ["post"], "the first post of the day has no alert"
    # A changed room and a new entry: the edit, then the alert.
    sends = run(tree, hs, [MATH_A3, GERMAN])
    assert kinds(sends) == ["edit", "alert"]
    alert = sends[1].json()
    assert list(alert) == ["msgtype", "body", "format", "formatted_body", ALERT, "m.mentions"]
    assert alert["msgtype"] == "m.text" and alert["m.mentions"] == {}
    assert alert["body"] == ("Änderung im Vertretungsplan (heute)\n"
                             "Geändert: 3. Stunde, 7b, Mathematik: Raum B12 → A3\n"
                             "Neu: 5. Stunde, 8a, Deutsch, Raum C1 – Vertretung: Herr Krüger")
    assert set(alert[ALERT]) == {"date", "version"}
    assert alert[ALERT]["date"] == local_date(TZ_A)
    assert re.fullmatch("[0-9a-f]{16}", alert[ALERT]["version"])
    # The same plan again, as after a lost answer: the alert is in the room, nothing is sent.
    assert kinds(run(tree, hs, [MATH_A3, GERMAN])) == []
    # A third version: its alert tells what changed since the last alert alone, with a version
    # of its own.
    sends = run(tree, hs, [MATH_A3])
    assert kinds(sends) == ["edit", "alert"]
    third = sends[1].json()
    assert third["body"] == ("Änderung im Vertretungsplan (heute)\n"
                             "Nicht mehr im Plan: 5. Stunde, 8a, Deutsch, Raum C1 – Vertretung: "
                             "Herr Krüger")
    assert third[ALERT]["version"] != alert[ALERT]["version"]


def test_a_run_that_failed_before_its_alert_sends_it_on_the_repeat(tree, hs):
    alerts_config(tree, hs)
    run(tree, hs, [MATH])
    # The edit is stored, the alert refused: the run fails, and its repeat sends the alert alone.
    hs.script("send", Answer(passthrough=True), Answer(500, json={"errcode": "M_UNKNOWN",
                                                                  "error": "down"}))
    assert kinds(run(tree, hs, [MATH_A3], status=1)) == ["edit", "alert"]
    sends = run(tree, hs, [MATH_A3])
    assert kinds(sends) == ["alert"]
    assert "Raum B12 → A3" in sends[0].json()["body"]
    assert kinds(run(tree, hs, [MATH_A3])) == []


def test_an_alert_whose_answer_was_lost_is_not_sent_again(tree, hs):
    alerts_config(tree, hs)
    run(tree, hs, [MATH])
    # The alert is stored, its answer lost: the run fails, and its repeat sends nothing.
    hs.script("send", Answer(passthrough=True), Answer(passthrough=True, close=True))
    assert kinds(run(tree, hs, [MATH_A3], status=1)) == ["edit", "alert"]
    assert len([m for m in hs.messages if ALERT in m["content"]]) == 1
    assert kinds(run(tree, hs, [MATH_A3])) == []


def test_outside_the_hours_only_the_edit_goes_and_the_next_run_inside_announces_it(tree, hs):
    now = minute_now(TZ_A)
    # A window of one minute that is not now (start not after end), then one that holds now.
    away = (now + 720) % 1440
    outside = f"{away // 60:02d}:{away % 60:02d}-{away // 60:02d}:{away % 60:02d}"
    alerts_config(tree, hs, outside)
    run(tree, hs, [MATH])
    assert kinds(run(tree, hs, [MATH_A3])) == ["edit"]
    assert kinds(run(tree, hs, [MATH_A3, GERMAN])) == ["edit"]
    alerts_config(tree, hs, "00:00-23:59")
    sends = run(tree, hs, [MATH_A3, GERMAN])
    assert kinds(sends) == ["alert"]
    body = sends[0].json()["body"]
    assert "B12 → A3" in body and "Neu: 5. Stunde, 8a" in body, body
