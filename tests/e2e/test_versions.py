"""A homeserver without r0: the first request on r0 that the server answers as a path it does
not know goes once more on v3, and the rest of the run goes there; a later failure names the v3
path. ravelmoor-check says which paths the server serves and that the run falls back."""
import re

import pytest

from conftest import BEFORE_SEND, LOGIN_BODY, ROOM, USER_ID, WORKED_ARG, WORKED_BODY, assert_lines
from test_check import good_lines, run_check, config_text

V3_VERSIONS = ("v1.1", "v1.2")
FALLS_BACK = ("ok      the server refuses the r0 paths and takes v3: ravelmoor falls back to v3 "
              "as this check did")
UNSERVED = [pytest.param("unrecognized", id="404-unrecognized"),
            pytest.param("plain", id="404-plain-proxy")]


def paths(hs):
    return [(q.method, re.sub(r"ravelmoor_\d+_1$", "TXN", q.path)) for q in hs.requests]


@pytest.mark.parametrize("unserved", UNSERVED)
def test_run_falls_back_to_v3(tree, servers, unserved):
    hs = servers(paths=("v3",), unserved=unserved, versions=V3_VERSIONS)
    tree.configure(hs.url)
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 0, r.lines()
    assert_lines(r, BEFORE_SEND)
    assert paths(hs) == [
        ("POST", "/_matrix/client/r0/login"), ("POST", "/_matrix/client/v3/login"),
        ("PUT", "/_matrix/client/v3/rooms/%21room:localhost/send/m.room.message/TXN"),
        ("POST", "/_matrix/client/v3/logout")]
    assert hs.requests[0].body == hs.requests[1].body == LOGIN_BODY
    assert hs.requests[2].body == WORKED_BODY
    assert [m["room_id"] for m in hs.messages] == [ROOM]
    assert not hs.tokens, "the session was not logged out"


def test_token_run_sends_the_same_transaction_again_on_v3(tree, servers):
    hs = servers(paths=("v3",), versions=V3_VERSIONS)
    tree.configure(hs.url, token=hs.issue_token())
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 0, r.lines()
    assert [q.path for q in hs.requests][1:] == [hs.requests[0].path.replace("/r0/", "/v3/")]
    assert hs.requests[0].body == hs.requests[1].body == WORKED_BODY
    assert len(hs.messages) == 1


def test_failure_after_the_fallback_names_the_v3_path(tree, servers):
    hs = servers(paths=("v3",), versions=V3_VERSIONS)
    tree.configure(hs.url, room="!other:localhost")
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 1
    assert re.fullmatch(
        re.escape("failed to PUT /_matrix/client/v3/rooms/!other:localhost/send/m.room.message/")
        + r"ravelmoor_\d+_1: " + re.escape(f"M_FORBIDDEN (HTTP 403): User {USER_ID} not in room "
                                           "!other:localhost"), r.lines()[-1]), r.lines()
    assert [q.path for q in hs.requests].count("/_matrix/client/r0/login") == 1
    assert all("/r0/" not in q.path for q in hs.requests[1:])


def test_edit_mode_reads_and_edits_on_v3(tree, servers):
    hs = servers(paths=("v3",), versions=V3_VERSIONS)
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n")
    first = tree.run(WORKED_ARG, "-")
    assert first.status == 0, first.lines()
    second = tree.run(WORKED_ARG, "-")  # the same plan: nothing to edit
    assert second.status == 0, second.lines()
    assert second.lines()[-1] == "the plan in the room is up to date, nothing is sent"
    r0 = [q for q in hs.requests if "/r0/" in q.path]
    assert [q.path for q in r0] == ["/_matrix/client/r0/login"] * 2, "each run tries r0 once"
    assert {q.endpoint for q in hs.requests if "/v3/" in q.path} == {
        "login", "messages", "send", "logout"}
    assert len(hs.messages) == 1


def test_r0_server_sees_no_v3_request(tree, hs):
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n")
    assert tree.run(WORKED_ARG, "-").status == 0
    assert all("/_matrix/client/r0/" in q.path for q in hs.requests)


def test_check_on_a_v3_server(tree, servers):
    hs = servers(paths=("v3",), versions=V3_VERSIONS)
    tree.write_config(config_text(hs.url))
    tree.config.chmod(0o600)
    r = run_check(tree)
    want = good_lines(tree, hs.url)
    served = want.index(f"ok      server {hs.url} answers as a Matrix homeserver and serves r0")
    want[served] = (f"ok      server {hs.url} answers as a Matrix homeserver and serves v3, not "
                    "r0 (it lists v1.1, v1.2): ravelmoor sends each run's first request on r0, "
                    "then every request on v3")
    want.insert(want.index(f"ok      login as {USER_ID}") + 1, FALLS_BACK)
    assert (r.status, r.lines) == (0, want)
    assert [q.path for q in hs.requests if "/r0/" in q.path] == ["/_matrix/client/r0/login"]


def test_check_behind_a_proxy_that_routes_only_v3(tree, servers):
    hs = servers(paths=("v3",), unserved="plain")  # lists r0.6.1 and v1.1
    tree.write_config(config_text(hs.url))
    tree.config.chmod(0o600)
    r = run_check(tree)
    want = good_lines(tree, hs.url)
    served = want.index(f"ok      server {hs.url} answers as a Matrix homeserver and serves r0")
    want.insert(want.index(f"ok      login as {USER_ID}") + 1, FALLS_BACK)
    assert (r.status, r.lines) == (0, want)
