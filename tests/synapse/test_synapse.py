"""Whole runs of the program against a real homeserver, read back from the room."""
import json
import re
import subprocess
from pathlib import Path

import pytest

import message as m
from conftest import BIN
from message import entry

TODAY = [
    entry("3", "7b", "TZ", "RW", "Mathe", "B12", ""),
    entry(" 4 ", "10c", "Müller & Söhne", "<KS>", "Deutsch", "A  3", 'fällt aus, "Buch" S. 12'),
]
NEXT_DAY = [
    entry("1", "9a", "PL", "O'Neil", "Englisch", "&amp;", "Aufgaben\nim Buch"),
]


def sent(synapse, room):
    """The contents of the room's messages, after checking that the bot sent each of them."""
    events = synapse.messages(room)
    assert [e["sender"] for e in events] == [synapse.bot_id] * len(events)
    return [e["content"] for e in events]


def test_whole_run_for_both_days_arrives_value_for_value(synapse, room, bot):
    r = bot(m.payload(TODAY), m.payload(NEXT_DAY), room)
    assert r.status == 0, r.stderr[-2000:]
    assert len(r.lines()) == 4
    assert sent(synapse, room) == [m.content(TODAY, NEXT_DAY)]


def test_only_today(synapse, room, bot):
    today = [entry("3", "7b", "TZ", "RW", "Mathe", "B12", "Buch & Heft")]
    r = bot(m.payload(today), "-", room)
    assert r.status == 0, r.stderr[-2000:]
    expected = {
        "msgtype": "m.text",
        "body": "**Vertretung - Heute**\nStunde: **3**\nKlasse: **7b**\nVertreter: **TZ**\n"
                "Lehrer: **RW**\nFach: **Mathe**\nRaum: **B12**\nHinweis: **Buch & Heft**",
        "format": "org.matrix.custom.html",
        "formatted_body": "<b>Vertretung - Heute</b><br>Stunde: <b>3</b><br>Klasse: <b>7b</b>"
                          "<br>Vertreter: <b>TZ</b><br>Lehrer: <b>RW</b><br>Fach: <b>Mathe</b>"
                          "<br>Raum: <b>B12</b><br>Hinweis: <b>Buch &amp; Heft</b><br>",
    }
    assert m.content(today, None) == expected  # the reference agrees with the fixed text
    assert sent(synapse, room) == [expected]


def test_only_next_day(synapse, room, bot):
    r = bot("-", m.payload(NEXT_DAY), room)
    assert r.status == 0, r.stderr[-2000:]
    (got,) = sent(synapse, room)
    assert got == m.content(None, NEXT_DAY)
    assert got["formatted_body"].startswith("<br><b>Vertretung - Nächster Tag</b>")
    assert got["body"].startswith("**Vertretung - Nächster Tag**\n")


@pytest.mark.parametrize("today,next_day", [("-", "-"), (m.payload([]), m.payload([]))],
                         ids=["skip-markers", "empty-arrays"])
def test_nothing_to_send_leaves_the_room_empty(synapse, room, bot, today, next_day):
    r = bot(today, next_day, room)
    assert r.status == 0, r.stderr[-2000:]
    assert len(r.lines()) == 3 + (today != "-")
    assert sent(synapse, room) == []


TXN = r"[^/\s]+_[0-9]+_1"  # the transaction ID: prefix, nanoseconds, counter


def refused_send(room_id):
    return (re.escape(f"failed to PUT /_matrix/client/r0/rooms/{room_id}/send/m.room.message/")
            + TXN + re.escape(f": M_FORBIDDEN (HTTP 403): User @bot:localhost not in room "
                              f"{room_id}"))


def test_wrong_password_fails_at_the_login(synapse, room, bot):
    r = bot(m.payload(TODAY), "-", room, password="not the password")
    assert r.status == 1
    assert r.lines() == ["3", "failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): "
                              "Invalid username or password"]
    assert sent(synapse, room) == []


def test_room_the_bot_is_not_in(synapse, bot):
    room = synapse.create_room(bot_joins=False)
    assert synapse.bot_id not in synapse.members(room)
    r = bot(m.payload(TODAY), "-", room)
    assert r.status == 1
    lines = r.lines()
    assert len(lines) == 5, r.stderr
    assert re.fullmatch(refused_send(room), lines[-1]), lines[-1]
    assert sent(synapse, room) == []


def test_alias_in_place_of_the_room_id_is_not_resolved(synapse, bot):
    # The bot is in the room the alias names; the alias is still no room ID.
    room = synapse.create_room(alias="plan")
    assert synapse.bot_id in synapse.members(room)
    alias = "#plan:localhost"
    r = bot(m.payload(TODAY), m.payload(NEXT_DAY), alias)
    assert r.status == 1
    lines = r.lines()
    assert len(lines) == 5, r.stderr
    assert re.fullmatch(refused_send(alias), lines[-1]), lines[-1]
    assert sent(synapse, room) == []


