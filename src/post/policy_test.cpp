#include "post/policy.h"

#include <gtest/gtest.h>

#include <string>

#include "post/sha256.h"

namespace post {
namespace {

// The published test vectors, and messages whose padding fills one block exactly or spills
// into a second (values from sha256sum).
TEST(Sha256, DigestsAsSha256sum) {
  const struct {
    std::string data;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.data), c.hex) << c.data.size() << " bytes";
}

// The fingerprint is that of the lines the earlier versions hashed, so that an update of the
// package does not post an unchanged plan once more.
TEST(Fingerprint, IsTheDigestOfTheDateAndBothArguments) {
  const Date day{2026, 12, 21};
  EXPECT_EQ(Fingerprint(day, "-", "-"),
            "ab12d5425f52b6b501abfa08af3834827e2652203949606d27cadde2a70429ee");
  EXPECT_EQ(Fingerprint(day, "W3t9XQ==", "-"),
            "72d6738277bd1b03d6e57f54dedce55d1c34689e28e5c0856235f0bafe1a4dcc");
  // Each part counts, and where the one ends and the other begins.
  const std::string base = Fingerprint(day, "W3t9XQ==", "-");
  EXPECT_NE(Fingerprint({2026, 12, 22}, "W3t9XQ==", "-"), base);
  EXPECT_NE(Fingerprint(day, "-", "W3t9XQ=="), base);
  EXPECT_NE(Fingerprint(day, "W3t9XQ==-", ""), base);
}

TEST(Fingerprint, KeptTextMatchesWithTrailingLineFeedsOnly) {
  const std::string fp = Fingerprint({2026, 12, 21}, "-", "-");
  const struct {
    std::string kept;
    bool same;
  } cases[] = {
      {fp + "\n", true},
      {fp, true},
      {fp + "\n\n", true},
      {"", false},
      {fp + " \n", false},
      {"\n" + fp, false},
      {fp.substr(1) + "\n", false},
      {Fingerprint({2026, 12, 20}, "-", "-") + "\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFingerprint(c.kept, fp), c.same) << c.kept;
}

TEST(WrittenBeforeToday, OnlyAnEarlierLocalDate) {
  const Date today{2027, 1, 4};
  const struct {
    Date written;
    bool stale;
  } cases[] = {
      {{2027, 1, 4}, false}, {{2027, 1, 3}, true},  {{2026, 12, 31}, true},
      {{2026, 1, 5}, true},  {{2027, 1, 5}, false},  // a clock set back: not yesterday's
      {{2028, 1, 1}, false}, {{2027, 2, 1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrittenBeforeToday(c.written, today), c.stale) << SlashedDate(c.written);
  }
}

TEST(LocalDate, FollowsTheZone) {
  // 2026-12-20 23:30 UTC is the 21st in a zone an hour ahead.
  const std::time_t when = 1797809400;
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(DashedDate(LocalDate(when)), "2026-12-20");
  ::setenv("TZ", "CET-1", 1);
  ::tzset();
  EXPECT_EQ(SlashedDate(LocalDate(when)), "2026/12/21");
  ::unsetenv("TZ");
  ::tzset();
}

TEST(FitsOneArgument, ByTheLengthOfTheBase64Text) {
  // 98301 bytes give 131068 characters of base64, 98302 give 131072.
  EXPECT_TRUE(FitsOneArgument(0));
  EXPECT_TRUE(FitsOneArgument(98301));
  EXPECT_FALSE(FitsOneArgument(98302));
  EXPECT_FALSE(FitsOneArgument(64 << 20));
}

TEST(WholeNumber, DigitsOnlyWithTheDefaultWhenUnsetOrEmpty) {
  EXPECT_EQ(WholeNumber(nullptr, 600), 600u);
  EXPECT_EQ(WholeNumber("", 600), 600u);
  EXPECT_EQ(WholeNumber("0", 600), 0u);
  EXPECT_EQ(WholeNumber("0300", 5000), 300u);
  EXPECT_EQ(WholeNumber("99999999999999999999999", 1), 1'000'000'000'000u);
  for (const char* bad : {"0.5", "-1", " 1", "1 ", "1e3", "+2", "x"}) {
    EXPECT_EQ(WholeNumber(bad, 1), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace post
