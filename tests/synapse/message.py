"""What a room should hold after a run: the message content that the program composes for a
plan, built here from the message rules independently of the program's code."""
import base64
import json
import re

# (payload key, label), in the order of an entry's lines.
FIELDS = [("hour", "Stunde"), ("class", "Klasse"), ("representative", "Vertreter"),
          ("teacher", "Lehrer"), ("subject", "Fach"), ("room", "Raum"), ("note", "Hinweis")]
TODAY = "Vertretung - Heute"
NEXT_DAY = "Vertretung - Nächster Tag"

_ESCAPES = {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&#34;", "'": "&#39;"}
# Unicode's White_Space characters: what the plain form trims from a bold value's ends.
_WHITE = ("\t\n\x0b\x0c\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) +
          "\u2028\u2029\u202f\u205f\u3000")


def entry(hour="", klass="", representative="", teacher="", subject="", room="", note=""):
    return {"hour": hour, "class": klass, "representative": representative,
            "teacher": teacher, "subject": subject, "room": room, "note": note}


def payload(entries):
    """The command-line argument for a day: base64 of the JSON array, or the skip marker."""
    if entries is None:
        return "-"
    return base64.b64encode(json.dumps(entries, ensure_ascii=False).encode()).decode()


def _escape(value):
    return "".join(_ESCAPES.get(c, c) for c in value)


def html(today, next_day):
    """The message HTML: a bold heading per day that has entries, then seven labelled lines
    per entry with the value escaped and bold; every line break is a <br>."""
    out = []
    for heading, entries in ((f"<b>{TODAY}</b>", today), (f"<br><b>{NEXT_DAY}</b>", next_day)):
        if not entries:
            continue
        out.append(heading)
        for e in entries:
            out += [f"<br>{label}: <b>{_escape(e[key])}</b>" for key, label in FIELDS]
            out.append("<br>")
    return "".join(out)


def body(today, next_day):
    """The plain form, written line by line: the heading in asterisks, one line per field with
    the value trimmed and in asterisks (a line feed inside a value stays one), an empty line
    between two entries and between the days."""
    sections = []
    for heading, entries in ((TODAY, today), (NEXT_DAY, next_day)):
        if not entries:
            continue
        blocks = ["\n".join(f"{label}: **{e[key].strip(_WHITE)}**" for key, label in FIELDS)
                  for e in entries]
        sections.append(f"**{heading}**\n" + "\n\n".join(blocks))
    return "\n\n".join(sections)


def content(today, next_day):
    """The event content of the one message for a plan (values hold no CR, tab or NUL)."""
    return {"msgtype": "m.text", "body": body(today, next_day),
            "format": "org.matrix.custom.html",
            "formatted_body": html(today, next_day).replace("\n", "<br>")}


_ENTRY = re.compile("".join(f"<br>{label}: <b>(.*?)</b>" for _, label in FIELDS) + "<br>",
                    re.S)


def _unescape(value):
    for c, ref in _ESCAPES.items():
        if c != "&":
            value = value.replace(ref, c)
    return value.replace("&amp;", "&")  # last, so that "&amp;lt;" comes back as "&lt;"


def parse(formatted_body):
    """The (today, next day) entries that one message's HTML lists, for plans whose values hold
    no line feed. Raises ValueError when the HTML is not a message of that shape."""
    days = {TODAY: [], NEXT_DAY: []}
    pos = 0
    order = []
    for heading, opener in ((TODAY, f"<b>{TODAY}</b>"), (NEXT_DAY, f"<br><b>{NEXT_DAY}</b>")):
        if not formatted_body.startswith(opener, pos):
            continue
        pos += len(opener)
        order.append(heading)
        while (m := _ENTRY.match(formatted_body, pos)):
            days[heading].append(
                {key: _unescape(v) for (key, _), v in zip(FIELDS, m.groups())})
            pos = m.end()
        if not days[heading]:
            raise ValueError(f"heading {heading!r} without entries")
    if pos != len(formatted_body) or not order:
        raise ValueError(f"unexpected text at byte {pos}: {formatted_body[pos:pos + 80]!r}")
    return days[TODAY], days[NEXT_DAY]
