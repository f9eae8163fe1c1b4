#include "http/uri.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "http/redact.h"
#include "http/request_url.h"

namespace http {
namespace {

// The components of a parse, as one comparable text.
std::string Components(const Uri& u) {
  std::string out = "scheme=" + u.scheme;
  if (!u.opaque.empty()) out += " opaque=" + u.opaque;
  if (u.hasAuthority) out += " authority";
  if (u.hasUserInfo) out += " userinfo=" + u.userInfo;
  if (!u.host.empty()) out += " host=" + u.host;
  if (!u.port.empty()) out += " port=" + u.port;
  out += " path=" + u.path;
  if (u.hasQuery) out += " query=" + u.query;
  if (u.hasFragment) out += " fragment=" + u.fragment;
  return out;
}

struct TextCase {
  std::string_view in;
  std::string_view want;
};

TEST(ParseUriTest, SplitsComponents) {
  const TextCase cases[] = {
      {"https://user:pa%40ss@Example.org:8448/base/x?a=1&b#frag",
       "scheme=https authority userinfo=user:pa%40ss host=Example.org port=8448 path=/base/x "
       "query=a=1&b fragment=frag"},
      {"HTTP://h", "scheme=http authority host=h path="},
      {"https://[::1]:8008/p", "scheme=https authority host=[::1] port=8008 path=/p"},
      {"https://[fe80::1%25eth0]/", "scheme=https authority host=[fe80::1%25eth0] path=/"},
      {"https://[v1.x:y]", "scheme=https authority host=[v1.x:y] path="},
      {"https://h:/x", "scheme=https authority host=h path=/x"},
      {"https://", "scheme=https authority path="},
      // Scheme-like text before a colon: the rest is an opaque part.
      {"localhost:8008", "scheme=localhost opaque=8008 path="},
      {"matrix.example.org:8448/x?q", "scheme=matrix.example.org opaque=8448/x path= query=q"},
      {"https:", "scheme=https path="},
      {"https:/only/path", "scheme=https path=/only/path"},
      // Relative references.
      {"", "scheme= path="},
      {"example.org/base", "scheme= path=example.org/base"},
      {"//h/p", "scheme= authority host=h path=/p"},
      {"/just/path?q", "scheme= path=/just/path query=q"},
      {"?", "scheme= path= query="},
      // Bytes the grammar does not allow are encoded; valid encodings stay as written.
      {"https://h/a b/\xC3\xBC/%2f?x=<y>#a b",
       "scheme=https authority host=h path=/a%20b/%C3%BC/%2f query=x=%3Cy%3E fragment=a%20b"},
      // The last "@" ends the user information.
      {"https://u:p@ss@h", "scheme=https authority userinfo=u:p%40ss host=h path="},
  };
  for (const auto& c : cases) {
    auto uri = ParseUri(c.in);
    ASSERT_TRUE(uri.has_value()) << c.in << ": " << uri.error().text;
    EXPECT_EQ(Components(*uri), c.want) << c.in;
    EXPECT_EQ(ParseUri(uri->String())->String(), uri->String()) << c.in;
  }
}

TEST(ParseUriTest, ErrorTexts) {
  const TextCase cases[] = {
      {"127.0.0.1:8008",
       R"(parse "127.0.0.1:8008": first path segment in URL cannot contain colon)"},
      {"[::1]:8008", R"(parse "[::1]:8008": first path segment in URL cannot contain colon)"},
      {"a/b:c", ""},  // a colon after the first segment is fine
      {":8008", R"(parse ":8008": missing scheme before ":")"},
      {"https://h:80a/", R"(parse "https://h:80a/": invalid port ":80a" after host)"},
      {"https://[::1]x", R"(parse "https://[::1]x": invalid port "x" after host)"},
      {"https://[::1", R"(parse "https://[::1": missing "]" in host)"},
      {"https://[zz]", R"(parse "https://[zz]": invalid IP literal "zz" in host)"},
      {"https://h/%zz", R"(parse "https://h/%zz": invalid percent-encoding "%zz")"},
      {"https://h/x%4", R"(parse "https://h/x%4": invalid percent-encoding "%4")"},
      {"https://h?%", R"(parse "https://h?%": invalid percent-encoding "%")"},
      {"https://exa mple.org",
       R"(parse "https://exa mple.org": invalid character " " in host name)"},
      {"https://u ser@h", R"(parse "https://u ser@h": invalid character " " in user information)"},
      {"https://h/\n", R"(parse "https://h/\n": invalid control character in URL)"},
      {"https://h/\x7f", R"(parse "https://h/\x7f": invalid control character in URL)"},
      // A password in the address is not shown.
      {"https://bot:s3cret@h:x", R"(parse "https://bot:***@h:x": invalid port "***" after host)"},
      {"http://bot:Ui/Pass9@h", R"(parse "http://bot:***@h": invalid port "***" after host)"},
      {"http://bot:p%zz@h", R"(parse "http://bot:***@h": invalid percent-encoding in password)"},
      {"https://h:x", R"(parse "https://h:x": invalid port ":x" after host)"},
  };
  for (const auto& c : cases) {
    auto uri = ParseUri(c.in);
    if (c.want.empty()) {
      EXPECT_TRUE(uri.has_value()) << c.in;
    } else {
      ASSERT_FALSE(uri.has_value()) << c.in;
      EXPECT_EQ(uri.error().text, c.want) << c.in;
    }
  }
}

// The login URL that each configured address yields.
TEST(FormRequestUrlTest, FromConfiguredAddress) {
  const TextCase cases[] = {
      {"https://matrix.example.org", "https://matrix.example.org/_matrix/client/r0/login"},
      {"https://matrix.example.org/", "https://matrix.example.org/_matrix/client/r0/login"},
      {"https://matrix.example.org/base",
       "https://matrix.example.org/base/_matrix/client/r0/login"},
      {"https://matrix.example.org/base/",
       "https://matrix.example.org/base/_matrix/client/r0/login"},
      {"https://h/base//", "https://h/base//_matrix/client/r0/login"},
      {"http://127.0.0.1:8008", "http://127.0.0.1:8008/_matrix/client/r0/login"},
      {"https://[::1]:8448", "https://[::1]:8448/_matrix/client/r0/login"},
      {"", "https:///_matrix/client/r0/login"},
      {"matrix.example.org", "https://matrix.example.org/_matrix/client/r0/login"},
      {"matrix.example.org/base", "https://matrix.example.org/base/_matrix/client/r0/login"},
      {"//matrix.example.org", "https://matrix.example.org/_matrix/client/r0/login"},
      {"/base", "https:///base/_matrix/client/r0/login"},
      {"matrix.example.org:8448", "matrix.example.org:8448"},
      {"matrix.example.org:8448?x=1#f", "matrix.example.org:8448?x=1"},
      {"https://h/?b=2&a=1&a=0", "https://h/_matrix/client/r0/login?a=1&a=0&b=2"},
      {"https://h?x=a+b%21&&flag", "https://h/_matrix/client/r0/login?flag=&x=a+b%21"},
      {"https://h?", "https://h/_matrix/client/r0/login"},
      {"https://bot:pw@h/#frag", "https://bot:pw@h/_matrix/client/r0/login"},
      {"https://h/my base", "https://h/my%20base/_matrix/client/r0/login"},
  };
  for (const auto& c : cases) {
    auto base = ParseHomeserverAddress(c.in);
    ASSERT_TRUE(base.has_value()) << c.in << ": " << base.error().text;
    EXPECT_EQ(FormRequestUrl(*base, {"_matrix", "client", "r0", "login"}).String(), c.want) << c.in;
  }
}

TEST(FormRequestUrlTest, AddressErrorsNameTheConfiguredText) {
  const TextCase cases[] = {
      {"127.0.0.1:8008",
       R"(parse "127.0.0.1:8008": first path segment in URL cannot contain colon)"},
      // Read with the host rule, the text before the first "/" is no valid host.
      {"exa mple.org/x", R"(parse "exa mple.org/x": invalid character " " in host name)"},
  };
  for (const auto& c : cases) {
    auto base = ParseHomeserverAddress(c.in);
    ASSERT_FALSE(base.has_value()) << c.in;
    EXPECT_EQ(base.error().text, c.want);
  }
}

TEST(FormRequestUrlTest, EncodesEachSegment) {
  const TextCase cases[] = {
      {"!abc:server", "%21abc:server"},
      {"#room:server", "%23room:server"},
      {"a b", "a%20b"},
      {"N\xC3\xA4he", "N%C3%A4he"},
      {"a/b;c,d?e%f", "a%2Fb%3Bc%2Cd%3Fe%25f"},
      {"(')*[]\"", "%28%27%29%2A%5B%5D%22"},
      {"AZaz09-_.~$&+:=@", "AZaz09-_.~$&+:=@"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeSegment(c.in), c.want) << c.in;

  auto base = ParseHomeserverAddress("https://h/base/");
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(FormRequestUrl(*base, {"_matrix", "client", "r0", "rooms", "!abc:server", "send",
                                   "m.room.message", "ravelmoor_17_1"})
                .String(),
            "https://h/base/_matrix/client/r0/rooms/%21abc:server/send/m.room.message/"
            "ravelmoor_17_1");
}

TEST(FormRequestUrlTest, MergesQueryParameters) {
  auto base = ParseUri("https://h?b=1&a=2&c=3&b=4");
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(FormRequestUrl(*base, {"x"}, {{"b", "x y"}, {"0", "\xC3\xA4/&="}}).String(),
            "https://h/x?0=%C3%A4%2F%26%3D&a=2&b=x+y&c=3");
}

TEST(ResolveReferenceTest, FollowsTheStandardExamples) {
  auto base = ParseUri("http://u:p@a/b/c/d;p?q");
  ASSERT_TRUE(base.has_value());
  const TextCase cases[] = {
      {"g", "http://u:p@a/b/c/g"},
      {"./g", "http://u:p@a/b/c/g"},
      {"g/", "http://u:p@a/b/c/g/"},
      {"/g", "http://u:p@a/g"},
      {"//g", "http://g"},
      {"?y", "http://u:p@a/b/c/d;p?y"},
      {"g?y#s", "http://u:p@a/b/c/g?y#s"},
      {"#s", "http://u:p@a/b/c/d;p?q#s"},
      {"", "http://u:p@a/b/c/d;p?q"},
      {".", "http://u:p@a/b/c/"},
      {"..", "http://u:p@a/b/"},
      {"../g", "http://u:p@a/b/g"},
      {"../../../g", "http://u:p@a/g"},
      {"/./g/../h", "http://u:p@a/h"},
      {"https://other:8448/x/../y", "https://other:8448/y"},
  };
  for (const auto& c : cases) {
    auto ref = ParseUri(c.in);
    ASSERT_TRUE(ref.has_value()) << c.in;
    EXPECT_EQ(ResolveReference(*base, *ref).String(), c.want) << c.in;
  }
}

TEST(UriTest, UserInformation) {
  struct Case {
    std::string_view in, redacted, user, password;
  };
  const Case cases[] = {
      {"https://bot:s%3Acret@h/x", "https://bot:***@h/x", "bot", "s:cret"},
      {"https://bot:@h", "https://bot:***@h", "bot", ""},
      {"https://b%40t@h", "https://b%40t@h", "b@t", ""},
      {"https://h", "https://h", "", ""},
  };
  for (const auto& c : cases) {
    auto uri = ParseUri(c.in);
    ASSERT_TRUE(uri.has_value()) << c.in;
    EXPECT_EQ(Redacted(*uri), c.redacted);
    EXPECT_EQ(uri->UserName(), c.user);
    EXPECT_EQ(uri->Password(), c.password);
  }
}

}  // namespace
}  // namespace http
