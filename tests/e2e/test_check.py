"""ravelmoor-check: the admin's checklist, against the scripted homeserver. Each case is a
configuration and a server, and the line that names the fix."""
import os
import re
import subprocess
from pathlib import Path

import pytest

import homeserver as hsmod
from conftest import ALIAS, BIN, LOGIN, PASSWORD, ROOM, USER_ID, _SCRUBBED, assert_logout
from homeserver import redirect

CHECK_BIN = os.environ.get("RAVELMOOR_CHECK_BIN") or str(Path(BIN).parent / "ravelmoor-check")


class Check:
    def __init__(self, status, stdout):
        self.status = status
        self.lines = stdout.split("\n")[:-1]

    def has(self, line):
        return line in self.lines


def run_check(tree, *args, env=None):
    """Runs ravelmoor-check in the tree; fails the test when a password or an issued access
    token shows on stdout or stderr, or when it writes on stderr."""
    full_env = {k: v for k, v in os.environ.items() if k not in _SCRUBBED}
    full_env.update(env or {})
    p = subprocess.run([CHECK_BIN, *args], cwd=tree.work, env=full_env, capture_output=True,
                       timeout=60)
    out = (p.stdout + p.stderr).decode("utf-8", "surrogateescape").lower()
    assert not any(s.lower() in out for s in tree.secrets | hsmod.ISSUED_TOKENS), \
        "the check shows a secret"
    assert p.stderr == b""
    assert sorted(tree.root.iterdir()) == [tree.confdir, tree.work], "the check wrote a file"
    assert list(tree.work.iterdir()) == [], "the check wrote a file"
    return Check(p.returncode, p.stdout.decode())


def config_text(url, user="bot", password=PASSWORD, room=ROOM):
    return (f"bot:\n  homeserver_url: {url}\n  user: {user}\n  password: '{password}'\n"
            f"  room_id: '{room}'\n")


def good_lines(tree, url, room=ROOM):
    path = str(tree.config)
    return [f"ok      config file {path} is a regular file",
            "ok      config file decodes",
            f'ok      homeserver_url "{url}"',
            'ok      user "bot"',
            "ok      password is set",
            f'ok      room_id "{room}"',
            "ok      edit_in_place is off: every post is a new message",
            'ok      msgtype "m.text"',
            f"ok      server {url} answers as a Matrix homeserver and serves r0",
            f"ok      login as {USER_ID}",
            f"ok      room: the bot is a member of {room}",
            "ok      room: the bot's power level is 0, and messages need 0",
            "ok      room: is not encrypted",
            "ok      logout: the check's session has ended, and no device of it stays behind"]


def assert_one_logout(hs):
    """Exactly one logout, of the session the one login opened, and nothing sent."""
    logins = [q for q in hs.requests if q.endpoint == "login" and q.method == "POST"]
    logouts = [q for q in hs.requests if q.endpoint == "logout"]
    assert len(logins) == 1 and len(logouts) == 1
    assert_logout(logouts[0], logins[0])
    assert not hs.messages and all(q.endpoint != "send" for q in hs.requests)


def test_good_setup_is_all_ok(tree, hs):
    tree.write_config(config_text(hs.url))
    tree.config.chmod(0o600)
    r = run_check(tree)
    assert (r.status, r.lines) == (0, good_lines(tree, hs.url))
    assert [(q.method, q.path) for q in hs.requests] == [
        ("GET", "/_matrix/client/versions"), ("GET", LOGIN), ("POST", LOGIN),
        ("GET", "/_matrix/client/r0/devices"), ("GET", "/_matrix/client/r0/joined_rooms"),
        ("GET", "/_matrix/client/r0/rooms/%21room:localhost/state/m.room.power_levels"),
        ("GET", "/_matrix/client/r0/rooms/%21room:localhost/state/m.room.encryption"),
        ("POST", "/_matrix/client/r0/logout")]
    assert hs.requests[2].body == ('{"type":"m.login.password","identifier":{"type":"m.id.user",'
                                   f'"user":"bot"}},"password":"{PASSWORD}"}}').encode()
    assert_one_logout(hs)


