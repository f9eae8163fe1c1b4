"""edit_in_place and msgtype: the day's message posted once, then edited in place, found again
in the room's own history by the mark in each part's content.

A case is a day in the room: a list of runs, each with its plan, the scripted answers, the lines
it adds after the usual ones, and what it did to the room. Every post and edit is checked byte for
byte against the content built here: the part composed and rendered, its mark, and for an edit
the fallback and the relation to the original part."""
import json
import re
import subprocess
import urllib.parse

import pytest

from conftest import ROOM, USER_ID, assert_lines, assert_logout
from homeserver import Answer
from test_split import BUDGET, BASE, arg, canonical_size, content, run_lines, split_line, tuned

EDITABLE = (BUDGET - 1024) // 2  # a part's budget when it may be edited
MARK = "org.ravelmoor.day"
TZ_A, TZ_B = "ZZA-14", "ZZB+12"  # 26 hours apart: two local dates at any moment
RETIRED = "Diese Nachricht gehört nicht mehr zum Vertretungsplan."


def local_date(tz):
    return subprocess.run(["date", "+%F"], env={"TZ": tz}, capture_output=True, text=True,
                          check=True).stdout.strip()


def wire(obj):
    """JSON as the bot writes it: compact, in the given member order, "<", ">", "&", U+2028 and
    U+2029 escaped."""
    text = json.dumps(obj, ensure_ascii=False, separators=(",", ":"))
    for c in "<>&\u2028\u2029":
        text = text.replace(c, "\\u%04x" % ord(c))
    return text.encode()


def entries(hour, n, entry=BASE):
    return [dict(entry, hour=hour) for _ in range(n)]


ONE_A, ONE_B = entries("1", 1), entries("2", 1)
# Entries that fill an editable part exactly: n of them make one part, n + 1 two, 2n + 1 three.
TUNED, N = tuned("today", EDITABLE)


def split(hour, parts):
    return entries(hour, (parts - 1) * N + 1, TUNED)


def parts_of(today):
    """The plan's parts: the fewest groups of consecutive entries that each fit."""
    groups, group = [], []
    for e in today:
        if group and canonical_size(content(group + [e], [])) > EDITABLE:
            groups.append(group)
            group = []
        group.append(e)
    return groups + [group]


def part_content(group, msgtype):
    return dict(content(group, []), msgtype=msgtype)


def marked(c, date, part, parts):
    """An original's content in edit mode: its mark, and no one mentioned, so that no member whose
    name is in the plan is notified by it or by its edits."""
    return dict(c, **{MARK: {"date": date, "part": part, "parts": parts}, "m.mentions": {}})


def run_step(tree, hs, step, msgtype):
    """Runs one step and returns what it did, as a list of ("post"|"edit"|"redact", request)."""
    for endpoint, answers in step.get("script", {}).items():
        hs.script(endpoint, *answers)
    before = len(hs.requests)
    r = tree.run(arg(step["plan"]), "-", env={"TZ": step.get("tz", TZ_A)})
    date = local_date(step.get("tz", TZ_A))
    groups = parts_of(step["plan"])
    lines = run_lines(step["plan"], []) + ([split_line(len(groups))] if len(groups) > 1 else [])
    lines += [line.format(date=date) if isinstance(line, str) else line
              for line in step.get("lines", [])]
    # A run that went through says what it did in the room, unless it is up to date.
    assert ("said" in step) == (step.get("status", 0) == 0 and bool(step["did"]))
    lines += [step["said"]] if "said" in step else []
    assert r.status == step.get("status", 0), r.lines()
    assert_lines(r, lines)
    login, *middle, logout = hs.requests[before:]
    assert_logout(logout, login)
    reads = [q for q in middle if q.endpoint in ("messages", "event")]
    assert reads and middle[:len(reads)] == reads, "the history is read before anything is sent"
    for q in reads:
        if q.endpoint == "event":
            continue
        query = dict(kv.split("=", 1) for kv in q.query.split("&"))
        assert (query["dir"], query["limit"]) == ("b", "25")
        assert json.loads(re.sub("%(..)", lambda m: chr(int(m[1], 16)), query["filter"])) == {
            "types": ["m.room.message"], "senders": [USER_ID]}
    done = [("redact" if q.endpoint == "redact" else
             "edit" if "m.relates_to" in q.json() else "post", q) for q in middle[len(reads):]]
    assert [kind for kind, _ in done] == step["did"]
    check_contents(hs, done, groups, date, msgtype)
    return done


