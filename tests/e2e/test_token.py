"""Runs with an access token in the configuration in place of a password login: one request a
post, the token on each, no login and no logout; and a token that cannot go in a header makes
no request at all."""
import re

import pytest

from conftest import (BEFORE_SEND, LOGIN_BODY, PASSWORD, WORKED_ARG, WORKED_BODY, assert_lines,
                      assert_logout, send_failure, send_target)

NOTHING_TO_SEND = ["3", "-", "[] []"]
BAD_PAYLOAD = ["3", "--", "illegal base64 data at input byte 0"]
UNUSABLE = ("access_token holds a blank, a line break or another byte outside visible ASCII "
            "(0x21 to 0x7e), which cannot go in a header")
ENDED = send_failure(re.escape("M_UNKNOWN_TOKEN (HTTP 401): Invalid access token passed."))
ISSUED = "issued"  # stands for a token the server issued for the test

RUNS = [
    # settings (None leaves a key out), arguments, log lines, status, endpoints the server saw
    pytest.param({}, (WORKED_ARG, "-"), BEFORE_SEND, 0, ["send"], id="sent"),
    pytest.param({"user": None, "password": None}, (WORKED_ARG, "-"), BEFORE_SEND, 0, ["send"],
                 id="no-user-no-password"),
    pytest.param({}, ("-", "-"), NOTHING_TO_SEND, 0, [], id="nothing-to-send"),
    pytest.param({}, ("--", "-"), BAD_PAYLOAD, 1, [], id="bad-payload"),
    pytest.param({"token": "syt_ended_" + "0" * 30}, (WORKED_ARG, "-"), BEFORE_SEND + [ENDED], 1,
                 ["send"], id="ended-token"),
    # An empty token is no token: the password login of every run, with its logout.
    pytest.param({"token": ""}, (WORKED_ARG, "-"), BEFORE_SEND, 0, ["login", "send", "logout"],
                 id="empty-token-logs-in"),
    pytest.param({"token": ""}, ("-",), ["2"], 0, [], id="count-line-only"),
]


@pytest.mark.parametrize("settings,args,lines,status,endpoints", RUNS)
def test_token_run(tree, hs, settings, args, lines, status, endpoints):
    settings = {"token": ISSUED, **settings}
    token = hs.issue_token() if settings["token"] == ISSUED else settings["token"]
    tree.configure(hs.url, **{**settings, "token": token})
    r = tree.run(*args)
    assert r.status == status, r.lines()
    assert_lines(r, lines)
    assert [q.endpoint for q in hs.requests] == endpoints
    if "login" in endpoints:
        assert hs.requests[0].body == LOGIN_BODY
        assert_logout(hs.requests[-1], hs.requests[0])
        return
    for q in hs.requests:
        assert q.header("Authorization") == f"Bearer {token}", "the token did not go along"
        assert PASSWORD.encode() not in q.body + q.target.encode() + repr(q.headers).encode(), \
            "the password went to the server"
    if endpoints:
        assert send_target().fullmatch(hs.requests[0].target)
        assert hs.requests[0].body == WORKED_BODY
    assert len(hs.messages) == (1 if endpoints and status == 0 else 0)
    if settings["token"] == ISSUED:
        assert token in hs.tokens, "the run ended the token's session"


# Each token is written double-quoted, so that YAML's escapes make the byte.
BAD_TOKENS = [
    pytest.param("syt_abc ", id="trailing-blank"),
    pytest.param(" syt_abc", id="leading-blank"),
    pytest.param("syt_abc\n", id="line-feed-of-a-block-scalar"),
    pytest.param("syt_a\r\nX-Injected: 1", id="header-injection"),
    pytest.param("syt_a\tb", id="tab"),
    pytest.param("syt_a\x00b", id="nul"),
    pytest.param("syt_a\x7fb", id="del"),
    pytest.param("syt_äb", id="non-ascii"),
]


@pytest.mark.parametrize("token", BAD_TOKENS)
@pytest.mark.parametrize("args", [(WORKED_ARG, "-"), ("-", "-")], ids=["plan", "nothing"])
def test_token_that_cannot_go_in_a_header_makes_no_request(tree, hs, token, args):
    tree.configure(hs.url, token=token)
    r = tree.run(*args)
    assert r.status == 1
    assert_lines(r, ["3", UNUSABLE])
    assert hs.requests == [] and hs.connections == 0
