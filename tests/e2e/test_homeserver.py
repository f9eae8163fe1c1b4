"""The scripted homeserver's own rules: tokens, rooms, transactions, logout. The demo relies on
them, and so do assertions elsewhere that cannot check the server themselves: the split's list
of stored messages shows a reused transaction ID only while the server stores a transaction
once, and an ended session fails a run only while logout really ends the token."""
import json
import urllib.error
import urllib.request

from conftest import LOGIN, PASSWORD, USER

SEND = "/_matrix/client/r0/rooms/{room}/send/m.room.message/{txn}"


def call(hs, method, path, body, token=None):
    req = urllib.request.Request(hs.url + path, json.dumps(body).encode(), method=method)
    if token:
        req.add_header("Authorization", f"Bearer {token}")
    try:
        with urllib.request.urlopen(req, timeout=10) as f:
            return f.status, json.load(f)
    except urllib.error.HTTPError as e:
        return e.code, json.load(e)


def test_tokens_rooms_transactions_and_logout(hs):
    login = {"type": "m.login.password", "identifier": {"type": "m.id.user", "user": USER},
             "password": PASSWORD}
    assert call(hs, "POST", LOGIN, {**login, "password": "x"})[1]["errcode"] == "M_FORBIDDEN"
    status, answer = call(hs, "POST", LOGIN, login)
    assert status == 200
    token = answer["access_token"]
    send = SEND.format(room="%21room:localhost", txn="t1")
    status, first = call(hs, "PUT", send, {"body": "x"}, token)
    assert status == 200 and first["event_id"].startswith("$")
    assert call(hs, "PUT", send, {"body": "x"}, token)[1] == first  # same transaction
    assert call(hs, "PUT", send, {}, None)[1]["errcode"] == "M_MISSING_TOKEN"
    assert call(hs, "PUT", SEND.format(room="%21other:localhost", txn="t2"), {}, token) == (
        403, {"errcode": "M_FORBIDDEN", "error": "User @bot:localhost not in room !other:localhost"})
    assert call(hs, "POST", "/_matrix/client/r0/logout", {}, token) == (200, {})
    assert call(hs, "PUT", send, {}, token)[1]["errcode"] == "M_UNKNOWN_TOKEN"
    assert [(m["room_id"], m["txn_id"], m["content"]) for m in hs.messages] == [
        ("!room:localhost", "t1", {"body": "x"})]
