"""The Debian package on a booted Debian 12 with systemd as PID 1, as an admin meets it: install,
the timer's tick, the path unit, export pages dropped and posted, a failed run in the journal,
removal, purge and reinstalls.

The steps share one machine and run in order, each from the state the one before left. The
homeserver is the scripted one, on the host's loopback, which the container shares.
"""
import json
import os
import re
import sys
import time
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))
import homeserver as hsmod  # noqa: E402
import machine as machinemod  # noqa: E402

PASSWORD = "pw-Basalt-4410-Ferne"
ROOM = "!room:localhost"
USER_ID = "@bot:localhost"
HOME = "/var/lib/ravelmoor"
CONFIG = f"{HOME}/ravelmoor/config.yaml"
PLAN = f"{HOME}/plan"
WAIT = 60  # seconds any step waits for the units
STAMP = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d"
UNITS = "ravelmoor.timer ravelmoor.path ravelmoor-check.timer"
N_UNITS = len(UNITS.split())
README = HERE.parents[1] / "README.md"

pytestmark = pytest.mark.skipif(machinemod.unavailable() is not None,
                                reason=machinemod.unavailable() or "")


@pytest.fixture(scope="module")
def hs():
    server = hsmod.Homeserver(user="bot", password=PASSWORD, rooms=(ROOM,)).start("127.0.0.1")
    yield server
    server.stop()


@pytest.fixture(scope="module")
def m(tmp_path_factory):
    deb = os.environ.get("RAVELMOOR_DEB")
    if not deb:
        pytest.skip("RAVELMOOR_DEB names no package (tests/system/run builds one)")
    try:
        machine = machinemod.Machine(machinemod.setup(),
                                     tmp_path_factory.mktemp("machine") / "console.log").boot()
    except machinemod.BootFailure as e:
        # Every step needs the machine: one line for the stage, not an error for each step.
        pytest.exit(f"system machine: {e}", returncode=1)
    try:
        machine.path("/root/ravelmoor.deb").write_bytes(Path(deb).read_bytes())
        yield machine
    finally:
        machine.stop()


def wait_until(condition, what):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.2)
    raise AssertionError(f"not within {WAIT} s: {what}")


def journal(m, *args):
    return m.run(f"journalctl --no-pager -o cat -u ravelmoor.service {' '.join(args)}").stdout


def units_listed(m):
    """What `systemctl list-units 'ravelmoor*'` lists: the units active or failed. Every other
    unit systemd still knows must be inactive, and not failed."""
    known = m.run("systemctl list-units --all --plain --no-legend 'ravelmoor*'").stdout
    for line in known.splitlines():
        assert line.split()[2:4] == ["inactive", "dead"], known
    return m.run("systemctl list-units --plain --no-legend 'ravelmoor*'").stdout


def write_plan(m, name, records, written=None):
    """Writes a plan file as the export does (a rename), optionally dated with touch -d."""
    tmp = f"{PLAN}/.{name}.tmp"
    m.path(tmp).write_text(json.dumps(records))
    script = f"chgrp ravelmoor-export {tmp} && chmod 0640 {tmp}"
    if written:
        script += f" && touch -d '{written}' {tmp}"
    m.run(f"{script} && mv {tmp} {PLAN}/{name}")


def configure_token(m, hs, token):
    m.path(CONFIG).write_text(
        f'bot:\n  homeserver_url: "{hs.url}"\n  user: "bot"\n  access_token: \'{token}\'\n'
        f'  room_id: "{ROOM}"\n')
    m.run(f"chown ravelmoor:ravelmoor {CONFIG} && chmod 0600 {CONFIG}")


def configure(m, hs, password=PASSWORD):
    m.path(CONFIG).write_text(
        f'bot:\n  homeserver_url: "{hs.url}"\n  user: "bot"\n  password: "{password}"\n'
        f'  room_id: "{ROOM}"\n')
    m.run(f"chown ravelmoor:ravelmoor {CONFIG} && chmod 0600 {CONFIG}")


def entry(subject):
    return {"hour": "2", "class": "8c", "representative": "LM", "teacher": "OB",
            "subject": subject, "room": "C4", "note": ""}


def run_finished(m, count):
    """The service has ended `count` runs since the boot."""
    return journal(m).count("ravelmoor.service: Deactivated successfully") + \
        journal(m).count("ravelmoor.service: Failed with result") >= count