# The mistakes of a new admin: the file's text (with {url} for the server) and the line that
# names the fix. Each fails.
MISTAKES = [
    pytest.param("bot:\n  homeserver_url: {url}\n  user: @bot:localhost\n",
                 "FAIL    config file: failed to unmarshal config yaml: line 3: found character "
                 "that cannot start any token. Line 3: the value of user begins with \"@\", with "
                 "which YAML does not let a plain value begin. Put the whole value in single "
                 "quotes: user: '@bot:localhost'", id="unquoted-at"),
    pytest.param("bot:\n  homeserver_url: {url}\n\tuser: bot\n",
                 "FAIL    config file: failed to unmarshal config yaml: line 3: found a tab "
                 "character that violates indentation. Line 3 holds a tab, and YAML indents with "
                 "blanks only: replace the tab with blanks.", id="tab"),
    pytest.param("bot:\n  homeserver_url: {url}\n  user: bot\n  password: 'x'\n"
                 "  room_id: !AbC:localhost\n",
                 "FAIL    room_id is not set. Put the room's ID under bot:, in single quotes, as "
                 "room_id: '!AbCdEf:example.org'; the room's settings show it. Line 5: the value "
                 "of room_id begins with \"!\", which YAML reads as a type tag, and the value is "
                 "lost. Put the whole value in single quotes: room_id: '!AbC:localhost'",
                 id="unquoted-tag"),
    pytest.param("bot:\n  homeserver: {url}\n  user: bot\n",
                 "FAIL    homeserver_url is not set. Put the homeserver's address under bot:, as "
                 "homeserver_url: https://matrix.example.org. A key that ravelmoor does not read "
                 "is reported above.", id="misspelled-key"),
    pytest.param("Bot:\n  homeserver_url: {url}\n",
                 "warning config file line 1: the key \"Bot\" at the top level is not one "
                 "ravelmoor reads; it ignores the key and its value. The settings go under bot:, "
                 "in lower case.", id="capital-bot"),
    pytest.param("", "FAIL    homeserver_url is not set. Put the homeserver's address under bot:, "
                 "as homeserver_url: https://matrix.example.org.", id="empty-file"),
    pytest.param("bot:\n  homeserver_url: {url}\n  user: bot\n  password: \"Sch\\ule\"\n",
                 "FAIL    config file: failed to unmarshal config yaml: line 4: did not find "
                 "expected hexdecimal number. Line 4 has a backslash inside double quotes, which "
                 "YAML reads as an escape. Put the value in single quotes instead, where a "
                 "backslash is an ordinary character: 'like\\this'.",
                 id="backslash-in-double-quotes"),
    pytest.param("- bot\n", "FAIL    config file: failed to unmarshal config yaml: unmarshal "
                 "errors: line 1: cannot unmarshal !!seq into config.Config. The file must be a "
                 "mapping: a line bot: and under it, indented by two blanks, one line per setting "
                 "(homeserver_url, user, password, room_id), as key: value.", id="not-a-mapping"),
    pytest.param(config_text("localhost:{port}"),
                 "FAIL    homeserver_url \"localhost:{port}\" reads as the scheme \"localhost\", "
                 "and ravelmoor speaks only http and https. Write it with its scheme: "
                 "https://localhost:{port}, or http:// for a server without TLS.",
                 id="no-scheme"),
    pytest.param(config_text("http://bot:Ui/Pass9@127.0.0.1:{port}"),
                 "FAIL    homeserver_url: parse \"http://bot:***@127.0.0.1:{port}\": invalid port "
                 "\"***\" after host. A \"/\", \"?\" or \"#\" in the password of the address "
                 "must be written %2F, %3F or %23; better, keep the password out of the address.",
                 id="slash-in-address-password"),
]


@pytest.mark.parametrize("text,line", MISTAKES)
def test_mistake_gets_its_fix(tree, hs, text, line):
    fill = lambda s: s.replace("{url}", hs.url).replace("{port}", str(hs.port))  # noqa: E731
    tree.write_config(fill(text))
    tree.config.chmod(0o600)
    r = run_check(tree)
    assert r.has(fill(line)), r.lines
    assert r.status == 1
    # Only a room_id that cannot work leaves the checks of the server and the login to make.
    asks = "room_id: !" in text
    assert bool(hs.requests) == asks, hs.requests


def test_group_readable_file_warns(tree, hs):
    tree.write_config(config_text(hs.url))
    tree.config.chmod(0o640)
    r = run_check(tree)
    assert r.status == 0
    assert r.lines[1] == ("warning config file is readable by group or others (mode 0640). It "
                          "holds the bot's password: let only its owner read it (chmod 600).")


def test_missing_file(tree):
    r = run_check(tree)
    assert (r.status, r.lines) == (1, [
        f"FAIL    config file {tree.config}: failed to load yaml file open "
        "../ravelmoor/config.yaml: no such file or directory. ravelmoor reads "
        "../ravelmoor/config.yaml from the directory it runs in: create the file there, or run "
        "this check from that directory."])


