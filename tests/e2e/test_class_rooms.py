"""rooms: each class room keeps a day message of its own with only its classes' entries and
without its hidden fields, after the whole plan's room, which gets the whole plan as always. A
room that fails costs no other room its plan; the run names each failed room at its end."""
import re
import time

import pytest

from conftest import ROOM, USER_ID, assert_lines
from homeserver import Answer
from test_edit import MARK, TZ_A, local_date, wire
from test_split import FIELDS, HEADINGS, LABELS, arg, content, escape, plain, run_lines

R5A, R9, ROBER, R7 = "!r5a:localhost", "!r9:localhost", "!ober:localhost", "!r7:localhost"
ALIAS9 = "#klasse-9:localhost"
ROOMS = f"""  edit_in_place: true
  rooms:
    - room_id: "{R5A}"
      classes: ["5a"]
      hide: [representative, teacher]
    - room_id: "{ALIAS9}"
      classes: ["9*"]
      hide: [teacher]
    - room_id: "{ROBER}"
      classes: ["Q1", "EF"]
    - room_id: "{R7}"
      classes: ["7b", "5B"]
"""
# The label each class room's lines begin with, and the fields it hides.
LABEL = {R5A: f"room 5a ({R5A})", R9: f"room 9* ({ALIAS9})", ROBER: f"room Q1 ({ROBER})",
         R7: f"room 7b ({R7})"}
HIDE = {R5A: ("representative", "teacher"), R9: ("teacher",), ROBER: (), R7: ()}


def entry(hour, cls, note="-"):
    return {"hour": hour, "class": cls, "representative": "Frau Vertretung",
            "teacher": "Herr Geheim", "subject": "Ma", "room": "B12", "note": note}


# Six classes (5a, 5b, 7b, 9a, 9c, Q1), an entry without a class and one of a class no room has.
PLAN = [entry("1", "5a"), entry("2", "5b"), entry("3", "07B"), entry("4", "9a, 9c"),
        entry("5", "Q1"), entry("6", ""), entry("7", "8a")]
# Each room's entries, by their place in PLAN.
OWN = {R5A: [0], R9: [3], ROBER: [4], R7: [1, 2]}


def room_content(today, hidden):
    text = HEADINGS["today"] + "".join(
        "".join(f"<br>{label}: <b>{escape(e[f])}</b>"
                for f, label in zip(FIELDS, LABELS) if f not in hidden) + "<br>" for e in today)
    return {"msgtype": "m.text", "body": plain(text), "format": "org.matrix.custom.html",
            "formatted_body": text}


def marked(c, date):
    return dict(c, **{MARK: {"date": date, "part": 1, "parts": 1}, "m.mentions": {}})


def shown(hs, room):
    """What a client shows of the room's day message: the newest edit of its one original."""
    msgs = [m for m in hs.messages if m["room_id"] == room and m["sender"] == USER_ID]
    originals = [m for m in msgs if "m.relates_to" not in m["content"] and m["content"]]
    assert len(originals) == 1, f"{room}: {len(originals)} originals"
    edits = [m for m in msgs
             if m["content"].get("m.relates_to", {}).get("event_id") == originals[0]["event_id"]]
    return edits[-1]["content"]["m.new_content"] if edits else originals[0]["content"]


@pytest.fixture
def rooms(tree, servers):
    hs = servers(rooms=(ROOM, R5A, R9, ROBER, R7), aliases={ALIAS9: R9})
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + ROOMS)
    return hs


def run(tree, hs, plan, status=0):
    before = len(hs.requests)
    r = tree.run(arg(plan), "-", env={"TZ": TZ_A})
    assert r.status == status, r.lines()
    return r, hs.requests[before:]


def sends(requests):
    """(room, "post"|"edit") of each send, in order."""
    out = []
    for q in requests:
        if q.endpoint == "send":
            room = re.match(r"/_matrix/client/r0/rooms/([^/]*)/", q.path)[1].replace("%21", "!")
            out.append((room, "edit" if "m.relates_to" in q.json() else "post"))
    return out


NO_MESSAGE = "no message of {date} in the room, the plan goes as a new message"


def test_each_room_gets_its_entries_and_a_rerun_sends_nothing(tree, rooms):
    hs, date = rooms, local_date(TZ_A)
    r, requests = run(tree, hs, PLAN)
    assert_lines(r, run_lines(PLAN, []) + [
        NO_MESSAGE.format(date=date), "message 1 of 1 posted",
        *[line for room in (R5A, R9, ROBER, R7) for line in (
            f"{LABEL[room]}: " + NO_MESSAGE.format(date=date),
            f"{LABEL[room]}: message 1 of 1 posted")]])
    assert sends(requests) == [(ROOM, "post"), (R5A, "post"), (R9, "post"), (ROBER, "post"),
                               (R7, "post")]
    # The alias is resolved once, before its room's first request.
    assert [q.endpoint for q in requests].count("directory") == 1
    posted = {s[0]: q for s, q in zip(sends(requests), [q for q in requests
                                                         if q.endpoint == "send"])}
    assert posted[ROOM].body == wire(marked(content(PLAN, []), date))
    for room, own in OWN.items():
        assert posted[room].body == wire(marked(room_content([PLAN[i] for i in own], HIDE[room]),
                                                date)), room
        for field in HIDE[room]:
            # Neither the label nor the value of a hidden field, in body or HTML.
            value, label = PLAN[0][field], LABELS[FIELDS.index(field)]
            assert value not in posted[room].body.decode() and f"{label}:" not in \
                posted[room].body.decode(), (room, field)

    r, requests = run(tree, hs, PLAN)
    assert sends(requests) == []
    assert [q.endpoint for q in requests] == ["login", "messages", "messages", "directory"] + \
        ["messages"] * 3 + ["logout"]
    assert_lines(r, run_lines(PLAN, []) + ["the plan in the room is up to date, nothing is sent"]
                 + [f"{LABEL[room]}: up to date" for room in (R5A, R9, ROBER, R7)])


