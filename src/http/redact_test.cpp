#include "http/redact.h"

#include <gtest/gtest.h>

#include <string>

#include "http/request_url.h"

namespace http {
namespace {

// What each place shows of a configured address: the address itself, the URL of a request
// formed from it, the base in the path of a refused request, and libcurl's text about a failed
// connection, which names the host and the port.
TEST(RedactTest, EveryPlaceAnAddressShows) {
  struct Case {
    std::string_view address;
    std::string_view redacted;
    std::string_view loginUrl;
    std::string_view basePath;
    std::string_view connectError;  // "Failed to connect to HOST port PORT", masked
  };
  const Case cases[] = {
      {"https://h", "https://h", "https://h/_matrix/client/r0/login", "",
       "Failed to connect to h port 443"},
      {"https://bot:s3cret@h:8448", "https://bot:***@h:8448",
       "https://bot:***@h:8448/_matrix/client/r0/login", "", "Failed to connect to h port 8448"},
      // a password that holds a colon is masked whole
      {"http://bot:pa:ss@host", "http://bot:***@host",
       "http://bot:***@host/_matrix/client/r0/login", "", "Failed to connect to host port 80"},
      // user "bot", password "1234/Pass": read as host, port and path
      {"http://bot:1234/Pass@host", "http://bot:1234/Pass@host",
       "http://bot:***@host/_matrix/client/r0/login", "/***", "Failed to connect to bot port ***"},
      // ... and when the port's digits stand in the host as well, they are masked there too
      {"http://127.0.0.1:127/Pass@h", "http://127.0.0.1:127/Pass@h",
       "http://127.0.0.1:***@h/_matrix/client/r0/login", "/***",
       "Failed to connect to ***.0.0.1 port ***"},
  };
  for (const Case& c : cases) {
    auto base = ParseHomeserverAddress(c.address);
    ASSERT_TRUE(base.has_value()) << c.address;
    const bool hasAt = c.address.find('@') != std::string_view::npos;
    EXPECT_EQ(Redacted(*base), c.redacted) << c.address;
    const Uri login = FormRequestUrl(*base, {"_matrix", "client", "r0", "login"});
    EXPECT_EQ(ShownUrl(login, hasAt), c.loginUrl) << c.address;
    EXPECT_EQ(ShownBase(*base, c.address).path, c.basePath) << c.address;
    const std::string error =
        "Failed to connect to " + base->Hostname() + " port " + base->EffectivePort();
    EXPECT_EQ(MaskPort(error, *base, hasAt), c.connectError) << c.address;
  }
}

// Every byte that may be a password is masked; an odd address may lose more than its password.
TEST(MaskPasswordTest, BetweenTheFirstColonAndTheLastAt) {
  struct Case {
    std::string_view in;
    bool maskToEnd;
    std::string_view want;
  };
  const Case cases[] = {
      {"https://bot:s3cret@h:x", false, "https://bot:***@h:x"},
      {"http://bot:Ui/Pass9@host", false, "http://bot:***@host"},
      {"http://bot:pa#ss@host", false, "http://bot:***@host"},
      {"http://bot:pa?ss@host", false, "http://bot:***@host"},
      {"http://bot:1234/Pass@host", false, "http://bot:***@host"},
      {"https://bot:p@ss@h/x", false, "https://bot:***@h/x"},
      {"https://bot:pw@h/p@x", false, "https://bot:***@x"},
      {"bot:pass@host", false, "bot:***@host"},
      {"//bot:pw@host", false, "//bot:***@host"},
      {"1x://bot:pw@host", false, "1x:***@host"},
      {"https://bot@h:8448", false, "https://bot@h:8448"},
      {"https://h:8448/x", false, "https://h:8448/x"},
      {"", false, ""},
      // URLs formed from an address that held an "@"
      {"http://bot:12/_matrix/client/r0/login?ss%40host", true, "http://bot:***"},
      {"https://bot@h:8448/_matrix", true, "https://bot@h:***"},
      {"https://bot:pw@h:8448/_matrix", true, "https://bot:***@h:8448/_matrix"},
      {"https://h/_matrix", true, "https://h/_matrix"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskPassword(c.in, c.maskToEnd), c.want) << c.in;
  }
}

TEST(MaskSecretsTest, EveryFormATextCanHoldIt) {
  const std::vector<std::string> secrets = {"syt_Ym90_a+b/c=\\\"d", "", "tok2"};
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Invalid token syt_Ym90_a+b/c=\\\"d passed", "Invalid token *** passed"},
      {R"(redirect to "https://h/x?t=syt_Ym90_a%2Bb%2Fc%3D%5C%22d" refused)",
       R"(redirect to "https://h/x?t=***" refused)"},
      {"/p/syt_Ym90_a+b%2Fc=%5C%22d/q", "/p/***/q"},
      {R"(said "syt_Ym90_a+b/c=\\\"d")", R"(said "***")"},
      {"tok2tok2 and tok", "****** and tok"},
      {"nothing secret", "nothing secret"},
      {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(MaskSecrets(text, secrets), want) << text;
  EXPECT_EQ(MaskSecrets("tok2", {}), "tok2");
}

}  // namespace
}  // namespace http