def test_alias_gives_the_room_id_to_paste(tree, servers):
    hs = servers(aliases={ALIAS: ROOM}, rooms=(ROOM,))
    tree.write_config(config_text(hs.url, room=ALIAS))
    tree.config.chmod(0o600)
    r = run_check(tree)
    assert r.status == 1
    at = r.lines.index(f'FAIL    room_id "{ALIAS}" is a room alias, which ravelmoor sends as a '
                       f'room ID. The alias names the room {ROOM}: put this line under bot: in '
                       'its place:')
    assert r.lines[at + 1] == f"  room_id: '{ROOM}'"
    # The checks of the room go on with the room the alias names.
    assert f"ok      room: the bot is a member of {ROOM}" in r.lines
    assert hs.requests[1].path == "/_matrix/client/r0/directory/room/%23alias:localhost"
    assert_one_logout(hs)


def test_invited_bot_joins_with_join(tree, servers):
    hs = servers(rooms=(), invites=(ROOM,))
    tree.write_config(config_text(hs.url))
    tree.config.chmod(0o600)
    r = run_check(tree)
    assert r.status == 1
    assert r.has(f"FAIL    room: the bot is invited to {ROOM} but has not joined it. ravelmoor "
                 "cannot accept invitations: run ravelmoor-check --join once.")
    assert ROOM not in hs.rooms
    r = run_check(tree, "--join")
    assert r.status == 0, r.lines
    assert r.has(f"ok      room: the bot was invited to {ROOM} and has joined it now")
    joins = [q for q in hs.requests if q.endpoint == "join"]
    assert [(q.method, q.path, q.body) for q in joins] == [
        ("POST", "/_matrix/client/r0/rooms/%21room:localhost/join", b"{}")]
    assert ROOM in hs.rooms
    sync = next(q for q in hs.requests if q.endpoint == "sync")
    assert "timeout=0" in sync.query and "filter=" in sync.query


def test_bad_join_answer_names_the_join(tree, servers):
    hs = servers(rooms=(), invites=(ROOM,))
    hs.script("join", hsmod.Answer(200, b"[1]"))
    tree.write_config(config_text(hs.url))
    r = run_check(tree, "--join")
    assert r.status == 1
    assert r.lines[-2:] == [
        f"FAIL    room: the bot is invited to {ROOM}, and joining failed: failed to unmarshal "
        "response body: json: cannot unmarshal array into JoinAnswer.",
        "ok      logout: the check's session has ended, and no device of it stays behind"]
    assert_one_logout(hs)


def test_bot_neither_member_nor_invited(tree, servers):
    hs = servers(rooms=())
    tree.write_config(config_text(hs.url))
    r = run_check(tree)
    assert r.status == 1
    assert r.lines[-2:] == [
        f"FAIL    room: the bot is not a member of {ROOM}, and not invited to it. Invite "
        f"{USER_ID} into the room, then run ravelmoor-check --join.",
        "ok      logout: the check's session has ended, and no device of it stays behind"]
    assert_one_logout(hs)


def test_encrypted_room_warns_and_passes(tree, servers):
    hs = servers(encrypted=(ROOM,))
    tree.write_config(config_text(hs.url))
    r = run_check(tree)
    assert r.status == 0
    assert r.has(f"warning room {ROOM} is encrypted (m.megolm.v1.aes-sha2): ravelmoor posts the "
                 "plan unencrypted, and readers' clients may flag its messages for that. Use a "
                 "room without encryption; a room's encryption cannot be turned off.")


LEVELS = [
    # content of m.room.power_levels, the bot's level, what messages need, ok
    ({"users": {USER_ID: 10}, "events": {"m.room.message": 50}, "events_default": 0}, 10, 50,
     False),
    ({"users_default": 0, "events_default": 50}, 0, 50, False),
    ({"users": {USER_ID: 50}, "events_default": 50, "events": {"m.room.name": 100}}, 50, 50,
     True),
]


@pytest.mark.parametrize("content,mine,needed,ok", LEVELS)
def test_power_levels(tree, servers, content, mine, needed, ok):
    hs = servers(power_levels={ROOM: content})
    tree.write_config(config_text(hs.url))
    r = run_check(tree)
    both = f"the bot's power level is {mine}, and messages need {needed}"
    if ok:
        assert (r.status, r.has(f"ok      room: {both}")) == (0, True), r.lines
    else:
        assert r.status == 1
        assert r.has(f"FAIL    room: {both}. Give the bot a level of at least {needed}, or lower "
                     "the level that sending messages needs, in the room's settings."), r.lines
    assert_one_logout(hs)


