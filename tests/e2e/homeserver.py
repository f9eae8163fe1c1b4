"""A scripted Matrix homeserver for the end-to-end tests and the demo (Python standard library only).

It serves the three client-server endpoints the bot uses, under any base path:
  POST .../_matrix/client/r0/login                              password login
  PUT  .../_matrix/client/r0/rooms/{room}/send/{type}/{txn}     stores the event
  POST .../_matrix/client/r0/logout                             invalidates the token
and those that ravelmoor-check reads: GET .../_matrix/client/versions, and under r0
GET login (the login flows), GET account/whoami (the token's user and device), GET devices,
GET directory/room/{alias}, GET joined_rooms, GET sync (the invitations), POST
rooms/{room}/join (accepts an invitation) and GET rooms/{room}/state/{type} (power levels,
encryption).
With edit_in_place the bot also reads the room back and redacts its surplus parts:
  GET  .../_matrix/client/r0/rooms/{room}/messages              the room's history, newest
       first, with the filter's senders and types, pages of `limit` behind a `from` token
  PUT  .../_matrix/client/r0/rooms/{room}/redact/{event}/{txn}  empties the event's content
  GET  .../_matrix/client/r0/rooms/{room}/event/{event}         one event of the history
A stored message may carry "unsigned" (what the server bundles into it, such as a thread's
latest reply): it goes along in both answers.
and, unrecorded, GET /_test/messages (the stored events as JSON) for the demo.
Each of these is served on the version paths of `paths`: r0 by default, v3 as a server that
has dropped r0 serves them. A request on r0 or v3 that is not served gets `unserved`: by default
404 M_UNRECOGNIZED, as such a server answers; "plain" gives a 404 without a Matrix error, as a
proxy in front of it that routes only v3.

Every request is recorded (method, raw target, HTTP version, headers, body bytes, connection).
A test can queue canned answers per endpoint or per path; an answer may be a redirect, gzip its
body, wait, stall, or close the connection instead of answering. Every answer carries
Content-Length, so a client can keep the connection alive.

Standalone: /usr/bin/python3 tests/e2e/homeserver.py --port 0 --print-port [--user U]
[--password P] [--room ROOM ...] [--cert FILE --key FILE]; runs until SIGTERM or SIGINT.
"""
import argparse
import collections
import dataclasses
import gzip as gzipmod
import http.server
import itertools
import json
import re
import secrets
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from dataclasses import dataclass

# Every access token any server of this process ever issued: the tests check that none of them
# reaches the program's output.
ISSUED_TOKENS = set()

# A stalled answer never waits longer than this, even when the server is not stopped.
STALL_LIMIT = 60.0

_V = "(?:r0|v3)"  # the version paths; which of them a server serves is its `paths`
_VERSION_PATH = re.compile(r".*/_matrix/client/(r0|v3)/.*")

_ROUTES = [
    ("login", re.compile(rf"(.*)/_matrix/client/{_V}/login")),
    ("logout", re.compile(rf"(.*)/_matrix/client/{_V}/logout")),
    ("send", re.compile(rf"(.*)/_matrix/client/{_V}/rooms/([^/]*)/send/([^/]*)/([^/]*)")),
    ("messages", re.compile(rf"(.*)/_matrix/client/{_V}/rooms/([^/]*)/messages")),
    ("redact", re.compile(rf"(.*)/_matrix/client/{_V}/rooms/([^/]*)/redact/([^/]*)/([^/]*)")),
    ("event", re.compile(rf"(.*)/_matrix/client/{_V}/rooms/([^/]*)/event/([^/]*)")),
    # What ravelmoor-check asks besides.
    ("versions", re.compile(rf"(.*)/_matrix/client/versions")),
    ("whoami", re.compile(rf"(.*)/_matrix/client/{_V}/account/whoami")),
    ("directory", re.compile(rf"(.*)/_matrix/client/{_V}/directory/room/([^/]*)")),
    ("joined_rooms", re.compile(rf"(.*)/_matrix/client/{_V}/joined_rooms")),
    ("devices", re.compile(rf"(.*)/_matrix/client/{_V}/devices")),
    ("sync", re.compile(rf"(.*)/_matrix/client/{_V}/sync")),
    ("join", re.compile(rf"(.*)/_matrix/client/{_V}/rooms/([^/]*)/join")),
    ("state", re.compile(rf"(.*)/_matrix/client/{_V}/rooms/([^/]*)/state/([^/]*)/?")),
]

