#include "html/links.h"

#include <optional>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "text/percent.h"

namespace html {
namespace {

constexpr std::string_view kPermalinkBase = "https://matrix.to/#/";

// Writes an identifier as one segment of the permalink's fragment: the characters a fragment
// segment may hold stay, every other byte is percent-encoded.
void AppendSegment(std::string& out, std::string_view id) {
  static constexpr std::string_view kKeep = "-._~!$&'()*+,;=:@";
  for (char c : id) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        kKeep.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      text::AppendPercentEncoded(out, b);
    }
  }
}

// What a Matrix link names: a user, a room (by id or alias), or an event in a room.
struct MatrixTarget {
  enum class Kind { kUser, kRoom, kEvent } kind;
  std::string id;     // the user or the room, with its sigil
  std::string event;  // the event, with its sigil, for kEvent
};

std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> segments;
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/')) {
    segments.push_back(path.substr(0, slash));
    path.remove_prefix(slash + 1);
  }
  segments.push_back(path);
  return segments;
}

// An identifier is its sigil and at least one more character.
std::optional<MatrixTarget> FromIdentifiers(std::string id, std::string event, bool hasEvent) {
  if (id.size() < 2) return std::nullopt;
  if (hasEvent && (event.size() < 2 || event[0] != '$')) return std::nullopt;
  if (id[0] == '@') {
    if (hasEvent) return std::nullopt;
    return MatrixTarget{MatrixTarget::Kind::kUser, std::move(id), {}};
  }
  if (id[0] != '!' && id[0] != '#') return std::nullopt;
  if (hasEvent) return MatrixTarget{MatrixTarget::Kind::kEvent, std::move(id), std::move(event)};
  return MatrixTarget{MatrixTarget::Kind::kRoom, std::move(id), {}};
}

// The sigil of the identifier that a matrix URI's kind segment names; empty for an unknown kind.
std::string_view SigilOfKind(std::string_view kind) {
  if (kind == "u" || kind == "user") return "@";
  if (kind == "r" || kind == "room") return "#";
  if (kind == "roomid") return "!";
  return {};
}

// matrix:[//authority/]u/<user> | r/<alias> | roomid/<id> [/e/<event>] [?query] [#fragment]
std::optional<MatrixTarget> ParseMatrixUri(std::string_view href) {
  constexpr std::string_view kScheme = "matrix:";
  if (!text::StartsWithIgnoreCase(href, kScheme)) return std::nullopt;
  std::string_view rest = href.substr(kScheme.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    const std::size_t slash = rest.find('/', 2);
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash + 1);
  }
  const std::vector<std::string_view> segments = Segments(rest);
  if (segments.size() != 2 && segments.size() != 4) return std::nullopt;
  const std::string_view sigil = SigilOfKind(segments[0]);
  if (sigil.empty()) return std::nullopt;
  const std::string id = text::PercentDecode(segments[1]);
  if (id.empty()) return std::nullopt;
  const bool hasEvent = segments.size() == 4;
  std::string event;
  if (hasEvent) {
    if (segments[2] != "e" && segments[2] != "event") return std::nullopt;
    const std::string decoded = text::PercentDecode(segments[3]);
    if (decoded.empty()) return std::nullopt;
    event = "$" + decoded;
  }
  return FromIdentifiers(std::string(sigil) + id, std::move(event), hasEvent);
}

// https://matrix.to/#/<user | room id | alias>[/<event>][?query]
std::optional<MatrixTarget> ParsePermalink(std::string_view href) {
  if (!text::StartsWithIgnoreCase(href, kPermalinkBase)) return std::nullopt;
  std::string_view rest = href.substr(kPermalinkBase.size());
  rest = rest.substr(0, rest.find('?'));
  const std::vector<std::string_view> segments = Segments(rest);
  if (segments.size() > 2) return std::nullopt;
  const bool hasEvent = segments.size() == 2;
  return FromIdentifiers(text::PercentDecode(segments[0]),
                         hasEvent ? text::PercentDecode(segments[1]) : std::string(), hasEvent);
}

std::string Permalink(const MatrixTarget& target) {
  std::string link(kPermalinkBase);
  AppendSegment(link, target.id);
  if (target.kind == MatrixTarget::Kind::kEvent) {
    link.push_back('/');
    AppendSegment(link, target.event);
  }
  return link;
}

}  // namespace

void ConvertLink(std::string& out, std::size_t from, std::string_view target) {
  if (target.empty()) return;
  const std::string_view linkText = std::string_view(out).substr(from);
  std::optional<MatrixTarget> matrix = ParseMatrixUri(target);
  if (!matrix) matrix = ParsePermalink(target);
  if (!matrix) {
    if (linkText != target) out.append(" (").append(target).append(")");
    return;
  }
  switch (matrix->kind) {
    case MatrixTarget::Kind::kUser:
      return;
    case MatrixTarget::Kind::kEvent:
      out.resize(from);
      out.append(Permalink(*matrix));
      return;
    case MatrixTarget::Kind::kRoom:
      if (matrix->id[0] == '#') {
        out.resize(from);
        out.append(matrix->id);
      } else if (linkText == matrix->id) {
        out.resize(from);
        out.append(Permalink(*matrix));
      } else {
        out.append(" (").append(Permalink(*matrix)).append(")");
      }
      return;
  }
}

}  // namespace html
