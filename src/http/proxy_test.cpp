#include "http/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace http {
namespace {

struct ProxyCase {
  const char* name;
  std::map<std::string, std::string> env;
  const char* target;
  const char* want;  // "" for a direct connection
};

TEST(ProxyForTest, ChoosesFromTheEnvironment) {
  const std::string p = "http://proxy:3128";
  const ProxyCase cases[] = {
      {"nothing set", {}, "https://example.org", ""},
      {"https target", {{"HTTPS_PROXY", p}}, "https://example.org", "http://proxy:3128"},
      {"lower case", {{"https_proxy", p}}, "https://example.org", "http://proxy:3128"},
      {"upper case first",
       {{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:2"}},
       "https://example.org",
       "http://upper:1"},
      {"empty upper case falls back",
       {{"HTTPS_PROXY", ""}, {"https_proxy", "http://lower:2"}},
       "https://example.org",
       "http://lower:2"},
      {"http target", {{"HTTP_PROXY", p}}, "http://example.org", "http://proxy:3128"},
      {"http target lower case", {{"http_proxy", p}}, "http://example.org", "http://proxy:3128"},
      {"https proxy not for http", {{"HTTPS_PROXY", p}}, "http://example.org", ""},
      {"http proxy not for https", {{"HTTP_PROXY", p}}, "https://example.org", ""},
      {"localhost", {{"HTTPS_PROXY", p}}, "https://localhost:8448", ""},
      {"localhost any case", {{"HTTPS_PROXY", p}}, "https://LocalHost", ""},
      {"loopback v4", {{"HTTP_PROXY", p}}, "http://127.0.0.5:8008", ""},
      {"loopback v6", {{"HTTP_PROXY", p}}, "http://[::1]:8008", ""},
      {"loopback mapped", {{"HTTP_PROXY", p}}, "http://[::ffff:127.0.0.1]", ""},
      {"loopback mapped in hex", {{"HTTP_PROXY", p}}, "http://[::ffff:7f00:2]", ""},
      {"localhost with final dot", {{"HTTP_PROXY", p}}, "http://localhost.:8008", ""},
      {"name under localhost", {{"HTTP_PROXY", p}}, "http://foo.Localhost", ""},
      {"name under localhost with final dot", {{"HTTP_PROXY", p}}, "http://a.b.localhost.", ""},
      {"localhost encoded", {{"HTTP_PROXY", p}}, "http://local%68ost", ""},
      {"shorthand", {{"HTTP_PROXY", p}}, "http://127.1:8008", ""},
      {"three parts", {{"HTTP_PROXY", p}}, "http://127.0.1", ""},
      {"decimal", {{"HTTP_PROXY", p}}, "http://2130706433", ""},
      {"octal", {{"HTTP_PROXY", p}}, "http://0177.0.0.1", ""},
      {"hex", {{"HTTP_PROXY", p}}, "http://0x7f.0.0.1", ""},
      {"hex whole", {{"HTTP_PROXY", p}}, "http://0x7F000001", ""},
      {"mixed", {{"HTTP_PROXY", p}}, "http://0x7f.1.0377", ""},
      {"loopback v4 with final dot", {{"HTTP_PROXY", p}}, "http://127.0.0.1.", ""},
      {"encoded address", {{"HTTP_PROXY", p}}, "http://127.0.0.%31", ""},
      {"unspecified", {{"HTTP_PROXY", p}}, "http://0.0.0.0:8008", ""},
      {"unspecified v6", {{"HTTP_PROXY", p}}, "http://[::]:8008", ""},
      {"not under localhost", {{"HTTP_PROXY", p}}, "http://localhost.example", "http://proxy:3128"},
      {"ends like localhost", {{"HTTP_PROXY", p}}, "http://notlocalhost", "http://proxy:3128"},
      {"other decimal", {{"HTTP_PROXY", p}}, "http://167772161", "http://proxy:3128"},
      {"other octal", {{"HTTP_PROXY", p}}, "http://012.0.0.1", "http://proxy:3128"},
      {"hex-looking name", {{"HTTP_PROXY", p}}, "http://0x7f.example", "http://proxy:3128"},
      {"other v4", {{"HTTP_PROXY", p}}, "http://10.0.0.1", "http://proxy:3128"},
      {"no proxy star", {{"HTTPS_PROXY", p}, {"NO_PROXY", "*"}}, "https://example.org", ""},
      {"no proxy host",
       {{"HTTPS_PROXY", p}, {"NO_PROXY", "a.b, Example.ORG "}},
       "https://example.org",
       ""},
      {"no proxy host covers subdomains",
       {{"HTTPS_PROXY", p}, {"NO_PROXY", "example.org"}},
       "https://matrix.example.org",
       ""},
      {"no proxy is not a suffix match",
       {{"HTTPS_PROXY", p}, {"NO_PROXY", "example.org"}},
       "https://badexample.org",
       "http://proxy:3128"},
      {"leading dot: subdomains",
       {{"HTTPS_PROXY", p}, {"NO_PROXY", ".example.org"}},
       "https://m.example.org",
       ""},
      {"leading dot: not the domain",
       {{"HTTPS_PROXY", p}, {"NO_PROXY", ".example.org"}},
       "https://example.org",
       "http://proxy:3128"},
      {"star dot",
       {{"HTTPS_PROXY", p}, {"NO_PROXY", "*.example.org"}},
       "https://m.example.org",
       ""},
      {"port matches",
       {{"HTTPS_PROXY", p}, {"NO_PROXY", "example.org:8448"}},
       "https://example.org:8448",
       ""},
      {"port differs",
       {{"HTTPS_PROXY", p}, {"NO_PROXY", "example.org:8448"}},
       "https://example.org",
       "http://proxy:3128"},
      {"default port",
       {{"HTTPS_PROXY", p}, {"NO_PROXY", "example.org:443"}},
       "https://example.org",
       ""},
      {"ip", {{"HTTP_PROXY", p}, {"NO_PROXY", "10.1.2.3"}}, "http://10.1.2.3", ""},
      {"cidr inside", {{"HTTP_PROXY", p}, {"NO_PROXY", "10.0.0.0/8"}}, "http://10.1.2.3", ""},
      {"cidr outside",
       {{"HTTP_PROXY", p}, {"NO_PROXY", "10.0.0.0/8"}},
       "http://11.1.2.3",
       "http://proxy:3128"},
      {"v6 with port",
       {{"HTTP_PROXY", p}, {"NO_PROXY", "[2001:db8::1]:8008"}},
       "http://[2001:db8::1]:8008",
       ""},
      {"v6 cidr", {{"HTTP_PROXY", p}, {"NO_PROXY", "2001:db8::/32"}}, "http://[2001:db8::5]", ""},
      {"lower-case no_proxy",
       {{"HTTPS_PROXY", p}, {"no_proxy", "example.org"}},
       "https://example.org",
       ""},
  };
  for (const auto& c : cases) {
    auto target = ParseUri(c.target);
    ASSERT_TRUE(target.has_value()) << c.name;
    const auto env = [&](const char* name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(ProxyFor(*target, env), c.want) << c.name;
  }
}

}  // namespace
}  // namespace http
