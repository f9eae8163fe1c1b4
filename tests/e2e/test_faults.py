"""Faults on the wire: answers that break off, lie about their framing or are not HTTP at all,
huge answers, and TLS servers that must not be trusted. Each ends the run with its own line."""
import gzip
import json
import re
import secrets
import socket
import ssl
import subprocess
import struct
import threading
import zlib
from dataclasses import dataclass, field

import pytest

import homeserver as hsmod
from conftest import (BEFORE_SEND, BIN, LOGIN, LOGIN_BODY, USER_ID, WAIT, WORKED_ARG,
                      WORKED_BODY, assert_lines)

# --- a raw server: reads each request, answers with exact bytes ---------------------------------

RESET = "reset"  # an answer step: close the connection with a TCP reset (RST)
CLOSE = "close"  # an answer step: close the connection cleanly (FIN)


@dataclass
class RawRequest:
    conn: int                            # equal numbers mean a reused connection
    head: bytes = field(repr=False)      # request line and headers (the token, Basic auth)
    body: bytes = field(repr=False)      # the login's holds the password

    @property
    def method(self):
        return self.head.split(b" ", 1)[0].decode()

    @property
    def target(self):
        return self.head.split(b" ", 2)[1].decode()

    @property
    def endpoint(self):
        for name in ("login", "logout"):
            if self.target.endswith("/_matrix/client/r0/" + name):
                return name
        return "send" if "/send/" in self.target else self.target


@dataclass
class RawServer:
    """Serves on 127.0.0.1 (port 0), one thread per connection. Each request takes the next
    answer of the script; an answer is a list of steps: bytes to write, a function whose iterator
    yields the bytes to write, RESET or CLOSE. After the
    last step that is not RESET or CLOSE, the connection stays open for the next request. When
    the script runs out, the connection is reset. With tls, every connection first does a TLS
    handshake with that context; the first bytes a client sends are kept either way."""
    script: list
    tls: ssl.SSLContext = None
    requests: list = field(default_factory=list)
    first_bytes: list = field(default_factory=list)  # per connection, before any handshake
    handshakes: int = 0

    def __post_init__(self):
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._threads = []
        self._conns = []
        self._sock = socket.socket()
        self._sock.bind(("127.0.0.1", 0))
        self._sock.listen(8)
        self._sock.settimeout(0.1)
        self.port = self._sock.getsockname()[1]
        self._accepter = threading.Thread(target=self._accept, daemon=True)
        self._accepter.start()

    @property
    def url(self):
        return f"{'https' if self.tls else 'http'}://127.0.0.1:{self.port}"

    def _accept(self):
        n = 0
        while not self._stop.is_set():
            try:
                conn, _ = self._sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            n += 1
            conn.settimeout(WAIT)
            with self._lock:
                self._conns.append(conn)
            t = threading.Thread(target=self._serve, args=(conn, n), daemon=True)
            self._threads.append(t)
            t.start()

    def _serve(self, conn, n):
        try:
            peek = conn.recv(5, socket.MSG_PEEK)
            with self._lock:
                self.first_bytes.append(peek)
            if self.tls:
                conn = self.tls.wrap_socket(conn, server_side=True)
                with self._lock:
                    self._conns.append(conn)
                    self.handshakes += 1
            buf = b""
            while not self._stop.is_set():
                head, buf = self._read_head(conn, buf)
                if head is None:
                    return
                m = re.search(rb"(?im)^content-length:[ \t]*(\d+)", head)
                length = int(m.group(1)) if m else 0
                while len(buf) < length:
                    chunk = conn.recv(65536)
                    if not chunk:
                        return
                    buf += chunk
                body, buf = buf[:length], buf[length:]
                with self._lock:
                    self.requests.append(RawRequest(n, head, body))
                    steps = self.script.pop(0) if self.script else [RESET]
                for i, step in enumerate(steps):
                    if steps[i + 1:i + 2] == [CLOSE] and not self.tls:
                        # The answer and the close leave in one segment: written apart, a client
                        # woken by the answer may send its next request before the close.
                        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
                    if step == RESET:
                        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                        b"\x01\x00\x00\x00\x00\x00\x00\x00")
                        conn.close()
                        return
                    if step == CLOSE:
                        conn.shutdown(socket.SHUT_RDWR)
                        conn.close()
                        return
                    if callable(step):  # a stream: the pieces it yields, until the reader stops
                        for piece in step():
                            conn.sendall(piece)
                        continue
                    conn.sendall(step)
        except (OSError, ssl.SSLError):
            return
        finally:
            conn.close()

    def _read_head(self, conn, buf):
        while b"\r\n\r\n" not in buf:
            chunk = conn.recv(65536)
            if not chunk:
                return None, buf
            buf += chunk
        head, rest = buf.split(b"\r\n\r\n", 1)
        return head, rest

    def stop(self):
        self._stop.set()
        self._accepter.join(WAIT)
        self._sock.close()
        with self._lock:
            for c in self._conns:
                try:
                    c.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        for t in self._threads:
            t.join(WAIT)
        assert not any(t.is_alive() for t in [self._accepter, *self._threads]), \
            "a raw server thread did not end"


