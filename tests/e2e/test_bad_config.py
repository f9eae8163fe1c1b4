"""Configuration files an admin should never write, and what the program makes of them."""
import pytest

BIG = 10 * 1024 * 1024


CASES = [
    # Ten megabytes of settings the program does not know: decoded, ignored.
    ("large unknown section",
     "bot:\n  user: u\nnotes:\n" + "".join(f"  - item {i} {'x' * 60}\n" for i in range(BIG // 70)),
     0, "2"),
    ("large comment", "# " + "y" * BIG + "\nbot: {user: u}\n", 0, "2"),
    ("large scalar value", "bot:\n  user: " + "z" * BIG + "\n", 0, "2"),
    ("control characters", "bot:\n  user: a\x01b\n", 1,
     "failed to unmarshal config yaml: control characters are not allowed"),
    ("invalid utf-8", b"bot:\n  user: \xff\xfe\xfd\n", 1,
     "failed to unmarshal config yaml: invalid leading UTF-8 octet"),
    ("deep nesting", "x: " + "[" * 9999 + "]" * 9999 + "\nbot: {}\n", 0, "2"),
    ("too deep nesting", "x: " + "[" * 100000 + "]" * 100000 + "\nbot: {}\n", 1,
     "failed to unmarshal config yaml: line 1: exceeded max depth of 10000"),
]


@pytest.mark.parametrize("name,text,want_status,want_first", CASES, ids=[c[0] for c in CASES])
def test_config_edge(tree, name, text, want_status, want_first):
    tree.write_config(text)
    r = tree.run("one-argument", timeout=60)
    assert r.status == want_status, r.stderr[:300]
    assert r.lines()[0][:200] == want_first
