"""The logout that ends every normal run: which runs make it, what it carries, and why its failure
does not change the run's status."""
import re

import pytest

from conftest import (BEFORE_SEND, FORBIDDEN_LOGIN, LOGOUT, WORKED_ARG, assert_lines,
                      assert_logout, send_failure)
from homeserver import Answer

NOTHING_TO_SEND = ["3", "-", "[] []"]
LOGOUT_FAILED = "failed to POST " + LOGOUT + ": "

CASES = [
    # config overrides, scripted answers, arguments, log lines, status, endpoints the server saw
    pytest.param({}, {}, ("-", "-"), NOTHING_TO_SEND, 0, ["login", "logout"],
                 id="nothing-to-send"),
    pytest.param({}, {}, (WORKED_ARG, "-"), BEFORE_SEND, 0, ["login", "send", "logout"],
                 id="sent"),
    pytest.param({"password": "not-the-password"}, {}, ("-", "-"), ["3", FORBIDDEN_LOGIN], 1,
                 ["login"], id="failed-login"),
    pytest.param({}, {}, ("--", "-"), ["3", "--", "illegal base64 data at input byte 0"], 1,
                 ["login"], id="bad-payload"),
    pytest.param({"room": "!elsewhere:localhost"}, {}, (WORKED_ARG, "-"), BEFORE_SEND + [
        send_failure(re.escape("M_FORBIDDEN (HTTP 403): User @bot:localhost not in room "
                               "!elsewhere:localhost"), room="!elsewhere:localhost")], 1,
        ["login", "send"], id="refused-send"),
    pytest.param({}, {"logout": [Answer(500, json={"errcode": "M_UNKNOWN",
                                                   "error": "Logout went wrong"})]},
                 (WORKED_ARG, "-"),
                 BEFORE_SEND + [LOGOUT_FAILED + "M_UNKNOWN (HTTP 500): Logout went wrong"], 0,
                 ["login", "send", "logout"], id="logout-500-after-send"),
    pytest.param({}, {"logout": [Answer(close=True)]}, (WORKED_ARG, "-"), BEFORE_SEND + [
        re.compile(r'request error: Post "http://127\.0\.0\.1:\d+' + re.escape(LOGOUT) + '": .+')],
        0, ["login", "send", "logout"], id="logout-cut-off-after-send"),
    pytest.param({}, {"logout": [Answer(500, b"<html>oops</html>")]}, ("-", "-"),
                 NOTHING_TO_SEND + [LOGOUT_FAILED + "500 Internal Server Error"], 0,
                 ["login", "logout"], id="logout-500-nothing-to-send"),
]


@pytest.mark.parametrize("config,scripts,args,lines,status,endpoints", CASES)
def test_logout(tree, hs, config, scripts, args, lines, status, endpoints):
    for key, answers in scripts.items():
        hs.script(key, *answers)
    tree.configure(hs.url, **config)
    r = tree.run(*args)
    assert r.status == status, r.lines()
    assert_lines(r, lines)
    assert [q.endpoint for q in hs.requests] == endpoints
    # The server stores a message only for a send it accepted.
    assert len(hs.messages) == (1 if "send" in endpoints and status == 0 else 0)
    if endpoints[-1] == "logout":
        login, logout = hs.requests[0], hs.requests[-1]
        assert_logout(logout, login)
        assert logout.conn == login.conn, "the logout did not reuse the login's connection"
