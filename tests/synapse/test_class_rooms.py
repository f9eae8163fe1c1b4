"""rooms against a real homeserver with its own message limit left on (0.2 a second, bursts of
10): the first post of the day reaches the staff room and twelve class rooms, waiting out the
429 answers within rate_limit_wait, and a second run with one class changed edits that class's
room and the staff room only."""
import subprocess
import time

import pytest

import message as m
import rig
from conftest import Run
from day_message import MARK, timeline

CLASSES = [f"{grade}{letter}" for grade in (5, 6) for letter in "abcdef"]
SECRET_TEACHER = "Herr Geheim"


def plan(changed=None):
    return [m.entry(str(i % 6 + 1), c, "TZ", SECRET_TEACHER, "Mathe",
                    "C4" if c == changed else "B12", "") for i, c in enumerate(CLASSES)]


def hidden_content(entries):
    """A class room's content: the plan's, without the teacher's line."""
    fields = [(k, label) for k, label in m.FIELDS if k != "teacher"]
    html = f"<b>{m.TODAY}</b>" + "".join(
        "".join(f"<br>{label}: <b>{m._escape(e[k])}</b>" for k, label in fields) + "<br>"
        for e in entries)
    body = f"**{m.TODAY}**\n" + "\n\n".join(
        "\n".join(f"{label}: **{e[k]}**" for k, label in fields) for e in entries)
    return {"msgtype": "m.text", "body": body, "format": "org.matrix.custom.html",
            "formatted_body": html}


@pytest.fixture(scope="module")
def limited():
    reason = rig.need_root()
    if reason:
        pytest.skip(reason)
    rig.setup()
    with rig.Server(stock_messages=True) as server:
        # The reader sets the rooms up and is exempt; the limit is the bot's.
        server.as_reader("POST", f"/_synapse/admin/v1/users/{rig.q(server.reader_id)}/"
                         "override_ratelimit", {"messages_per_second": 0, "burst_count": 0})
        yield server


def run(synapse, tmp_path, staff, rooms, entries):
    (tmp_path / "work").mkdir(exist_ok=True)
    (tmp_path / "ravelmoor").mkdir(exist_ok=True)
    (tmp_path / "ravelmoor" / "config.yaml").write_text(
        f'bot:\n  homeserver_url: {synapse.base}\n  user: {rig.BOT}\n'
        f'  password: "{synapse.bot_password}"\n  room_id: "{staff}"\n  edit_in_place: true\n'
        "  rooms:\n" + "".join(f'    - room_id: "{rooms[c]}"\n      classes: ["{c}"]\n'
                               "      hide: [teacher]\n" for c in CLASSES))
    started = time.monotonic()
    p = subprocess.run([rig_bin(), m.payload(entries), "-"], cwd=tmp_path / "work",
                       capture_output=True, timeout=300)
    r = Run(p.returncode, p.stderr.decode("utf-8", "surrogateescape"))
    assert synapse.bot_password not in r.stderr
    return r, time.monotonic() - started


def local_date():
    return subprocess.run(["date", "+%F"], capture_output=True, text=True,
                          check=True).stdout.strip()


def rig_bin():
    from conftest import BIN
    return BIN


def shown(synapse, room):
    """The content each original of the room shows, without the mark."""
    out = []
    for _, content in timeline(synapse.messages(room)):
        content = dict(content)
        assert content.pop(MARK)["part"] == 1
        assert content.pop("m.mentions") == {}
        out.append(content)
    return out


def test_a_morning_over_twelve_class_rooms_within_the_message_limit(limited, tmp_path):
    synapse = limited
    staff = synapse.create_room()
    rooms = {c: synapse.create_room() for c in CLASSES}
    r, first = run(synapse, tmp_path, staff, rooms, plan())
    assert r.status == 0, r.stderr[-3000:]
    assert r.lines()[-24:] == [line for c in CLASSES for line in (
        f"room {c} ({rooms[c]}): no message of {local_date()} in the room, the plan goes as a new "
        "message", f"room {c} ({rooms[c]}): message 1 of 1 posted")]
    assert shown(synapse, staff) == [m.content(plan(), None)]
    for i, c in enumerate(CLASSES):
        assert shown(synapse, rooms[c]) == [hidden_content([plan()[i]])], c
        assert SECRET_TEACHER not in str(synapse.messages(rooms[c]))
    # Thirteen sends against a burst of ten: the run waited for the limit, within its bound.
    print(f"\nfirst post into 13 rooms under the message limit: {first:.1f} s")

    r, second = run(synapse, tmp_path, staff, rooms, plan(changed="6b"))
    assert r.status == 0, r.stderr[-3000:]
    assert r.lines()[-13:] == ["message 1 of 1 edited"] + [
        f"room {c} ({rooms[c]}): " + ("message 1 of 1 edited" if c == "6b" else "up to date")
        for c in CLASSES]
    counts = {c: len(synapse.messages(rooms[c])) for c in CLASSES}
    assert counts == {c: 2 if c == "6b" else 1 for c in CLASSES}
    assert len(synapse.messages(staff)) == 2
    assert shown(synapse, rooms["6b"]) == [hidden_content([plan(changed="6b")[CLASSES.index("6b")]])]
    print(f"second run, one class changed: {second:.1f} s")