def test_install_makes_the_user_and_enables_nothing(m, hs):
    assert m.state() == m.booted_state
    m.run("apt-get install -y -q /root/ravelmoor.deb")
    assert m.run(f"systemctl is-enabled {UNITS}", check=False).stdout.split() == \
        ["disabled"] * N_UNITS
    assert m.run("id -nG ravelmoor").stdout.split() == ["ravelmoor", "ravelmoor-export"]
    show = m.run("systemctl show -p TimeoutStartUSec ravelmoor.service").stdout.strip()
    assert show == "TimeoutStartUSec=15min"
    configure(m, hs)


def test_timer_tick_posts_today_but_never_yesterdays_files(m, hs):
    write_plan(m, "today.json", [entry("Physik")], written="yesterday 12:00")
    write_plan(m, "nextday.json", [entry("Chemie")], written="yesterday 12:00")
    # Ticks every two seconds instead of every ten minutes.
    m.run("mkdir -p /etc/systemd/system/ravelmoor.timer.d && printf '[Timer]\\nOnCalendar=\\n"
          "OnCalendar=*-*-* *:*:00/2\\nAccuracySec=1ms\\n' "
          ">/etc/systemd/system/ravelmoor.timer.d/often.conf && systemctl daemon-reload && "
          "systemctl enable --now ravelmoor.timer")
    yesterday = m.run("date -d yesterday +%Y/%m/%d").stdout.strip()
    waiting = (f"the plan files were last written on {yesterday}, before today: nothing sent, "
               "waiting for today's export")
    wait_until(lambda: waiting in journal(m), "a tick with yesterday's files")
    assert hs.messages == []

    write_plan(m, "today.json", [entry("Physik")])
    write_plan(m, "nextday.json", [entry("Chemie")])
    wait_until(lambda: len(hs.messages) == 1, "a tick posted today's files")
    wait_until(lambda: "plan unchanged since the last post, nothing sent" in journal(m),
               "a later tick found the plan unchanged")
    assert len(hs.messages) == 1
    body = hs.messages[0]["content"]["body"]
    assert "Physik" in body and "Chemie" in body
    # Back to the shipped schedule, still enabled.
    m.run("rm -r /etc/systemd/system/ravelmoor.timer.d && systemctl daemon-reload && "
          "systemctl restart ravelmoor.timer")
    wait_until(lambda: m.run("systemctl is-active ravelmoor.service", check=False).stdout.strip()
               == "inactive", "the service ended")


@pytest.mark.parametrize("gap", [0.1, 2])
def test_two_quick_renames_give_one_post_of_the_final_plan(m, hs, gap):
    m.run("systemctl enable --now ravelmoor.path")
    before = len(hs.messages)
    runs = journal(m).count("Deactivated successfully")
    subjects = (f"Kunst {gap}", f"Musik {gap}")
    write_plan(m, "today.json", [entry(subjects[0])])
    time.sleep(gap)
    write_plan(m, "nextday.json", [entry(subjects[1])])
    wait_until(lambda: len(hs.messages) > before, "the path unit's post")
    wait_until(lambda: run_finished(m, runs + 1) and
               m.run("systemctl is-active ravelmoor.service", check=False).stdout.strip() ==
               "inactive", "the service ended")
    assert len(hs.messages) == before + 1
    body = hs.messages[-1]["content"]["body"]
    assert all(s in body for s in subjects), body


def test_failed_run_is_in_the_journal_at_error_priority(m, hs):
    configure(m, hs, password="wrong")
    m.run("rm -f /var/lib/ravelmoor/ravelmoor/last-posted")
    assert m.run("systemctl start ravelmoor.service", check=False).returncode != 0
    errors = m.run("journalctl --no-pager -o cat -p err").stdout.splitlines()
    ours = [line for line in errors if re.match(STAMP, line)]
    assert len(ours) == 2, errors
    assert re.fullmatch(f"{STAMP} 3", ours[0])
    assert re.fullmatch(f"{STAMP} failed to POST /_matrix/client/r0/login: M_FORBIDDEN "
                        r"\(HTTP 403\): Invalid username or password", ours[1])
    assert "Failed to start ravelmoor.service" in "\n".join(errors)
    assert PASSWORD not in journal(m) and "wrong" not in journal(m)
    configure(m, hs)
    m.run("systemctl reset-failed ravelmoor.service")