@pytest.fixture
def raw():
    """A factory of RawServers (script, tls=None); all stopped and joined at teardown."""
    started = []

    def make(script, tls=None):
        s = RawServer(list(script), tls)
        started.append(s)
        return s

    yield make
    for s in started:
        s.stop()


def answer(status_line, body=b"", headers=(), length=None):
    """The bytes of one HTTP/1.1 answer; length overrides Content-Length (None: the body's)."""
    head = [status_line]
    head += [f"{k}: {v}" for k, v in headers]
    if not any(k.lower() == "transfer-encoding" for k, _ in headers):
        head.append(f"Content-Length: {len(body) if length is None else length}")
    return ("\r\n".join(head) + "\r\n\r\n").encode() + body


def ok_json(obj, **kw):
    return answer("HTTP/1.1 200 OK", json.dumps(obj).encode(),
                  headers=(("Content-Type", "application/json"),), **kw)


def login_ok():
    """A successful login answer with a fresh token, which the suite then watches for."""
    token = "syt_raw_" + secrets.token_hex(16)
    hsmod.ISSUED_TOKENS.add(token)
    return ok_json({"access_token": token, "user_id": USER_ID, "device_id": "RAWDEV"})


SEND_OK = ok_json({"event_id": "$raw"})
LOGOUT_OK = ok_json({})


def send_line(url, cause):
    """The line of a send that got no answer; cause is a pattern."""
    return re.compile(re.escape(f'request error: Put "{url}/_matrix/client/r0/rooms/%21room:'
                                'localhost/send/m.room.message/') + r'ravelmoor_\d+_1": ' + cause)


def post_line(url, endpoint, cause):
    return re.compile(re.escape(f'request error: Post "{url}/_matrix/client/r0/{endpoint}": ')
                      + cause)


def body_line(cause):
    return re.compile(re.escape("failed to read response body: ") + cause)


CHUNKED = (("Transfer-Encoding", "chunked"), ("Content-Type", "application/json"))
GZIP = (("Content-Encoding", "gzip"), ("Content-Type", "application/json"))


def bad_crc(data):
    """A gzip member whose CRC does not match its data."""
    return data[:-8] + bytes(b ^ 0xFF for b in data[-8:-4]) + data[-4:]