def test_wrong_password_fails_without_logout(tree, hs):
    tree.write_config(config_text(hs.url, password="not-" + PASSWORD))
    tree.secrets.add("not-" + PASSWORD)
    r = run_check(tree)
    assert r.status == 1
    assert r.lines[-1] == (
        "FAIL    login: failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): Invalid "
        "username or password. Check user and password: user is the bot's user name or its "
        "whole user ID; single quotes keep a password as written.")
    assert all(q.endpoint != "logout" for q in hs.requests)


def test_redirect_to_https_names_the_address(tree, servers, pki):
    tls = servers(tls=pki.local)
    front = servers()
    front.script("/_matrix/client/versions",
                 redirect(301, f"{tls.url}/_matrix/client/versions"))
    url = f"http://bot:{PASSWORD}@127.0.0.1:{front.port}"
    tree.write_config(config_text(url))
    tree.secrets.add(PASSWORD)
    r = run_check(tree, env={"SSL_CERT_FILE": pki.ca})
    assert r.status == 1
    assert r.lines[-1] == (
        f"FAIL    server redirects GET http://bot:***@127.0.0.1:{front.port}/_matrix/client/"
        f"versions to {tls.url}/_matrix/client/versions (301 Moved Permanently). ravelmoor's "
        "login would go on as a GET after it, and fail. Configure the address it leads to: "
        f"homeserver_url: {tls.url}")
    assert [q.endpoint for q in front.requests + tls.requests] == ["versions", "versions"]


def test_https_address_on_a_plain_port(tree, hs):
    tree.write_config(config_text(f"https://127.0.0.1:{hs.port}"))
    r = run_check(tree)
    assert r.status == 1
    assert re.fullmatch(
        re.escape(f'FAIL    server: request error: Get "https://127.0.0.1:{hs.port}/_matrix/'
                  'client/versions": ') + r".+\. " + re.escape(
            f"The server answers plain http on this port: configure homeserver_url: "
            f"http://127.0.0.1:{hs.port}, or the port where it serves https."), r.lines[-1])


@pytest.mark.parametrize("trusted", [True, False], ids=["ca-trusted", "ca-not-trusted"])
def test_http_address_on_a_tls_port(tree, servers, pki, trusted):
    hs = servers(tls=pki.local)
    tree.write_config(config_text(f"http://127.0.0.1:{hs.port}"))
    r = run_check(tree, env={"SSL_CERT_FILE": pki.ca} if trusted else {})
    assert r.status == 1
    assert r.lines[-1].endswith(f"The server speaks https on this port: configure "
                                f"homeserver_url: https://127.0.0.1:{hs.port}."), r.lines


def test_untrusted_certificate_names_ssl_cert_file(tree, servers, pki):
    hs = servers(tls=pki.local)
    tree.write_config(config_text(hs.url))
    r = run_check(tree)
    assert r.status == 1
    assert re.fullmatch(
        re.escape(f'FAIL    server: request error: Get "{hs.url}/_matrix/client/versions": ')
        + r".*certificate.*\. " + re.escape(
            "The server's certificate is not trusted, or not made out to this host. If it comes "
            "from a private CA, set SSL_CERT_FILE to that CA's certificate (a PEM file) for "
            "ravelmoor and this check; else configure the name the certificate is made out "
            "to."), r.lines[-1]), r.lines


@pytest.mark.parametrize("versions,status,line", [
    (("v1.1", "v1.2"), 0, "ok      server {url} answers as a Matrix homeserver and serves v3, "
     "not r0 (it lists v1.1, v1.2): ravelmoor sends each run's first request on r0, then every "
     "request on v3"),
    (("r1.0",), 0, "warning server {url} lists no r0 version (it lists r1.0). This "
     "program's requests use the r0 paths, which such a server may refuse; the login below shows "
     "whether it takes them."),
    ((), 1, "FAIL    server {url} lists no client API versions. It is most likely no Matrix "
     "homeserver: configure the address that clients use."),
], ids=["v3-without-r0", "neither-r0-nor-v3", "without-any"])
def test_server_versions(tree, servers, versions, status, line):
    hs = servers(versions=versions)
    tree.write_config(config_text(hs.url))
    r = run_check(tree)
    assert r.status == status
    assert r.has(line.format(url=hs.url)), r.lines
    if not versions:
        assert [q.endpoint for q in hs.requests] == ["versions"]