def test_hanging_run_is_stopped_by_the_start_timeout(m, hs):
    """A config that is a pipe whose writer never writes: the run waits until the service's
    start timeout (made short here) stops it, and says so at error priority."""
    m.run("mkdir -p /etc/systemd/system/ravelmoor.service.d && printf '[Service]\\n"
          "TimeoutStartSec=3s\\n' >/etc/systemd/system/ravelmoor.service.d/short.conf && "
          f"systemctl daemon-reload && rm -f {HOME}/ravelmoor/last-posted && "
          f"mv {CONFIG} {CONFIG}.real && mkfifo -m 0600 {CONFIG} && "
          f"chown ravelmoor:ravelmoor {CONFIG} && "
          f"systemd-run -q --unit=fifo-writer sh -c 'exec 3<>{CONFIG}; exec sleep 300'")
    try:
        assert m.run("systemctl start ravelmoor.service", check=False).returncode != 0
        result = m.run("systemctl show -p Result ravelmoor.service").stdout.strip()
        assert result == "Result=timeout"
        errors = m.run("journalctl --no-pager -o cat -p err").stdout.splitlines()
        assert re.fullmatch(f"{STAMP} stopped by a signal", [e for e in errors
                                                             if re.match(STAMP, e)][-1])
    finally:
        m.run(f"systemctl stop fifo-writer; rm -f {CONFIG} && mv {CONFIG}.real {CONFIG} && "
              "rm -r /etc/systemd/system/ravelmoor.service.d && systemctl daemon-reload && "
              "systemctl reset-failed ravelmoor.service")


PAGES = HERE.parents[1] / "src" / "import" / "testdata" / "class-column"
EXPECTED = PAGES.parent / "expected" / "class-column"
EXPORT = f"{HOME}/export"
LABELS = (("hour", "Stunde"), ("class", "Klasse"), ("representative", "Vertreter"),
          ("teacher", "Lehrer"), ("subject", "Fach"), ("room", "Raum"), ("note", "Hinweis"))


def shifted_pages(m, start=0):
    """The example export's pages with their days (21., 22. and 23.12.2026) moved to the
    container's today and the two days after it, as the export would write them today (or to
    the days from `start` days after today on)."""
    days = {f"{21 + n}.12.2026": m.run(f"date -d '{start + n} day' +%d.%m.%Y").stdout.strip()
            for n in range(3)}
    for page in sorted(PAGES.glob("subst_*.htm")):
        text = re.sub(rb'(class="mon_title">)(\d\d\.\d\d\.\d{4})',
                      lambda t: t[1] + days[t[2].decode()].encode(), page.read_bytes())
        yield page.name, text


def section(title, entries):
    return f"**{title}**\n" + "\n\n".join(
        "\n".join(f"{label}: **{e[key]}**" for key, label in LABELS) for e in entries)


def test_dropped_export_pages_are_imported_and_posted_once(m, hs):
    """A user of the group ravelmoor-export copies the pages into the export directory: the
    path unit starts the service, whose import turns them into the plan files, and one post
    holds their entries."""
    assert m.run("systemctl is-enabled ravelmoor.path").stdout.strip() == "enabled"
    # A run now, so that a tick of the timer between here and the copy finds nothing to post.
    m.run("systemctl start ravelmoor.service")
    before = len(hs.messages)
    m.run("mkdir -m 0755 /srv/pages && useradd -M -N -g users -G ravelmoor-export planner")
    for name, text in shifted_pages(m):
        m.path(f"/srv/pages/{name}").write_bytes(text)
    m.run(f"chmod 0644 /srv/pages/* && runuser -u planner -- sh -c "
          f"'umask 027 && cp /srv/pages/subst_*.htm {EXPORT}/'")
    wait_until(lambda: len(hs.messages) > before, "the post of the dropped pages")
    wait_until(lambda: m.run("systemctl is-active ravelmoor.service", check=False).stdout.strip()
               == "inactive", "the service ended")
    today, nextday = (json.loads((EXPECTED / f"{day}.json").read_text())
                      for day in ("today", "nextday"))
    assert [msg["content"]["body"] for msg in hs.messages[before:]] == [
        section("Vertretung - Heute", today) + "\n\n" +
        section("Vertretung - Nächster Tag", nextday)]
    for day in ("today", "nextday"):
        assert m.path(f"{PLAN}/{day}.json").read_bytes() == (EXPECTED / f"{day}.json").read_bytes()
    imported = m.run("journalctl --no-pager -o cat -u ravelmoor-import.service").stdout
    assert f"today {m.run('date +%Y-%m-%d').stdout.strip()}: 6 entries" in imported, imported


