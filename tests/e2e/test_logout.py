"""The logout that ends every run after a successful login, normal or failed: which runs make it,
what it carries, where its failure is logged, and why that failure does not change the status."""
import re

import pytest

from conftest import (BEFORE_SEND, FORBIDDEN_LOGIN, LOGOUT, WORKED_ARG, WORKED_LOG, assert_lines,
                      assert_logout, send_failure)
from homeserver import Answer

NOTHING_TO_SEND = ["3", "-", "[] []"]
LOGOUT_FAILED = "failed to POST " + LOGOUT + ": "
LOGOUT_500 = Answer(500, json={"errcode": "M_UNKNOWN", "error": "Logout went wrong"})
LOGOUT_FAILED_500 = LOGOUT_FAILED + "M_UNKNOWN (HTTP 500): Logout went wrong"
REFUSED_ELSEWHERE = send_failure(re.escape("M_FORBIDDEN (HTTP 403): User @bot:localhost not in "
                                           "room !elsewhere:localhost"), room="!elsewhere:localhost")

CASES = [
    # config overrides, scripted answers, arguments, log lines, status, endpoints the server saw
    pytest.param({}, {}, ("-", "-"), NOTHING_TO_SEND, 0, ["login", "logout"],
                 id="nothing-to-send"),
    pytest.param({}, {}, (WORKED_ARG, "-"), BEFORE_SEND, 0, ["login", "send", "logout"],
                 id="sent"),
    pytest.param({"password": "not-the-password"}, {}, ("-", "-"), ["3", FORBIDDEN_LOGIN], 1,
                 ["login"], id="failed-login"),
    pytest.param({}, {}, ("--", "-"), ["3", "--", "illegal base64 data at input byte 0"], 1,
                 ["login", "logout"], id="bad-payload"),
    pytest.param({}, {}, (WORKED_ARG, "--"), ["3", WORKED_ARG, WORKED_LOG,
                                              "illegal base64 data at input byte 0"], 1,
                 ["login", "logout"], id="bad-next-day-payload"),
    pytest.param({"room": "!elsewhere:localhost"}, {}, (WORKED_ARG, "-"), BEFORE_SEND + [
        REFUSED_ELSEWHERE], 1, ["login", "send", "logout"], id="refused-send"),
    # A failed logout after a failed run: its own line, then the run's error as the last line.
    pytest.param({"room": "!elsewhere:localhost"}, {"logout": [LOGOUT_500]}, (WORKED_ARG, "-"),
                 BEFORE_SEND + [LOGOUT_FAILED_500, REFUSED_ELSEWHERE], 1,
                 ["login", "send", "logout"], id="logout-500-after-refused-send"),
    pytest.param({}, {"logout": [LOGOUT_500]}, ("--", "-"),
                 ["3", "--", LOGOUT_FAILED_500, "illegal base64 data at input byte 0"], 1,
                 ["login", "logout"], id="logout-500-after-bad-payload"),
    pytest.param({}, {"logout": [LOGOUT_500]}, (WORKED_ARG, "-"), BEFORE_SEND + [LOGOUT_FAILED_500], 0,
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
