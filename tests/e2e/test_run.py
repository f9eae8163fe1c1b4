"""Whole notification runs against the scripted homeserver: log lines, status, and the requests
on the wire, byte for byte; and every way a run can fail."""
import base64
import json
import re
import select
import subprocess
import sys
import time
import urllib.request
from pathlib import Path

import pytest

from conftest import (BEFORE_SEND, FORBIDDEN_LOGIN, LOGIN, LOGIN_BODY, LOGOUT, PASSWORD, ROOM,
                      USER, USER_ID, WAIT, WORKED_ARG, WORKED_BODY, WORKED_LOG, assert_lines,
                      assert_logout, content_json, payload, send_failure, send_target,
                      session_token, version)
from homeserver import Answer


TODAY = {"hour": "3", "class": "7b", "representative": "TZ", "teacher": "RW",
         "subject": "Mathe", "room": "B12", "note": ""}
NEXT = {"hour": "1", "class": "9a", "representative": "PL", "teacher": "KS",
        "subject": "Englisch", "room": "A3", "note": "Aufgaben im Buch"}
TODAY_ARG, TODAY_LOG = payload([TODAY]), "[{3 7b TZ RW Mathe B12 }]"
NEXT_LOG = "[{1 9a PL KS Englisch A3 Aufgaben im Buch}]"

BOTH_HTML = ("<b>Vertretung - Heute</b><br>Stunde: <b>3</b><br>Klasse: <b>7b</b><br>Vertreter: "
             "<b>TZ</b><br>Lehrer: <b>RW</b><br>Fach: <b>Mathe</b><br>Raum: <b>B12</b><br>"
             "Hinweis: <b></b><br><br><b>Vertretung - Nächster Tag</b><br>Stunde: <b>1</b><br>"
             "Klasse: <b>9a</b><br>Vertreter: <b>PL</b><br>Lehrer: <b>KS</b><br>Fach: "
             "<b>Englisch</b><br>Raum: <b>A3</b><br>Hinweis: <b>Aufgaben im Buch</b><br>")
NEXT_TEXT = ("**Vertretung - Nächster Tag**\nStunde: **1**\nKlasse: **9a**\nVertreter: **PL**\n"
             "Lehrer: **KS**\nFach: **Englisch**\nRaum: **A3**\nHinweis: **Aufgaben im Buch**")
BOTH_TEXT = ("**Vertretung - Heute**\nStunde: **3**\nKlasse: **7b**\nVertreter: **TZ**\n"
             "Lehrer: **RW**\nFach: **Mathe**\nRaum: **B12**\nHinweis: ****\n\n" + NEXT_TEXT)
# The next day alone, with a second entry that is null (all fields empty).
NEXT2_ARG = payload([NEXT, None])
NEXT2_LOG = "[{1 9a PL KS Englisch A3 Aufgaben im Buch} {      }]"
NEXT2_HTML = ("<br><b>Vertretung - Nächster Tag</b><br>Stunde: <b>1</b><br>Klasse: <b>9a</b><br>"
              "Vertreter: <b>PL</b><br>Lehrer: <b>KS</b><br>Fach: <b>Englisch</b><br>Raum: "
              "<b>A3</b><br>Hinweis: <b>Aufgaben im Buch</b><br><br>Stunde: <b></b><br>Klasse: "
              "<b></b><br>Vertreter: <b></b><br>Lehrer: <b></b><br>Fach: <b></b><br>Raum: "
              "<b></b><br>Hinweis: <b></b><br>")
NEXT2_TEXT = (NEXT_TEXT + "\n\nStunde: ****\nKlasse: ****\nVertreter: ****\nLehrer: ****\n"
              "Fach: ****\nRaum: ****\nHinweis: ****")
EMPTY_ARG, NULL_ARG = payload([]), base64.b64encode(b"null").decode()

WHOLE_RUNS = [
    pytest.param(WORKED_ARG, "-", ["3", WORKED_ARG, WORKED_LOG, f"[] {WORKED_LOG}"],
                 WORKED_BODY, id="today-only"),
    pytest.param("-", NEXT2_ARG, ["3", "-", f"{NEXT2_LOG} []"],
                 content_json(NEXT2_TEXT, NEXT2_HTML), id="next-day-only"),
    pytest.param(TODAY_ARG, payload([NEXT]),
                 ["3", TODAY_ARG, TODAY_LOG, f"{NEXT_LOG} {TODAY_LOG}"],
                 content_json(BOTH_TEXT, BOTH_HTML), id="both-days"),
    pytest.param("-", "-", ["3", "-", "[] []"], None, id="both-skipped"),
    pytest.param(EMPTY_ARG, EMPTY_ARG, ["3", EMPTY_ARG, "[]", "[] []"], None,
                 id="two-empty-arrays"),
    pytest.param(NULL_ARG, "-", ["3", NULL_ARG, "[]", "[] []"], None, id="null-and-skipped"),
]


