/*
 * Checks both functions from one table, so that a row states what the configured text is as well
 * as whether it names the user beside it.
 */
#include "matrix/user_id.h"

#include <gtest/gtest.h>

namespace matrix {
namespace {

TEST(UserIdTest, WholeIdsAndNames) {
  struct Case {
    const char* configured;
    const char* userId;
    bool isId;   // IsUserId(configured)
    bool names;  // NamesUser(configured, userId)
  };
  // Equal texts are not enough: "bot" does not name "bot", because the second text must be a whole
  // ID. The row with "@bot2" shows that a name has to equal the full localpart, not just its
  // beginning.
  const Case cases[] = {
      {"@bot:school.example", "@bot:school.example", true, true},
      {"@bot:school.example", "@bot:other.example", true, false},
      {"@bot:school.example", "@alice:school.example", true, false},
      {"@bot:h:8448", "@bot:h:8448", true, true},
      {"bot", "@bot:school.example", false, true},
      {"Bot", "@bot:school.example", false, true},
      {"bot", "@alice:school.example", false, false},
      {"bot", "@bot2:school.example", false, false},
      {"bot", "bot", false, false},
      {"@:h", "@:h", false, false},
      {"@bot:", "@bot:", false, false},
      {"@bot", "@bot", false, false},
      {"@b t:h", "@b t:h", false, false},
      {"", "@bot:h", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUserId(c.configured), c.isId) << c.configured;
    EXPECT_EQ(NamesUser(c.configured, c.userId), c.names) << c.configured << " " << c.userId;
  }
}

}  // namespace
}  // namespace matrix