@pytest.mark.parametrize("missing,line", [
    ("user", "FAIL    user is not set. Put the bot's user name under bot:, as user: bot, or its "
     "whole user ID in single quotes, as user: '@bot:example.org'."),
    ("password", "FAIL    password is not set. Put the bot's password under bot:, in single "
     "quotes, as password: '...'."),
])
def test_missing_credential_fails_without_login(tree, hs, missing, line):
    text = config_text(hs.url)
    tree.write_config("".join(row for row in text.splitlines(keepends=True)
                              if not row.startswith(f"  {missing}:")))
    r = run_check(tree)
    assert r.status == 1
    assert r.has(line), r.lines
    assert [q.endpoint for q in hs.requests] == ["versions"]


@pytest.mark.parametrize("args", [["--joint"], ["--join", "x"], ["-"], ["--new-token", "--join"],
                                  ["--new-tokens"]])
def test_usage(tree, args):
    p = subprocess.run([CHECK_BIN, *args], cwd=tree.work, capture_output=True, timeout=60)
    assert (p.returncode, p.stdout, p.stderr) == (
        2, b"", b"usage: ravelmoor-check [--join | --new-token]\n")


EDITS = [
    # power levels of the room, scripted history answers, the lines of the edit checks, status
    pytest.param(None, [], ["ok      room: the bot can read its messages in the room's history",
                            "ok      room: the bot's power level is 0, and redactions need 0"], 0,
                 id="all-ok"),
    pytest.param({"users": {USER_ID: 10}, "events": {"m.room.redaction": 50}}, [],
                 ["ok      room: the bot can read its messages in the room's history",
                  "warning room: the bot's power level is 10, and redactions need 50. A part "
                  "that a shorter plan no longer needs is then edited to say so instead of being "
                  "removed: give the bot a level of at least 50, or lower the level that "
                  "redactions need (m.room.redaction), in the room's settings."], 0,
                 id="redaction-needs-a-higher-level"),
    pytest.param(None, [hsmod.Answer(403, json={"errcode": "M_FORBIDDEN", "error": "no"})],
                 ["FAIL    room: the bot cannot read the room's history: failed to GET "
                  "/_matrix/client/r0/rooms/!room:localhost/messages: M_FORBIDDEN (HTTP 403): "
                  "no. With edit_in_place each run finds the day's message there, and without "
                  "it every run posts a new one: let members read the history in the room's "
                  "settings, or set edit_in_place: false.",
                  "ok      room: the bot's power level is 0, and redactions need 0"], 1,
                 id="history-unreadable"),
]


@pytest.mark.parametrize("levels,history,lines,status", EDITS)
def test_edit_in_place_needs_history_and_redaction(tree, servers, levels, history, lines, status):
    hs = servers(power_levels={ROOM: levels} if levels else None)
    hs.script("messages", *history)
    tree.write_config(config_text(hs.url) + "  edit_in_place: on\n  msgtype: m.notice\n")
    tree.config.chmod(0o600)
    r = run_check(tree)
    good = good_lines(tree, hs.url)
    good[6:8] = ["ok      edit_in_place is on: a day's first post is a new message, and later "
                 "posts of the day edit it", 'ok      msgtype "m.notice"']
    if levels:
        good[11] = "ok      room: the bot's power level is 10, and messages need 0"
    assert (r.status, r.lines) == (status, good[:12] + lines + good[12:])
    reads = [q for q in hs.requests if q.endpoint == "messages"]
    assert [(q.method, q.query.startswith("dir=b&filter=")) for q in reads] == [("GET", True)]
    # The power levels are read once, for both the message and the redaction level.
    assert [q.path for q in hs.requests].count(
        "/_matrix/client/r0/rooms/%21room:localhost/state/m.room.power_levels") == 1
    assert_one_logout(hs)


@pytest.mark.parametrize("output", ["closed", "read-one-line"])
def test_lost_output_still_logs_out(tree, hs, output):
    """A checklist nobody reads (1>&-, | head -n 1) loses only its lines: the check goes on to
    the logout and its status."""
    tree.write_config(config_text(hs.url))
    tree.config.chmod(0o600)
    env = {k: v for k, v in os.environ.items() if k not in _SCRUBBED}
    if output == "closed":
        p = subprocess.run(["/bin/sh", "-c", 'exec "$0" 1>&-', CHECK_BIN], cwd=tree.work, env=env,
                           stderr=subprocess.PIPE, timeout=60)
        status, stderr = p.returncode, p.stderr
    else:
        with subprocess.Popen([CHECK_BIN], cwd=tree.work, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as p:
            assert p.stdout.readline().startswith(b"ok      config file ")
            p.stdout.close()
            stderr = p.stderr.read()
            status = p.wait(timeout=60)
    assert (status, stderr) == (0, b"")
    assert_one_logout(hs)