@pytest.mark.parametrize("today,next_day,lines,body", WHOLE_RUNS)
def test_whole_run(tree, hs, today, next_day, lines, body):
    tree.configure(hs.url)
    r = tree.run(today, next_day)
    assert r.status == 0
    assert_lines(r, lines)
    login, *sends, logout = hs.requests
    assert (login.method, login.target, login.body) == ("POST", LOGIN, LOGIN_BODY)
    assert_logout(logout, login)
    if body is None:
        assert sends == [] and hs.messages == []
    else:
        (send,) = sends
        assert send.method == "PUT" and send_target().fullmatch(send.target), send.target
        assert send.body == body
        assert [(m["room_id"], m["type"], m["sender"]) for m in hs.messages] == [
            (ROOM, "m.room.message", USER_ID)]


HOSTILE = {"hour": "3", "class": "\x1b[31m7b", "representative": "", "teacher": "Müller",
           "subject": "a\tb", "room": "5 €", "note": "x\n2026/01/01 00:00:00 forged"}
HOSTILE_ARG = payload([HOSTILE])
HOSTILE_LOG = r"[{3 \x1b[31m7b  Müller a\tb 5 € x\n2026/01/01 00:00:00 forged}]"
FORGED = "x\n2026/01/01 00:00:00 forged\x1b[2J"


@pytest.mark.parametrize("args,status,lines", [
    pytest.param((HOSTILE_ARG, "-"), 0, ["3", HOSTILE_ARG, HOSTILE_LOG, f"[] {HOSTILE_LOG}"],
                 id="entry-values"),
    pytest.param((FORGED, "-"), 1,
                 ["3", r"x\n2026/01/01 00:00:00 forged\x1b[2J",
                  "illegal base64 data at input byte 12"], id="argument-with-line-break"),
    pytest.param((b"\xff\xc3\xa4", "-"), 1, ["3", "\\xffä", "illegal base64 data at input byte 0"],
                 id="argument-not-utf-8"),
])
def test_outside_texts_stay_on_their_line(tree, hs, args, status, lines):
    """The caller's argument and the entries' values are written with their printable text as it
    is and everything else escaped: no line of the log is theirs."""
    tree.configure(hs.url)
    r = tree.run(*args)
    assert r.status == status
    assert_lines(r, lines)
    assert r.stderr.count("\n") == len(lines)


def test_headers_transaction_and_connection(tree, hs):
    # A cookie the login answer sets must not come back: the client keeps no cookies.
    hs.script("login", Answer(passthrough=True, headers=(("Set-Cookie", "sid=abc; Path=/"),)))
    tree.configure(hs.url)
    before = time.time_ns()
    r = tree.run(WORKED_ARG, "-")
    after = time.time_ns()
    assert r.status == 0
    login, send, logout = hs.requests
    token = session_token(login)
    for q, auth in ((login, None), (send, f"Bearer {token}"), (logout, f"Bearer {token}")):
        assert q.version == "HTTP/1.1"
        assert q.header("Host") == f"127.0.0.1:{hs.port}"
        assert q.header("User-Agent") == f"ravelmoor/{version()}"
        assert q.header("Content-Type") == "application/json"
        assert q.header("Content-Length") == str(len(q.body))
        assert q.header("Accept-Encoding") == "gzip"
        assert q.header("Authorization") == auth
        assert q.header("Cookie") is None
    assert before <= int(send_target().fullmatch(send.target).group(1)) <= after
    assert send.conn == login.conn, "the send did not reuse the login's connection"
    assert logout.conn == login.conn, "the logout did not reuse the login's connection"


LOGIN_BODIES = [
    pytest.param(USER, PASSWORD, True, LOGIN_BODY, id="user-and-password"),
    pytest.param(USER_ID, PASSWORD, True,
                 b'{"type":"m.login.password","identifier":{"type":"m.id.user",'
                 b'"user":"@bot:localhost"},"password":"' + PASSWORD.encode() + b'"}',
                 id="full-user-id"),
    pytest.param("", PASSWORD, False,
                 b'{"type":"m.login.password","identifier":{"type":"m.id.user"},'
                 b'"password":"' + PASSWORD.encode() + b'"}', id="empty-user"),
    pytest.param(USER, "", False,
                 b'{"type":"m.login.password","identifier":{"type":"m.id.user","user":"bot"}}',
                 id="empty-password"),
    pytest.param("", "", False,
                 b'{"type":"m.login.password","identifier":{"type":"m.id.user"}}',
                 id="both-empty"),
    pytest.param(USER, 'Pw "q" \\ <&> \u00e9\t/', True,
                 ('{"type":"m.login.password","identifier":{"type":"m.id.user","user":"bot"},'
                  '"password":"Pw \\"q\\" \\\\ \\u003c\\u0026\\u003e \u00e9\\t/"}').encode(),
                 id="password-escaped"),
]


