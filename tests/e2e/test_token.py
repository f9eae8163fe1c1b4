"""Runs with an access token in the configuration in place of a password login: one request a
post, the token on each, no login and no logout; and a token that cannot go in a header makes
no request at all."""
import os
import re
import subprocess
from pathlib import Path

import pytest

import homeserver as hsmod
from homeserver import Answer
from conftest import (BEFORE_SEND, BIN, LOGIN_BODY, PASSWORD, ROOM, USER_ID, WORKED_ARG,
                      WORKED_BODY, _SCRUBBED, assert_lines, assert_logout, send_failure,
                      send_target)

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
        carried = q.header("Authorization") == f"Bearer {token}"
        assert carried, "the token did not go along"
        assert PASSWORD.encode() not in q.body + q.target.encode() + repr(q.headers).encode(), \
            "the password went to the server"
    if endpoints:
        assert send_target().fullmatch(hs.requests[0].target)
        assert hs.requests[0].body == WORKED_BODY
    assert len(hs.messages) == (1 if endpoints and status == 0 else 0)
    if settings["token"] == ISSUED:
        alive = token in hs.tokens
        assert alive, "the run ended the token's session"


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


# --- ravelmoor-check with a token, and --new-token ---------------------------------------------

CHECK_BIN = str(Path(BIN).parent / "ravelmoor-check")
WHOAMI = "/_matrix/client/r0/account/whoami"


def check(tree, *args):
    """Runs ravelmoor-check in the tree: (status, stdout lines, the tokens the server issued
    meanwhile). Nothing may go to stderr, no file may be written, and no password or token may
    show, except a token issued meanwhile on an access_token line of its own (--new-token); the
    lines come back with it replaced by <token>, so that no failing assertion shows it."""
    before = set(hsmod.ISSUED_TOKENS)
    env = {k: v for k, v in os.environ.items() if k not in _SCRUBBED}
    p = subprocess.run([CHECK_BIN, *args], cwd=tree.work, env=env, capture_output=True,
                       timeout=60)
    assert p.stderr == b"", "ravelmoor-check wrote on standard error"
    assert sorted(tree.root.iterdir()) == [tree.confdir, tree.work] and \
        not list(tree.work.iterdir()) and list(tree.confdir.iterdir()) == [tree.config], \
        "ravelmoor-check wrote a file"
    out = p.stdout.decode()
    new = hsmod.ISSUED_TOKENS - before
    for token in new:
        shown = out.count(token)
        on_its_line = shown == 0 or (shown == 1 and f"  access_token: '{token}'\n" in out)
        assert on_its_line, "a new token shows elsewhere than on its line"
        out = out.replace(token, "<token>")
    leaked = any(s in out for s in tree.secrets | hsmod.ISSUED_TOKENS)
    assert not leaked, "ravelmoor-check shows a secret"
    return p.returncode, out.split("\n")[:-1], new


def head(tree, url, *settings):
    return [f"ok      config file {tree.config} is a regular file", "ok      config file decodes",
            f'ok      homeserver_url "{url}"', *settings]


def at_server(url, session):
    return [f"ok      server {url} answers as a Matrix homeserver and serves r0", session,
            f"ok      room: the bot is a member of {ROOM}",
            "ok      room: the bot's power level is 0, and messages need 0",
            "ok      room: is not encrypted"]


TOKEN_SET = ['ok      user "bot"', "ok      access_token is set"]
PASSWORD_TOO = ("warning password is set as well, and ravelmoor never sends it while "
                "access_token is set. Remove the password line: the token alone signs the bot "
                "in, and a password in the file is one more secret to lose.")
ENDED_TOKEN = ("FAIL    access token: failed to GET /_matrix/client/r0/account/whoami: "
               "M_UNKNOWN_TOKEN (HTTP 401): Invalid access token passed. The token has ended: "
               "its session was logged out, or its device removed. Make a new one with "
               "ravelmoor-check --new-token, which logs in once with user and password, or ask "
               "the server's admin for one; then replace the access_token line.")
UNUSABLE_LINE = ("FAIL    " + UNUSABLE + ". Write the token on one line, in single quotes, exactly "
                 "as it was issued: access_token: '...'.")
NO_PASSWORD_LOGIN = ("FAIL    login: the server offers no password login (it offers m.login.sso, "
                     "m.login.token). ravelmoor can post with an access token instead: ask the "
                     "server's admin to issue one for the account bot with the server's own "
                     "tools, for example a compatibility token from its authentication service, "
                     "and put it under bot: as access_token: '...'.")
ROOM_SET = f'ok      room_id "{ROOM}"'
# What the check shows after the settings it checks.
DELIVERY = ["ok      edit_in_place is off: every post is a new message", 'ok      msgtype "m.text"']
PASSWORD_SET = ['ok      user "bot"', "ok      password is set"]

