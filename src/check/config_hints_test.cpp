/*
 * Writes configuration texts to a temporary file, runs the file check and the settings check on it
 * and compares the checklist lines they produce. The hints are thus tested through the path the
 * program takes, together with the loader's errors and the masking of the checklist, not by
 * calling them directly. Check does the work for all tests: it replaces the file, sets its mode
 * and collects the lines through the sink. Line numbers in the expected texts follow from the YAML
 * put together in each test.
 */
#include "check/config_hints.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "check/file_check.h"
#include "check/settings_check.h"

namespace check {
namespace {

// The checklist lines of a configuration text, without their line feeds, from the check of the
// file to the checks of its settings; the file's path is shown as {path}.
class ConfigHintsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the directory's name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/config-hints-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/config.yaml";
  }
  void TearDown() override {
    // The file goes first, as rmdir removes only an empty directory.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  // Can be called again and again within a test, since each call overwrites the file of the one
  // before. The default mode keeps the file to its owner, so that no warning about the mode mixes
  // with the lines under test.
  std::vector<std::string> Check(const std::string& yaml, mode_t mode = 0600) {
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the check opens it.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << yaml;
    // Sets the mode outright: the one a new file gets depends on the umask, and a file left by an
    // earlier call keeps its old mode.
    chmod(path_.c_str(), mode);
    std::vector<std::string> lines;
    Checklist list([&](const std::string& line) {
      // Drops the line feed with which the checklist ends a line.
      std::string shown = line.substr(0, line.size() - 1);
      // The directory's name differs from run to run; with {path} in its place the lines can be
      // compared whole.
      if (const size_t at = shown.find(path_); at != std::string::npos) {
        shown.replace(at, path_.size(), "{path}");
      }
      lines.push_back(shown);
    });
    // The settings are checked only when the file check returns a file; after a failure the list
    // ends there.
    if (auto file = CheckFile(path_, list)) CheckSettings(*file, list);
    return lines;
  }

  std::string dir_;
  std::string path_;
};

const std::string kHead =
    "bot:\n  homeserver_url: https://h.example\n  user: bot\n  password: pw\n"
    "  room_id: '!staff:x'\n";  // lines 1 to 5

// A secret is written with every first character there is, under its own key and under keys
// that miss it by a letter or its case; no line of the check shows the rest of it.
TEST_F(ConfigHintsTest, NoSecretInAnyLineWhateverItsFirstCharacter) {
  // Searched for without the character put in front of it, because a hint may show that one as the
  // sign the value begins with.
  const std::string secret = "s3cr3t-Tok3n_9f";
  const char* const keys[] = {"access_token", "Access_Token", "acess_token",
                              "password",     "Password",     "passwort"};
  // The secret is tried in a file with no refused value before it, after a refused layout and
  // after a refused list of rooms, so that it also meets the hints built from refusals.
  const std::string before[] = {"", "  layout: grid\n", "  rooms: [{room_id: x}]\n"};
  size_t checked = 0;
  // Runs over the printable ASCII characters from "!" to "~", which include the quotes, the
  // brackets and the signs YAML reads as its own.
  for (int first = 0x21; first <= 0x7e; ++first) {
    for (const char* key : keys) {
      for (const std::string& other : before) {
        // Put together without kHead, whose own password line would stand beside the key being
        // tried.
        const std::string yaml = "bot:\n  homeserver_url: https://h.example\n  room_id: '!r:x'\n" +
                                 other + "  " + key + ": " + static_cast<char>(first) + secret +
                                 "\n  user: bot\n";
        for (const std::string& line : Check(yaml)) {
          // Stops at the first line that shows the secret and prints the YAML that led to it.
          ASSERT_EQ(line.find(secret), std::string::npos) << yaml << "\n" << line;
        }
        ++checked;
      }
    }
  }
  // Proves that the loops ran in full: 94 first characters, 6 keys and 3 beginnings make 1692
  // files.
  EXPECT_EQ(checked, 94u * 6 * 3);
}

// A refused value of the new settings: the error, then for each line what to write instead.
TEST_F(ConfigHintsTest, EachRefusedSettingGetsItsFix) {
  const std::string edits = kHead + "  edit_in_place: true\n";  // line 6
  // Several refusals in one file give their errors first and then the fixes in the same order. The
  // row with the unquoted room ID expects the hint about the sign in place of the fix for room_id,
  // and the last row expects no hint at all.
  const struct {
    const char* name;
    std::string yaml;
    std::string line;  // the one line after the file's "ok" line
  } cases[] = {
      {"rooms without edits", kHead + "  rooms:\n    - room_id: '!r5a:x'\n      classes: [5a]\n",
       "FAIL    config file: failed to unmarshal config yaml: unmarshal errors: line 6: rooms "
       "needs edit_in_place: true: a run that failed in one room is repeated by the next, and "
       "only edits make the repeat harmless in the rooms already done. Line 6: set "
       "edit_in_place: true under bot:, or remove rooms."},
      {"an alert without edits", kHead + "  notify_changes: yes\n",
       "FAIL    config file: failed to unmarshal config yaml: unmarshal errors: line 6: "
       "notify_changes needs edit_in_place: true: an alert tells of an edit of the day's message, "
       "and without edit_in_place there are none. Line 6: set edit_in_place: true under bot:, or "
       "remove notify_changes."},
      {"empty classes and an unknown field",
       edits + "  rooms:\n    - room_id: '#k9:x'\n      classes: []\n      hide: [lehrer]\n",
       "FAIL    config file: failed to unmarshal config yaml: unmarshal errors: line 9: classes "
       "must name one class or more line 10: hide must be hour, class, representative, teacher, "
       "subject, room or note, not `lehrer`. Line 9: list the room's classes in brackets, a "
       "prefix ending in * in quotes, as classes: [5a, 5b] or classes: ['9*']. Line 10: list the "
       "fields to leave out in brackets, from hour, class, representative, teacher, subject, "
       "room and note, as hide: [representative, teacher]."},
      {"a room twice, one of them the whole plan's",
       edits + "  rooms:\n    - room_id: '!r5a:x'\n      classes: [5a]\n"
               "    - room_id: '!r5a:x'\n      classes: [5b]\n"
               "    - room_id: '!staff:x'\n      classes: [5c]\n",
       "FAIL    config file: failed to unmarshal config yaml: unmarshal errors: line 10: room_id "
       "`!r5a:x` is listed twice (also on line 8) line 12: room_id `!staff:x` is listed twice "
       "(also on line 5). Line 10: keep one item of rooms for each room, with all its classes in "
       "one list; the whole plan's room (room_id under bot:) gets every entry already. Line 12: "
       "keep one item of rooms for each room, with all its classes in one list; the whole plan's "
       "room (room_id under bot:) gets every entry already."},
      {"a room_id without its sign", edits + "  rooms: [{room_id: r5a:x, classes: [5a]}]\n",
       "FAIL    config file: failed to unmarshal config yaml: unmarshal errors: line 7: room_id "
       "must be a room ID (\"!...\") or an alias (\"#...\"), not `r5a:x`. Line 7: write the room's "
       "ID or its alias in single quotes, as room_id: '!AbCdEf:example.org' or room_id: "
       "'#klasse-5a:example.org'."},
      {"a room ID unquoted, read as a tag",
       edits + "  rooms:\n    - room_id: !r5a:x\n      classes: [5a]\n",
       "FAIL    config file: failed to unmarshal config yaml: unmarshal errors: line 8: room_id "
       "must be a room ID (\"!...\") or an alias (\"#...\"), not ``. Line 8: the value of room_id "
       "begins with \"!\", which YAML reads as a type tag, and the value is lost. Put the whole "
       "value in single quotes: room_id: '!r5a:x'"},
      {"rooms not a list", edits + "  rooms: '!r5a:x'\n",
       "FAIL    config file: failed to unmarshal config yaml: unmarshal errors: line 7: cannot "
       "unmarshal !!str `!r5a:x` into []config.Room. Line 7: write rooms as a list, one item a "
       "room, each beginning with \"- \" and indented alike: - room_id: '!AbCdEf:example.org', and "
       "under it classes: [5a]."},
      {"hours, layout and wait",
       kHead + "  notify_hours: 21-6\n  layout: grid\n  rate_limit_wait: 2m\n",
       "FAIL    config file: failed to unmarshal config yaml: unmarshal errors: line 6: "
       "notify_hours must be HH:MM-HH:MM, its start not after its end, not `21-6` line 7: layout "
       "must be list or table, not `grid` line 8: cannot unmarshal !!str `2m` into int. Line 6: "
       "write the hours in single quotes, the earlier first, as notify_hours: '06:00-21:00'. "
       "Line 7: write layout: list or layout: table. Line 8: write the seconds as a number "
       "without quotes, from 0 to 3600, as rate_limit_wait: 120."},
      {"a wrong type where the error says enough", kHead + "  user: [a]\n",
       "FAIL    config file: failed to unmarshal config yaml: unmarshal errors: line 6: cannot "
       "unmarshal !!seq into string."},
  };
  for (const auto& c : cases) {
    // Compared as a whole list, so a further line after the FAIL would break the test as well.
    const std::vector<std::string> want = {"ok      config file {path} is a regular file", c.line};
    EXPECT_EQ(Check(c.yaml), want) << c.name;
  }
}

// An unknown key is named with the keys of its own mapping, from the settings' tables.
TEST_F(ConfigHintsTest, UnknownKeysNameEverySetting) {
  const std::vector<std::string> lines =
      Check(kHead +
            "  edit_in_place: true\n  Layout: table\n  rooms:\n    - room_id: '#a:x'\n"
            "      class: [5a]\n      classes: [5a]\n");
  // Guards the indexes 2 and 3 below, which would otherwise reach past the end of a shorter list.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2],
            "warning config file line 7: the key \"Layout\" under bot: is not one ravelmoor reads; "
            "it ignores the key and its value. The settings are homeserver_url, user, password, "
            "room_id, access_token, edit_in_place, msgtype, rooms, notify_changes, notify_hours, "
            "layout and rate_limit_wait, in lower case.");
  EXPECT_EQ(lines[3],
            "warning config file line 10: the key \"class\" in a room under rooms: is not one "
            "ravelmoor reads; it ignores the key and its value. A room's settings are room_id, "
            "classes and hide, in lower case.");
}