@pytest.mark.parametrize("user,password,accepted,body", LOGIN_BODIES)
def test_login_body(tree, servers, user, password, accepted, body):
    hs = servers(password=password or PASSWORD)
    tree.configure(hs.url, user=user, password=password)
    r = tree.run("-", "-")
    assert [(q.method, q.target, q.body) for q in hs.requests] == [("POST", LOGIN, body)] + (
        [("POST", LOGOUT, b"{}")] if accepted else [])
    if accepted:
        assert r.status == 0
        assert_lines(r, ["3", "-", "[] []"])
    else:
        assert r.status == 1
        assert_lines(r, ["3", FORBIDDEN_LOGIN])


def html_page(status, reason):
    return Answer(status, f"<html><body><h1>{status} {reason}</h1></body></html>".encode(),
                  headers=(("Content-Type", "text/html"),))


def matrix_error(status, obj):
    return Answer(status, json=obj)


def transport(method, url_pattern):
    return re.compile(f'request error: {method} "http://127\\.0\\.0\\.1:\\d+{url_pattern}": .+')


LOGIN_ONLY = ["login"]
# A run that fails after its login still ends the session.
LOGIN_LOGOUT = ["login", "logout"]
SENT_LOGOUT = ["login", "send", "logout"]
FAILURES = [
    # config overrides, scripted answers, arguments, log lines, endpoints the server saw
    pytest.param({"password": "not-the-password"}, {}, (WORKED_ARG, "-"), ["3", FORBIDDEN_LOGIN],
                 LOGIN_ONLY, id="wrong-password"),
    pytest.param({"password": "not-the-password"}, {}, ("--", ""), ["3", FORBIDDEN_LOGIN],
                 LOGIN_ONLY, id="wrong-password-before-bad-payloads"),
    pytest.param({"room": "!elsewhere:localhost"}, {}, (WORKED_ARG, "-"), BEFORE_SEND + [
        send_failure(re.escape("M_FORBIDDEN (HTTP 403): User @bot:localhost not in room "
                               "!elsewhere:localhost"), room="!elsewhere:localhost")],
        SENT_LOGOUT, id="send-refused"),
    pytest.param({"room": "!a b/c%d:x"}, {}, (WORKED_ARG, "-"), BEFORE_SEND + [
        send_failure(re.escape("M_FORBIDDEN (HTTP 403): User @bot:localhost not in room "
                               "!a b/c%d:x"), room="!a b/c%d:x")],
        SENT_LOGOUT, id="send-refused-path-decoded"),
    pytest.param({}, {"login": [html_page(502, "Bad Gateway")]}, (WORKED_ARG, "-"),
                 ["3", "failed to POST /_matrix/client/r0/login: 502 Bad Gateway"], LOGIN_ONLY,
                 id="502-html-page"),
    pytest.param({}, {"login": [Answer(502, b"<html></html>", reason="Proxy Broke")]},
                 ("-", "-"), ["3", "failed to POST /_matrix/client/r0/login: 502 Proxy Broke"],
                 LOGIN_ONLY, id="502-reason-from-status-line"),
    pytest.param({}, {"login": [Answer(503, b"down")]}, ("-", "-"),
                 ["3", "failed to POST /_matrix/client/r0/login: 503 Service Unavailable"],
                 LOGIN_ONLY, id="503-once"),
    pytest.param({}, {"login": [html_page(504, "Gateway Timeout")]}, ("-", "-"),
                 ["3", "failed to POST /_matrix/client/r0/login: 504 Gateway Timeout"],
                 LOGIN_ONLY, id="504-once"),
    pytest.param({}, {"login": [Answer(429, headers=(("Retry-After", "1"),), json={
        "errcode": "M_LIMIT_EXCEEDED", "error": "Too many requests", "retry_after_ms": 1000})]},
        ("-", "-"), ["3", "failed to POST /_matrix/client/r0/login: M_LIMIT_EXCEEDED (HTTP 429): "
                     "Too many requests"], LOGIN_ONLY, id="429-once"),
    pytest.param({}, {"login": [matrix_error(400, {"errcode": "M_UNKNOWN"})]}, ("-", "-"),
                 ["3", "failed to POST /_matrix/client/r0/login: M_UNKNOWN (HTTP 400): "],
                 LOGIN_ONLY, id="errcode-without-error"),
    pytest.param({}, {"login": [matrix_error(400, {"errcode": "M_UNKNOWN", "error": 7})]},
                 ("-", "-"),
                 ["3", "failed to POST /_matrix/client/r0/login: M_UNKNOWN (HTTP 400): "],
                 LOGIN_ONLY, id="error-not-a-string"),
    pytest.param({}, {"login": [matrix_error(400, {"errcode": 42, "error": "x"})]}, ("-", "-"),
                 ["3", "failed to POST /_matrix/client/r0/login: 400 Bad Request"], LOGIN_ONLY,
                 id="numeric-errcode"),
    pytest.param({}, {"login": [matrix_error(401, {"errcode": "", "error": "x"})]}, ("-", "-"),
                 ["3", "failed to POST /_matrix/client/r0/login: 401 Unauthorized"], LOGIN_ONLY,
                 id="empty-errcode"),
    pytest.param({}, {"login": [matrix_error(500, [{"errcode": "M_X", "error": "x"}])]},
                 ("-", "-"),
                 ["3", "failed to POST /_matrix/client/r0/login: 500 Internal Server Error"],
                 LOGIN_ONLY, id="error-body-not-an-object"),
    pytest.param({}, {"login": [Answer(200, b"")]}, (WORKED_ARG, "-"),
                 ["3", "failed to unmarshal response body: unexpected end of JSON input"],
                 LOGIN_ONLY, id="login-2xx-empty-body"),
    pytest.param({}, {"login": [html_page(200, "OK")]}, (WORKED_ARG, "-"),
                 ["3", "failed to unmarshal response body: invalid character '<' looking for "
                       "beginning of value"], LOGIN_ONLY, id="login-2xx-html"),
    pytest.param({}, {"login": [Answer(200, json={"access_token": 5})]}, ("-", "-"),
                 ["3", re.compile(r"failed to unmarshal response body: json: cannot unmarshal "
                                  r"number\b.*")], LOGIN_ONLY, id="login-token-wrong-type"),
    pytest.param({}, {"login": [Answer(200, json={"access_token": "t", "well_known": {
        "m.homeserver": {"base_url": 5}}})]}, ("-", "-"),
        ["3", re.compile(r"failed to unmarshal response body: json: cannot unmarshal number\b.*")],
        LOGIN_ONLY, id="well-known-wrong-type"),
    pytest.param({}, {"login": [Answer(200, b"null")]}, (WORKED_ARG, "-"),
                 ["3", "failed to unmarshal response body: login answer is null"], LOGIN_ONLY,
                 id="login-2xx-null"),
    # Only a token counts as a login: nothing goes out without one, and there is no logout.
    pytest.param({}, {"login": [Answer(200, json={"user_id": USER_ID, "device_id": "D"})]},
                 (WORKED_ARG, "-"),
                 ["3", "failed to unmarshal response body: login answer has no access_token"],
                 LOGIN_ONLY, id="login-without-token"),
    pytest.param({}, {"send": [Answer(200, b"")]}, (WORKED_ARG, "-"), BEFORE_SEND + [
        "failed to unmarshal response body: unexpected end of JSON input"], SENT_LOGOUT,
        id="send-2xx-empty-body"),
    # A 2xx answer without an event ID is no proof of delivery: a wrong address behind a proxy
    # answers like this, and a run that counted it as sent would keep the plan from the room.
    *[pytest.param({}, {"send": [answer]}, (WORKED_ARG, "-"), BEFORE_SEND + [
        "failed to unmarshal response body: send answer has no event_id"], SENT_LOGOUT, id=name)
      for name, answer in [
          ("send-answer-without-event-id", Answer(200, json={})),
          ("send-answer-empty-event-id", Answer(200, json={"event_id": ""})),
          ("send-answer-null-event-id", Answer(200, json={"event_id": None})),
          ("send-answer-null", Answer(200, b"null")),
          ("send-answer-error-object-with-200",
           Answer(200, json={"errcode": "M_UNKNOWN", "error": "not here"})),
          ("send-answer-201-without-event-id", Answer(201, json={"txn": "x"}))]],
    pytest.param({}, {"login": [Answer(passthrough=True, truncate=True)]}, ("-", "-"),
                 ["3", re.compile("failed to read response body: .+")], LOGIN_ONLY,
                 id="login-answer-cut-short"),
    pytest.param({}, {"login": [Answer(passthrough=True, headers=(
        ("Content-Encoding", "gzip"),))]}, ("-", "-"),
        ["3", re.compile("failed to read response body: .+")], LOGIN_ONLY,
        id="login-answer-not-really-gzip"),
    pytest.param({}, {"login": [Answer(close=True)]}, (WORKED_ARG, "-"),
                 ["3", transport("Post", re.escape(LOGIN))], LOGIN_ONLY,
                 id="login-connection-closed"),
    # The send travels on the login's connection; closing it must not make the client repeat
    # the request.
    pytest.param({}, {"send": [Answer(close=True)]}, (WORKED_ARG, "-"), BEFORE_SEND + [
        transport("Put", send_target().pattern.replace("(\\d+)", "\\d+"))], SENT_LOGOUT,
        id="send-connection-closed-once"),
    pytest.param({}, {}, ("--", "-"), ["3", "--", "illegal base64 data at input byte 0"],
                 LOGIN_LOGOUT, id="payload-double-dash"),
    pytest.param({}, {}, ("", "-"), ["3", "", "unexpected end of JSON input"], LOGIN_LOGOUT,
                 id="payload-empty"),
    pytest.param({}, {}, ("-", " -"), ["3", "-", "illegal base64 data at input byte 0"],
                 LOGIN_LOGOUT, id="next-day-payload-blank-dash"),
    pytest.param({}, {}, (WORKED_ARG, payload({})), ["3", WORKED_ARG, WORKED_LOG, re.compile(
        r"json: cannot unmarshal object\b.*")], LOGIN_LOGOUT, id="next-day-payload-object"),
]


