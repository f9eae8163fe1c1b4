"""How the configured homeserver address and room become request URLs, and the addresses that
fail before or at the login."""
import base64
import re

import pytest

from conftest import (LOGIN, ROOM, WORKED_ARG, BEFORE_SEND, assert_lines, assert_logout,
                      send_target, session_token)

ADDRESSES = [
    # address, base path of the requests, query of the requests
    pytest.param("http://127.0.0.1:{port}", "", "", id="no-path"),
    pytest.param("http://127.0.0.1:{port}/", "", "", id="root-path"),
    pytest.param("http://127.0.0.1:{port}/base", "/base", "", id="path"),
    pytest.param("http://127.0.0.1:{port}/base/", "/base", "", id="path-trailing-slash"),
    pytest.param("http://127.0.0.1:{port}/base?b=2&a=%2f", "/base", "?a=%2F&b=2", id="query"),
    pytest.param("http://127.0.0.1:{port}/base/#frag", "/base", "", id="fragment-dropped"),
    pytest.param("http://localhost:{port}", "", "", id="localhost"),
    pytest.param("http://127.0.0.1:{port}/my%20b\u00e4se", "/my%20b%C3%A4se", "",
                 id="path-encoded-and-non-ascii"),
]


@pytest.mark.parametrize("address,base,query", ADDRESSES)
def test_address_forms_the_urls(tree, hs, address, base, query):
    tree.configure(address.format(port=hs.port))
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 0, r.lines()
    assert_lines(r, BEFORE_SEND)
    login, send, logout = hs.requests
    assert login.target == f"{base}{LOGIN}{query}"
    assert send_target(base=base, query=query).fullmatch(send.target), send.target
    assert_logout(logout, login, base=base, query=query)


@pytest.mark.parametrize("address,target,shown", [
    pytest.param("/base?x=1", f"/base{LOGIN}?x=1", f"/base{LOGIN}", id="query-not-shown"),
    pytest.param("/my%20base/", f"/my%20base{LOGIN}", f"/my base{LOGIN}", id="path-decoded"),
])
def test_path_in_the_error(tree, hs, address, target, shown):
    tree.configure(f"http://127.0.0.1:{hs.port}{address}", password="not-the-password")
    r = tree.run("-", "-")
    assert r.status == 1
    assert_lines(r, ["3", f"failed to POST {shown}: M_FORBIDDEN (HTTP 403): "
                          "Invalid username or password"])
    assert [q.target for q in hs.requests] == [target]


BAD_ADDRESSES = [
    # address, the fatal line (template), whether the line ends in an open description
    pytest.param("127.0.0.1:{port}",
                 'parse "127.0.0.1:{port}": first path segment in URL cannot contain colon',
                 False, id="ip-and-port-without-scheme"),
    pytest.param('1x:"y', 'parse "1x:\\"y"', True, id="parse-error-quotes-the-address"),
    pytest.param("http://127.0.0.1:{port}/a\tb", 'parse "http://127.0.0.1:{port}/a\\tb"', True,
                 id="control-character"),
    pytest.param("http://alice:s3cr3t-basic@127.0.0.1:12x/",
                 'parse "http://alice:***@127.0.0.1:12x/"', True, id="password-masked-in-parse-error"),
    pytest.param("localhost:{port}", 'request error: Post "localhost:{port}"', True,
                 id="host-and-port-without-scheme"),
    pytest.param("", 'request error: Post "https:///_matrix/client/r0/login"', True,
                 id="empty"),
    pytest.param("ravelmoor.invalid/base",
                 'request error: Post "https://ravelmoor.invalid/base/_matrix/client/r0/login"',
                 True, id="bare-host-means-https"),
    pytest.param("http://alice:s3cr3t-basic@127.0.0.1:{dead}",
                 'request error: Post "http://alice:***@127.0.0.1:{dead}/_matrix/client/r0/login"',
                 True, id="password-masked-in-transport-error"),
    pytest.param("http://127.0.0.1:{dead}",
                 'request error: Post "http://127.0.0.1:{dead}/_matrix/client/r0/login"', True,
                 id="connection-refused"),
]


@pytest.mark.parametrize("address,line,open_end", BAD_ADDRESSES)
def test_bad_address(tree, hs, dead_port, address, line, open_end):
    tree.configure(address.format(port=hs.port, dead=dead_port))
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 1
    line = line.format(port=hs.port, dead=dead_port)
    assert_lines(r, ["3", re.compile(re.escape(line) + ": .+") if open_end else line])
    assert hs.requests == []


def test_user_information_gives_basic_auth_on_the_login_only(tree, hs):
    tree.configure(f"http://alice:s3cr3t-basic@127.0.0.1:{hs.port}")
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 0, r.lines()
    login, send, logout = hs.requests
    assert login.target == LOGIN
    assert login.header("Authorization") == "Basic " + base64.b64encode(
        b"alice:s3cr3t-basic").decode()
    assert send.header("Authorization") == f"Bearer {session_token(login)}"
    assert_logout(logout, login)


ROOMS = [
    pytest.param(ROOM, "%21room:localhost", id="room-id"),
    pytest.param("#alias:localhost", "%23alias:localhost", id="alias"),
    pytest.param("!a b/c?d;,%#\u00e9$&+=@~-_.:x", "%21a%20b%2Fc%3Fd%3B%2C%25%23%C3%A9$&+=@~-_.:x",
                 id="every-class-of-byte"),
]


@pytest.mark.parametrize("room,encoded", ROOMS)
def test_room_in_the_send_path(tree, servers, room, encoded):
    hs = servers(rooms=(room,))
    tree.configure(hs.url, room=room)
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 0, r.lines()
    assert send_target(room=encoded).fullmatch(hs.requests[1].target), hs.requests[1].target
    assert [m["room_id"] for m in hs.messages] == [room]
