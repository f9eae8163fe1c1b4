"""ravelmoor-check with class rooms: each room checked at the scripted homeserver as the whole
plan's room is, in one line when all is well, and only what is not otherwise."""
from conftest import ROOM, USER_ID
from test_check import config_text, run_check

ROOMS = """  rooms:
    - room_id: '!r5a:localhost'
      classes: [5a]
    - room_id: '#k9:localhost'
      classes: ['9*', 9b]
    - room_id: '!q:localhost'
      classes: [Q1]
"""


def class_lines(r):
    return [line for line in r.lines if line[8:].startswith("room ")]


def test_every_room_well_is_one_line_each(tree, servers):
    hs = servers(rooms=(ROOM, "!r5a:localhost", "!r9:localhost"), invites=("!q:localhost",),
                 aliases={"#k9:localhost": "!r9:localhost"})
    tree.write_config(config_text(hs.url) + "  edit_in_place: true\n" + ROOMS)
    tree.config.chmod(0o600)
    r = run_check(tree, "--join")
    assert r.status == 0, r.lines
    well = "may send and redact; reads the history; not encrypted"
    assert class_lines(r) == [
        'warning room 9* (#k9:localhost), line 10: the class "9b" is covered by "9*" of the same '
        'room. Remove "9b" from its classes: "9*" brings its entries already.',
        f"ok      room 5a (!r5a:localhost): the bot is a member; {well}",
        f"ok      room 9* (#k9:localhost): the alias names !r9:localhost; the bot is a member; "
        f"{well}",
        f"ok      room Q1 (!q:localhost): the bot was invited and has joined now; {well}"]
    assert r.has("ok      rooms: 3 class rooms; a day's first post sends at least 4 messages, one "
                 "in each room and the whole plan's room, within the burst of 10 that a "
                 "homeserver's default message limit allows")
    assert "!q:localhost" in hs.rooms
    asked = [q.endpoint for q in hs.requests]
    # The bot's rooms once for the whole plan's room and once for all class rooms; the
    # invitations once.
    assert (asked.count("joined_rooms"), asked.count("sync"), asked.count("join")) == (2, 1, 1)
    levels = [q.path for q in hs.requests if q.path.endswith("/state/m.room.power_levels/")
              or q.path.endswith("/state/m.room.power_levels")]
    for room in ("%21r5a:localhost", "%21r9:localhost", "%21q:localhost"):
        assert sum(f"/rooms/{room}/" in p for p in levels) == 1, levels


def test_each_room_names_only_what_it_lacks(tree, servers):
    hs = servers(rooms=(ROOM, "!r5a:localhost", "!high:localhost", "!enc:localhost"),
                 invites=("!q:localhost",), encrypted=("!enc:localhost",),
                 power_levels={"!high:localhost": {"users_default": 0, "events_default": 50}})
    rooms = ["!r5a:localhost", "!gone:localhost", "!q:localhost", "!high:localhost",
             "!enc:localhost", "#nope:localhost"]
    tree.write_config(config_text(hs.url) + "  edit_in_place: true\n  rooms:\n" + "".join(
        f"    - {{room_id: '{room}', classes: [{i + 5}a]}}\n" for i, room in enumerate(rooms)))
    tree.config.chmod(0o600)
    r = run_check(tree)
    assert r.status == 1
    lines = class_lines(r)
    assert lines[:5] == [
        "ok      room 5a (!r5a:localhost): the bot is a member; may send and redact; reads the "
        "history; not encrypted",
        f"FAIL    room 6a (!gone:localhost): the bot is not a member, and not invited. Invite "
        f"{USER_ID} into the room, then run ravelmoor-check --join.",
        "FAIL    room 7a (!q:localhost): the bot is invited but has not joined. ravelmoor cannot "
        "accept invitations: run ravelmoor-check --join once.",
        "FAIL    room 8a (!high:localhost): the bot's power level is 0, and messages need 50. "
        "Give the bot a level that messages need, or lower that level, in the room's settings.",
        "warning room 9a (!enc:localhost): it is encrypted (m.megolm.v1.aes-sha2): ravelmoor "
        "posts the plan unencrypted, and readers' clients may flag its messages for that. Use a "
        "room without encryption; a room's encryption cannot be turned off."]
    assert lines[5].startswith("FAIL    room 10a (#nope:localhost): the alias cannot be resolved: ")
    assert lines[5].endswith("Let the alias name the room in the room's settings, or configure "
                             "the room's ID (\"!...\") in its place.")
    assert len(lines) == 6
    assert not hs.messages and all(q.endpoint != "join" for q in hs.requests)
