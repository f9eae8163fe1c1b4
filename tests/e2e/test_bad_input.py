"""Arguments no caller should pass: as long as the kernel allows, not UTF-8, full of control
characters or line breaks; and addresses whose user information is malformed. Each gives its
own result, never a crash, and what reaches the wire is well-formed JSON."""
import base64
import json
import os
import re

import pytest

from conftest import WORKED, WORKED_ARG, assert_lines, logged

# The kernel passes one argument of at most 128 KiB, its terminating NUL included.
ARG_MAX = 128 * 1024 - 1

FIELDS = ("hour", "class", "representative", "teacher", "subject", "room", "note")
LABELS = ("Stunde", "Klasse", "Vertreter", "Lehrer", "Fach", "Raum", "Hinweis")


def arg(data):
    """A command-line word from bytes, as subprocess passes it on."""
    return os.fsdecode(data)


def b64(data):
    return base64.b64encode(data).decode()


def log_form(records):
    return "[" + " ".join("{" + " ".join(logged(r.get(f, "")) for f in FIELDS) + "}"
                          for r in records) + "]"


def wire_string(s):
    """A JSON string as the program writes it: only \\" \\\\ \\n \\r \\t and \\u00xx below
    U+0020, <, > and & as \\u00xx, U+2028 and U+2029 escaped, everything else as UTF-8."""
    out = []
    for c in s:
        if c in '"\\':
            out.append("\\" + c)
        elif c in "\n\r\t":
            out.append({"\n": "\\n", "\r": "\\r", "\t": "\\t"}[c])
        elif ord(c) < 0x20 or c in "<>&\u2028\u2029":
            out.append("\\u%04x" % ord(c))
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def html_escape(s):
    return (s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&#34;").replace("'", "&#39;"))


def today_only_content_html(record):
    """The formatted_body for one entry today."""
    html = "<b>Vertretung - Heute</b>" + "".join(
        f"<br>{label}: <b>{html_escape(record[f])}</b>" for f, label in zip(FIELDS, LABELS))
    return (html + "<br>").replace("\n", "<br>")


def today_only_content(record, plain):
    """The PUT body for one entry today; plain maps a value to its form in the plain body."""
    html = today_only_content_html(record)
    text = "**Vertretung - Heute**" + "".join(
        f"\n{label}: **{plain(record[f])}**" for f, label in zip(FIELDS, LABELS))
    return ('{"msgtype":"m.text","body":' + wire_string(text) +
            ',"format":"org.matrix.custom.html","formatted_body":' + wire_string(html) +
            "}").encode()


def one_entry_run(tree, hs, payload_bytes):
    tree.configure(hs.url)
    r = tree.run(arg(b64(payload_bytes)), "-")
    assert r.status == 0, r.lines()
    assert [q.endpoint for q in hs.requests] == ["login", "send", "logout"]
    return r, hs.requests[1]


# --- values that are not UTF-8, or full of control characters ----------------------------------

def test_invalid_utf8_in_values_reaches_the_wire_as_replacement_characters(tree, hs):
    # Each byte that is not part of a valid sequence stands for one U+FFFD: a stray
    # continuation byte, a lead byte without its continuation, a surrogate and an over-long
    # form; the valid sequences around them stay.
    raw = b'[{"hour":"3","class":"7\xffb","teacher":"\xc3(x","subject":"M\xc3\xa4the\xe2\x82",' \
          b'"room":"\xed\xa0\x80","note":"\xc0\xaf|\\ud800|\xf4\x90\x80\x80|\xf0\x9f\x98\x80"}]'
    r, send = one_entry_run(tree, hs, raw)
    rec = {"hour": "3", "class": "7\ufffdb", "representative": "", "teacher": "\ufffd(x",
           "subject": "M\u00e4the\ufffd\ufffd", "room": "\ufffd" * 3,
           "note": "\ufffd\ufffd|\ufffd|" + "\ufffd" * 4 + "|\U0001f600"}
    assert r.lines()[2] == log_form([rec])
    assert send.body == today_only_content(rec, lambda v: v)
    json.loads(send.body.decode("utf-8"))  # strict UTF-8 and JSON


# The characters below U+0020 and the two line separators leave as escapes; DEL and U+0085 as
# they are. CR and NUL are dropped from the plain body by the HTML parse, tabs become spaces.
CONTROL = "a\x01b\x08c\x0cd\x1be\x1ff\x7fg\u0085h\u2028i\u2029j\x00k\rl\tm"


def test_control_characters_in_values_are_escaped_on_the_wire(tree, hs):
    rec = dict(WORKED, note=CONTROL, room="R\n2")
    r, send = one_entry_run(tree, hs, json.dumps([rec]).encode())
    # The log form escapes the line feed and the controls: the entry stays on its line.
    assert r.lines()[2] == log_form([rec])
    assert r.stderr.count("\n") == 4
    assert not re.search(rb"[\x00-\x1f]", send.body), "a raw control byte on the wire"
    html = re.search(rb',"formatted_body":("(?:[^"\\]|\\.)*")}$', send.body).group(1)
    assert html.decode() == wire_string(
        today_only_content_html(rec)), "formatted_body is not the escaped HTML"
    sent = json.loads(send.body)
    assert sent["formatted_body"].endswith(f"Hinweis: <b>{CONTROL}</b><br>")
    assert "Raum: <b>R<br>2</b>" in sent["formatted_body"]
    assert "\nRaum: **R\n2**\n" in sent["body"]


def test_unassigned_code_points_are_escaped_in_the_log_form(tree, hs):
    # U+070E, U+0378, U+2065 and U+E0002 are unassigned; U+0377 beside them is a letter.
    rec = dict(WORKED, note="x\u070e\u0378\u2065\U000e0002\u0377y")
    r, _ = one_entry_run(tree, hs, json.dumps([rec]).encode())
    assert r.lines()[2] == (log_form([dict(rec, note="")])[:-2]
                            + "x\\u070e\\u0378\\u2065\\U000e0002\u0377y}]")


def test_control_characters_stay_in_the_plain_body(tree, hs):
    rec = dict(WORKED, note=CONTROL + "\ufdd0n")
    r, send = one_entry_run(tree, hs, json.dumps([rec]).encode())
    plain = lambda v: v.replace("\t", "    ").replace("\x00", "").replace("\r", "")  # noqa
    assert json.loads(send.body)["body"].endswith(f"Hinweis: **{plain(rec['note'])}**")
    assert send.body == today_only_content(rec, plain)


# --- arguments of 128 KiB -----------------------------------------------------------------------

def big_plan(size):
    """base64 of a JSON array of many distinct entries, exactly `size` characters long."""
    records, text = [], b"[]"
    while True:
        rec = {f: f"{f[:3]}-{len(records)}-" + "x" * 12 for f in FIELDS}
        rec["note"] = f"Hinweis {len(records)} <&> " + "ü" * 40
        longer = json.dumps(records + [rec]).encode()
        if len(b64(longer)) > size - 8:
            break
        records.append(rec)
        text = longer
    text += b" " * (size // 4 * 3 - len(text))  # white space after the array fills it up
    encoded = b64(text)
    assert len(encoded) == size
    return encoded, records


def test_a_plan_of_128_KiB_is_sent_whole(tree, hs):
    size = ARG_MAX // 4 * 4
    today, records = big_plan(size)
    tree.configure(hs.url)
    r = tree.run(today, "-")
    assert r.status == 0, r.lines()[-1][:300]
    sends = [q for q in hs.requests if q.endpoint == "send"]
    assert_lines(r, ["3", today, log_form(records), f"[] {log_form(records)}",
                     f"the plan is too large for one message, it goes in {len(sends)} messages"])
    # One transaction each, numbered from 1.
    assert len(sends) > 1
    assert [re.fullmatch(r".*/send/m\.room\.message/ravelmoor_\d+_(\d+)", q.target).group(1)
            for q in sends] == [str(n) for n in range(1, len(sends) + 1)]
    assert [q.endpoint for q in hs.requests] == ["login"] + ["send"] * len(sends) + ["logout"]
    # Every entry arrives once, in order, across the messages.
    classes = [c for q in sends for c in re.findall(r"Klasse: <b>([^<]*)</b>",
                                                    json.loads(q.body)["formatted_body"])]
    assert classes == [rec["class"] for rec in records]
    assert [m["content"] for m in hs.messages] == [json.loads(q.body) for q in sends]


GARBAGE = [
    # today, next day, the fatal line (today's argument is logged before it)
    pytest.param("!" * ARG_MAX, "-", "illegal base64 data at input byte 0", id="not-base64"),
    pytest.param(arg(b"A" * 100_000 + b"\xff" * (ARG_MAX - 100_000)), "-",
                 "illegal base64 data at input byte 100000", id="not-utf8-after-100000"),
    pytest.param("A" * ARG_MAX, "-", f"illegal base64 data at input byte {ARG_MAX - 3}",
                 id="no-padding"),
    pytest.param(WORKED_ARG, "QUFB" * (ARG_MAX // 4) + "=",
                 f"illegal base64 data at input byte {ARG_MAX // 4 * 4}",
                 id="next-day-trailing-padding"),
]


@pytest.mark.parametrize("today,next_day,line", GARBAGE)
def test_garbage_of_128_KiB_gives_the_base64_error(tree, hs, today, next_day, line):
    tree.configure(hs.url)
    r = tree.run(today, next_day)
    assert r.status == 1
    before = ["3", logged(today)] + (["[{3 7b TZ RW Mathe B12 Buch & Heft}]"]
                                     if today == WORKED_ARG else [])
    assert_lines(r, before + [line])
    assert [q.endpoint for q in hs.requests] == ["login", "logout"]


# --- line breaks in arguments -------------------------------------------------------------------

def wrapped(text, sep, width=76):
    """base64 as the base64 tool prints it by default: lines of 76 characters."""
    return sep.join(text[i:i + width] for i in range(0, len(text), width)) + sep


BROKEN = json.dumps([WORKED, dict(WORKED, hour="4")])


@pytest.mark.parametrize("sep", ["\n", "\r\n"], ids=["LF", "CRLF"])
def test_payload_in_lines_is_decoded_as_one(tree, hs, sep):
    today = wrapped(b64(BROKEN.encode()), sep)
    assert today.count(sep) > 1
    tree.configure(hs.url)
    r = tree.run(today, wrapped(b64(b"[]"), sep))
    assert r.status == 0, r.lines()
    records = json.loads(BROKEN)
    # The argument's line breaks are logged as escapes: it stays on its one line.
    assert_lines(r, ["3", logged(today), log_form(records), f"[] {log_form(records)}"])
    assert r.stderr.count("\n") == 4
    assert [q.endpoint for q in hs.requests] == ["login", "send", "logout"]


@pytest.mark.parametrize("today,line", [
    pytest.param("-\n", "illegal base64 data at input byte 0", id="skip-marker-and-LF"),
    pytest.param("\n", "unexpected end of JSON input", id="LF-only"),
    pytest.param("W10=\n\n-", "illegal base64 data at input byte 6", id="dash-after-padding"),
])
def test_line_breaks_that_do_not_make_a_payload(tree, hs, today, line):
    tree.configure(hs.url)
    r = tree.run(today, "-")
    assert r.status == 1
    assert_lines(r, ["3", logged(today), line])
    assert [q.endpoint for q in hs.requests] == ["login", "logout"]


# --- a password in a malformed address ----------------------------------------------------------

@pytest.mark.parametrize("password,reason", [
    ("pa%zzss", "invalid percent-encoding in password"),
    ("pa ss", "invalid character in password"),
    ("pa\"ss", "invalid character in password"),
], ids=["bad-escape", "blank", "quote"])
def test_malformed_password_in_the_address_is_not_shown(tree, hs, password, reason):
    # Not even the bytes that made it malformed: the reason names the password, not its bytes.
    tree.configure(f"http://alice:{password}@127.0.0.1:{hs.port}/")
    r = tree.run("-", "-")
    assert r.status == 1
    assert_lines(r, ["3", f'parse "http://alice:***@127.0.0.1:{hs.port}/": {reason}'])
    assert [q.endpoint for q in hs.requests] == []
