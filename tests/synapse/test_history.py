"""edit_in_place in a room with months of large posts by the bot: the day's message is posted and
then edited, read back in pages that each fit the client's bound on an answer. Prints the
requests and the wall time of each run (pytest -s shows them)."""
import re
import time
import urllib.parse

import message as m
import rig
from day_message import MARK, is_edit
from test_edit import EDITS, local_date, marked

SEEDED = 120
LARGE = "x" * 50000  # 120 of them are 6 MB, 25 more than one answer may be


def seed(synapse, room):
    """SEEDED large unmarked posts by the bot, as a room that used the plain mode holds them, and
    a member's thread reply under the newest."""
    login = rig.request(synapse.base, "POST", "/_matrix/client/v3/login", {
        "type": "m.login.password", "identifier": {"type": "m.id.user", "user": rig.BOT},
        "password": synapse.bot_password})
    token = login["access_token"]
    last = None
    for i in range(SEEDED):
        last = rig.request(synapse.base, "PUT",
                           f"/_matrix/client/v3/rooms/{rig.q(room)}/send/m.room.message/seed{i}",
                           {"msgtype": "m.text", "body": f"{i} {LARGE}"}, token=token)["event_id"]
    rig.request(synapse.base, "POST", "/_matrix/client/v3/logout", {}, token=token)
    synapse.as_reader("PUT", f"/_matrix/client/v3/rooms/{rig.q(room)}/send/m.room.message/reply", {
        "msgtype": "m.text", "body": "y" * 40000,
        "m.relates_to": {"rel_type": "m.thread", "event_id": last}})


def run_requests(synapse, since):
    """The requests that the server's access log lists after its first `since` lines, each as
    its last path segment (the event type of a send) and the limit of a history page:
    ("messages 25", "m.room.message", "login", ...), and the new length of the log."""
    lines = (synapse.dir / "homeserver.log").read_text(errors="replace").splitlines()
    found = []
    for method, target in re.findall(r'Processed request: .*"(\w+) ([^ "]+) HTTP',
                                     "\n".join(lines[since:])):
        path, _, query = target.partition("?")
        name = urllib.parse.unquote(path.split("/")[-3 if "/send/" in path else -1])
        limit = urllib.parse.parse_qs(query).get("limit")
        found.append(f"{name} {limit[0]}" if limit else name)
    return found, len(lines)


def log_length(synapse):
    return len((synapse.dir / "homeserver.log").read_text(errors="replace").splitlines())


def test_the_edit_mode_posts_and_edits_after_months_of_large_posts(synapse, room, bot):
    seed(synapse, room)
    a = m.entry("1", "7b", "TZ", "RW", "Mathe", "B12", "")
    plans = [[a], [dict(a, room="C4")]]
    since = log_length(synapse)
    for i, plan in enumerate(plans):
        started = time.monotonic()
        r = bot(m.payload(plan), "-", room, extra=EDITS)
        took = time.monotonic() - started
        assert r.status == 0, r.stderr[-2000:]
        time.sleep(0.5)  # the access log line follows the answer
        requests, since = run_requests(synapse, since)
        print(f"\nrun {i + 1}: {took:.2f} s, {len(requests)} requests: {', '.join(requests)}")
        assert requests[0] == "login" and requests[-1] == "logout"
        assert sum(r.startswith("messages") for r in requests) <= 20
        if i == 0:
            assert r.lines()[-2:] == [f"no message of {local_date()} in the room, the plan goes "
                                      "as a new message", "message 1 of 1 posted"]
    events = [e for e in synapse.messages(room) if e["sender"] == synapse.bot_id]
    assert len(events) == SEEDED + 2
    first, second = events[-2:]
    assert first["content"] == marked(m.content(plans[0], None), 1, 1)
    assert is_edit(second) and second["content"]["m.relates_to"]["event_id"] == first["event_id"]
    assert second["content"]["m.new_content"] == marked(m.content(plans[1], None), 1, 1)
    assert MARK not in events[0]["content"]