CHECKS = [
    # settings, server keywords, lines after homeserver_url, status, endpoints after versions
    pytest.param({"password": None}, {}, TOKEN_SET + [ROOM_SET] + ["at-server"], 0,
                 ["whoami", "devices", "joined_rooms", "state", "state"], id="token-ok"),
    pytest.param({}, {}, TOKEN_SET + [PASSWORD_TOO, ROOM_SET, "at-server"], 0,
                 ["whoami", "devices", "joined_rooms", "state", "state"],
                 id="password-as-well"),
    pytest.param({"password": None, "token": "syt_ended_" + "0" * 30}, {},
                 TOKEN_SET + [ROOM_SET, "server", ENDED_TOKEN], 1, ["whoami"],
                 id="token-ended"),
    pytest.param({"password": None, "token": "syt_two words"}, {},
                 ['ok      user "bot"', UNUSABLE_LINE, ROOM_SET, "server"], 1, [],
                 id="token-with-a-blank"),
    pytest.param({"token": None}, {"login_flows": ("m.login.sso", "m.login.token")},
                 PASSWORD_SET + [ROOM_SET, "server", NO_PASSWORD_LOGIN], 1, ["login"],
                 id="no-password-login"),
]


@pytest.mark.parametrize("settings,server,lines,status,endpoints", CHECKS)
def test_check_with_token(tree, servers, settings, server, lines, status, endpoints):
    hs = servers(**server)
    settings = {"token": ISSUED, **settings}
    token = hs.issue_token() if settings["token"] == ISSUED else settings["token"]
    tree.configure(hs.url, **{**settings, "token": token})
    tree.config.chmod(0o600)
    device = hs.devices.get(token, ("",))[0]
    session = f"ok      access token belongs to {USER_ID}, the device {device}"
    server_ok = f"ok      server {hs.url} answers as a Matrix homeserver and serves r0"
    expected = head(tree, hs.url)
    for line in lines:
        expected += at_server(hs.url, session) if line == "at-server" else \
            [server_ok] if line == "server" else [line] + DELIVERY * (line == ROOM_SET)
    got_status, got, _ = check(tree)
    assert (got_status, got) == (status, expected)
    assert [q.endpoint for q in hs.requests] == ["versions"] + endpoints
    assert all(q.method == "GET" for q in hs.requests), "the check logged in or out"
    if settings["token"] == ISSUED:
        carried = all(q.header("Authorization") == f"Bearer {token}" for q in hs.requests[1:])
        assert carried, "a request went without the token"
        alive = token in hs.tokens
        assert alive, "the check ended the token's session"


def test_new_token_then_a_run_with_it(tree, hs):
    tree.configure(hs.url)
    tree.config.chmod(0o600)
    status, lines, new = check(tree, "--new-token")
    assert status == 0, lines
    (token,) = new
    device = hs.devices[token][0]
    assert lines == head(tree, hs.url, *PASSWORD_SET) + [
        f"ok      server {hs.url} answers as a Matrix homeserver and serves r0",
        f'ok      login as {USER_ID}: a new access token, for the new device {device} named '
        '"ravelmoor", which this check does not log out. Put this line under bot: in the config '
        "file, and remove the password line:",
        "  access_token: '<token>'",
        f"note    The token lasts until its session ends. To end it later, log out the device "
        f"{device} in a client's list of the bot's sessions, or remove it with the server's "
        "admin tools; ravelmoor then fails with M_UNKNOWN_TOKEN until a new token is "
        "configured."]
    assert [(q.method, q.endpoint) for q in hs.requests] == [
        ("GET", "versions"), ("GET", "login"), ("POST", "login"), ("GET", "devices")]
    assert hs.requests[2].body == LOGIN_BODY[:-1] + b',"initial_device_display_name":"ravelmoor"}'
    assert hs.devices[token][1] == "ravelmoor"
    alive = token in hs.tokens
    assert alive, "the check logged the new token out"

    # The printed line, put under bot: in place of the password, is all the next run needs.
    text = tree.config.read_text()
    kept = [line for line in text.splitlines() if not line.startswith("  password:")]
    tree.write_config("\n".join(kept) + "\n" + f"  access_token: '{token}'\n")
    tree.secrets.add(token)
    del hs.requests[:]
    r = tree.run(WORKED_ARG, "-")
    assert (r.status, [q.endpoint for q in hs.requests]) == (0, ["send"]), r.lines()
    carried = hs.requests[0].header("Authorization") == f"Bearer {token}"
    assert carried, "the send went without the new token"


def test_new_token_with_an_older_token_in_the_file(tree, hs):
    tree.configure(hs.url, token=hs.issue_token())
    tree.config.chmod(0o600)
    status, lines, new = check(tree, "--new-token")
    assert status == 0 and len(new) == 1
    assert lines[-2] == ("note    It replaces the access_token line the file holds now; that older "
                         "session stays until its device is logged out.")


