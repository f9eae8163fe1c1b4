#!/usr/bin/python3
"""What class rooms cost: a run over 30 class rooms in which one class changed, next to a run with
only the whole plan's room in which the same entry changed. Each measured run edits the day's
message (the plan alternates between two versions that differ in one class's entry), after a
first run that posted everywhere. Prints the requests of one run by endpoint, on the scripted
homeserver of the end-to-end tests, and the median wall time of whole runs on it and on Synapse
(the rig's relaxed limits: the cost of the run, not of waits).

    tests/synapse/measure_rooms.py [BUILD_DIR] [RUNS]   # as root for Synapse; else scripted only
"""
import collections
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))
import homeserver  # noqa: E402
import message as m  # noqa: E402
import rig  # noqa: E402

CLASSES = [f"{grade}{letter}" for grade in range(5, 10) for letter in "abcdef"]  # 30


def plan(version):
    return [m.entry(str(i % 8 + 1), c, "TZ", "RW", "Mathe",
                    ("C4" if version else "B12") if c == "7c" else "A1", "")
            for i, c in enumerate(CLASSES)]


def config(base, user, password, staff, rooms):
    text = (f'bot:\n  homeserver_url: "{base}"\n  user: "{user}"\n  password: "{password}"\n'
            f'  room_id: "{staff}"\n  edit_in_place: true\n')
    if rooms:
        text += "  rooms:\n" + "".join(f'    - room_id: "{rooms[c]}"\n      classes: ["{c}"]\n'
                                       for c in CLASSES)
    return text


def runs(binary, root, text, count, requests=None):
    """Wall times of `count` runs after a first one; the endpoints of the last run."""
    (root / "work").mkdir(parents=True, exist_ok=True)
    (root / "ravelmoor").mkdir(exist_ok=True)
    (root / "ravelmoor" / "config.yaml").write_text(text)
    times, last = [], None
    for i in range(count + 1):
        before = len(requests) if requests is not None else 0
        started = time.monotonic()
        p = subprocess.run([binary, m.payload(plan(i % 2)), "-"], cwd=root / "work",
                           capture_output=True, timeout=600)
        elapsed = time.monotonic() - started
        if p.returncode != 0:
            raise SystemExit(p.stderr.decode()[-2000:])
        if i:
            times.append(elapsed)
        if requests is not None:
            last = collections.Counter(q.endpoint for q in requests[before:])
    return times, last


def report(where, name, times, endpoints=None):
    line = f"{where:10} {name:28} median {statistics.median(times) * 1000:7.1f} ms"
    if endpoints is not None:
        line += f"  requests {sum(endpoints.values()):3}: " + ", ".join(
            f"{k} {v}" for k, v in sorted(endpoints.items()))
    print(line)


def scripted(binary, count, tmp):
    staff = "!staff:localhost"
    rooms = {c: f"!r{c}:localhost" for c in CLASSES}
    for name, with_rooms in (("whole plan's room only", False), ("30 class rooms", True)):
        hs = homeserver.Homeserver(user="bot", password="pw", rooms=[staff, *rooms.values()])
        hs.start()
        try:
            times, endpoints = runs(binary, tmp / f"s-{with_rooms}",
                                    config(hs.url, "bot", "pw", staff, rooms if with_rooms else {}),
                                    count, hs.requests)
        finally:
            hs.stop()
        report("scripted", name, times, endpoints)


def synapse(binary, count, tmp):
    with rig.Server() as server:
        staff = server.create_room()
        rooms = {c: server.create_room() for c in CLASSES}
        for name, with_rooms in (("whole plan's room only", False), ("30 class rooms", True)):
            times, _ = runs(binary, tmp / f"y-{with_rooms}",
                            config(server.base, rig.BOT, server.bot_password, staff,
                                   rooms if with_rooms else {}), count)
            report("synapse", name, times)


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    binary = str(build / "ravelmoor")
    with tempfile.TemporaryDirectory() as tmp:
        scripted(binary, count, Path(tmp))
        if os.geteuid() == 0:
            rig.setup()
            synapse(binary, count, Path(tmp))
        else:
            print("synapse: skipped, the rig needs root")


if __name__ == "__main__":
    main()
