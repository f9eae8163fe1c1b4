"""The room as a client lists it: each original message with the content it shows now (its
newest edit's m.new_content, or its own), edits folded into it and redacted ones left out.

Also a script: with root, `tests/synapse/day_message.py BINARY` starts the rig, posts one day of
four plan versions into two rooms, one with edit_in_place: true and one without, and prints both
timelines."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import message as m
import rig

MARK = "org.ravelmoor.day"


def is_edit(event):
    return event["content"].get("m.relates_to", {}).get("rel_type") == "m.replace"


def timeline(events):
    """[(original event, the content it shows)] in order, from events oldest first."""
    shown = {e["event_id"]: e["content"] for e in events if not is_edit(e) and e["content"]}
    for e in events:
        target = e["content"].get("m.relates_to", {}).get("event_id") if is_edit(e) else None
        if target in shown:
            shown[target] = e["content"]["m.new_content"]
    return [(e, shown[e["event_id"]]) for e in events if e["event_id"] in shown]


def versions():
    """Four versions of one day's plan: a teacher calls in sick, a room moves, a second lesson is
    covered, the first change is taken back."""
    a = m.entry("1", "7b", "TZ", "RW", "Mathe", "B12", "")
    b = m.entry("3", "9a", "PL", "KS", "Englisch", "A3", "")
    return [[a], [dict(a, room="C4")], [dict(a, room="C4"), b], [a, b]]


def _run(binary, root, synapse, room_id, plan, edits):
    (root / "work").mkdir(parents=True, exist_ok=True)
    (root / "ravelmoor").mkdir(exist_ok=True)
    (root / "ravelmoor" / "config.yaml").write_text(
        f"bot:\n  homeserver_url: {synapse.base}\n  user: {rig.BOT}\n"
        f'  password: "{synapse.bot_password}"\n  room_id: "{room_id}"\n'
        + ("  edit_in_place: true\n" if edits else ""))
    p = subprocess.run([binary, m.payload(plan), "-"], cwd=root / "work", capture_output=True,
                       timeout=120)
    return p.returncode


def main(argv):
    binary = os.path.abspath(argv[1])
    reason = rig.need_root()
    if reason:
        print(reason)
        return 1
    rig.setup()
    with rig.Server() as synapse, tempfile.TemporaryDirectory() as tmp:
        for edits in (True, False):
            room = synapse.create_room()
            for i, plan in enumerate(versions()):
                status = _run(binary, Path(tmp) / f"{edits}", synapse, room, plan, edits)
                assert status == 0, f"version {i + 1} failed"
            events = synapse.messages(room)
            print(f"edit_in_place: {'true' if edits else 'false'}: {len(events)} events in the "
                  f"room, {len(timeline(events))} messages as a client lists them")
            for event, shown in timeline(events):
                edits_of = sum(1 for e in events if is_edit(e)
                               and e["content"]["m.relates_to"]["event_id"] == event["event_id"])
                label = f" (edited {edits_of}x)" if edits_of else ""
                print(f"  {event['event_id']}{label}:")
                for line in shown["body"].split("\n"):
                    print(f"    | {line}")
            print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
