#!/usr/bin/python3
"""What a password login costs next to an access token, against a homeserver with its own login
rate limits and password hash cost (12 bcrypt rounds): the statuses of eight password runs in a
row next to eight token runs, whole-run wall time medians, and the bot's devices after 20 token
runs. Needs root (the rig) and hyperfine.

    tests/synapse/measure_token.py [BUILD_DIR]     # as root, like tests/synapse/run

BUILD_DIR defaults to build/. The token comes first, from ravelmoor-check --new-token, so it
takes one of the five logins the homeserver allows in a burst.
"""
import json
import re
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import message as m  # noqa: E402
import rig  # noqa: E402
from message import entry  # noqa: E402

TIMEOUT = 600
PAYLOAD = m.payload([entry("3", "7b", "TZ", "RW", "Mathe", "B12", "Buch & Heft")])


def tree(root, name, synapse, room, secret_line):
    """A working directory with ../ravelmoor/config.yaml beside it."""
    (root / name / "work").mkdir(parents=True)
    (root / name / "ravelmoor").mkdir()
    config = root / name / "ravelmoor" / "config.yaml"
    config.write_text(f"bot:\n  homeserver_url: {synapse.base}\n  user: {rig.BOT}\n"
                      f"  room_id: '{room}'\n{secret_line}")
    config.chmod(0o600)
    return root / name / "work"


def new_token(check_bin, work):
    p = subprocess.run([check_bin, "--new-token"], cwd=work, capture_output=True,
                       timeout=TIMEOUT)
    found = re.findall(r"^  access_token: '([!-~]+)'$", p.stdout.decode(), re.M)
    if p.returncode != 0 or len(found) != 1:
        raise SystemExit(f"ravelmoor-check --new-token failed with status {p.returncode}")
    return found[0]


def timed_runs(binary, work, runs, out):
    """hyperfine's wall times (s) and exit codes of `runs` whole runs, each a new process."""
    subprocess.run(["hyperfine", "-N", "-i", "--style", "none", "--warmup", "0", "--runs",
                    str(runs), "--export-json", str(out), f"{binary} {PAYLOAD} -"],
                   cwd=work, check=True, capture_output=True, timeout=TIMEOUT)
    result = json.loads(out.read_text())["results"][0]
    return result["times"], result["exit_codes"]


def last_line(binary, work):
    """The last log line of one more run, without its time stamp."""
    p = subprocess.run([binary, PAYLOAD, "-"], cwd=work, capture_output=True, timeout=TIMEOUT)
    return p.returncode, p.stderr.decode().rstrip("\n").split("\n")[-1][20:]


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def main(argv):
    build = Path(argv[1] if len(argv) > 1 else "build").resolve()
    binary, check_bin = str(build / "ravelmoor"), str(build / "ravelmoor-check")
    rig.setup()
    with rig.Server(stock_login=True) as synapse, tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        room = synapse.create_room()
        password = tree(root, "password", synapse, room,
                        f"  password: '{synapse.bot_password}'\n")
        token = new_token(check_bin, password)
        with_token = tree(root, "token", synapse, room, f"  access_token: '{token}'\n")

        p_times, p_codes = timed_runs(binary, password, 8, root / "password.json")
        t_times, t_codes = timed_runs(binary, with_token, 20, root / "token.json")
        devices = len(synapse.bot_devices())
        status, line = last_line(binary, password)

        print("run  password          token")
        for i in range(8):
            print(f"{i + 1:>3}  {p_codes[i]}  {ms(p_times[i]):>10}    {t_codes[i]}  "
                  f"{ms(t_times[i]):>10}")
        posted = [t for t, c in zip(p_times, p_codes) if c == 0]
        print(f"password runs that posted: {len(posted)} of 8, wall time median "
              f"{ms(statistics.median(posted)) if posted else '-'}; all 8: "
              f"{ms(statistics.median(p_times))}")
        print(f"token runs that posted: {t_codes.count(0)} of 20, wall time median "
              f"{ms(statistics.median(t_times))} (first 8: {ms(statistics.median(t_times[:8]))})")
        print(f"the bot's devices after the 20 token runs: {devices}")
        print(f"a ninth password run: status {status}, last line: {line}")
        print(f"messages in the room: {len(synapse.messages(room))}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
