"""edit_in_place against a real homeserver: a day's message posted once and edited in place,
read back from the room and from the server's own relations of the original."""
import subprocess

import message as m
import rig
from day_message import MARK, is_edit, timeline, versions

EDITS = "  edit_in_place: true\n"


def local_date():
    return subprocess.run(["date", "+%F"], capture_output=True, text=True,
                          check=True).stdout.strip()


def marked(content, part, parts):
    return dict(content, **{MARK: {"date": local_date(), "part": part, "parts": parts},
                            "m.mentions": {}})


def test_four_versions_of_a_day_leave_one_message_and_its_edits(synapse, room, bot):
    plans = versions()
    for plan in plans + [plans[-1]]:
        r = bot(m.payload(plan), "-", room, extra=EDITS)
        assert r.status == 0, r.stderr[-2000:]
    assert r.lines()[-1] == "the plan in the room is up to date, nothing is sent"
    events = synapse.messages(room)
    originals = [e for e in events if not is_edit(e)]
    assert [e["sender"] for e in events] == [synapse.bot_id] * 4
    assert len(originals) == 1 and originals[0]["content"] == marked(m.content(plans[0], None),
                                                                      1, 1)
    original = originals[0]["event_id"]
    # Every edit names the original, never an earlier edit.
    assert [e["content"]["m.relates_to"] for e in events[1:]] == [
        {"rel_type": "m.replace", "event_id": original}] * 3
    relations = synapse.as_reader(
        "GET", f"/_matrix/client/v1/rooms/{rig.q(room)}/relations/{rig.q(original)}/m.replace")
    edits = relations["chunk"]
    assert sorted(e["event_id"] for e in edits) == sorted(e["event_id"] for e in events[1:])
    newest = max(edits, key=lambda e: e["origin_server_ts"])
    assert newest["content"]["m.new_content"] == marked(m.content(plans[-1], None), 1, 1)
    assert [shown for _, shown in timeline(events)] == [marked(m.content(plans[-1], None), 1, 1)]


def big(hour):
    """An entry of which one part holds exactly one: more than half a part's budget."""
    return m.entry(hour, "7b", "TZ", "RW", "Mathe", "B12", "x" * 12000)


def test_a_shrinking_split_plan_leaves_its_surplus_part_redacted(synapse, room, bot):
    three = [big("1"), big("2"), big("3")]
    two = [big("4"), big("5")]
    for plan in (three, two):
        r = bot(m.payload(plan), "-", room, extra=EDITS)
        assert r.status == 0, r.stderr[-2000:]
    events = synapse.messages(room)
    originals = [e for e in events if not is_edit(e)]
    assert len(originals) == 3 and len(events) == 5
    assert originals[2]["content"] == {}, "the surplus part is redacted"
    assert "redacted_because" in originals[2]["unsigned"]
    assert [shown for _, shown in timeline(events)] == [
        marked(m.content([e], None), i + 1, 2) for i, e in enumerate(two)]


def test_a_refused_redaction_edits_the_surplus_part_to_say_so(synapse, room, bot):
    path = f"/_matrix/client/v3/rooms/{rig.q(room)}/state/m.room.power_levels"
    levels = synapse.as_reader("GET", path)
    levels.setdefault("events", {})["m.room.redaction"] = 50
    synapse.as_reader("PUT", path, levels)
    for plan in ([big("1"), big("2")], [big("1")]):
        r = bot(m.payload(plan), "-", room, extra=EDITS)
        assert r.status == 0, r.stderr[-2000:]
    assert r.lines()[-1] == "message 2 withdrawn"
    assert r.lines()[-2].startswith(
        "the redaction of message 2 was refused, it is edited to say it is no longer part of the "
        f"plan: failed to PUT /_matrix/client/r0/rooms/{room}/redact/")
    assert " M_FORBIDDEN (HTTP 403): " in r.lines()[-2]
    events = synapse.messages(room)
    assert [shown for _, shown in timeline(events)] == [
        marked(m.content([big("1")], None), 1, 2),
        marked({"msgtype": "m.text",
                "body": "Diese Nachricht gehört nicht mehr zum Vertretungsplan."}, 2, 2)]