def test_yesterdays_export_is_not_posted_on_the_new_day(m, hs):
    """The morning after: the export still holds yesterday's pages (yesterday's day and its
    preview of today), and the plan files are as yesterday's import left them. A run posts
    nothing and says why in the journal; once the export writes today's pages, they are
    posted."""
    m.run("systemctl start ravelmoor.service")
    before = len(hs.messages)
    for name, text in shifted_pages(m, start=-1):
        m.path(f"/srv/pages/{name}").write_bytes(text)
    m.run(f"touch -d 'yesterday 12:00' /srv/pages/* && rm -f {EXPORT}/* && "
          "runuser -u planner -- sh -c "
          f"'umask 027 && cp -p /srv/pages/subst_*.htm {EXPORT}/' && "
          f"touch -d 'yesterday 12:00' {PLAN}/today.json {PLAN}/nextday.json && "
          f"rm -f {HOME}/ravelmoor/last-posted")
    m.run("systemctl start ravelmoor.service")
    assert len(hs.messages) == before
    yesterday = m.run("date -d yesterday +%Y-%m-%d").stdout.strip()
    imported = m.run("journalctl --no-pager -o cat -u ravelmoor-import.service").stdout
    assert (f"the export's pages were last written on {yesterday}, before today: no plan for "
            "today, the plan files are left as they were") in imported, imported
    waiting = (f"the plan files were last written on {yesterday.replace('-', '/')}, before "
               "today: nothing sent, waiting for today's export")
    assert waiting in journal(m)

    # The morning's export comes long after the night's runs: the touches above start one more
    # through the path unit, and it must be over before today's pages are copied.
    def runs_ended():
        return m.run("systemctl is-active ravelmoor.service ravelmoor-import.service",
                     check=False).stdout.split() == ["inactive", "inactive"]
    wait_until(runs_ended, "the runs of yesterday's files ended")
    time.sleep(2)  # a trigger of the path unit still on its way starts one more
    wait_until(runs_ended, "the runs of yesterday's files ended")
    for name, text in shifted_pages(m):
        m.path(f"/srv/pages/{name}").write_bytes(text)
    m.run(f"runuser -u planner -- sh -c 'umask 027 && cp /srv/pages/subst_*.htm {EXPORT}/'")
    wait_until(lambda: len(hs.messages) > before, "the post of today's export")
    wait_until(lambda: m.run("systemctl is-active ravelmoor.service", check=False).stdout.strip()
               == "inactive", "the service ended")
    today, nextday = (json.loads((EXPECTED / f"{day}.json").read_text())
                      for day in ("today", "nextday"))
    assert [msg["content"]["body"] for msg in hs.messages[before:]] == [
        section("Vertretung - Heute", today) + "\n\n" +
        section("Vertretung - Nächster Tag", nextday)]


IMPORT_TIMED_OUT = ("ravelmoor-import.service was stopped after its start timeout: the import "
                    "hangs, so ravelmoor.service posted nothing")


def test_hanging_import_is_stopped_by_its_start_timeout_and_named(m, hs):
    """An import that outlasts its start timeout (made shorter here than the settle time of a
    page just written) fails the post that requires it, and the journal names the import."""
    show = m.run("systemctl show -p TimeoutStartUSec ravelmoor-import.service").stdout.strip()
    assert show == "TimeoutStartUSec=5min"
    assert " ".join(IMPORT_TIMED_OUT.split()) in " ".join(README.read_text().split())
    m.run("systemctl stop ravelmoor.path && mkdir -p /etc/systemd/system/ravelmoor-import.service.d"
          " && printf '[Service]\\nTimeoutStartSec=2s\\n' "
          ">/etc/systemd/system/ravelmoor-import.service.d/short.conf && systemctl daemon-reload")
    try:
        before = len(hs.messages)
        m.run(f"touch {EXPORT}/subst_001.htm")
        assert m.run("systemctl start ravelmoor.service", check=False).returncode != 0
        assert m.run("systemctl show -p Result ravelmoor-import.service").stdout.strip() == \
            "Result=timeout"
        errors = m.run("journalctl --no-pager -o cat -p err -u ravelmoor-import").stdout
        assert errors.splitlines().count(IMPORT_TIMED_OUT) == 1, errors
        assert len(hs.messages) == before
    finally:
        m.run("rm -r /etc/systemd/system/ravelmoor-import.service.d && systemctl daemon-reload && "
              "systemctl reset-failed ravelmoor.service ravelmoor-import.service; "
              "systemctl start ravelmoor.path")


def check_lines(m, *args):
    return m.run("journalctl --no-pager -o cat -u ravelmoor-check.service "
                 f"{' '.join(args)}").stdout.splitlines()


