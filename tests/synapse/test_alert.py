"""Change alerts against a real homeserver: a reader whose display name is in the plan is
notified by the day's first post and by each alert, never by an edit; a repeated run adds
nothing. The reader's notifications are asked of the server (GET /notifications)."""
import json

import message as m
import rig
from day_message import is_edit

ALERTS = "  edit_in_place: true\n  notify_changes: true\n"
ALERT = "org.ravelmoor.alert"


def versions(name):
    """Four versions of a day, the reader's display name in the changed entries."""
    a = m.entry("1", "7b", name, "RW", "Mathe", "B12", "")
    b = m.entry("3", "9a", "PL", "KS", "Englisch", "A3", f"{name} bitte melden")
    return [[a], [dict(a, room="C4")], [dict(a, room="C4"), b], [a, b]]


def test_edits_stay_silent_and_each_alert_notifies(synapse, room, bot):
    name = synapse.as_reader(
        "GET", f"/_matrix/client/v3/profile/{rig.q(synapse.reader_id)}/displayname")["displayname"]
    plans = versions(name)
    for plan in plans + [plans[-1]]:
        r = bot(m.payload(plan), "-", room, extra=ALERTS)
        assert r.status == 0, r.stderr[-2000:]
    assert r.lines()[-1] == "the plan in the room is up to date, nothing is sent"
    events = synapse.messages(room)
    kinds = ["alert" if ALERT in e["content"] else "edit" if is_edit(e) else "post"
             for e in events]
    assert kinds == ["post", "edit", "alert", "edit", "alert", "edit", "alert"]
    alerts = [e for e in events if ALERT in e["content"]]
    assert [e["content"]["body"].split("\n")[1:] for e in alerts] == [
        ["Geändert: 1. Stunde, 7b, Mathe: Raum B12 → C4"],
        [f"Neu: 3. Stunde, 9a, Englisch, Raum A3 – Vertretung: PL, Lehrer: KS, Hinweis: {name} "
         "bitte melden"],
        ["Geändert: 1. Stunde, 7b, Mathe: Raum C4 → B12"]]
    got = synapse.as_reader("GET", "/_matrix/client/v3/notifications?limit=50")
    ours = [n for n in got["notifications"] if n["room_id"] == room]
    print("reader's notifications:", json.dumps(
        [{"event": n["event"]["event_id"], "body": n["event"]["content"]["body"][:60],
          "actions": n["actions"]} for n in reversed(ours)], ensure_ascii=False, indent=1))
    notified = [n["event"]["event_id"] for n in reversed(ours)]
    assert notified == [events[0]["event_id"]] + [e["event_id"] for e in alerts]