def test_five_runs_leave_the_bot_no_device(synapse, room, bot):
    synapse.delete_bot_devices()
    runs = [(m.payload(TODAY), "-"), ("-", "-"), ("-", m.payload(NEXT_DAY)),
            (m.payload([]), "-"), (m.payload(TODAY), m.payload(NEXT_DAY))]
    for today, next_day in runs:
        r = bot(today, next_day, room)
        assert r.status == 0, r.stderr[-2000:]
    assert synapse.bot_devices() == []
    assert len(sent(synapse, room)) == 3


def test_failed_runs_leave_the_bot_no_device(synapse, bot):
    """Runs that fail after their login log out as well: three bad payloads and a send into a
    room the bot is not in leave the device count where it was."""
    synapse.delete_bot_devices()
    stranger = synapse.create_room(bot_joins=False)
    runs = [("--", "-"), (m.payload(TODAY), "not base64"), ("", "-"), (m.payload(TODAY), "-")]
    for i, (today, next_day) in enumerate(runs):
        r = bot(today, next_day, stranger)
        assert r.status == 1, r.stderr[-2000:]
        assert synapse.bot_devices() == [], f"run {i + 1} left a device: {r.lines()}"
    assert sent(synapse, stranger) == []


def big_plan(n):
    """n entries with values that tell them apart and need escaping, split over both days."""
    entries = [entry(str(i % 10 + 1), f"{i % 13 + 5}{'abcd'[i % 4]}", f"V{i:03}", f"L<{i}>",
                     "Mathe & Physik", f"R{i}", f"Eintrag {i}: \"{i}\" geht's") for i in range(n)]
    return entries[: n // 2], entries[n // 2:]


def arrived(contents):
    """The entries that the messages list, in order, as (day, entry), after checking that each
    message is what composition and rendering give for its part of the plan."""
    out = []
    for c in contents:
        part_today, part_next_day = m.parse(c["formatted_body"])
        assert c == m.content(part_today, part_next_day)
        out += [("today", e) for e in part_today] + [("next day", e) for e in part_next_day]
    return out


def test_plan_of_500_entries_arrives_whole_and_in_order(synapse, room, bot):
    today, next_day = big_plan(500)
    r = bot(m.payload(today), m.payload(next_day), room)
    assert r.status == 0, r.stderr[-2000:]
    contents = sent(synapse, room)
    assert len(contents) > 1
    assert arrived(contents) == [("today", e) for e in today] + [("next day", e) for e in next_day]


BUDGET = 61440  # bytes of a message's content in canonical JSON that one event may carry


def canonical_size(content):
    return len(json.dumps(content, sort_keys=True, separators=(",", ":"),
                          ensure_ascii=False).encode())


def plan_of_size(size):
    """Two entries whose one message's content is exactly `size` bytes in canonical JSON."""
    first = entry("1", "5a", "TZ", "RW", "Mathe", "B12", "Buch & Heft")
    for pad in ("", " "):  # a blank at a value's end counts in formatted_body only
        second = entry("2" + pad, "5b", "PL", "KS", "Physik", "A3", "")
        rest = size - canonical_size(m.content([first, second], None))
        if rest >= 0 and rest % 2 == 0:  # each letter of the note counts in both bodies
            second["note"] = "x" * (rest // 2)
            return [first, second]
    raise AssertionError(f"no plan of {size} bytes")


@pytest.mark.parametrize("size,messages", [(BUDGET, 1), (BUDGET + 1, 2)])
def test_largest_plan_for_one_event_is_accepted_whole(synapse, room, bot, size, messages):
    today = plan_of_size(size)
    assert canonical_size(m.content(today, None)) == size
    r = bot(m.payload(today), "-", room)
    assert r.status == 0, r.stderr[-2000:]
    contents = sent(synapse, room)
    assert len(contents) == messages
    assert arrived(contents) == [("today", e) for e in today]


def test_example_export_arrives(synapse, room, bot, tmp_path):
    """The timetable program's example export, imported for its first day, is the message."""
    repo = Path(__file__).resolve().parents[2]
    testdata = repo / "src" / "import" / "testdata"
    plan = tmp_path / "plan"
    plan.mkdir()
    p = subprocess.run([str(Path(BIN).parent / "ravelmoor-import"), "--date", "2026-12-21",
                        str(testdata / "class-column"), "-o", str(plan)],
                       capture_output=True, timeout=60)
    assert (p.returncode, p.stderr) == (0, b"")
    days = [json.loads((plan / name).read_bytes()) for name in ("today.json", "nextday.json")]
    expected = testdata / "expected" / "class-column"
    assert days == [json.loads((expected / name).read_bytes())
                    for name in ("today.json", "nextday.json")]
    r = bot(m.payload(days[0]), m.payload(days[1]), room)
    assert r.status == 0, r.stderr[-2000:]
    (got,) = sent(synapse, room)
    assert got == m.content(*days)
    assert "Raum: **TH1 → A012**\nHinweis: **Raum-Vertretung: bei Regen in der Aula**" in \
        got["body"]