# Each fault, as the answer steps of one request, and what the run says: ("request", cause) when
# no answer came, ("body", cause) when the answer broke off. Causes are libcurl's descriptions.
FAULTS = {
    "reset-before-status-line": ([RESET], "request", "Recv failure: Connection reset by peer"),
    "closed-before-status-line": ([CLOSE], "request", "Empty reply from server"),
    "reset-in-body": ([answer("HTTP/1.1 200 OK", b'{"access_token": "', length=400), RESET],
                      "body", "Recv failure: Connection reset by peer"),
    "closed-in-body": ([answer("HTTP/1.1 200 OK", b"{}", length=400), CLOSE],
                       "body", "transfer closed with 398 bytes remaining to read"),
    "chunk-cut-short": ([answer("HTTP/1.1 200 OK", b'40\r\n{"access_token": ', CHUNKED), CLOSE],
                        "body", "transfer closed with outstanding read data remaining"),
    # Whole chunks that make a complete object, but no last chunk: still a cut-off answer.
    "no-last-chunk": ([answer("HTTP/1.1 200 OK", b"2\r\n{}\r\n", CHUNKED), CLOSE],
                      "body", "transfer closed with outstanding read data remaining"),
    "chunk-size-not-hex": ([answer("HTTP/1.1 200 OK", b"zz\r\n{}\r\n0\r\n\r\n", CHUNKED)],
                           "body", "Illegal or missing hexadecimal sequence in chunked-encoding"),
    "gzip-that-is-not-gzip": ([answer("HTTP/1.1 200 OK", b'{"event_id": "$x"}', GZIP)], "body",
                              "Error while processing content unencoding: incorrect header check"),
    "gzip-wrong-checksum": ([answer("HTTP/1.1 200 OK", bad_crc(gzip.compress(b"{}")), GZIP)],
                            "body",
                            "Error while processing content unencoding: incorrect data check"),
    "not-http": ([b"SSH-2.0-OpenSSH_9.2p1\r\n", CLOSE], "request",
                 "Received HTTP/0.9 when not allowed"),
    "status-code-not-three-digits": ([answer("HTTP/1.1 20 OK", b"{}")], "request",
                                     "Unsupported response code in HTTP response"),
    "unknown-http-version": ([answer("HTTP/3.0 200 OK", b"{}")], "request",
                             r"Unsupported HTTP version \(3\.0\) in response"),
    # libcurl's own bounds on the header block: one line, and all lines together.
    "header-line-too-long": ([answer("HTTP/1.1 200 OK", b"{}", (("X-Big", "a" * 200000),))],
                             "request", "answer headers larger than 102400 bytes"),
    "header-block-too-large": ([answer("HTTP/1.1 200 OK", b"{}", tuple(
        (f"X-H{i}", "b" * 1000) for i in range(400)))], "request",
        r"Too large response headers: \d+ > 307200"),
}

# Where each fault is tried: the login (run fails), the send (run fails after the pair line;
# the send travels on the login's connection), the logout (only one more line, status 0).
PLACES = {
    "login": ["reset-before-status-line", "closed-before-status-line", "reset-in-body",
              "closed-in-body", "chunk-cut-short", "no-last-chunk", "chunk-size-not-hex",
              "gzip-that-is-not-gzip", "gzip-wrong-checksum", "not-http",
              "status-code-not-three-digits", "unknown-http-version", "header-line-too-long",
              "header-block-too-large"],
    "send": ["reset-before-status-line", "closed-before-status-line", "reset-in-body",
             "chunk-cut-short", "gzip-that-is-not-gzip", "not-http"],
    "logout": ["reset-before-status-line", "closed-before-status-line", "no-last-chunk",
               "gzip-wrong-checksum", "not-http"],
}


@pytest.mark.parametrize("place,fault", [pytest.param(p, f, id=f"{p}-{f}")
                                         for p, faults in PLACES.items() for f in faults])
def test_fault_on_the_wire(tree, raw, place, fault):
    steps, kind, cause = FAULTS[fault]
    before = {"login": [], "send": [[login_ok()]], "logout": [[login_ok()], [SEND_OK]]}[place]
    # Whatever comes after the fault would answer well: a repeated request would succeed.
    server = raw(before + [steps, [login_ok()], [SEND_OK], [LOGOUT_OK]])
    tree.configure(server.url)
    r = tree.run(WORKED_ARG, "-")
    if kind == "body":
        line = body_line(cause)
    elif place == "send":
        line = send_line(server.url, cause)
    else:
        line = post_line(server.url, place, cause)
    assert r.status == (0 if place == "logout" else 1), r.lines()
    assert_lines(r, (["3"] if place == "login" else BEFORE_SEND) + [line])
    order = ["login", "send", "logout"]
    # A run that fails after its login still logs out, on a connection of its own here.
    seen = order[:order.index(place) + 1] + (["logout"] if place == "send" else [])
    assert [q.endpoint for q in server.requests] == seen, "a request was repeated or skipped"
    same_login = server.requests[0].body == LOGIN_BODY  # not shown: it holds the password
    assert same_login, "the login body differs"
    if place != "login":
        assert server.requests[1].body == WORKED_BODY
        assert server.requests[1].conn == server.requests[0].conn


