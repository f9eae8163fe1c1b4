"""Runs with an access token against a real homeserver: one device however many runs, and a
token made by ravelmoor-check --new-token that the next run posts with."""
import re
import subprocess
from pathlib import Path

import message as m
import rig
from conftest import BIN, RUN_TIMEOUT
from message import entry

CHECK_BIN = str(Path(BIN).parent / "ravelmoor-check")
TODAY = [entry("3", "7b", "TZ", "RW", "Mathe", "B12", "Buch & Heft")]


def write_config(tmp_path, synapse, room, token=None, password=None):
    (tmp_path / "work").mkdir(exist_ok=True)
    (tmp_path / "ravelmoor").mkdir(exist_ok=True)
    config = tmp_path / "ravelmoor" / "config.yaml"
    text = f"bot:\n  homeserver_url: {synapse.base}\n  user: {rig.BOT}\n  room_id: '{room}'\n"
    if password:
        text += f"  password: '{password}'\n"
    if token:
        text += f"  access_token: '{token}'\n"
    config.write_text(text)
    config.chmod(0o600)


def run(tmp_path, *args, secrets=()):
    """The binary's status; its stderr must show no secret."""
    p = subprocess.run([BIN, *args], cwd=tmp_path / "work", capture_output=True,
                       timeout=RUN_TIMEOUT)
    leaked = any(s.encode() in p.stderr for s in secrets)
    assert not leaked, "a secret reached a log line"
    return p.returncode


def bot_session(synapse):
    """A token of the bot's, from a login of the rig's own: one device."""
    return rig.request(synapse.base, "POST", "/_matrix/client/v3/login", {
        "type": "m.login.password", "identifier": {"type": "m.id.user", "user": rig.BOT},
        "password": synapse.bot_password})["access_token"]


def test_ten_runs_with_a_token_leave_one_device(synapse, room, tmp_path):
    synapse.delete_bot_devices()
    token = bot_session(synapse)
    assert len(synapse.bot_devices()) == 1
    write_config(tmp_path, synapse, room, token=token)
    statuses = [run(tmp_path, m.payload(TODAY) if i % 2 else "-", "-", secrets=(token,))
                for i in range(10)]
    assert statuses == [0] * 10
    assert len(synapse.bot_devices()) == 1
    assert len(synapse.messages(room)) == 5
    synapse.delete_bot_devices()


def test_new_token_then_a_posting_run(synapse, room, tmp_path):
    synapse.delete_bot_devices()
    write_config(tmp_path, synapse, room, password=synapse.bot_password)
    p = subprocess.run([CHECK_BIN, "--new-token"], cwd=tmp_path / "work", capture_output=True,
                       timeout=RUN_TIMEOUT)
    out = p.stdout.decode()
    found = re.findall(r"^  access_token: '([!-~]+)'$", out, re.M)
    assert (p.returncode, p.stderr, len(found)) == (0, b"", 1), "--new-token made no token"
    (token,) = found
    shown = synapse.bot_password in out or out.count(token) != 1
    assert not shown, "the password, or the token twice, on the output"
    devices = synapse.bot_devices()
    assert [d.get("display_name") for d in devices] == ["ravelmoor"]
    named = f"the new device {devices[0]['device_id']} named \"ravelmoor\"" in out
    assert named, "the output does not name the new device"

    # The printed line in place of the password.
    write_config(tmp_path, synapse, room, token=token)
    assert run(tmp_path, m.payload(TODAY), "-", secrets=(token,)) == 0
    assert [e["content"] for e in synapse.messages(room)] == [m.content(TODAY, None)]
    assert len(synapse.bot_devices()) == 1
    synapse.delete_bot_devices()