// The mode warning says what the file holds that others must not read.
TEST_F(ConfigHintsTest, ModeWarningSaysWhatTheFileHolds) {
  // Holds neither a password nor a token, so each row decides by what it adds. In the last row
  // user is a list, which does not decode, and the general sentence is expected although a
  // password stands in the file.
  const std::string url = "bot:\n  homeserver_url: https://h.example\n  room_id: '!r:x'\n";
  const struct {
    std::string yaml, holds;
  } cases[] = {
      {url + "  user: bot\n  password: pw\n", "It holds the bot's password"},
      {url + "  access_token: syt_abc\n", "It holds the bot's access token"},
      {url + "  access_token: syt_abc\n  password: pw\n",
       "It holds the bot's access token and password"},
      {url, "It is the place for the bot's access token or password"},
      {url + "  user: [bot]\n  password: pw\n",
       "It is the place for the bot's access token or password"},
  };
  for (const auto& c : cases) {
    // Mode 0644 lets group and others read, which brings up the warning as the second line, right
    // after the one about the file itself.
    const std::vector<std::string> lines = Check(c.yaml, 0644);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "warning config file is readable by group or others (mode 0644). " +
                            c.holds + ": let only its owner read it (chmod 600).")
        << c.yaml;
  }
}

}  // namespace
}  // namespace check
