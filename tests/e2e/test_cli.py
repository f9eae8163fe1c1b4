"""The command-line rule and the configuration file's failures."""
import os

import pytest


@pytest.mark.parametrize("args,count", [((), "1"), (("a",), "2"), (("a", "b", "c"), "4"),
                                        (("-", "-", "-"), "4")])
def test_other_word_counts_only_log_the_count(tree, args, count):
    # The homeserver address points at a port nobody listens on: any contact would fail.
    tree.write_config("bot:\n  homeserver_url: http://127.0.0.1:9\n  user: bot\n")
    r = tree.run(*args)
    assert r.status == 0
    assert r.lines() == [count]
    assert r.stdout == ""


@pytest.mark.parametrize("args", [(), ("-", "-")])
def test_missing_config_fails_before_the_count_line(tree, args):
    r = tree.run(*args)
    assert r.status == 1
    assert r.lines() == [
        "failed to load yaml file open ../ravelmoor/config.yaml: no such file or directory"]


def test_directory_in_place_of_config(tree):
    tree.config.mkdir()
    r = tree.run("-", "-")
    assert r.status == 1
    assert r.lines() == ["failed to load yaml file read ../ravelmoor/config.yaml: is a directory"]


def test_unreadable_config(tree):
    tree.write_config("bot: {}\n")
    tree.config.chmod(0)
    # Root reads a file whatever its mode: as root, the program runs as nobody, for whom the
    # directories are open and the file alone is closed.
    user = None
    if os.geteuid() == 0:
        user = "nobody"
        for d in (tree.root, tree.work, tree.confdir):
            d.chmod(0o755)
    r = tree.run(user=user)
    assert r.status == 1
    assert r.lines() == [
        "failed to load yaml file open ../ravelmoor/config.yaml: permission denied"]


def test_undecodable_config_gives_every_mismatch(tree):
    tree.write_config("bot:\n  user: [a, b]\n  password: x\n  room_id: {a: 1}\n")
    r = tree.run("a")
    assert r.status == 1
    assert r.lines() == ["failed to unmarshal config yaml: unmarshal errors:\n"
                         "  line 2: cannot unmarshal !!seq into string\n"
                         "  line 4: cannot unmarshal !!map into string"]


def test_fifo_without_writer_does_not_hang(tree):
    os.mkfifo(tree.config)
    r = tree.run("a", timeout=20)
    assert r.status == 0
    assert r.lines() == ["2"]