def test_a_change_in_one_class_edits_only_its_rooms(tree, rooms):
    hs, date = rooms, local_date(TZ_A)
    run(tree, hs, PLAN)
    changed = list(PLAN)
    changed[3] = entry("4", "9a, 9c", note="fällt aus")
    r, requests = run(tree, hs, changed)
    assert sends(requests) == [(ROOM, "edit"), (R9, "edit")]
    assert_lines(r, run_lines(changed, []) + [
        "message 1 of 1 edited", f"{LABEL[R5A]}: up to date", f"{LABEL[R9]}: message 1 of 1 edited",
        f"{LABEL[ROBER]}: up to date", f"{LABEL[R7]}: up to date"])
    assert shown(hs, R9) == marked(room_content([changed[3]], HIDE[R9]), date)
    assert shown(hs, ROOM) == marked(content(changed, []), date)


def test_entries_gone_say_so_and_a_room_that_never_had_any_gets_nothing(tree, rooms):
    hs, date = rooms, local_date(TZ_A)
    without_q1 = [e for e in PLAN if e["class"] != "Q1"]
    run(tree, hs, without_q1)
    assert not [m for m in hs.messages if m["room_id"] == ROBER]
    r, requests = run(tree, hs, [e for e in without_q1 if e["class"] != "5a"])
    assert sends(requests) == [(ROOM, "edit"), (R5A, "edit")]
    assert f"{LABEL[ROBER]}: up to date" in r.lines()
    none = shown(hs, R5A)
    assert none[MARK] == {"date": date, "part": 1, "parts": 1}
    assert none["body"] == none.get("formatted_body", none["body"]) == \
        "Heute keine Vertretungen für 5a."
    # Once it says so, the room is up to date.
    r, requests = run(tree, hs, [e for e in without_q1 if e["class"] != "5a"])
    assert sends(requests) == []
    # A plan without entries leaves the whole plan's room alone, as always; the class rooms that
    # had entries say they have none.
    r, requests = run(tree, hs, [])
    assert sends(requests) == [(R9, "edit"), (R7, "edit")]
    assert [q.endpoint for q in requests].count("messages") == 4
    assert shown(hs, R7)["body"] == "Heute keine Vertretungen für 7b, 5B."


def test_a_room_the_bot_left_fails_while_the_others_are_posted(tree, rooms):
    hs = rooms
    hs.rooms.discard(R7)
    r, requests = run(tree, hs, PLAN, status=1)
    assert sends(requests) == [(ROOM, "post"), (R5A, "post"), (R9, "post"), (ROBER, "post"),
                               (R7, "post")]
    forbidden = f"M_FORBIDDEN (HTTP 403): User {USER_ID} not in room {R7}"
    post = (rf"failed to PUT /_matrix/client/r0/rooms/{re.escape(R7)}/send/m\.room\.message/"
            rf"ravelmoor_\d+_\d+: " + re.escape(forbidden))
    assert r.lines()[-3] == (f"{LABEL[R7]}: the room's history cannot be read, the plan goes as "
                             f"a new message: failed to GET /_matrix/client/r0/rooms/{R7}/"
                             f"messages: {forbidden}")
    assert re.fullmatch(re.escape(f"{LABEL[R7]}: failed: ") + post, r.lines()[-2])
    assert re.fullmatch(re.escape(f"1 of 5 rooms failed: {LABEL[R7]}: ") + post, r.lines()[-1])
    assert requests[-1].endpoint == "logout"


def limited(ms):
    return Answer(429, json={"errcode": "M_LIMIT_EXCEEDED", "error": "Too Many Requests",
                             "retry_after_ms": ms})


PASS = Answer(passthrough=True)


@pytest.mark.parametrize("wait,answer,status", [
    pytest.param(None, limited(300), 0, id="a-429-is-waited-for-within-the-default-bound"),
    pytest.param(1, limited(5000), 1, id="past-the-bound-the-room-fails-alone"),
])
def test_rate_limits(tree, rooms, wait, answer, status):
    hs = rooms
    if wait is not None:
        tree.write_config(tree.config.read_text() + f"  rate_limit_wait: {wait}\n")
    hs.script("send", PASS, PASS, answer)  # the third send: the room of 9*
    started = time.monotonic()
    r, requests = run(tree, hs, PLAN, status=status)
    posted = [room for room, _ in sends(requests)]
    if status == 0:
        assert posted == [ROOM, R5A, R9, R9, ROBER, R7]
        assert time.monotonic() - started >= 0.3
        assert r.lines()[-1] == f"{LABEL[R7]}: message 1 of 1 posted"
    else:
        assert posted == [ROOM, R5A, R9, ROBER, R7]
        assert r.lines()[-1].startswith(f"1 of 5 rooms failed: {LABEL[R9]}: failed to PUT ")
        assert r.lines()[-1].endswith("M_LIMIT_EXCEEDED (HTTP 429): Too Many Requests")
        assert f"{LABEL[R7]}: message 1 of 1 posted" in r.lines()
