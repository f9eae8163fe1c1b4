"""A server or a proxy whose error text echoes the access token: the run's lines and the
check's output show it as "***". The tree's run and run_check fail a test on any issued token
in the output; here each case also pins the masked line."""
import re

import pytest

from conftest import BEFORE_SEND, ROOM, WORKED_ARG, assert_lines, send_failure
from homeserver import Answer
from test_check import config_text, run_check

ECHO = {"errcode": "M_FORBIDDEN", "error": "token {token} may not post here"}
MASKED = re.escape("M_FORBIDDEN (HTTP 403): token *** may not post here")


@pytest.mark.parametrize("mode", ["password", "token"])
def test_run_masks_the_token_in_a_servers_text(tree, hs, mode):
    tree.configure(hs.url, token=hs.issue_token() if mode == "token" else None)
    hs.script("send", Answer(403, json=ECHO, echo_token=True))
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 1
    assert_lines(r, BEFORE_SEND + [send_failure(MASKED)])
    assert b"{token}" not in hs.requests[-1 if mode == "token" else -2].answer.body


def test_check_masks_the_configured_token(tree, hs):
    token = hs.issue_token()
    tree.write_config(config_text(hs.url) + f"  access_token: '{token}'\n")
    tree.config.chmod(0o600)
    hs.script("whoami", Answer(401, json={"errcode": "M_UNKNOWN_TOKEN",
                                          "error": "{token} is unknown"}, echo_token=True))
    r = run_check(tree)
    assert r.status == 1
    assert [line for line in r.lines if line.startswith("FAIL")] == [
        "FAIL    access token: failed to GET /_matrix/client/r0/account/whoami: M_UNKNOWN_TOKEN "
        "(HTTP 401): *** is unknown. The token has ended: its session was logged out, or its "
        "device removed. Make a new one with ravelmoor-check --new-token, which logs in once "
        "with user and password, or ask the server's admin for one; then replace the "
        "access_token line."]


def test_check_masks_its_logins_token(tree, hs):
    tree.write_config(config_text(hs.url))
    tree.config.chmod(0o600)
    hs.script("joined_rooms", Answer(403, json=ECHO, echo_token=True))
    r = run_check(tree)
    assert "FAIL    room: failed to GET /_matrix/client/r0/joined_rooms: M_FORBIDDEN (HTTP 403): " \
           "token *** may not post here." in r.lines, r.lines
    assert any(q.endpoint == "logout" for q in hs.requests)