def test_daily_check_fails_at_error_priority_when_the_token_or_the_room_is_lost(m, hs):
    """The check's timer, enabled as the README says, runs ravelmoor-check in the morning; a
    token logged out in the night, or a bot that left the room, fails the unit with the check's
    FAIL line at the error priority, and the admin's OnFailure= unit runs."""
    assert m.run("systemctl show -p TimersCalendar ravelmoor-check.timer").stdout.startswith(
        "TimersCalendar={ OnCalendar=Mon..Fri *-*-* 05:45:00 ;")
    token = hs.issue_token("ravelmoor")
    configure_token(m, hs, token)
    m.run("mkdir -p /etc/systemd/system/ravelmoor-check.service.d && printf '[Unit]\\n"
          "OnFailure=check-alert.service\\n' "
          ">/etc/systemd/system/ravelmoor-check.service.d/alert.conf && printf '[Service]\\n"
          "Type=oneshot\\nExecStart=/bin/sh -c \"date >>/run/check-alerts\"\\n' "
          ">/etc/systemd/system/check-alert.service && systemctl daemon-reload && "
          "systemctl enable --now ravelmoor-check.timer")
    m.run("systemctl start ravelmoor-check.service")
    assert check_lines(m, "-p err") == []
    assert any(line.startswith("ok      room") for line in check_lines(m)), check_lines(m)

    cases = [("token", lambda: hs.tokens.pop(token), lambda: hs.tokens.update({token: USER_ID}),
              "M_UNKNOWN_TOKEN"),
             ("room", lambda: hs.rooms.discard(ROOM), lambda: hs.rooms.add(ROOM),
              f"FAIL    room: the bot is not a member of {ROOM}")]
    for n, (what, lose, restore, said) in enumerate(cases, 1):
        with hs._lock:
            lose()
        try:
            assert m.run("systemctl start ravelmoor-check.service", check=False).returncode != 0
            assert m.run("systemctl show -p Result ravelmoor-check.service").stdout.strip() == \
                "Result=exit-code"
            failed = [line for line in check_lines(m, "-p err") if line.startswith("FAIL    ")]
            assert len(failed) == n and said in failed[-1], (what, failed)
            wait_until(lambda: m.run("cat /run/check-alerts", check=False).stdout.count("\n") == n,
                       f"the alert unit ran after the {what} was lost")
        finally:
            with hs._lock:
                restore()
            m.run("systemctl reset-failed ravelmoor-check.service")
    assert token not in "\n".join(check_lines(m))
    m.run("systemctl start ravelmoor-check.service")
    m.run("rm -r /etc/systemd/system/ravelmoor-check.service.d "
          "/etc/systemd/system/check-alert.service && systemctl daemon-reload")
    configure(m, hs)


def test_remove_stops_the_units_and_keeps_the_data(m, hs):
    assert m.run(f"systemctl is-active {UNITS}").stdout.split() == ["active"] * N_UNITS
    m.run("apt-get remove -y -q ravelmoor")
    assert units_listed(m) == ""
    assert m.state() == m.booted_state
    assert m.path(CONFIG).exists()


def test_reinstall_after_remove_brings_back_what_was_enabled(m, hs):
    m.run("apt-get install -y -q /root/ravelmoor.deb")
    assert m.run(f"systemctl is-enabled {UNITS}").stdout.split() == ["enabled"] * N_UNITS
    assert m.run(f"systemctl is-active {UNITS}").stdout.split() == ["active"] * N_UNITS


def test_purge_removes_the_data_and_the_enabling_but_keeps_the_user(m, hs):
    token = hs.issue_token("ravelmoor")
    configure_token(m, hs, token)
    purged = m.run("apt-get purge -y -q ravelmoor")
    # The token stays valid at the homeserver, and postrm says so, without showing it.
    said = " ".join((purged.stdout + purged.stderr).split())
    assert ("ravelmoor: purge deletes config.yaml, but not the bot's session at the homeserver: "
            "its access token stays valid.") in said, said
    assert ("curl -X POST -H 'Authorization: Bearer TOKEN' "
            "https://HOMESERVER/_matrix/client/v3/logout") in said, said
    assert token not in purged.stdout + purged.stderr
    assert units_listed(m) == ""
    assert m.state() == m.booted_state
    left = m.run("find /etc/systemd /var/lib/ravelmoor /var/log/ravelmoor -name 'ravelmoor*'",
                 check=False).stdout
    assert left == ""
    assert not m.path(HOME).exists() and not m.path("/var/log/ravelmoor").exists()
    assert m.run("getent passwd ravelmoor").stdout.startswith("ravelmoor:")


def test_reinstall_after_purge_enables_nothing(m, hs):
    m.run("apt-get install -y -q /root/ravelmoor.deb")
    assert m.run(f"systemctl is-enabled {UNITS}", check=False).stdout.split() == \
        ["disabled"] * N_UNITS
    assert units_listed(m) == ""
    assert m.path(f"{HOME}/plan").is_dir() and not m.path(CONFIG).exists()
