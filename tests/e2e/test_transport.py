"""The transport under the requests: TLS and its checks, HTTP/2, proxies, redirects, gzip."""
import re

import pytest

from conftest import (BEFORE_SEND, FORBIDDEN_LOGIN, LOGIN, LOGIN_BODY, LOGOUT, ROOM,
                      TUNNEL_HOST, WORKED_ARG, WORKED_BODY, assert_lines, assert_logout,
                      send_target, session_token, wait_for)
from homeserver import Answer, redirect


def transport_failure(url):
    return re.compile(re.escape(f'request error: Post "{url}": ') + ".+")


HTTPS = [
    # certificate the server shows, how the binary is told of the CA, host in the address, ok
    pytest.param("local", "SSL_CERT_FILE", "127.0.0.1", True, id="ca-file"),
    pytest.param("local", "SSL_CERT_FILE", "localhost", True, id="ca-file-localhost"),
    pytest.param("local", "SSL_CERT_DIR", "127.0.0.1", True, id="ca-dir"),
    pytest.param("other", "SSL_CERT_FILE", "127.0.0.1", False, id="certificate-for-another-name"),
    pytest.param("local", None, "127.0.0.1", False, id="ca-not-trusted"),
]


@pytest.mark.parametrize("cert,trust,host,ok", HTTPS)
def test_https(tree, servers, pki, cert, trust, host, ok):
    hs = servers(tls=getattr(pki, cert))
    env = {"SSL_CERT_FILE": pki.ca, "SSL_CERT_DIR": pki.cadir}
    url = f"https://{host}:{hs.port}"
    tree.configure(url)
    r = tree.run(WORKED_ARG, "-", env={trust: env[trust]} if trust else {})
    if ok:
        assert r.status == 0, r.lines()
        assert_lines(r, BEFORE_SEND)
        assert [(q.endpoint, q.tls) for q in hs.requests] == [
            ("login", True), ("send", True), ("logout", True)]
        assert len({q.conn for q in hs.requests}) == 1, "the TLS connection was not reused"
    else:
        assert r.status == 1
        assert_lines(r, ["3", transport_failure(url + LOGIN)])
        assert hs.requests == [], "a request (and the password) went to an unverified server"
        # The client reached the server: a refused handshake, or (for a name checked after the
        # handshake) a connection that carried no request.
        assert wait_for(lambda: hs.tls_failures or hs.connections), "the server saw no client"


def test_http2_through_nghttpx(tree, hs, pki, h2front):
    port = h2front(hs)
    tree.configure(f"https://127.0.0.1:{port}")
    r = tree.run(WORKED_ARG, "-", env={"SSL_CERT_FILE": pki.ca})
    assert r.status == 0, r.lines()
    assert_lines(r, BEFORE_SEND)
    login, send, logout = hs.requests
    # nghttpx names the protocol its client spoke in the Via header it adds: "2" for HTTP/2.
    assert [q.header("Via") for q in hs.requests] == ["2 nghttpx"] * 3
    assert_logout(logout, login)
    assert (login.target, login.body) == (LOGIN, LOGIN_BODY)
    assert send_target().fullmatch(send.target) and send.body == WORKED_BODY


def test_http2_status_text_is_the_standard_phrase(tree, hs, pki, h2front):
    hs.script("login", Answer(502, b"<html>down</html>", reason="Proxy Broke"))
    port = h2front(hs)
    tree.configure(f"https://127.0.0.1:{port}")
    r = tree.run("-", "-", env={"SSL_CERT_FILE": pki.ca})
    assert r.status == 1
    assert_lines(r, ["3", "failed to POST /_matrix/client/r0/login: 502 Bad Gateway"])
    assert [q.header("Via") for q in hs.requests] == ["2 nghttpx"]


