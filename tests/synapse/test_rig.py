"""The rig's own logic that needs no root: where the chroot's packages come from."""
import rig

DEB822 = """\
Types: deb deb-src
# a comment between fields
URIs: http://mirror.test/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/test-archive.gpg

Types: deb
URIs: http://mirror.test/debian-security
Suites: bookworm-security
Components: main

Types: deb
Enabled: no
URIs: http://disabled.test/debian
Suites: bookworm
Components: main

Types: deb-src
URIs: http://source-only.test/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://nonfree-only.test/debian
Suites: bookworm
Components: non-free
"""

LIST = """\
# deb http://commented.test/debian bookworm main
deb-src http://source.test/debian bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/x.gpg] https://one.test/debian bookworm main
deb http://two.test/debian bookworm-backports main
deb http://three.test/debian stable main non-free  # trailing comment
"""


def test_sources_of_the_main_archive_in_apt_order(tmp_path):
    (tmp_path / "sources.list.d").mkdir()
    (tmp_path / "sources.list.d" / "debian.sources").write_text(DEB822)
    (tmp_path / "sources.list.d" / "other.list.disabled").write_text(
        "deb http://ignored.test/debian bookworm main\n")
    (tmp_path / "sources.list").write_text(LIST)
    (tmp_path / "sources.list.d" / "a.list").write_text("deb http://a.test/debian sid main\n")
    assert rig.host_sources(str(tmp_path)) == [
        ("https://one.test/debian", "/etc/apt/keyrings/x.gpg"),
        ("http://three.test/debian", None),
        ("http://a.test/debian", None),
        ("http://mirror.test/debian", "/usr/share/keyrings/test-archive.gpg"),
    ]


def test_no_sources(tmp_path):
    assert rig.host_sources(str(tmp_path)) == []
