"""Plans too large for one event: the boundary of the content budget, the split at entry
boundaries, an entry that fits no message, and a refused part.

The oracle is this file's own: the message composed and rendered in Python from the rules of the
bot's message, and the size of a received content measured as the homeserver counts it
(canonical JSON: keys sorted, no white space, only the escapes JSON requires)."""
import base64
import html
import json
import re

import pytest

from conftest import LOGIN, assert_lines, assert_logout, content_json, logged
from homeserver import Answer

BUDGET = 61440

FIELDS = ("hour", "class", "representative", "teacher", "subject", "room", "note")
LABELS = ("Stunde", "Klasse", "Vertreter", "Lehrer", "Fach", "Raum", "Hinweis")
HEADINGS = {"today": "<b>Vertretung - Heute</b>",
            "next": "<br><b>Vertretung - Nächster Tag</b>"}

# Characters whose canonical size differs from what the bot writes on the wire ("<", ">", "&"
# and U+2028 are escaped there), or from their HTML form (references), or from their plain
# form (a tab is four spaces in body).
BASE = {"hour": "3", "class": "7b", "representative": "Tä", "teacher": "R<W>",
        "subject": "Ma\tthe", "room": "B&12", "note": "O'Neil \u2028 \U0001F600 end"}


def canonical_size(content):
    return len(json.dumps(content, ensure_ascii=False, separators=(",", ":"),
                          sort_keys=True).encode())


def escape(value):
    for c, ref in (("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"), ('"', "&#34;"), ("'", "&#39;")):
        value = value.replace(c, ref)
    return value


def compose(today, next_day):
    def day(name, entries):
        if not entries:
            return ""
        return HEADINGS[name] + "".join(
            "".join(f"<br>{label}: <b>{escape(e[f])}</b>" for f, label in zip(FIELDS, LABELS))
            + "<br>" for e in entries)
    return day("today", today) + day("next", next_day)


def plain(text):
    """The plain form of a composed text whose values hold no line feed, CR or NUL and have no
    white space at their ends."""
    out = []
    for piece in re.split(r"(<br>|<b>.*?</b>)", text.replace("\t", "    ")):
        if piece == "<br>":
            out.append("\n")
        elif piece.startswith("<b>"):
            out.append("**" + html.unescape(piece[3:-4]).strip() + "**")
        else:
            out.append(html.unescape(piece))
    return "".join(out).strip()


def content(today, next_day):
    text = compose(today, next_day)
    return {"msgtype": "m.text", "body": plain(text), "format": "org.matrix.custom.html",
            "formatted_body": text}


def parse(text):
    """A composed text back into its entries, each as (day, record)."""
    line = "".join(rf"<br>{label}: <b>([^<]*)</b>" for label in LABELS) + "<br>"
    entries = []
    for m in re.finditer(rf"({re.escape(HEADINGS['today'])}|{re.escape(HEADINGS['next'])})"
                         rf"((?:{line})*)", text):
        day = "today" if m.group(1) == HEADINGS["today"] else "next"
        entries += [(day, dict(zip(FIELDS, map(html.unescape, b))))
                    for b in re.findall(line, m.group(2))]
    assert compose([e for d, e in entries if d == "today"],
                   [e for d, e in entries if d == "next"]) == text, "not a composed text"
    return entries


def arg(entries):
    if not entries:
        return "-"
    return base64.b64encode(json.dumps(entries, ensure_ascii=False).encode()).decode()


def log_form(entries):
    return "[" + " ".join("{" + " ".join(logged(e[f]) for f in FIELDS) + "}"
                          for e in entries) + "]"


def run_lines(today, next_day):
    """The log lines of a run up to its first send."""
    lines = ["3", arg(today)] + ([log_form(today)] if today else [])
    return lines + [f"{log_form(next_day)} {log_form(today)}"]


