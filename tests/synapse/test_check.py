"""ravelmoor-check against a real homeserver: a good setup, an alias, an invited bot with
--join, an encrypted room. None of them leaves a device or sends a message."""
import secrets
import subprocess
from pathlib import Path

import pytest

import rig
from conftest import BIN, RUN_TIMEOUT

CHECK_BIN = str(Path(BIN).parent / "ravelmoor-check")


@pytest.fixture
def check(synapse, tmp_path):
    """Runs ravelmoor-check as the bot for a room; the device count must not change, and the
    password must not show."""

    def run(room_id, *args, read_lines=None, extra=""):
        (tmp_path / "work").mkdir(exist_ok=True)
        (tmp_path / "ravelmoor").mkdir(exist_ok=True)
        config = tmp_path / "ravelmoor" / "config.yaml"
        config.write_text(f"bot:\n  homeserver_url: {synapse.base}\n  user: {rig.BOT}\n"
                          f'  password: "{synapse.bot_password}"\n  room_id: "{room_id}"\n'
                          + extra)
        config.chmod(0o600)
        devices = len(synapse.bot_devices())
        if read_lines is None:
            p = subprocess.run([CHECK_BIN, *args], cwd=tmp_path / "work", capture_output=True,
                               timeout=RUN_TIMEOUT)
        else:
            # As `ravelmoor-check | head -n N`: the reader goes away after N lines.
            with subprocess.Popen([CHECK_BIN, *args], cwd=tmp_path / "work",
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE) as proc:
                head = b"".join(proc.stdout.readline() for _ in range(read_lines))
                proc.stdout.close()
                p = subprocess.CompletedProcess(proc.args, proc.wait(timeout=RUN_TIMEOUT), head,
                                                proc.stderr.read())
        out = p.stdout.decode()
        leaked = synapse.bot_password in out + p.stderr.decode()
        assert not leaked, "the check shows the password"
        assert p.stderr == b""
        assert len(synapse.bot_devices()) == devices, "the check left a device behind"
        return p.returncode, out.split("\n")[:-1]

    return run


def test_good_setup(synapse, check):
    room = synapse.create_room()
    status, lines = check(room)
    assert status == 0, lines
    assert [line.split(" ", 1)[0] for line in lines] == ["ok"] * 14, lines
    assert f"ok      login as {synapse.bot_id}" in lines
    assert f"ok      room: the bot is a member of {room}" in lines
    assert lines[-1] == ("ok      logout: the check's session has ended, and no device of it "
                         "stays behind")
    assert synapse.messages(room) == []


def test_alias_gives_the_room_id(synapse, check):
    name = "plan" + secrets.token_hex(4)
    room = synapse.create_room(alias=name)
    status, lines = check(f"#{name}:{rig.SERVER_NAME}")
    assert status == 1
    at = lines.index(f'FAIL    room_id "#{name}:{rig.SERVER_NAME}" is a room alias, which '
                     f"ravelmoor sends as a room ID. The alias names the room {room}: put this "
                     "line under bot: in its place:")
    assert lines[at + 1] == f"  room_id: '{room}'"
    assert f"ok      room: the bot is a member of {room}" in lines


def test_invited_bot_joins_with_join(synapse, check):
    room = synapse.create_room(invite_bot=True)
    status, lines = check(room)
    assert status == 1
    assert (f"FAIL    room: the bot is invited to {room} but has not joined it. ravelmoor cannot "
            "accept invitations: run ravelmoor-check --join once.") in lines, lines
    assert synapse.bot_id not in synapse.members(room)
    status, lines = check(room, "--join")
    assert status == 0, lines
    assert f"ok      room: the bot was invited to {room} and has joined it now" in lines
    assert synapse.bot_id in synapse.members(room)
    status, lines = check(room)
    assert status == 0 and f"ok      room: the bot is a member of {room}" in lines


def test_encrypted_room_warns(synapse, check):
    room = synapse.create_room(encrypted=True)
    status, lines = check(room)
    assert status == 0, lines
    assert (f"warning room {room} is encrypted (m.megolm.v1.aes-sha2): ravelmoor posts the plan "
            "unencrypted, and readers' clients may flag its messages for that. Use a room "
            "without encryption; a room's encryption cannot be turned off.") in lines


def test_output_read_in_part_still_logs_out(synapse, check):
    """ravelmoor-check | head -n 8: the reader leaves before the login's lines; the check still
    ends its session (the fixture counts the devices) and exits 0."""
    status, lines = check(synapse.create_room(), read_lines=8)
    assert status == 0
    assert len(lines) == 8


def test_edit_in_place_reads_the_history_and_the_redaction_level(synapse, check):
    room = synapse.create_room()
    status, lines = check(room, extra="  edit_in_place: true\n")
    assert status == 0, lines
    assert [line.split(" ", 1)[0] for line in lines] == ["ok"] * 16, lines
    assert "ok      room: the bot can read its messages in the room's history" in lines
    assert "ok      room: the bot's power level is 0, and redactions need 0" in lines
    path = f"/_matrix/client/v3/rooms/{rig.q(room)}/state/m.room.power_levels"
    levels = synapse.as_reader("GET", path)
    levels.setdefault("events", {})["m.room.redaction"] = 50
    synapse.as_reader("PUT", path, levels)
    status, lines = check(room, extra="  edit_in_place: true\n")
    assert status == 0, lines
    assert ("warning room: the bot's power level is 0, and redactions need 50. A part that a "
            "shorter plan no longer needs is then edited to say so instead of being removed: "
            "give the bot a level of at least 50, or lower the level that redactions need "
            "(m.room.redaction), in the room's settings.") in lines, lines