UNRECOGNIZED = (405, {"errcode": "M_UNRECOGNIZED", "error": "Unrecognized request"})
UNKNOWN_PATH = (404, {"errcode": "M_UNRECOGNIZED", "error": "Unrecognized request"})


def _event(room, i, m):
    """The i-th stored message as the history lists it."""
    return {"event_id": m["event_id"], "sender": m["sender"], "type": m["type"], "room_id": room,
            "origin_server_ts": 1700000000000 + i, "content": m["content"],
            "unsigned": m.get("unsigned", {"age": 1})}


@dataclass
class Answer:
    """One canned answer. With passthrough, the server's own answer is sent, changed only by
    headers, gzip and the timing fields."""
    status: int = 200
    body: bytes = b""
    json: object = None          # serialised into body when given
    reason: str = None           # reason phrase of the status line (default: the standard one)
    headers: tuple = ()          # extra (name, value) pairs
    gzip: bool = False           # compress the body, with Content-Encoding: gzip
    delay: float = 0.0           # seconds to wait before answering
    stall: bool = False          # never answer; close when the server stops
    body_stall: bool = False     # send the headers and half the body, then stall
    truncate: bool = False       # send the headers and half the body, then close
    close: bool = False          # close the connection without answering
    passthrough: bool = False
    echo_token: bool = False     # "{token}" in the body becomes the request's access token

    def __repr__(self):
        # The body of a login answer carries an access token: not shown.
        return f"Answer({self.status}, body={len(self.body or b'')} bytes)"


def redirect(status, location):
    return Answer(status, headers=(("Location", location),), body=b"")


@dataclass
class Request:
    method: str
    target: str       # the raw request target
    version: str      # "HTTP/1.1", "HTTP/1.0"
    headers: list     # (name, value) pairs in arrival order
    body: bytes
    conn: int         # connection number: equal numbers mean a reused connection
    tls: bool
    endpoint: str = ""  # "login", "send", "logout", one of ravelmoor-check's (see _ROUTES) or ""
    answer: "Answer" = None  # what the server answered (body as sent, before any gzip)
    at: float = 0.0          # when its body had arrived (time.monotonic)

    def __repr__(self):
        # Shown when an assertion fails: without the body, the headers or the answer, which
        # carry the password and the access tokens.
        return (f"Request({self.method} {self.path} {self.version}, conn={self.conn}, "
                f"endpoint={self.endpoint!r}, body={len(self.body)} bytes)")

    @property
    def path(self):
        """The path of the target, still percent-encoded, without query."""
        return urllib.parse.urlsplit(self.target).path

    @property
    def query(self):
        return urllib.parse.urlsplit(self.target).query

    def header(self, name):
        """The value of the one header with this name, or None; fails if it occurs twice."""
        values = [v for k, v in self.headers if k.lower() == name.lower()]
        assert len(values) <= 1, f"header {name} sent {len(values)} times"
        return values[0] if values else None

    def json(self):
        return json.loads(self.body)