LAYOUTS = {"today": lambda n: (n, 0), "next-day": lambda n: (0, n),
           "both-days": lambda n: (n // 2, n - n // 2)}


def plan(layout, n, entry):
    t, m = LAYOUTS[layout](n)
    return [dict(entry)] * t, [dict(entry)] * m


def tuned(layout, size):
    """An entry and a count n such that n copies of it, laid out over the days as `layout` says,
    make a content of exactly `size` canonical bytes when some count allows it, else as close
    below as any count gets. Each copy adds the same bytes, and the note tunes them: an "x" adds
    2 (HTML and plain form), a quotation mark 7 ("&#34;" and \\")."""
    def size_of(n, entry):
        return canonical_size(content(*plan(layout, n, entry)))
    per_entry = size_of(3, BASE) - size_of(2, BASE)
    fixed = size_of(2, BASE) - 2 * per_entry
    best = None
    for n in range(10, (size - fixed) // per_entry + 1):
        extra = (size - fixed) // n - per_entry
        if extra % 2 and extra < 7:
            continue
        key = ((size - fixed) % n, -n)
        if best is None or key < best[0]:
            best = (key, n, extra)
    (short, _), n, extra = best
    quotes = extra % 2
    entry = dict(BASE, note=BASE["note"] + "x" * ((extra - 7 * quotes) // 2) + '"' * quotes)
    assert size_of(n, entry) == size - short, "the per-entry cost is not what the note tunes"
    return entry, n


SEND = re.compile(r"/_matrix/client/r0/rooms/%21room:localhost/send/m\.room\.message/"
                  r"ravelmoor_\d+_(\d+)")


def split_line(parts):
    return f"the plan is too large for one message, it goes in {parts} messages"


BOUNDARY = [
    # layout, canonical size of n entries, plan of factor * n + extra entries, messages
    pytest.param("today", BUDGET, 1, 0, 1, id="largest-that-fits"),
    pytest.param("today", BUDGET, 1, 1, 2, id="one-entry-more"),
    pytest.param("today", BUDGET + 1, 1, 0, 2, id="one-byte-over"),
    # No count of copies makes exactly the budget here: the closest is one byte below it.
    pytest.param("next-day", BUDGET, 1, 0, 1, id="next-day-largest-that-fits"),
    pytest.param("next-day", BUDGET, 1, 1, 2, id="next-day-one-entry-more"),
    pytest.param("both-days", BUDGET, 1, 0, 1, id="both-days-largest-that-fits"),
    pytest.param("both-days", BUDGET, 1, 1, 2, id="both-days-one-entry-more"),
    # Parts: today's first n; the rest of today and most of the next day; the next day's rest.
    pytest.param("both-days", BUDGET, 2, 3, 3, id="three-parts"),
]


@pytest.mark.parametrize("layout,size,factor,extra,messages", BOUNDARY)
def test_boundary_and_split(tree, hs, layout, size, factor, extra, messages):
    entry, n = tuned(layout, size)
    today, next_day = plan(layout, factor * n + extra, entry)
    tree.configure(hs.url)
    r = tree.run(arg(today), arg(next_day))
    assert r.status == 0, r.lines()
    assert_lines(r, run_lines(today, next_day) + ([split_line(messages)] if messages > 1 else []))
    login, *sends, logout = hs.requests
    assert login.target == LOGIN
    assert_logout(logout, login)
    assert [int(SEND.fullmatch(q.target).group(1)) for q in sends] == list(range(1, messages + 1))
    if messages == 1:
        assert sends[0].body == content_json(plain(compose(today, next_day)),
                                             compose(today, next_day))
    received = []
    for q in sends:
        got = json.loads(q.body)
        assert canonical_size(got) <= BUDGET
        group = parse(got["formatted_body"])
        assert group, "a part without entries"
        # The part's whole content is what composing and rendering its entries gives.
        part = content([e for d, e in group if d == "today"], [e for d, e in group if d == "next"])
        assert q.body == content_json(part["body"], part["formatted_body"])
        assert got["formatted_body"].startswith(HEADINGS[group[0][0]])
        received += group
    assert received == [("today", e) for e in today] + [("next", e) for e in next_day]
    assert [m["content"] for m in hs.messages] == [json.loads(q.body) for q in sends]


SMALL = dict(BASE)
BIG = dict(BASE, note="y" * 70000)

OVERSIZED = [
    # today, next day, the line's name of the entry, the entry's own content
    pytest.param([BIG], [], "entry 1 of today", content([BIG], []), id="today-alone"),
    pytest.param([SMALL, SMALL], [SMALL, BIG, SMALL], "entry 2 of the next day",
                 content([], [BIG]), id="next-day-among-others"),
]


@pytest.mark.parametrize("today,next_day,name,alone", OVERSIZED)
def test_entry_too_large_for_any_message(tree, hs, today, next_day, name, alone):
    tree.configure(hs.url)
    r = tree.run(arg(today), arg(next_day))
    assert r.status == 1
    assert_lines(r, run_lines(today, next_day) + [
        f"{name} is too large for one message: {canonical_size(alone)} bytes, "
        f"at most {BUDGET} bytes fit"])
    assert [q.endpoint for q in hs.requests] == ["login", "logout"]
    assert hs.messages == []


TOO_LARGE = Answer(413, json={"errcode": "M_TOO_LARGE", "error": "event too large"})


REFUSED = re.escape(": M_TOO_LARGE (HTTP 413): event too large")
NO_EVENT_ID = re.escape("failed to unmarshal response body: send answer has no event_id")


@pytest.mark.parametrize("answers,refused,parts,failure", [
    pytest.param([TOO_LARGE], 1, 2, REFUSED, id="first-part"),
    pytest.param([Answer(passthrough=True), TOO_LARGE], 2, 2, REFUSED, id="second-part"),
    pytest.param([Answer(passthrough=True)] * 2 + [TOO_LARGE], 3, 3, REFUSED,
                 id="third-of-three"),
    pytest.param([Answer(passthrough=True), Answer(200, json={})], 2, 2, NO_EVENT_ID,
                 id="second-part-without-event-id"),
])
def test_refused_part_ends_the_run(tree, hs, answers, refused, parts, failure):
    entry, n = tuned("today", BUDGET)
    today, _ = plan("today", (parts - 1) * n + 1, entry)
    hs.script("send", *answers)
    tree.configure(hs.url)
    r = tree.run(arg(today), "-")
    assert r.status == 1
    # The split line comes before the line of a refused first part: it is written before any send.
    # After a later part, a line says how many are in the room already.
    partial = [f"{refused - 1} of {parts} messages were sent before the failure"]
    refusal = re.escape("failed to PUT /_matrix/client/r0/rooms/!room:localhost/send/"
                        "m.room.message/ravelmoor_") + rf"\d+_{refused}" + failure
    assert_lines(r, run_lines(today, []) + [split_line(parts)] + partial * (refused > 1) + [
        re.compile(failure if failure == NO_EVENT_ID else refusal)])
    assert [q.endpoint for q in hs.requests] == ["login"] + ["send"] * refused + ["logout"]
    sends = hs.requests[1:-1]
    # The parts before the refused one stay posted.
    assert [m["content"] for m in hs.messages] == [json.loads(q.body) for q in sends[:-1]]
    assert [int(SEND.fullmatch(q.target).group(1)) for q in sends] == list(range(1, refused + 1))