def test_server_that_closes_after_each_answer(tree, raw):
    """A connection the server ended while it was idle is not reused: the next request goes on a
    new one, once, and the run succeeds."""
    server = raw([[login_ok(), CLOSE], [SEND_OK, CLOSE], [LOGOUT_OK, CLOSE]])
    tree.configure(server.url)
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 0, r.lines()
    assert_lines(r, BEFORE_SEND)
    assert [(q.endpoint, q.conn) for q in server.requests] == [
        ("login", 1), ("send", 2), ("logout", 3)]


def test_connection_refused(tree, dead_port):
    url = f"http://127.0.0.1:{dead_port}"
    tree.configure(url)
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 1
    assert_lines(r, ["3", post_line(url, "login", re.escape(
        f"Failed to connect to 127.0.0.1 port {dead_port} after ") + r"\d+ ms: "
        "Couldn't connect to server")])


# --- answers beyond the bound of 1 MiB ----------------------------------------------------------

BOUND = 1 << 20
TOO_LARGE = "failed to read response body: answer larger than 1048576 bytes"


def big_answers():
    token_answer = login_ok()
    token_json = token_answer.split(b"\r\n\r\n", 1)[1]
    page = b"<html><body>" + b"<p>Bad Gateway</p>\n" * (50 * BOUND // 19) + b"</body></html>"
    padded = b" " * (50 * BOUND) + token_json + b"\n"
    at_bound = b" " * (BOUND - len(token_json)) + token_json
    return {
        # White space before a valid object, to the byte at the bound: read, the run goes on.
        "200-at-the-bound": (answer("HTTP/1.1 200 OK", at_bound,
                                    (("Content-Type", "application/json"),)), True),
        "200-one-byte-over": (answer("HTTP/1.1 200 OK", b" " + at_bound,
                                     (("Content-Type", "application/json"),)), False),
        # 50 MB compressed to a few kilobytes: the bound holds for the decoded bytes.
        "200-gzip-of-50-MB": (answer("HTTP/1.1 200 OK", gzip.compress(padded), GZIP), False),
        "200-chunked-string-member": (answer("HTTP/1.1 200 OK", b"".join(
            b"%x\r\n%s\r\n" % (len(c), c) for c in
            [token_json[:-1] + b', "junk": "'] + [b"x" * BOUND] * 50 + [b'"}', b""]),
            CHUNKED), False),
        "502-html-page": (answer("HTTP/1.1 502 Bad Gateway", page,
                                 (("Content-Type", "text/html"),)), False),
        "307-with-a-long-body": (answer("HTTP/1.1 307 Moved", b"x" * (2 * BOUND),
                                        (("Location", LOGIN),)), False),
    }


@pytest.mark.parametrize("name", ["200-at-the-bound", "200-one-byte-over", "200-gzip-of-50-MB",
                                  "200-chunked-string-member", "502-html-page",
                                  "307-with-a-long-body"])
def test_answer_bound(tree, raw, name):
    data, ok = big_answers()[name]
    server = raw([[data], [SEND_OK], [LOGOUT_OK]])
    tree.configure(server.url)
    r = tree.run(WORKED_ARG, "-", timeout=120)
    if ok:
        assert r.status == 0, r.lines()
        assert_lines(r, BEFORE_SEND)
        assert [q.endpoint for q in server.requests] == ["login", "send", "logout"]
    else:
        assert r.status == 1
        assert_lines(r, ["3", TOO_LARGE])
        assert [q.endpoint for q in server.requests] == ["login"]


def gzip_bomb(inflated):
    """A gzip answer body of `inflated` zero bytes, made piece by piece as it is sent: after a
    full flush the compressor is back in the same state, so one compressed MiB serves for all."""
    mib = bytes(BOUND)
    c = zlib.compressobj(9, zlib.DEFLATED, 31)
    head = c.compress(mib) + c.flush(zlib.Z_FULL_FLUSH)
    middle = c.compress(mib) + c.flush(zlib.Z_FULL_FLUSH)
    assert middle == c.compress(mib) + c.flush(zlib.Z_FULL_FLUSH)
    count = inflated // BOUND
    tail = c.flush()

    def body():
        yield head
        for _ in range(count):
            yield middle
        crc = 0  # only a client that reads it all gets this far
        for _ in range(count + 2):
            crc = zlib.crc32(mib, crc)
        yield tail + struct.pack("<II", crc, (count + 2) * BOUND % (1 << 32))

    return len(head) + count * len(middle) + len(tail) + 8, body


def test_gzip_bomb_keeps_memory_flat(tree, raw):
    """10 GB of zeros inflated from a login answer of about 10 MB: the run ends at the bound, and
    its peak memory stays within a few MB of a normal run's."""
    normal = raw([[login_ok()], [SEND_OK], [LOGOUT_OK]])
    tree.configure(normal.url)
    baseline = tree.run(WORKED_ARG, "-", measure=True)
    assert baseline.status == 0, baseline.lines()

    length, body = gzip_bomb(10 * 1000 ** 3)
    head = answer("HTTP/1.1 200 OK", headers=GZIP, length=length)
    server = raw([[head, body]])
    tree.configure(server.url)
    r = tree.run(WORKED_ARG, "-", timeout=120, measure=True)
    assert r.status == 1
    assert_lines(r, ["3", TOO_LARGE])
    assert [q.endpoint for q in server.requests] == ["login"]
    print(f"peak RSS: normal run {baseline.peak_rss} KiB, gzip bomb {r.peak_rss} KiB")
    assert r.peak_rss - baseline.peak_rss < 8 * 1024, (baseline.peak_rss, r.peak_rss)


# --- TLS servers that must not be trusted -------------------------------------------------------

@dataclass
class Certs:
    dir: object
    ca: str  # the trusted CA: SSL_CERT_FILE

    def context(self, name):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(str(self.dir / f"{name}.pem"), str(self.dir / f"{name}.key"))
        return ctx


@pytest.fixture(scope="module")
def certs(tmp_path_factory):
    """A CA of this module's own and server certificates signed by it: valid for 127.0.0.1,
    expired, not yet valid, for another name; and one for 127.0.0.1 from a CA nobody trusts."""
    d = tmp_path_factory.mktemp("faults-pki")

    def ossl(*args):
        subprocess.run(["openssl", *args], cwd=d, check=True, capture_output=True, timeout=60)

    key = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes")
    for ca in ("ca", "stranger"):
        ossl("req", "-x509", *key, "-keyout", f"{ca}.key", "-out", f"{ca}.pem", "-days", "2",
             "-subj", f"/CN=ravelmoor faults {ca}", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    # openssl ca takes a validity period in the past or the future; x509 -req only from now on.
    (d / "ca.cnf").write_text(
        "[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\nnew_certs_dir = .\n"
        "serial = serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
        "[any]\ncommonName = supplied\n")
    (d / "index.txt").write_text("")
    (d / "serial").write_text("01\n")
    leaves = {
        # name: subject alternative names, issuer, validity (None: from now, two days)
        "good": ("IP:127.0.0.1", "ca", None),
        "expired": ("IP:127.0.0.1", "ca", ("20200101000000Z", "20200102000000Z")),
        "not-yet-valid": ("IP:127.0.0.1", "ca", ("20400101000000Z", "20400102000000Z")),
        "other-name": ("DNS:ravelmoor.invalid", "ca", None),
        "unknown-ca": ("IP:127.0.0.1", "stranger", None),
    }
    for name, (san, issuer, period) in leaves.items():
        (d / f"{name}.ext").write_text(f"subjectAltName={san}\nbasicConstraints=CA:FALSE\n"
                                       "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
        ossl("req", *key, "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", f"/CN={name}")
        if period:
            ossl("ca", "-batch", "-config", "ca.cnf", "-cert", f"{issuer}.pem", "-keyfile",
                 f"{issuer}.key", "-in", f"{name}.csr", "-out", f"{name}.pem", "-notext",
                 "-startdate", period[0], "-enddate", period[1], "-extfile", f"{name}.ext")
        else:
            ossl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{issuer}.pem", "-CAkey",
                 f"{issuer}.key", "-CAcreateserial", "-days", "2", "-extfile", f"{name}.ext",
                 "-out", f"{name}.pem")
    return Certs(d, str(d / "ca.pem"))


UNTRUSTED = [
    # certificate, libcurl's description of what is wrong with it
    ("expired", "SSL certificate problem: certificate has expired"),
    ("not-yet-valid", "SSL certificate problem: certificate is not yet valid"),
    # The name is checked inside the handshake, so the handshake itself fails.
    ("other-name", "SSL certificate problem: IP address mismatch"),
    ("unknown-ca", "SSL certificate problem: unable to get local issuer certificate"),
]


@pytest.mark.parametrize("cert,cause", UNTRUSTED, ids=[c for c, _ in UNTRUSTED])
@pytest.mark.parametrize("userinfo", ["", "alice:tls-Basic-5ecret@"], ids=["plain", "userinfo"])
def test_untrusted_certificate(tree, raw, certs, cert, cause, userinfo):
    server = raw([[login_ok()], [SEND_OK], [LOGOUT_OK]], tls=certs.context(cert))
    url = f"https://{userinfo}127.0.0.1:{server.port}"
    tree.configure(url)
    r = tree.run(WORKED_ARG, "-", env={"SSL_CERT_FILE": certs.ca})
    assert r.status == 1
    shown = url.replace(":tls-Basic-5ecret@", ":***@")
    assert_lines(r, ["3", post_line(shown, "login", re.escape(cause))])
    # Every connection began a TLS handshake, and none carried a request: not the password,
    # not the user information, nothing in plain HTTP.
    assert server.first_bytes and all(b[:1] == b"\x16" for b in server.first_bytes), \
        server.first_bytes
    assert len(server.requests) == 0, "a request reached a server that is not trusted"


def test_trusted_certificate_carries_the_run(tree, raw, certs):
    """The same server with a good certificate: the checks above fail for the certificate alone."""
    server = raw([[login_ok()], [SEND_OK], [LOGOUT_OK]], tls=certs.context("good"))
    tree.configure(server.url)
    r = tree.run(WORKED_ARG, "-", env={"SSL_CERT_FILE": certs.ca})
    assert r.status == 0, r.lines()
    assert_lines(r, BEFORE_SEND)
    assert [q.endpoint for q in server.requests] == ["login", "send", "logout"]
    assert server.handshakes == 1 and all(b[:1] == b"\x16" for b in server.first_bytes)


@pytest.mark.parametrize("status", [301, 307, 308])
def test_no_redirect_from_https_to_plain_http(tree, raw, certs, status):
    plain = raw([[login_ok()], [SEND_OK], [LOGOUT_OK]])
    target = f"{plain.url}{LOGIN}"
    server = raw([[answer(f"HTTP/1.1 {status} Moved", headers=(("Location", target),))]],
                 tls=certs.context("good"))
    tree.configure(server.url)
    r = tree.run(WORKED_ARG, "-", env={"SSL_CERT_FILE": certs.ca})
    assert r.status == 1
    assert_lines(r, ["3", post_line(server.url, "login", re.escape(
        f'redirect to "{target}" refused: it leaves https'))])
    assert [q.endpoint for q in server.requests] == ["login"]
    assert plain.first_bytes == [] and len(plain.requests) == 0, "the login went out in plain HTTP"


# --- hostile answers, addresses, streams and files ----------------------------------------------

def forbidden(error):
    return answer("HTTP/1.1 403 Forbidden", json.dumps(
        {"errcode": "M_FORBIDDEN", "error": error}).encode(),
        (("Content-Type", "application/json"),))


NO_TOKEN = "failed to unmarshal response body: login answer has no access_token"
BAD_TOKEN = ("failed to unmarshal response body: login answer has an access_token with a byte "
             "that cannot go in a header")

# A login answer and the run's last line: nothing is sent after it, not even a logout.
HOSTILE_LOGINS = {
    "token-smuggles-a-request": (ok_json({"access_token": "x\r\nContent-Length: 0\r\n\r\nGET "
                                                          "/smuggled HTTP/1.1\r\nHost: intranet"}),
                                 BAD_TOKEN),
    "token-with-nul": (ok_json({"access_token": "syt_a\u0000b"}), BAD_TOKEN),
    "token-with-blank": (ok_json({"access_token": "syt a"}), BAD_TOKEN),
    "token-outside-ascii": (ok_json({"access_token": "syt_\u00e9"}), BAD_TOKEN),
    "token-empty": (ok_json({"access_token": "", "user_id": USER_ID}), NO_TOKEN),
    "forged-log-line": (forbidden("bad\n2026/01/01 00:00:00 sent ok\u001b[2J"),
                        "failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): "
                        "bad\\n2026/01/01 00:00:00 sent ok\\x1b[2J"),
    "printable-error-text": (forbidden("Passwort für „bot“ falsch: 5 €"),
                             "failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): "
                             "Passwort für „bot“ falsch: 5 €"),
}


@pytest.mark.parametrize("name", HOSTILE_LOGINS)
def test_hostile_login_answer(tree, raw, name):
    reply, line = HOSTILE_LOGINS[name]
    server = raw([[reply], [SEND_OK], [LOGOUT_OK]])
    tree.configure(server.url)
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 1
    assert_lines(r, ["3", line])
    assert "\x1b" not in r.stderr
    assert [q.endpoint for q in server.requests] == ["login"]


# Addresses with a password that the parser takes for something else; {port} is the raw
# server's. Each run's last line, which shows none of the password.
MASKED = [
    pytest.param("http://bot:Ui/Pass9@127.0.0.1:{port}", "Ui/Pass9", [],
                 'parse "http://bot:***@127.0.0.1:{port}": invalid port "***" after host',
                 id="slash-in-password"),
    pytest.param("http://bot:pa#ss@127.0.0.1:{port}", "pa#ss", [],
                 'parse "http://bot:***@127.0.0.1:{port}": invalid port "***" after host',
                 id="hash-in-password"),
    pytest.param("http://bot:pa?ss@127.0.0.1:{port}", "pa?ss", [],
                 'parse "http://bot:***@127.0.0.1:{port}": invalid port "***" after host',
                 id="question-mark-in-password"),
    # User "127.0.0.1", password "{port}/Pass": read as a port and a path.
    pytest.param("http://127.0.0.1:{port}/Pass-7x@h", "/Pass-7x", [forbidden("no")],
                 "failed to POST /***/_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): no",
                 id="password-read-as-port-and-path"),
    # Password "{port}?q-Secret": a port and a query, which the URL keeps form-encoded.
    pytest.param("http://127.0.0.1:{port}?q-Secret@h", "q-Secret", [RESET],
                 'request error: Post "http://127.0.0.1:***": Recv failure: Connection reset by '
                 'peer', id="password-read-as-port-and-query"),
]


@pytest.mark.parametrize("address,password,script,line", MASKED)
def test_password_in_the_address_is_masked(tree, raw, address, password, script, line):
    server = raw([script] if script else [])
    tree.configure(address.format(port=server.port))
    tree.secrets.add(password)
    if script:
        tree.secrets.add(str(server.port))
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 1
    assert_lines(r, ["3", line.format(port=server.port)])
    assert len(server.requests) == len(script)


@pytest.mark.parametrize("port,shown_host", [("dead", "127.0.0.1"), (127, "***.0.0.1")],
                         ids=["free-port", "port-digits-in-the-host"])
def test_password_read_as_port_is_masked_in_the_connection_error(tree, dead_port, port,
                                                                 shown_host):
    """User "127.0.0.1", password "PORT/Pass": the connection to that port is refused, and
    libcurl's description, which names the port, shows none of it; where the port's digits
    stand in the host as well, they are masked there too."""
    port = dead_port if port == "dead" else port
    tree.configure(f"http://127.0.0.1:{port}/Pass-9z@h")
    r = tree.run(WORKED_ARG, "-")
    assert r.status == 1
    assert_lines(r, ["3", re.compile(re.escape(
        'request error: Post "http://127.0.0.1:***@h/_matrix/client/r0/login": Failed to '
        f'connect to {shown_host} port *** after ') + r"\d+ ms: .+")])
    description = r.stderr.split('": ', 1)[1]
    assert str(port) not in description


@pytest.mark.parametrize("host", ["127.1", "2130706433", "0177.0.0.1", "0x7f.0.0.1",
                                  "0x7f.1", "foo.localhost", "localhost."])
def test_loopback_in_any_spelling_is_not_proxied(tree, raw, host):
    proxy = raw([])  # records whatever reaches it, answers nothing
    server = raw([[login_ok()], [SEND_OK], [LOGOUT_OK]])
    tree.configure(f"http://{host}:{server.port}")
    r = tree.run(WORKED_ARG, "-", env={"HTTP_PROXY": proxy.url, "http_proxy": proxy.url})
    assert proxy.first_bytes == [], "a request to this machine went through the proxy"
    if host == "localhost.":  # no resolver knows it: the run fails, directly
        assert r.status == 1
        assert_lines(r, ["3", post_line(f"http://{host}:{server.port}", "login",
                                        "Could not resolve host: localhost\\.")])
        return
    assert r.status == 0, r.lines()
    assert_lines(r, BEFORE_SEND)
    assert [q.endpoint for q in server.requests] == ["login", "send", "logout"]


def test_stderr_closed_by_its_reader(tree, raw):
    """The reader of stderr goes away after the first line: every later line meets a closed
    pipe, and the delivered plan still exits 0."""
    reader_gone = threading.Event()

    def login_after_the_reader_left():
        assert reader_gone.wait(WAIT)
        yield login_ok()

    server = raw([[login_after_the_reader_left], [SEND_OK], [LOGOUT_OK]])
    tree.configure(server.url)
    p = subprocess.Popen([BIN, WORKED_ARG, "-"], cwd=tree.work, env=tree.environment(),
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    first = p.stderr.readline()
    p.stderr.close()
    reader_gone.set()
    assert p.wait(timeout=60) == 0
    assert first.endswith(b" 3\n")
    assert [q.endpoint for q in server.requests] == ["login", "send", "logout"]
    assert server.requests[1].body == WORKED_BODY


def test_stderr_closed_before_the_start(tree, raw):
    """No line can be written at all; the requests go out as ever, with no log line in them."""
    server = raw([[login_ok()], [SEND_OK], [LOGOUT_OK]])
    tree.configure(server.url)
    p = subprocess.run(["/bin/sh", "-c", 'exec "$0" "$@" 2>&-', BIN, WORKED_ARG, "-"],
                       cwd=tree.work, env=tree.environment(), stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60)
    assert (p.returncode, p.stdout, p.stderr) == (0, b"", b"")
    assert [q.endpoint for q in server.requests] == ["login", "send", "logout"]
    assert server.requests[0].body == LOGIN_BODY
    assert server.requests[1].body == WORKED_BODY
    assert all(b"Vertretung" not in q.head and q.body in (LOGIN_BODY, WORKED_BODY, b"{}")
               for q in server.requests)


CONFIG_TOO_LARGE = ("failed to load yaml file read ../ravelmoor/config.yaml: file larger than "
                    "16777216 bytes")


def test_config_of_exactly_16_MiB_is_read(tree, hs):
    """The bound itself still fits: the settings, then a comment up to 16,777,216 bytes."""
    tree.configure(hs.url)
    text = tree.config.read_bytes()
    tree.write_config(text + b"#" * (16 * 1024 * 1024 - len(text) - 1) + b"\n")
    assert tree.config.stat().st_size == 16 * 1024 * 1024
    r = tree.run("-", "-")
    assert r.status == 0
    assert_lines(r, ["3", "-", "[] []"])
    assert [q.endpoint for q in hs.requests] == ["login", "logout"]


@pytest.mark.parametrize("kind", ["dev-zero", "one-byte-over"])
def test_config_larger_than_16_MiB(tree, kind):
    if kind == "dev-zero":
        tree.config.symlink_to("/dev/zero")
    else:
        tree.write_config(b"#" * (16 * 1024 * 1024) + b"\n")
    r = tree.run(WORKED_ARG, "-", measure=True)
    assert r.status == 1
    assert_lines(r, [CONFIG_TOO_LARGE])
    # Against the same binary's resident set with a small config: a sanitizer build starts far
    # larger than a plain one, while a read past the bound grows without end.
    tree.config.unlink()
    tree.write_config(b"bot: {}\n")
    baseline = tree.run(measure=True).peak_rss
    assert r.peak_rss - baseline < 64 * 1024, "the file was read on past its bound"
