/*
 * Checks how a configuration text becomes settings, error texts and findings. The first tests hand
 * YAML straight to Decode, row by row, and compare either the settings or the exact error. The
 * later ones write files into a directory of their own and read them back through Load and
 * Examine, which must agree with Decode on the same bytes. Error texts are compared whole, so a
 * change of wording or of a line number in the decoder shows up here.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The four text settings a row expects. Rows fill it by position, so the order of the members
// matters; a setting left out stays empty, which is also its default in the decoded settings.
struct Want {
  std::string homeserverUrl, user, password, roomId;
};

// One text for Decode and its outcome. A non-empty err makes the row a failing one, and want is
// then not looked at; err leaves out the prefix "failed to unmarshal config ", which the loop
// adds.
struct DecodeCase {
  const char* name;
  std::string yaml;
  Want want;        // used when err is empty
  std::string err;  // the exact error text, or empty
};

// Widens each ASCII byte to a two-byte unit by adding a zero byte, after a byte order mark that
// tells the reader the order. For example, "b" becomes 00 62 in big-endian order and 62 00 in
// little-endian. Bytes above 0x7f would not come out as the characters they stand for in UTF-8.
std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

TEST(ConfigDecode, Table) {
  const DecodeCase cases[] = {
      {"all four",
       "bot:\n  homeserver_url: https://hs.example\n  user: bot\n  password: pw\n"
       "  room_id: '!r:hs'\n",
       {"https://hs.example", "bot", "pw", "!r:hs"},
       ""},
      {"empty file", "", {}, ""},
      {"comments and blanks", "# nothing\n\n   \n# more\n", {}, ""},
      {"document null", "~\n", {}, ""},
      {"bot with nothing under it", "bot:\n", {}, ""},
      {"keys match with case", "bot:\n  User: x\n  Room_Id: y\n  user: u\n", {"", "u", "", ""}, ""},
      {"unknown keys ignored at any level",
       "other: [1, {a: b}]\nbot:\n  extra: {deep: [1, 2]}\n  user: u\n",
       {"", "u", "", ""},
       ""},
      {"plain scalars stay text",
       "bot:\n  user: 0123\n  password: yes\n  room_id: 1e3\n",
       {"", "0123", "yes", "1e3"},
       ""},
      {"null words",
       "bot:\n  user: ~\n  password: NULL\n  room_id: Null\n  homeserver_url:\n",
       {},
       ""},
      {"quoted null is text",
       "bot:\n  user: \"~\"\n  password: 'null'\n",
       {"", "~", "null", ""},
       ""},
      {"escapes and block scalars",
       "bot:\n  user: \"a\\tb\\u00e4\"\n  password: |\n    l1\n    l2\n  room_id: >\n    f1\n    "
       "f2\n",
       {"", "a\tb\xC3\xA4", "l1\nl2\n", "f1 f2\n"},
       ""},
      {"later duplicate wins", "bot:\n  user: a\n  user: b\n", {"", "b", "", ""}, ""},
      {"second bot applies over the first",
       "bot:\n  user: a\n  password: p\nbot:\n  user: b\n",
       {"", "b", "p", ""},
       ""},
      {"bot null empties", "bot:\n  user: a\nbot: ~\n", {}, ""},
      {"alias resolves", "x: &u shared\nbot:\n  user: *u\n", {"", "shared", "", ""}, ""},
      {"utf-8 bom",
       "\xEF\xBB\xBF"
       "bot:\n  user: u\n",
       {"", "u", "", ""},
       ""},
      {"utf-16 le", Utf16("bot:\n  user: le\n", false), {"", "le", "", ""}, ""},
      {"utf-16 be", Utf16("bot:\n  user: be\n", true), {"", "be", "", ""}, ""},

      {"flow list under user",
       "bot:\n  user: [a, b]\n",
       {},
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into string"},
      {"mapping under user",
       "bot:\n  password: x\n  user:\n    a: b\n",
       {},
       "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!map into string"},
      {"bot a plain word",
       "bot: hello\n",
       {},
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `hello` into config.Bot"},
      {"bot an int",
       "bot: 42\n",
       {},
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!int `42` into config.Bot"},
      {"bot a bool, a second document parsed but not used",
       "bot: true\n---\n",
       {},
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!bool `true` into config.Bot"},
      {"long scalar cut to seven bytes",
       "bot: 'abcdefghijk'\n",
       {},
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `abcdefg...` into config.Bot"},
      {"ten bytes stay whole",
       "bot: abcdefghij\n",
       {},
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `abcdefghij` into config.Bot"},
      {"document a list",
       "- a\n- b\n",
       {},
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into config.Config"},
      {"document a scalar",
       "2024-01-02\n",
       {},
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!timestamp `2024-01-02` into "
       "config.Config"},
      {"float",
       "bot: 1.5\n",
       {},
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!float `1.5` into config.Bot"},
      {"two mismatches in document order",
       "bot:\n  user: [a]\n  password: ok\n  room_id: {x: y}\n",
       {},
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into string\n"
       "  line 4: cannot unmarshal !!map into string"},
      {"mapping value inside a plain value",
       "bot:\n  user: a: b\n",
       {},
       "yaml: line 2: mapping values are not allowed in this context"},
      {"syntax error after good settings",
       "bot:\n  user: u\n@x\n",
       {},
       "yaml: line 3: found character that cannot start any token"},
      {"syntax error in a later document",
       "bot:\n  user: u\n---\n[\n",
       {},
       "yaml: line 5: did not find expected node content"},
      {"unclosed flow", "bot: {user: u\n", {}, "yaml: line 2: did not find expected ',' or '}'"},
      {"an unknown anchor is not named: it may be a secret",
       "bot:\n  user: u\n  password: *s3cret\n",
       {},
       "yaml: line 3: unknown anchor referenced"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to the message of each check that fails in this pass, since the checks
    // themselves do not say which row they belong to.
    SCOPED_TRACE(c.name);
    auto got = config::Decode(c.yaml);
    if (!c.err.empty()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().text, "failed to unmarshal config " + c.err);
      // A failed result holds no settings, so the comparisons below must not be reached for it.
      continue;
    }
    // Stops the test here on an unexpected error, as reading the settings through got would then
    // be undefined; the rows after it do not run.
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(got->bot.homeserverUrl, c.want.homeserverUrl);
    EXPECT_EQ(got->bot.user, c.want.user);
    EXPECT_EQ(got->bot.password, c.want.password);
    EXPECT_EQ(got->bot.roomId, c.want.roomId);
  }
}

// The check command advises from the cause and its line; the text says the same in words.
TEST(ConfigDecode, ErrorsCarryTheirCauseAndLine) {
  using Kind = error::Error::Kind;
  struct Case {
    const char* yaml;
    Kind kind;
    int line;
  } cases[] = {
      {"bot:\n  user: u\n@x\n", Kind::kConfigSyntax, 3},
      {"bot:\n  user: u\n---\n[\n", Kind::kConfigSyntax, 5},
      {"bot:\n  password: *nothing\n", Kind::kConfigSyntax, 2},
      {"bot: \xc3(\n", Kind::kConfigSyntax, 0},  // a reader error names no line either
      {"bot:\n  room_id: x\n  user: [a]\n  password: {x: y}\n", Kind::kConfigType, 3},
      {"bot: 1.5\n", Kind::kConfigShape, 1},
      {"\n- a\n", Kind::kConfigShape, 2},
      {"bot:\n  user: [a]\nbot: x\n", Kind::kConfigShape, 2},
      {"bot:\n  user: u\n  msgtype: m.emote\n  password: [p]\n", Kind::kConfigType, 3},
  };
  for (const auto& c : cases) {
    auto got = config::Decode(c.yaml);
    ASSERT_FALSE(got.has_value()) << c.yaml;
    EXPECT_EQ(got.error().kind, c.kind) << got.error().text;
    EXPECT_EQ(got.error().line, c.line) << got.error().text;
  }
}

// The settings a config without them leaves off: edit_in_place a YAML bool, msgtype one of two.
TEST(ConfigDecode, EditInPlaceAndMsgType) {
  struct Case {
    const char* name;
    std::string bot;  // the lines under "bot:"
    bool editInPlace;
    // Compared only in rows that decode; the failing rows leave it empty, though the default is
    // m.text.
    std::string msgType;
    std::string err;  // the exact error text, or empty
  };
  const std::string errors = "yaml: unmarshal errors:\n  line 2: ";
  // Only unquoted or !!bool-tagged words count as a bool: On and no are taken, but 'true' in
  // quotes is a text and 1 is an int. A msgtype that is null keeps the default, whereas an empty
  // text is a value and is refused. The 14 bytes of m.notice.extra are shortened to the seven of
  // "m.notic" and "...".
  const Case cases[] = {
      {"neither", "  user: u\n", false, "m.text", ""},
      {"both", "  edit_in_place: true\n  msgtype: m.notice\n", true, "m.notice", ""},
      {"YAML 1.1 words", "  edit_in_place: On\n", true, "m.text", ""},
      {"off", "  edit_in_place: no\n  msgtype: m.text\n", false, "m.text", ""},
      {"null is the default", "  edit_in_place: ~\n  msgtype:\n", false, "m.text", ""},
      {"tagged bool", "  edit_in_place: !!bool yes\n", true, "m.text", ""},
      {"quoted bool is text", "  edit_in_place: 'true'\n", false, "",
       errors + "cannot unmarshal !!str `true` into bool"},
      {"tagged, not a bool word", "  edit_in_place: !!bool maybe\n", false, "",
       errors + "cannot unmarshal !!bool `maybe` into bool"},
      {"a number", "  edit_in_place: 1\n", false, "",
       errors + "cannot unmarshal !!int `1` into bool"},
      {"a list", "  edit_in_place: [true]\n", false, "",
       errors + "cannot unmarshal !!seq into bool"},
      {"another msgtype", "  msgtype: m.emote\n", false, "",
       errors + "msgtype must be m.text or m.notice, not `m.emote`"},
      {"case matters", "  msgtype: M.Notice\n", false, "",
       errors + "msgtype must be m.text or m.notice, not `M.Notice`"},
      {"empty text", "  msgtype: ''\n", false, "",
       errors + "msgtype must be m.text or m.notice, not ``"},
      {"long value shortened", "  msgtype: m.notice.extra\n", false, "",
       errors + "msgtype must be m.text or m.notice, not `m.notic...`"},
      {"msgtype a map", "  msgtype: {a: b}\n", false, "",
       errors + "cannot unmarshal !!map into string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = config::Decode("bot:\n" + c.bot);
    if (!c.err.empty()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().text, "failed to unmarshal config " + c.err);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(got->bot.editInPlace, c.editInPlace);
    EXPECT_EQ(got->bot.msgType, c.msgType);
  }
}

// A directory of files for one test, removed at its end.
class ConfigFiles : public ::testing::Test {
 protected:
  // The process ID and the test's name make the path, so tests running at the same time in
  // separate processes do not write into, or remove, each other's directory.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("config_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // googletest calls this even after a failed ASSERT in the test body, so the files go away then
  // too.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes text to a new file and returns its path. Binary mode keeps the bytes as given, and the
  // temporary stream is closed at the end of its statement, so the file is complete before a
  // caller reads it.
  std::string Write(const std::string& text) {
    std::string file = (dir_ / ("c" + std::to_string(++files_) + ".yaml")).string();
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  std::filesystem::path dir_;
  // Counts the files written, which gives each a name of its own: c1.yaml, then c2.yaml.
  // googletest builds a new fixture for each test, so the count starts again from 0.
  int files_ = 0;
};

// The run and the check word a file that cannot be read alike, and decode the same bytes.
TEST_F(ConfigFiles, LoadAndExamineNameTheOperationAndPath) {
  const std::string missing = (dir_ / "missing.yaml").string();
  // A directory can be opened for reading but not read, so its error begins with "read", where the
  // missing file's begins with "open".
  const std::string dir = dir_.string();
  const struct {
    std::string path, err;
  } failures[] = {
      {missing, "failed to load yaml file open " + missing + ": no such file or directory"},
      {dir, "failed to load yaml file read " + dir + ": is a directory"},
  };
  for (const auto& f : failures) {
    auto loaded = config::Load(f.path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().text, f.err);
    // A file that cannot be read fails the outer result; a decoding error, as further down, sits
    // in the config member of a result that succeeded.
    auto examined = config::Examine(f.path);
    ASSERT_FALSE(examined.has_value());
    EXPECT_EQ(examined.error().text, f.err);
  }

  // The length of 17 is needed because of the NUL inside: without it the string would end after
  // "user: u", and the comparison of the bytes below would prove nothing about what follows the
  // NUL.
  const std::string bytes("bot:\n  user: u\0x\n", 17);
  const std::string file = Write(bytes);
  auto examined = config::Examine(file);
  ASSERT_TRUE(examined.has_value());
  EXPECT_EQ(examined->text, bytes);
  ASSERT_FALSE(examined->config.has_value());
  EXPECT_EQ(examined->config.error().text, config::Load(file).error().text);
  EXPECT_EQ(examined->config.error().text, config::Decode(bytes).error().text);

  const std::string bad = Write("bot:\n  user: [u]\n  msgtype: m.emote\n");
  examined = config::Examine(bad);
  ASSERT_TRUE(examined.has_value());
  EXPECT_EQ(examined->config.error().text, config::Load(bad).error().text);
  // Must stop the test on another size, as the next check indexes the vector.
  ASSERT_EQ(examined->refusals.size(), 2u);
  EXPECT_EQ(examined->refusals[1].key, "msgtype");
}

TEST_F(ConfigFiles, ExamineNotesWhatTheDecoderPassesSilently) {
  using Kind = config::Finding::Kind;
  struct Case {
    const char* name;
    std::string yaml;
    std::vector<config::Finding> want;
  } cases[] = {
      {"clean", "bot:\n  homeserver_url: h\n  user: u\n  password: p\n  room_id: '!r:x'\n", {}},
      {"misspelled and wrong-case keys",
       "homeserver: h\nBot:\n  user: u\nbot:\n  User: u\n  room: r\n",
       {{Kind::kUnknownKey, 1, "", "homeserver"},
        {Kind::kUnknownKey, 2, "", "Bot"},
        {Kind::kUnknownKey, 5, "bot", "User"},
        {Kind::kUnknownKey, 6, "bot", "room"}}},
      {"duplicates at both levels",
       "bot:\n  user: a\n  user: b\nbot:\n  password: p\n",
       {{Kind::kDuplicateKey, 3, "bot", "user"}, {Kind::kDuplicateKey, 4, "", "bot"}}},
      {"unquoted room ID read as a tag",
       "bot:\n  room_id: !AbC:example.org\n  user: \"!x\"\n",
       {{Kind::kTaggedEmptyValue, 2, "bot", "!AbC:example.org"}}},
      {"the keys of a room",
       "bot:\n  edit_in_place: true\n  rooms:\n    - room_id: '!a'\n      class: [5a]\n"
       "      classes: [5a]\n      classes: [5b]\n",
       {{Kind::kUnknownKey, 5, "rooms", "class"}, {Kind::kDuplicateKey, 7, "rooms", "classes"}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    auto got = config::Examine(Write(c.yaml));
    // Both results are checked: the outer one says the file was read, the inner one that it
    // decoded. Without the inner check, a row that expects no findings would pass on a file the
    // decoder refused.
    ASSERT_TRUE(got.has_value() && got->config.has_value()) << c.name;
    const auto& findings = got->findings;
    // Ends the test when the counts differ, so the index below stays inside both vectors.
    ASSERT_EQ(findings.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < c.want.size(); ++i) {
      const auto& g = findings[i];
      const auto& w = c.want[i];
      // One check for all four fields, so the message prints the finding's line, section and text
      // itself.
      EXPECT_TRUE(g.kind == w.kind && g.line == w.line && g.section == w.section &&
                  g.text == w.text)
          << c.name << " #" << i << ": line " << g.line << " [" << g.section << "] " << g.text;
    }
  }
}

}  // namespace