def originals(hs, date):
    """The bot's originals of the date by part number, the newest of each."""
    found = {}
    for m in hs.messages:
        mark = m["content"].get(MARK)
        if m["sender"] == USER_ID and mark and mark["date"] == date:
            found[mark["part"]] = m
    return found


def check_contents(hs, done, groups, date, msgtype):
    for kind, q in done:
        if kind == "redact":
            assert q.json() == {"reason": "gehört nicht mehr zum Vertretungsplan"}
            continue
        got = q.json()
        if kind == "post":
            part = got[MARK]["part"]
            assert q.body == wire(marked(part_content(groups[part - 1], msgtype), date, part,
                                         len(groups)))
            continue
        target = got["m.relates_to"]["event_id"]
        original = next(m for m in hs.messages if m["event_id"] == target)
        assert MARK in original["content"] and "m.relates_to" not in original["content"], \
            "an edit names the original, never an earlier edit"
        part = original["content"][MARK]["part"]
        new = got["m.new_content"]
        if new["body"] == RETIRED:
            want = marked({"msgtype": msgtype, "body": RETIRED}, date, part, part)
        else:
            want = marked(part_content(groups[part - 1], msgtype), date, part, len(groups))
        assert q.body == wire({"msgtype": msgtype, "body": "* " + want["body"],
                               "m.new_content": want,
                               "m.relates_to": {"rel_type": "m.replace", "event_id": target},
                               "m.mentions": {}})
        assert canonical_size(got) <= BUDGET


NOTICE_LINE = "no message of {date} in the room, the plan goes as a new message"
UP_TO_DATE = "the plan in the room is up to date, nothing is sent"
FORBIDDEN = Answer(403, json={"errcode": "M_FORBIDDEN", "error": "nope"})


def refused(what, rest, answer=r"M_FORBIDDEN \(HTTP 403\): nope"):
    return re.compile(re.escape(what) + r"failed to PUT /_matrix/client/r0/rooms/!room:localhost/"
                      + rest + r"ravelmoor_\d+_\d+: " + answer)


SEND, REDACT = "send/m.room.message/", r"redact/\$[^/]+/"
FAILED = Answer(500, json={"errcode": "M_UNKNOWN", "error": "boom"})
FAILED_LINE = r"M_UNKNOWN \(HTTP 500\): boom"
LIMITED = Answer(429, json={"errcode": "M_LIMIT_EXCEEDED", "error": "slow down"})
LIMITED_LINE = r"M_LIMIT_EXCEEDED \(HTTP 429\): slow down"


def last_changed(plan):
    """The plan with its last entry's hour changed: only its last part differs."""
    return plan[:-1] + entries("9", 1, plan[-1])


def moderator_redacts(hs, date):
    for m in originals(hs, date).values():
        m["content"] = {}