@pytest.mark.parametrize("config,scripts,args,lines,endpoints", FAILURES)
def test_failure(tree, hs, config, scripts, args, lines, endpoints):
    for key, answers in scripts.items():
        hs.script(key, *answers)
    tree.configure(hs.url, **config)
    r = tree.run(*args)
    assert r.status == 1
    assert_lines(r, lines)
    assert [q.endpoint for q in hs.requests] == endpoints
    assert hs.messages == []
    if endpoints[-1] == "logout":
        assert_logout(hs.requests[-1], hs.requests[0])


@pytest.mark.parametrize("login,send", [
    pytest.param({"well_known": {"m.homeserver": {"base_url": "http://127.0.0.1:9"},
                                 "m.identity_server": {"base_url": "http://127.0.0.1:9"}}},
                 None, id="well-known-elsewhere-is-ignored"),
    pytest.param({"unknown": [1, {"x": None}], "home_server": "localhost"}, None,
                 id="unknown-members-ignored"),
])
def test_answers_that_still_succeed(tree, hs, login, send):
    token = hs.issue_token()
    answer = {"access_token": token, "user_id": USER_ID, "device_id": "DEV1"}
    answer.update(login)
    hs.script("login", Answer(200, json=answer))
    if send:
        hs.script("send", send)
    tree.configure(hs.url)
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 0, r.lines()
    assert_lines(r, BEFORE_SEND)
    login_req, send_req, logout_req = hs.requests
    assert send_req.header("Authorization") == f"Bearer {token}"
    assert_logout(logout_req, login_req)