PROXIES = [
    # variables set to the proxy, more variables, address, what happens
    pytest.param(("HTTP_PROXY",), {}, "http://127.0.0.1:{port}", "direct", id="loopback-ip"),
    pytest.param(("http_proxy",), {}, "http://localhost:{port}", "direct", id="localhost"),
    pytest.param(("HTTP_PROXY",), {}, "{loop2}", "direct", id="loopback-127.0.0.2"),
    pytest.param(("http_proxy",), {}, "{loop6}", "direct", id="loopback-ipv6"),
    pytest.param(("HTTPS_PROXY",), {}, "https://127.0.0.1:{tls}", "direct",
                 id="loopback-ip-https"),
    pytest.param(("https_proxy",), {}, "https://localhost:{tls}", "direct", id="localhost-https"),
    pytest.param(("HTTP_PROXY",), {}, f"http://{TUNNEL_HOST}", "proxied", id="HTTP_PROXY"),
    pytest.param(("http_proxy",), {}, f"http://{TUNNEL_HOST}/base/", "proxied", id="http_proxy"),
    pytest.param(("HTTPS_PROXY",), {}, f"https://{TUNNEL_HOST}", "tunnel", id="HTTPS_PROXY"),
    pytest.param(("https_proxy",), {}, f"{TUNNEL_HOST}/base", "tunnel",
                 id="https_proxy-bare-host"),
    pytest.param(("HTTP_PROXY",), {"NO_PROXY": TUNNEL_HOST}, f"http://{TUNNEL_HOST}", "fails",
                 id="NO_PROXY"),
    pytest.param(("https_proxy",), {"no_proxy": f"other.example,{TUNNEL_HOST}"},
                 f"https://{TUNNEL_HOST}", "fails", id="no_proxy"),
    pytest.param(("HTTPS_PROXY", "https_proxy"), {}, f"http://{TUNNEL_HOST}", "fails",
                 id="https-proxy-not-for-http"),
    pytest.param(("HTTP_PROXY", "http_proxy"), {}, f"https://{TUNNEL_HOST}", "fails",
                 id="http-proxy-not-for-https"),
]


@pytest.mark.parametrize("names,more,address,outcome", PROXIES)
def test_proxy(tree, servers, proxy, pki, names, more, address, outcome):
    # The proxy hands everything to `plain`, which also serves TLS for TUNNEL_HOST inside a
    # tunnel; without the proxy, TUNNEL_HOST does not resolve.
    plain = servers(tunnel_tls=pki.other)
    tls = servers(tls=pki.local)
    others = [servers(host=h) for h in ("127.0.0.2", "::1")]
    px = proxy(upstream=plain)
    address = address.format(port=plain.port, tls=tls.port, loop2=others[0].url,
                             loop6=others[1].url)
    tree.configure(address)
    env = {"SSL_CERT_FILE": pki.ca, **{n: px.url for n in names}, **more}
    r = tree.run(WORKED_ARG, "-", env=env)
    url = address if "://" in address else "https://" + address
    base = re.sub(r"^\w+://[^/]*", "", url).rstrip("/")
    if outcome == "fails":
        assert r.status == 1
        assert_lines(r, ["3", transport_failure(url.rstrip("/") + LOGIN)])
        assert px.requests() == [] and all(s.requests == [] for s in [plain, tls, *others])
        return
    assert r.status == 0, r.lines()
    assert_lines(r, BEFORE_SEND)
    if outcome == "direct":
        assert px.requests() == []
        served = plain.requests + tls.requests + others[0].requests + others[1].requests
        assert [q.endpoint for q in served] == ["login", "send", "logout"]
        assert all(q.header("Via") is None for q in served)
    elif outcome == "proxied":
        login, send, logout = plain.requests
        assert re.fullmatch(rf"http://{TUNNEL_HOST}(:80)?{base}{LOGIN}", login.target)
        assert re.fullmatch(rf"http://{TUNNEL_HOST}(:80)?{base}{LOGOUT}", logout.target)
        assert "tinyproxy" in login.header("Via")
        assert px.requests()[0] == f"POST http://{TUNNEL_HOST}{base}{LOGIN} HTTP/1.1"
        assert [line.split()[0] for line in px.requests()] == ["POST", "PUT", "POST"]
    else:
        connects = [q for q in plain.requests if q.method == "CONNECT"]
        inside = [q for q in plain.requests if q.method != "CONNECT"]
        assert connects and all(q.target == f"{TUNNEL_HOST}:443" for q in connects)
        assert set(px.requests()) == {f"CONNECT {TUNNEL_HOST}:443 HTTP/1.1"}
        assert [(q.endpoint, q.tls, q.header("Host")) for q in inside] == [
            ("login", True, TUNNEL_HOST), ("send", True, TUNNEL_HOST),
            ("logout", True, TUNNEL_HOST)]
        assert inside[0].target == base + LOGIN
        assert send_target(base=base).fullmatch(inside[1].target)
        assert_logout(inside[2], inside[0], base=base)


