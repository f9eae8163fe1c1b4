#include "check/file_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "check/settings_check.h"

namespace check {
namespace {

// A temporary directory with the configuration file in it; removed afterwards.
class FileCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/file-check-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/config.yaml";
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  // The checklist of the file and its settings, with the file's path shown as {path}.
  std::vector<std::string> Check(const std::string& yaml, mode_t mode = 0600) {
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out << yaml;
    }
    chmod(path_.c_str(), mode);
    std::vector<std::string> lines;
    Checklist list([&](const std::string& line) {
      std::string shown = line;
      if (const size_t at = shown.find(path_); at != std::string::npos) {
        shown.replace(at, path_.size(), "{path}");
      }
      lines.push_back(shown.substr(0, shown.size() - 1));  // without the line feed
    });
    if (auto file = CheckFile(path_, list)) CheckSettings(*file, list);
    return lines;
  }

  std::string dir_;
  std::string path_;
};

const char* const kRegular = "ok      config file {path} is a regular file";
const char* const kDecodes = "ok      config file decodes";

struct Case {
  const char* name;
  const char* yaml;
  std::vector<std::string> want;  // after the line of the regular file
};

TEST_F(FileCheckTest, EachMistakeGetsItsHint) {
  const Case cases[] = {
      {"good",
       "bot:\n  homeserver_url: https://example.org\n  user: bot\n  password: pw\n"
       "  room_id: '!r:example.org'\n",
       {kDecodes, "ok      homeserver_url \"https://example.org\"", "ok      user \"bot\"",
        "ok      password is set", "ok      room_id \"!r:example.org\""}},
      {"duplicate key, plain http to another host",
       "bot:\n  homeserver_url: http://example.org\n  user: a\n  user: b\n  password: pw\n"
       "  room_id: '!r:x'\n",
       {kDecodes,
        ("warning config file line 4: the key \"user\" under bot: appears a second time, and the "
         "later value counts. Keep one of them."),
        "ok      homeserver_url \"http://example.org\"",
        ("warning homeserver_url uses plain http to a host that is not loopback: the password and "
         "the access token cross the network unencrypted. Use the server's https address."),
        "ok      user \"b\"", "ok      password is set", "ok      room_id \"!r:x\""}},
      {"a password in the address that holds a colon is masked whole",
       "bot:\n  homeserver_url: 'https://bot:pa:ss@example.org'\n  user: bot\n  password: pw\n"
       "  room_id: '!r:x'\n",
       {kDecodes, "ok      homeserver_url \"https://bot:***@example.org\"", "ok      user \"bot\"",
        "ok      password is set", "ok      room_id \"!r:x\""}},
      {"a password beginning with a sign is never shown",
       "bot:\n  homeserver_url: https://h\n  user: bot\n  password: %Geheim\n",
       {"FAIL    config file: failed to unmarshal config yaml: line 4: found character that "
        "cannot start any token. Line 4: the value of password begins with \"%\", with which "
        "YAML does not let a plain value begin. Put the whole value in single quotes: "
        "password: '...'"}},
      {"an alias as anchor: the value is what follows the name",
       "bot:\n  homeserver_url: https://[::1]:8448/base\n  user: bot\n  password: pw\n"
       "  room_id: &plan\n",
       {kDecodes, "ok      homeserver_url \"https://[::1]:8448/base\"", "ok      user \"bot\"",
        "ok      password is set",
        ("FAIL    room_id is not set. Put the room's ID under bot:, in single quotes, as room_id: "
         "'!AbCdEf:example.org'; the room's settings show it. Line 5: the value of room_id begins "
         "with \"&\", which YAML reads as the name of an anchor. Put the whole value in single "
         "quotes: room_id: '&plan'")}},
      {"a room name, an address without host",
       "bot:\n  homeserver_url: 'https:///x'\n  user: bot\n  password: pw\n  room_id: plan\n",
       {kDecodes,
        ("FAIL    homeserver_url \"https:///x\" has no host. Write the address with its "
         "host, as https://matrix.example.org."),
        "ok      user \"bot\"", "ok      password is set",
        ("FAIL    room_id \"plan\" is no room ID, which begins with \"!\". Put the room's ID "
         "under bot:, in single quotes, as room_id: '!AbCdEf:example.org'; the room's settings "
         "show it.")}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want = {kRegular};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(Check(c.yaml), want) << c.name;
  }
}

TEST_F(FileCheckTest, NotARegularFile) {
  std::vector<std::string> lines;
  Checklist list([&](const std::string& line) { lines.push_back(line); });
  EXPECT_FALSE(CheckFile(dir_, list).has_value());
  EXPECT_EQ(lines, std::vector<std::string>{"FAIL    config file " + dir_ +
                                            " is not a regular file. ravelmoor reads its settings "
                                            "from a regular file at this place.\n"});
  EXPECT_TRUE(list.Failed());
}

TEST(OneLineTest, ContinuationLinesJoin) {
  EXPECT_EQ(OneLine("yaml: unmarshal errors:\n  line 2: a\n  line 4: b"),
            "yaml: unmarshal errors: line 2: a line 4: b");
}

}  // namespace
}  // namespace check