def test_two_runs_log_in_afresh(tree, hs):
    tree.configure(hs.url)
    for _ in range(2):
        assert tree.run(WORKED_ARG, "-").status == 0
    assert [q.endpoint for q in hs.requests] == ["login", "send", "logout"] * 2
    tokens = [hs.requests[i].header("Authorization") for i in (1, 4)]
    assert len(set(tokens)) == 2
    assert hs.tokens == {}, "a session stayed open"
    times = [send_target().fullmatch(hs.requests[i].target).group(1) for i in (1, 4)]
    assert times[0] != times[1]
    assert len(hs.messages) == 2


def test_standalone_homeserver_keeps_the_messages(tree, processes):
    """The server as the demo runs it: its own process, the port on stdout, the messages
    fetched afterwards."""
    server = Path(__file__).with_name("homeserver.py")
    proc = processes.start([sys.executable, str(server), "--port", "0", "--print-port",
                            "--password", PASSWORD, "--room", ROOM], stdout=subprocess.PIPE)
    ready, _, _ = select.select([proc.stdout], [], [], WAIT)
    assert ready, "the homeserver printed no port"
    port = int(proc.stdout.readline())
    tree.configure(f"http://127.0.0.1:{port}")
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 0
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/_test/messages", timeout=WAIT) as f:
        messages = json.load(f)
    assert [(m["room_id"], m["content"]) for m in messages] == [(ROOM, json.loads(WORKED_BODY))]