DAYS = [
    pytest.param([dict(plan=ONE_A, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted")], "m.text",
                 id="first-post-of-the-day-with-its-mark"),
    pytest.param([dict(plan=ONE_A, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted"),
                  dict(plan=ONE_B, did=["edit"], said="message 1 of 1 edited")], "m.text",
                 id="changed-plan-edits-the-original"),
    pytest.param([dict(plan=split("1", 3), lines=[NOTICE_LINE], did=["post"] * 3, said="message 1 of 3 posted, message 2 of 3 posted, message 3 of 3 posted"),
                  dict(plan=split("2", 2), did=["redact", "edit", "edit"],
                       said="message 3 withdrawn, message 1 of 2 edited, message 2 of 2 edited")], "m.text",
                 id="three-parts-shrink-to-two"),
    pytest.param([dict(plan=split("1", 2), lines=[NOTICE_LINE], did=["post"] * 2, said="message 1 of 2 posted, message 2 of 2 posted"),
                  dict(plan=split("2", 3), did=["edit", "edit", "post"],
                       said="message 1 of 3 edited, message 2 of 3 edited, message 3 of 3 posted")], "m.text",
                 id="two-parts-grow-to-three"),
    pytest.param([dict(plan=split("1", 3), lines=[NOTICE_LINE], did=["post"] * 3, said="message 1 of 3 posted, message 2 of 3 posted, message 3 of 3 posted"),
                  dict(plan=split("1", 2), did=["redact", "edit"], said="message 3 withdrawn, message 2 of 2 edited")], "m.text",
                 id="unchanged-parts-are-left-alone"),
    pytest.param([dict(plan=ONE_A, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted"),
                  dict(plan=ONE_B, tz=TZ_B, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted")], "m.text",
                 id="a-new-local-date-posts-anew"),
    pytest.param([dict(plan=ONE_A, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted"),
                  dict(before=moderator_redacts, plan=ONE_B, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted")],
                 "m.text", id="redacted-by-a-moderator-posts-anew"),
    pytest.param([dict(plan=ONE_A, script={"messages": [FORBIDDEN]}, did=["post"], said="message 1 of 1 posted", lines=[
        "the room's history cannot be read, the plan goes as a new message: failed to GET "
        "/_matrix/client/r0/rooms/!room:localhost/messages: M_FORBIDDEN (HTTP 403): nope"])],
        "m.text", id="unreadable-history-posts-anew"),
    pytest.param([dict(plan=ONE_A, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted"),
                  dict(plan=ONE_B, script={"send": [FORBIDDEN]}, did=["edit", "post"], said="message 1 of 1 posted", lines=[
                      refused("the edit of message 1 of 1 was refused, it goes as a new "
                              "message: ", "send/m.room.message/")])],
                 "m.text", id="refused-edit-posts-anew"),
    pytest.param([dict(plan=split("1", 3), lines=[NOTICE_LINE], did=["post"] * 3, said="message 1 of 3 posted, message 2 of 3 posted, message 3 of 3 posted"),
                  dict(plan=split("2", 2), script={"redact": [FORBIDDEN]},
                       did=["redact", "edit", "edit", "edit"],
                       said="message 3 withdrawn, message 1 of 2 edited, message 2 of 2 edited", lines=[
                           refused("the redaction of message 3 was refused, it is edited to say "
                                   "it is no longer part of the plan: ", r"redact/\$[^/]+/")]),
                  dict(plan=split("2", 2), lines=[UP_TO_DATE], did=[])],
                 "m.text", id="refused-redaction-edits-the-part-once"),
    pytest.param([dict(plan=split("1", 3), lines=[NOTICE_LINE], did=["post"] * 3, said="message 1 of 3 posted, message 2 of 3 posted, message 3 of 3 posted"),
                  dict(plan=last_changed(split("1", 3)), script={"send": [FAILED]}, status=1,
                       did=["edit"], lines=[refused("", SEND, FAILED_LINE)]),
                  dict(plan=last_changed(split("1", 3)), did=["edit"], said="message 3 of 3 edited")],
                 "m.text", id="a-failed-edit-after-unchanged-parts-counts-no-send"),
    pytest.param([dict(plan=split("1", 3), lines=[NOTICE_LINE], did=["post"] * 3, said="message 1 of 3 posted, message 2 of 3 posted, message 3 of 3 posted"),
                  dict(plan=split("2", 2), script={"redact": [FAILED]}, status=1,
                       did=["redact"], lines=[refused("", REDACT, FAILED_LINE)]),
                  dict(plan=split("2", 2), script={"send": [Answer(passthrough=True), FAILED]}, status=1,
                       did=["redact", "edit", "edit"], lines=[
                           "2 of 3 changes to the day's message were made before the failure",
                           refused("", SEND, FAILED_LINE)]),
                  dict(plan=split("2", 2), did=["edit"], said="message 2 of 2 edited")],
                 "m.text", id="failed-changes-count-what-the-room-took-and-the-next-run-finishes"),
    pytest.param([dict(plan=ONE_A, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted"),
                  dict(plan=ONE_B, script={"send": [LIMITED]}, status=1, did=["edit"],
                       lines=[refused("", SEND, LIMITED_LINE)]),
                  dict(plan=ONE_B, did=["edit"], said="message 1 of 1 edited")],
                 "m.text", id="a-429-on-an-edit-is-no-refusal-and-the-next-run-edits"),
    pytest.param([dict(plan=ONE_A, script={"send": [Answer(passthrough=True, close=True)]},
                       lines=[NOTICE_LINE, re.compile("request error: .*")], status=1,
                       did=["post"]),
                  dict(plan=ONE_A, lines=[UP_TO_DATE], did=[])], "m.text",
                 id="retry-after-a-lost-answer-sends-nothing"),
    pytest.param([dict(plan=ONE_A, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted"),
                  dict(plan=ONE_B, did=["edit"], said="message 1 of 1 edited"),
                  dict(plan=ONE_A, did=["edit"], said="message 1 of 1 edited"),
                  dict(plan=ONE_A, lines=[UP_TO_DATE], did=[])], "m.text",
                 id="a-b-a-is-three-versions"),
    pytest.param([dict(plan=ONE_A, lines=[NOTICE_LINE], did=["post"], said="message 1 of 1 posted"),
                  dict(plan=ONE_B, did=["edit"], said="message 1 of 1 edited")], "m.notice", id="m-notice-in-posts-and-edits"),
]


@pytest.mark.parametrize("steps,msgtype", DAYS)
def test_day_in_the_room(tree, hs, steps, msgtype):
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n" +
                      (f"  msgtype: {msgtype}\n" if msgtype != "m.text" else ""))
    for step in steps:
        if "before" in step:
            step["before"](hs, local_date(TZ_A))
        run_step(tree, hs, step, msgtype)
    # The room as a client lists it: each original of the last run's date shows the last plan's
    # part, or is retired when the plan no longer has it (a redacted one is no original).
    last = steps[-1]
    date = local_date(last.get("tz", TZ_A))
    groups = parts_of(last["plan"])
    shown = {}
    for part, m in sorted(originals(hs, date).items()):
        edits = [e for e in hs.messages
                 if e["content"].get("m.relates_to", {}).get("event_id") == m["event_id"]]
        shown[part] = edits[-1]["content"]["m.new_content"] if edits else m["content"]
    want = {i + 1: marked(part_content(g, msgtype), date, i + 1, len(groups))
            for i, g in enumerate(groups)}
    for part in set(shown) - set(want):
        want[part] = marked({"msgtype": msgtype, "body": RETIRED}, date, part, part)
    # A part left alone keeps the count of the plan it was last written for.
    for c in list(shown.values()) + list(want.values()):
        del c[MARK]["parts"]
    assert shown == want


def test_settings_off_and_m_notice_without_edits(tree, hs):
    """msgtype alone changes only the msgtype of a new post: no history is read, no mark."""
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  msgtype: m.notice\n")
    for _ in range(2):
        r = tree.run(arg(ONE_A), "-", env={"TZ": TZ_A})
        assert r.status == 0, r.lines()
        assert_lines(r, run_lines(ONE_A, []))
    assert [q.endpoint for q in hs.requests] == ["login", "send", "logout"] * 2
    assert [q.body for q in hs.requests if q.endpoint == "send"] == [
        wire(part_content(ONE_A, "m.notice"))] * 2


def test_with_an_access_token_whoami_names_the_bot(tree, hs):
    """Without a login, whoami says whose messages the day's message is among."""
    tree.configure(hs.url, password=None, token=hs.issue_token())
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n")
    for plan, did in ((ONE_A, "send"), (ONE_B, "send"), (ONE_B, None)):
        before = len(hs.requests)
        r = tree.run(arg(plan), "-", env={"TZ": TZ_A})
        assert r.status == 0, r.lines()
        assert [q.endpoint for q in hs.requests[before:]] == ["whoami", "messages"] + [did] * (
            did is not None)
    first, edit = (q.json() for q in hs.requests if q.endpoint == "send")
    assert edit["m.relates_to"]["event_id"] == hs.messages[0]["event_id"]
    assert first[MARK] == edit["m.new_content"][MARK] == {"date": local_date(TZ_A), "part": 1,
                                                           "parts": 1}


def test_a_whole_user_id_with_a_token_needs_no_whoami(tree, hs):
    """user: "@bot:localhost" names the bot: its history is read at once."""
    tree.configure(hs.url, user=USER_ID, password=None, token=hs.issue_token())
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n")
    for plan, did in ((ONE_A, "post"), (ONE_B, "edit")):
        before = len(hs.requests)
        r = tree.run(arg(plan), "-", env={"TZ": TZ_A})
        assert r.status == 0, r.lines()
        read, sent = hs.requests[before:]
        assert (read.endpoint, sent.endpoint) == ("messages", "send")
        assert USER_ID in urllib.parse.unquote(read.query)
        assert ("m.relates_to" in sent.json()) == (did == "edit")
