"""rate_limit_wait: a 429 answer that says how long to wait (retry_after_ms in its body, or else
its Retry-After header) is waited for and the same request sent once more, as long as the run's
waits stay within the setting's seconds; past it the request fails with its 429 line. No other
failure is sent again. Without the setting a 429 fails at once (see test_run's 429-once)."""
import re

import pytest

from conftest import BEFORE_SEND, WORKED_ARG, assert_lines, send_failure
from homeserver import Answer


def limited(ms=None, headers=()):
    body = {"errcode": "M_LIMIT_EXCEEDED", "error": "Too Many Requests"}
    if ms is not None:
        body["retry_after_ms"] = ms
    return Answer(429, json=body, headers=headers)


LIMIT_LINE = re.escape("M_LIMIT_EXCEEDED (HTTP 429): Too Many Requests")
CASES = [
    # seconds of budget, scripted answers, endpoints the server saw, the waits between the
    # repeated requests (s, at least), the last lines
    pytest.param(1, {"send": [limited(200)]}, ["login", "send", "send", "logout"], [0.2], [],
                 id="a-send-waits-its-retry-after-ms"),
    pytest.param(2, {"send": [limited(headers=(("Retry-After", "1"),))]},
                 ["login", "send", "send", "logout"], [1.0], [], id="or-the-retry-after-header"),
    pytest.param(1, {"send": [limited(300, headers=(("Retry-After", "5"),))]},
                 ["login", "send", "send", "logout"], [0.3], [], id="the-body-before-the-header"),
    pytest.param(1, {"login": [limited(100), limited(100)]}, ["login"] * 3 + ["send", "logout"],
                 [0.1, 0.1], [], id="a-login-waits-too-twice"),
    pytest.param(1, {"send": [limited(600), limited(600)]}, ["login", "send", "send", "logout"],
                 [0.6], [send_failure(LIMIT_LINE)], id="past-the-budget-the-429-line"),
    pytest.param(1, {"send": [limited(5000)]}, ["login", "send", "logout"], [],
                 [send_failure(LIMIT_LINE)], id="a-wait-longer-than-the-budget-is-not-begun"),
    pytest.param(1, {"send": [limited()]}, ["login", "send", "logout"], [],
                 [send_failure(LIMIT_LINE)], id="a-429-without-a-wait-fails"),
    pytest.param(1, {"send": [Answer(503, json={"errcode": "M_UNKNOWN", "error": "busy",
                                                "retry_after_ms": 10})]},
                 ["login", "send", "logout"], [],
                 [send_failure(re.escape("M_UNKNOWN (HTTP 503): busy"))], id="no-other-retry"),
]


@pytest.mark.parametrize("budget,scripts,endpoints,waits,failure", CASES)
def test_rate_limit_wait(tree, hs, budget, scripts, endpoints, waits, failure):
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + f"  rate_limit_wait: {budget}\n")
    for endpoint, answers in scripts.items():
        hs.script(endpoint, *answers)
    r = tree.run(WORKED_ARG, "-")
    assert [q.endpoint for q in hs.requests] == endpoints
    assert r.status == (1 if failure else 0), r.lines()
    assert_lines(r, BEFORE_SEND + failure)
    # Each repetition is the same request, sent no sooner than the answer asked.
    repeated = [(a, b) for a, b in zip(hs.requests, hs.requests[1:]) if a.endpoint == b.endpoint]
    assert [(b.method, b.target, b.body) for a, b in repeated] == [
        (a.method, a.target, a.body) for a, b in repeated]
    assert len(repeated) == len(waits)
    for (a, b), wait in zip(repeated, waits):
        assert b.at - a.at >= wait


def test_the_history_read_waits_too(tree, hs):
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n  rate_limit_wait: 1\n")
    hs.script("messages", limited(50))
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 0, r.lines()
    assert [q.endpoint for q in hs.requests] == ["login", "messages", "messages", "send", "logout"]