NEW_TOKEN_FAILURES = [
    pytest.param({"password": "not-the-password"}, {},
                 "FAIL    login: failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): "
                 "Invalid username or password. Check user and password: user is the bot's user "
                 "name or its whole user ID; single quotes keep a password as written.",
                 ["versions", "login", "login"], id="wrong-password"),
    pytest.param({}, {"login_flows": ("m.login.sso", "m.login.token")}, NO_PASSWORD_LOGIN,
                 ["versions", "login"], id="no-password-login"),
    pytest.param({"password": None, "token": "syt_x" * 8}, {},
                 "FAIL    password is not set. Put the bot's password under bot:, in single "
                 "quotes, as password: '...'.", [], id="no-password"),
]


@pytest.mark.parametrize("settings,server,line,endpoints", NEW_TOKEN_FAILURES)
def test_new_token_failures(tree, servers, settings, server, line, endpoints):
    hs = servers(**server)
    tree.configure(hs.url, **settings)
    tree.config.chmod(0o600)
    status, lines, new = check(tree, "--new-token")
    assert (status, lines[-1], new) == (1, line, set())
    assert [q.endpoint for q in hs.requests] == endpoints


def test_unreadable_login_types_leave_the_login_to_tell(tree, hs):
    """A server whose GET /login fails still gets the login, which shows what it takes."""
    hs.script("login", Answer(500, json={"errcode": "M_UNKNOWN", "error": "no flows here"}))
    tree.configure(hs.url)
    tree.config.chmod(0o600)
    status, lines, _ = check(tree)
    assert status == 0, lines
    at = lines.index("warning login: the server does not list its login types: failed to GET "
                     "/_matrix/client/r0/login: M_UNKNOWN (HTTP 500): no flows here.")
    assert lines[at + 1] == f"ok      login as {USER_ID}"
    assert [(q.method, q.endpoint) for q in hs.requests][1:3] == [("GET", "login"),
                                                                 ("POST", "login")]


@pytest.mark.parametrize("user,warned", [
    pytest.param("@carol:localhost", True, id="another-whole-user-id"),
    pytest.param("carol", True, id="another-user-name"),
    pytest.param(USER_ID, False, id="the-bot-s-user-id"),
    pytest.param("BOT", False, id="the-bot-s-name-in-capitals"),
])
def test_check_warns_of_a_token_of_another_user(tree, hs, user, warned):
    token = hs.issue_token()
    tree.configure(hs.url, user=user, password=None, token=token)
    tree.config.chmod(0o600)
    status, got, _ = check(tree)
    session = f"ok      access token belongs to {USER_ID}, the device {hs.devices[token][0]}"
    warning = (f'warning access token: it belongs to {USER_ID}, but user is "{user}". ravelmoor '
               "posts as the token's user, and with edit_in_place looks for the day's message "
               "among the messages of user when it is a whole user ID: make a token of the bot "
               "with ravelmoor-check --new-token, or correct user.")
    server = at_server(hs.url, session)
    assert (status, got) == (0, head(tree, hs.url, f'ok      user "{user}"',
                                     "ok      access_token is set", ROOM_SET, *DELIVERY)
                             + server[:2] + [warning] * warned + server[2:])


def other_devices_line(ids):
    one = len(ids) == 1
    return (f"warning devices: the bot has {len(ids)} other device{'' if one else 's'} named "
            f"\"ravelmoor\": {', '.join(ids)}. {'It keeps' if one else 'Each keeps'} a live "
            "access token that this configuration does not use, for example from a --new-token "
            "whose output was lost: log out those you do not use in a client's list of the bot's "
            "sessions, or remove them with the server's admin tools.")


def test_new_token_and_the_check_list_other_ravelmoor_devices(tree, hs):
    """Two lost --new-token outputs and a device of another name: --new-token names the two
    besides its own new one, and the check with the new token names the same two."""
    lost = [hs.devices[hs.issue_token("ravelmoor")][0] for _ in range(2)]
    hs.issue_token("Element on a phone")
    hs.tokens[hs.issue_token("ravelmoor")] = "@carol:localhost"  # another user's
    tree.configure(hs.url)
    tree.config.chmod(0o600)
    status, lines, (token,) = check(tree, "--new-token")
    assert status == 0, lines
    assert lines[-1] == other_devices_line(lost)
    tree.configure(hs.url, password=None, token=token)
    tree.config.chmod(0o600)
    status, lines, _ = check(tree)
    assert status == 0, lines
    session = f"ok      access token belongs to {USER_ID}, the device {hs.devices[token][0]}"
    assert lines[lines.index(session) + 1] == other_devices_line(lost)