@pytest.mark.parametrize("status,location", [
    (301, "/moved" + LOGIN), (302, "http://127.0.0.1:{port}/moved" + LOGIN),
    (303, "/moved" + LOGIN), (307, "/moved" + LOGIN), (308, "http://127.0.0.1:{port}/moved" + LOGIN)])
def test_login_redirect(tree, hs, status, location):
    hs.script("login", redirect(status, location.format(port=hs.port)))
    tree.configure(hs.url)
    r = tree.run(WORKED_ARG, "-")
    first, second, send, *logout = hs.requests + [None] * (3 - len(hs.requests))
    assert (first.method, first.target, first.body) == ("POST", LOGIN, LOGIN_BODY)
    assert second.target == "/moved" + LOGIN
    if status in (307, 308):
        assert (second.method, second.body) == ("POST", LOGIN_BODY)
        assert second.header("Content-Type") == "application/json"
        assert r.status == 0, r.lines()
        assert_lines(r, BEFORE_SEND)
        assert [q.target for q in logout] == [LOGOUT]
    else:
        # A GET of the login gives the login flows, no token: the login fails there, and
        # nothing else goes out.
        assert (second.method, second.body) == ("GET", b"")
        assert second.header("Content-Length") in (None, "0")
        assert r.status == 1
        assert_lines(r, ["3", "failed to unmarshal response body: login answer has no "
                              "access_token"])
        assert send is None and logout == []


SEND_ELSEWHERE = "/_matrix/client/r0/rooms/%21room:localhost/send/m.room.message/moved"


@pytest.mark.parametrize("status,location,token_kept", [
    pytest.param(307, "http://127.0.0.1:{port}/moved" + SEND_ELSEWHERE, True, id="same-host"),
    pytest.param(308, SEND_ELSEWHERE, True, id="same-host-relative"),
    pytest.param(307, "http://localhost:{port}" + SEND_ELSEWHERE, False, id="other-host"),
    pytest.param(308, "http://127.0.0.1:{other}" + SEND_ELSEWHERE, False, id="other-port"),
])
def test_send_redirect_carries_the_token_only_to_the_same_host(tree, servers, status, location,
                                                               token_kept):
    hs, other = servers(), servers()
    hs.script("send", redirect(status, location.format(port=hs.port, other=other.port)))
    tree.configure(hs.url)
    r = tree.run(WORKED_ARG, "-")
    (send,) = [q for q in hs.requests + other.requests if q.target.endswith("/moved")]
    assert (send.method, send.body) == ("PUT", WORKED_BODY)
    login = hs.requests[0]
    if token_kept:
        assert send.header("Authorization") == f"Bearer {session_token(login)}"
        assert r.status == 0, r.lines()
        assert [m["room_id"] for m in hs.messages] == [ROOM]
        assert_logout(hs.requests[-1], login)
    else:
        assert send.header("Authorization") is None
        assert r.status == 1
        assert_lines(r, BEFORE_SEND + [re.compile(
            r"failed to PUT /\S+: M_MISSING_TOKEN \(HTTP 401\): Missing access token")])


@pytest.mark.parametrize("redirects,ok", [(10, True), (11, False)])
def test_redirect_limit(tree, hs, redirects, ok):
    hs.script("login", *[redirect(307, LOGIN)] * redirects)
    tree.configure(hs.url)
    r = tree.run("-", "-")
    if ok:
        assert r.status == 0, r.lines()
        assert [q.endpoint for q in hs.requests] == ["login"] * 11 + ["logout"]
    else:
        assert r.status == 1
        assert_lines(r, ["3", transport_failure(hs.url + LOGIN)])
        assert [q.endpoint for q in hs.requests] == ["login"] * 11


@pytest.mark.parametrize("password,status", [(None, 0), ("not-the-password", 1)])
def test_gzip_answers(tree, hs, password, status):
    hs.script("login", Answer(passthrough=True, gzip=True))
    hs.script("send", Answer(passthrough=True, gzip=True))
    tree.configure(hs.url, **({"password": password} if password else {}))
    r = tree.run(WORKED_ARG, "-")
    assert r.status == status, r.lines()
    assert_lines(r, BEFORE_SEND if status == 0 else ["3", FORBIDDEN_LOGIN])
    assert len(hs.messages) == 1 - status
