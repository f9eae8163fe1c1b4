"""edit_in_place in a room with a long history: the day's message found in pages of the bot's
messages that are small enough for the client's 1 MiB bound on an answer, whatever the history
holds (months of large posts, members' thread replies bundled into the bot's events, hundreds of
edits in one day), and the read ending at a bound when nothing of today is there.

A case seeds the room, then runs the bot once or more; each run names the limits of the history
pages it asks for (a page too large is asked again with half the limit), the originals it
fetches one by one, and what it then sent: a new post, or an edit or redaction of a seeded
event."""
import urllib.parse

import pytest

from conftest import ROOM, USER_ID, assert_lines
from test_edit import MARK, NOTICE_LINE, ONE_A, ONE_B, TZ_A, local_date
from test_split import arg, run_lines

HUGE = "x" * 60000  # a large post: most of what an event may hold


def seed(hs, content, name, sender=USER_ID, unsigned=None):
    """Stores an event as if sent before the run; its ID is "$" + name."""
    event = {"room_id": ROOM, "type": "m.room.message", "txn_id": "seed", "sender": sender,
             "event_id": "$" + name, "content": content}
    if unsigned is not None:
        event["unsigned"] = unsigned
    hs.messages.append(event)


def original(body, date, part, parts):
    return {"msgtype": "m.text", "body": body, MARK: {"date": date, "part": part, "parts": parts}}


def edit(of, body, date, part, parts):
    new = original(body, date, part, parts)
    return {"msgtype": "m.text", "body": "* " + body, "m.new_content": new,
            "m.relates_to": {"rel_type": "m.replace", "event_id": "$" + of}}


def thread_reply(size):
    """A member's thread reply as a server bundles it into the thread's root."""
    return {"m.relations": {"m.thread": {"count": 1, "current_user_participated": False,
                                         "latest_event": {"type": "m.room.message",
                                                          "sender": "@member:localhost",
                                                          "event_id": "$reply",
                                                          "content": {"msgtype": "m.text",
                                                                      "body": "y" * size}}}}}


def plain_months(hs, today):
    """150 school days of plain-mode posts, each with a large thread reply bundled."""
    for i in range(150):
        seed(hs, {"msgtype": "m.text", "body": HUGE}, f"plain{i}", unsigned=thread_reply(60000))


def plain_years(hs, today):
    """More unmarked posts of the bot than the read's bound, and today's part beyond it."""
    seed(hs, original("A", today, 1, 1), "beyond")
    for i in range(2100):
        seed(hs, {"msgtype": "m.text", "body": "plain"}, f"plain{i}")


def edits_of_one_part(hs, today):
    """A day of 500 edits of part 2, part 1 never edited, yesterday's message before it."""
    seed(hs, original("Y", "2000-01-01", 1, 1), "yesterday")
    seed(hs, original("A", today, 1, 2), "a1")
    seed(hs, original("B", today, 2, 2), "a2")
    for i in range(500):
        seed(hs, edit("a2", f"B{i}", today, 2, 2), f"e{i}")


def edited_often(hs, today, redacted=False):
    """One part and 30 edits: the newest page holds only edits."""
    seed(hs, {} if redacted else original("A", today, 1, 1), "a")
    for i in range(30):
        seed(hs, edit("a", f"A{i}", today, 1, 1), f"e{i}")


def clock_went_back(hs, today):
    """Today's part, then one of a later date from a clock that was ahead."""
    seed(hs, original("A", today, 1, 1), "a")
    seed(hs, original("T", "2999-12-31", 1, 1), "later")


def one_event_too_large(hs, today):
    """Today's part, then a post whose bundled reply alone passes the bound."""
    seed(hs, original("A", today, 1, 1), "a")
    seed(hs, {"msgtype": "m.text", "body": "x"}, "big", unsigned=thread_reply(1100000))


def post(*limits, fetched=()):
    return dict(limits=list(limits), fetched=list(fetched), did=[("post", None)],
                lines=[NOTICE_LINE, "message 1 of 1 posted"])


def changed(target, *limits, fetched=(), withdrawn=()):
    """An edit of the seeded event "$" + target, or with None of the run before's post, after
    the redactions of the parts beyond the plan."""
    return dict(limits=list(limits), fetched=list(fetched),
                did=[*withdrawn, ("edit", target and "$" + target)],
                lines=[", ".join([f"message {n} withdrawn" for n in range(2, 2 + len(withdrawn))]
                                 + ["message 1 of 1 edited"])])


CASES = [
    pytest.param(plain_months, [post(25, 12, *[6] * 25), changed(None, 25, 12, 6)],
                 id="months-of-large-posts-with-bundled-replies"),
    pytest.param(plain_years, [post(*[25] * 80)], id="the-bound-on-events-read"),
    pytest.param(edits_of_one_part, [changed("a1", *[25] * 21, withdrawn=[("redact", "$a2")])],
                 id="500-edits-of-one-part-in-a-day"),
    pytest.param(edited_often, [changed("a", 25, fetched=["$a"])],
                 id="the-newest-edits-name-the-original-which-is-fetched"),
    pytest.param(lambda hs, today: edited_often(hs, today, redacted=True),
                 [post(25, fetched=["$a"])], id="an-original-redacted-by-a-moderator"),
    pytest.param(clock_went_back, [changed("a", 25)], id="a-later-date-does-not-hide-today"),
    pytest.param(one_event_too_large, [post(25, 12, 6, 3, 1), changed(None, 25, 12, 6, 3, 1)],
                 id="one-event-past-the-bound-ends-the-read"),
]


@pytest.mark.parametrize("seeding,runs", CASES)
def test_long_history(tree, hs, seeding, runs):
    tree.configure(hs.url)
    tree.write_config(tree.config.read_text() + "  edit_in_place: true\n")
    today = local_date(TZ_A)
    seeding(hs, today)
    posted = None
    for i, want in enumerate(runs):
        plan = (ONE_A, ONE_B)[i % 2]
        before = len(hs.requests)
        r = tree.run(arg(plan), "-", env={"TZ": TZ_A})
        assert r.status == 0, r.lines()
        assert_lines(r, run_lines(plan, []) + [line.format(date=today) for line in want["lines"]])
        middle = hs.requests[before + 1:-1]  # between the login and the logout
        reads = [q for q in middle if q.endpoint == "messages"]
        fetched = [q for q in middle if q.endpoint == "event"]
        assert middle[:len(reads) + len(fetched)] == reads + fetched
        assert [int(urllib.parse.parse_qs(q.query)["limit"][0]) for q in reads] == want["limits"]
        # A page is asked again with half the limit exactly when its answer passed the bound.
        too_large = [len(q.answer.body) > 1 << 20 for q in reads]
        assert too_large[:-1] == [b < a for a, b in zip(want["limits"], want["limits"][1:])]
        assert [urllib.parse.unquote(q.path.rsplit("/", 1)[1]) for q in fetched] == \
            want["fetched"]
        sent = middle[len(reads) + len(fetched):]
        did = []
        for q in sent:
            if q.endpoint == "redact":
                did.append(("redact", urllib.parse.unquote(q.path.split("/")[-2])))
            elif "m.relates_to" in q.json():
                did.append(("edit", q.json()["m.relates_to"]["event_id"]))
            else:
                did.append(("post", None))
        assert did == [(k, posted if k == "edit" and t is None else t) for k, t in want["did"]]
        if did[0][0] == "post":
            posted = hs.messages[-1]["event_id"]