class Homeserver:
    """The server's state and behaviour; `start` puts it on a socket."""

    def __init__(self, user="bot", password="", user_id=None, rooms=("!room:localhost",),
                 server_name="localhost", tls=None, tunnel_tls=None, invites=(), aliases=None,
                 power_levels=None, encrypted=(), versions=("r0.6.1", "v1.1"),
                 login_flows=("m.login.password",), paths=("r0",), unserved="unrecognized"):
        self.user = user
        self.paths = tuple(paths)     # the version paths served: "r0", "v3"
        self.unserved = unserved      # the answer on another: "unrecognized" or "plain"
        self.password = password
        self.user_id = user_id or f"@{user}:{server_name}"
        self.rooms = set(rooms)        # the rooms the bot has joined
        self.invites = set(invites)    # rooms the bot is invited to, not joined
        self.aliases = dict(aliases or {})            # alias -> room ID
        self.power_levels = dict(power_levels or {})  # room ID -> content (default: all 0)
        self.encrypted = set(encrypted)               # room IDs with m.room.encryption
        self.versions = list(versions)
        self.login_flows = list(login_flows)  # the types GET login lists
        self.tls = tls                # (certfile, keyfile) for HTTPS
        self.tunnel_tls = tunnel_tls  # (certfile, keyfile) served inside a CONNECT tunnel
        self.tokens = {}              # access token -> user ID
        self.devices = {}             # access token -> (device ID, display name or None)
        self.requests = []
        self.messages = []            # every event sent, in order: the rooms' history
        self.redactions = []          # (event ID, reason) of every redaction
        self.connections = 0
        self.tls_failures = []
        self._scripts = collections.defaultdict(collections.deque)
        self._txns = {}
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._httpd = None
        self._thread = None

    # --- scripting -------------------------------------------------------------------------
    def script(self, key, *answers):
        """Queues answers for an endpoint ("login", "send", "logout") or an exact path (a key
        beginning with "/", matched against the path without query). Each answer is used once;
        then the server answers by itself again."""
        with self._lock:
            self._scripts[key].extend(answers)

    def issue_token(self, display_name=None):
        """A new session of the user, with a device of its own."""
        token = "syt_" + secrets.token_hex(20)
        with self._lock:
            self.tokens[token] = self.user_id
            self.devices[token] = ("DEV" + secrets.token_hex(4).upper(), display_name)
        ISSUED_TOKENS.add(token)
        return token

    # --- running ---------------------------------------------------------------------------
    def start(self, host="127.0.0.1", port=0):
        self._httpd = _Server((host, port), self)
        self._thread = threading.Thread(target=self._httpd.serve_forever,
                                        kwargs={"poll_interval": 0.05}, daemon=True)
        self._thread.start()
        return self

    @property
    def port(self):
        return self._httpd.server_address[1]

    @property
    def host(self):
        return self._httpd.server_address[0]

    @property
    def url(self):
        host = f"[{self.host}]" if ":" in self.host else self.host
        return f"{'https' if self.tls else 'http'}://{host}:{self.port}"

    def stop(self):
        self._stop.set()
        if self._httpd:
            self._httpd.shutdown()
            self._httpd.server_close()
            self._thread.join(timeout=10)
            self._httpd = None

    def __enter__(self):
        return self.start() if self._httpd is None else self

    def __exit__(self, *exc):
        self.stop()

    # --- request handling ------------------------------------------------------------------
    def _record(self, req):
        with self._lock:
            self.requests.append(req)

    def _next_answer(self, endpoint, path):
        with self._lock:
            for key in (path, endpoint):
                if key and self._scripts.get(key):
                    return self._scripts[key].popleft()
        return None

    def _own_answer(self, req, match):
        """The server's own answer: (status, body object)."""
        if req.endpoint == "login":
            if req.method == "GET":
                return 200, {"flows": [{"type": t} for t in self.login_flows]}
            if req.method != "POST":
                return 405, {"errcode": "M_UNRECOGNIZED", "error": "Unrecognized request"}
            try:
                login = json.loads(req.body)
                ident = login["identifier"]
                ok = (login["type"] == "m.login.password" and ident["type"] == "m.id.user"
                      and ident.get("user") in (self.user, self.user_id)
                      and login.get("password") == self.password)
            except (ValueError, KeyError, TypeError):
                return 400, {"errcode": "M_BAD_JSON", "error": "Bad login request"}
            if not ok:
                return 403, {"errcode": "M_FORBIDDEN", "error": "Invalid username or password"}
            if "m.login.password" not in self.login_flows:
                return 400, {"errcode": "M_UNKNOWN", "error": "Unknown login type m.login.password"}
            token = self.issue_token(login.get("initial_device_display_name"))
            return 200, {"access_token": token, "user_id": self.user_id,
                         "device_id": self.devices[token][0], "home_server": "localhost"}
        if req.endpoint in ("messages", "redact", "event"):
            return self._history_answer(req, match)
        if req.endpoint in ("send", "logout"):
            auth = req.header("Authorization")
            if auth is None:
                return 401, {"errcode": "M_MISSING_TOKEN", "error": "Missing access token"}
            token = auth[len("Bearer "):] if auth.startswith("Bearer ") else None
            with self._lock:
                sender = self.tokens.get(token)
            if sender is None:
                return 401, {"errcode": "M_UNKNOWN_TOKEN", "error": "Invalid access token passed.",
                             "soft_logout": False}
            if req.endpoint == "logout":
                if req.method != "POST":
                    return 405, {"errcode": "M_UNRECOGNIZED", "error": "Unrecognized request"}
                with self._lock:
                    del self.tokens[token]
                    self.devices.pop(token, None)
                return 200, {}
            if req.method != "PUT":
                return 405, {"errcode": "M_UNRECOGNIZED", "error": "Unrecognized request"}
            room, etype, txn = (urllib.parse.unquote(s) for s in match.groups()[1:])
            if room not in self.rooms:
                return 403, {"errcode": "M_FORBIDDEN",
                             "error": f"User {sender} not in room {room}"}
            try:
                content = json.loads(req.body)
                assert isinstance(content, dict)
            except (ValueError, AssertionError):
                return 400, {"errcode": "M_NOT_JSON", "error": "Content not JSON."}
            with self._lock:
                if (token, txn) not in self._txns:
                    event_id = "$" + secrets.token_urlsafe(16)
                    self._txns[(token, txn)] = event_id
                    self.messages.append({"room_id": room, "type": etype, "txn_id": txn,
                                          "sender": sender, "event_id": event_id,
                                          "content": content})
                return 200, {"event_id": self._txns[(token, txn)]}
        return self._check_answer(req, match)

    def _history_answer(self, req, match):
        """/messages backwards, /event and /redact."""
        sender, refused = self._session(req)
        if refused:
            return refused
        if req.method != ("PUT" if req.endpoint == "redact" else "GET"):
            return UNRECOGNIZED
        room = urllib.parse.unquote(match.group(2))
        if room not in self.rooms:
            return 403, {"errcode": "M_FORBIDDEN", "error": f"User {sender} not in room {room}"}
        if req.endpoint == "event":
            event_id = urllib.parse.unquote(match.group(3))
            with self._lock:
                found = [(i, m) for i, m in enumerate(self.messages)
                         if m["event_id"] == event_id and m["room_id"] == room]
            if not found:
                return 404, {"errcode": "M_NOT_FOUND", "error": "Event not found"}
            return 200, _event(room, *found[0])
        if req.endpoint == "redact":
            event_id = urllib.parse.unquote(match.group(3))
            with self._lock:
                event = next((m for m in self.messages if m["event_id"] == event_id
                              and m["room_id"] == room), None)
                if event is None:
                    return 404, {"errcode": "M_NOT_FOUND", "error": "Event not found"}
                if event["sender"] != sender:
                    return 403, {"errcode": "M_FORBIDDEN", "error": "Not your event"}
                event["content"] = {}
                self.redactions.append((event_id, json.loads(req.body).get("reason")))
            return 200, {"event_id": "$" + secrets.token_urlsafe(16)}
        query = urllib.parse.parse_qs(req.query)
        if query.get("dir") != ["b"]:
            return 400, {"errcode": "M_INVALID_PARAM", "error": "only dir=b here"}
        limit = int(query.get("limit", ["10"])[0])
        flt = json.loads(query.get("filter", ["{}"])[0])
        start = int(query["from"][0][1:]) if "from" in query else None
        with self._lock:
            events = [(i, m) for i, m in enumerate(self.messages) if m["room_id"] == room
                      and (start is None or i < start)
                      and ("senders" not in flt or m["sender"] in flt["senders"])
                      and ("types" not in flt or m["type"] in flt["types"])]
        page = list(reversed(events))[:limit]
        answer = {"chunk": [_event(room, i, m) for i, m in page],
                  "start": f"t{start if start is not None else len(self.messages)}"}
        if len(page) == limit and page[-1][0] > 0:
            answer["end"] = f"t{page[-1][0]}"
        return 200, answer

    def _session(self, req):
        """The user ID of the request's access token, or the error answer."""
        auth = req.header("Authorization")
        if auth is None:
            return None, (401, {"errcode": "M_MISSING_TOKEN", "error": "Missing access token"})
        token = auth[len("Bearer "):] if auth.startswith("Bearer ") else None
        with self._lock:
            sender = self.tokens.get(token)
        if sender is None:
            return None, (401, {"errcode": "M_UNKNOWN_TOKEN",
                                "error": "Invalid access token passed.", "soft_logout": False})
        return sender, None

    def _check_answer(self, req, match):
        """The answers to what ravelmoor-check asks."""
        want = {"versions": "GET", "directory": "GET", "joined_rooms": "GET", "sync": "GET",
                "join": "POST", "state": "GET", "whoami": "GET", "devices": "GET"}.get(req.endpoint)
        if want is None:
            return 404, {"errcode": "M_UNRECOGNIZED", "error": "Unrecognized request"}
        if req.method != want:
            return UNRECOGNIZED
        if req.endpoint == "versions":
            return 200, {"versions": self.versions, "unstable_features": {}}
        if req.endpoint == "directory":
            alias = urllib.parse.unquote(match.group(2))
            if alias not in self.aliases:
                return 404, {"errcode": "M_NOT_FOUND", "error": f"Room alias {alias} not found"}
            return 200, {"room_id": self.aliases[alias], "servers": ["localhost"]}
        sender, refused = self._session(req)
        if refused:
            return refused
        with self._lock:
            if req.endpoint == "whoami":
                token = req.header("Authorization")[len("Bearer "):]
                return 200, {"user_id": sender, "device_id": self.devices.get(token, ("",))[0],
                             "is_guest": False}
            if req.endpoint == "devices":
                return 200, {"devices": [{"device_id": d, "display_name": name, "last_seen_ts": 1}
                                         for t, (d, name) in self.devices.items()
                                         if self.tokens.get(t) == sender]}
            if req.endpoint == "joined_rooms":
                return 200, {"joined_rooms": sorted(r for r in self.rooms if r.startswith("!"))}
            if req.endpoint == "sync":
                return 200, {"next_batch": "s1", "rooms": {
                    "invite": {r: {"invite_state": {"events": []}} for r in sorted(self.invites)},
                    "join": {}, "leave": {}}}
            room = urllib.parse.unquote(match.group(2))
            if req.endpoint == "join":
                if room not in self.invites and room not in self.rooms:
                    return 403, {"errcode": "M_FORBIDDEN",
                                 "error": "You are not invited to this room."}
                self.invites.discard(room)
                self.rooms.add(room)
                return 200, {"room_id": room}
            if room not in self.rooms:
                return 403, {"errcode": "M_FORBIDDEN",
                             "error": f"User {sender} not in room {room}"}
            etype = urllib.parse.unquote(match.group(3))
            if etype == "m.room.power_levels":
                return 200, self.power_levels.get(room, {"users_default": 0,
                                                         "events_default": 0})
            if etype == "m.room.encryption" and room in self.encrypted:
                return 200, {"algorithm": "m.megolm.v1.aes-sha2"}
            return 404, {"errcode": "M_NOT_FOUND", "error": "Event not found."}

    def handle(self, handler, req):
        """Answers one request through `handler` (a _Handler)."""
        req.at = time.monotonic()
        path = urllib.parse.urlsplit(req.target).path
        match = None
        for name, pattern in _ROUTES:
            match = pattern.fullmatch(path)
            if match:
                req.endpoint = name
                break
        if path.startswith("/_test/"):
            return self._control(handler, req, path)
        self._record(req)
        version = _VERSION_PATH.fullmatch(path)
        if version and version.group(1) not in self.paths:
            req.answer = (Answer(404, b"<html>Not Found</html>", headers=(
                ("Content-Type", "text/html"),)) if self.unserved == "plain"
                else Answer(UNKNOWN_PATH[0], json.dumps(UNKNOWN_PATH[1]).encode()))
            return handler.send_answer(req.answer)
        answer = self._next_answer(req.endpoint, path)
        if answer is None or answer.passthrough:
            status, obj = self._own_answer(req, match)
            base = answer or Answer()
            answer = Answer(status, json.dumps(obj).encode(), reason=base.reason,
                            headers=base.headers, gzip=base.gzip, delay=base.delay,
                            stall=base.stall, body_stall=base.body_stall, close=base.close,
                            truncate=base.truncate)
        if answer.echo_token:
            # A server or a proxy whose text holds the request's token.
            auth = req.header("Authorization") or ""
            body = json.dumps(answer.json).encode() if answer.json is not None else answer.body
            answer = dataclasses.replace(answer, json=None, body=body.replace(
                b"{token}", auth[len("Bearer "):].encode()))
        req.answer = answer
        handler.send_answer(answer)

    def _control(self, handler, req, path):
        if path == "/_test/messages" and req.method == "GET":
            with self._lock:
                body = json.dumps(self.messages).encode()
            handler.send_answer(Answer(200, body, headers=(("Content-Type", "application/json"),)))
        else:
            handler.send_answer(Answer(404, b"{}"))

    def wait_stop(self, limit=STALL_LIMIT):
        self._stop.wait(limit)


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def __init__(self, address, hs):
        self.address_family = socket.AF_INET6 if ":" in address[0] else socket.AF_INET
        self.hs = hs
        self.conn_ids = itertools.count(1)
        self.ssl_context = _server_context(*hs.tls) if hs.tls else None
        super().__init__(address, _Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, in the connection's own thread, so that a client that
        # rejects the certificate cannot hold up the accept loop.
        conn = request
        try:
            if self.ssl_context:
                request.settimeout(10)
                try:
                    conn = self.ssl_context.wrap_socket(request, server_side=True)
                except (ssl.SSLError, OSError) as e:
                    with self.hs._lock:
                        self.hs.tls_failures.append(str(e))
                    return
            self.RequestHandlerClass(conn, client_address, self)
        finally:
            if conn is not request:
                conn.close()


def _server_context(certfile, keyfile):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(certfile, keyfile)
    ctx.set_alpn_protocols(["http/1.1"])
    return ctx


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 30  # an idle kept-alive connection ends after this
    # Headers and body go out in two writes; without this the body of every answer on a
    # reused connection waits for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def setup(self):
        super().setup()
        self.conn_id = next(self.server.conn_ids)
        self.tls = isinstance(self.connection, ssl.SSLSocket)
        with self.server.hs._lock:
            self.server.hs.connections += 1

    def log_message(self, *args):
        pass

    def _read_body(self):
        if (self.headers.get("Transfer-Encoding") or "").lower() == "chunked":
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def _dispatch(self):
        req = Request(self.command, self.path, self.request_version, list(self.headers.items()),
                      self._read_body(), self.conn_id, self.tls)
        self.server.hs.handle(self, req)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = _dispatch

    def do_CONNECT(self):
        hs = self.server.hs
        req = Request("CONNECT", self.path, self.request_version, list(self.headers.items()),
                      b"", self.conn_id, self.tls)
        hs._record(req)
        if not hs.tunnel_tls:
            self.send_answer(Answer(405, b"no tunnels here"))
            return
        # Open the tunnel and go on serving HTTP over TLS inside it, as the tunnel's host.
        self.wfile.write(f"{self.request_version} 200 Connection established\r\n\r\n".encode())
        self.wfile.flush()
        try:
            conn = _server_context(*hs.tunnel_tls).wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError) as e:
            with hs._lock:
                hs.tls_failures.append(str(e))
            self.close_connection = True
            return
        self.connection = conn
        self.rfile = conn.makefile("rb", self.rbufsize)
        self.wfile = http.server.socketserver._SocketWriter(conn)
        self.tls = True
        self.close_connection = False

    def send_answer(self, a):
        hs = self.server.hs
        if a.delay:
            hs.wait_stop(a.delay)
        if a.close or a.stall:
            if a.stall:
                hs.wait_stop()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        body = json.dumps(a.json).encode() if a.json is not None else a.body
        if a.gzip:
            body = gzipmod.compress(body)
        self.send_response(a.status, a.reason)
        names = {k.lower() for k, _ in a.headers}
        if "content-type" not in names and body:
            self.send_header("Content-Type", "application/json")
        if a.gzip:
            self.send_header("Content-Encoding", "gzip")
        for k, v in a.headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if a.body_stall or a.truncate:
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            if a.body_stall:
                hs.wait_stop()
            self.close_connection = True
            return
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()


def main(argv=None):
    p = argparse.ArgumentParser(description="A scripted Matrix homeserver for tests and demos.")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--print-port", action="store_true", help="print the bound port on stdout")
    p.add_argument("--user", default="bot")
    p.add_argument("--password", default="")
    p.add_argument("--user-id")
    p.add_argument("--room", action="append", help="a room the user has joined (repeatable)")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--v3-only", action="store_true", help="serve v3 paths only, as without r0")
    args = p.parse_args(argv)
    hs = Homeserver(args.user, args.password, args.user_id,
                    rooms=args.room or ["!room:localhost"],
                    tls=(args.cert, args.key) if args.cert else None,
                    paths=("v3",) if args.v3_only else ("r0",))
    hs.start(args.host, args.port)
    if args.print_port:
        print(hs.port, flush=True)
    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: done.set())
    while not done.wait(1):
        pass
    hs.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
