/*
 * Decodes server answers into plain lists, levels or a single string. Each public decoder hands a
 * table of fields to ReadFields, which walks the JSON through a cursor; a table row names the
 * member, the path passed on as into, and the target, either a member pointer or a reader
 * function. Nested objects are handled by readers that use a further table or ReadObject. Errors
 * travel back up as optional values, where nullopt means success, and into grows on the way down
 * so that a message can name the place.
 */
#include "check/check_answers.h"

#include <charconv>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

#include "json/cursor.h"
#include "matrix/answer_reader.h"

namespace check {
namespace {

using matrix::AnswerField;
using matrix::DecodeAnyObject;
using matrix::ReadFields;
using matrix::ReadObject;
using matrix::ReadStringField;

// The one list an answer is read for: the versions, the joined rooms, the invitations, the
// login types.
struct Names {
  std::vector<std::string> names;
};

// An answer whose record is the list of one table.
template <size_t N>
error::Result<std::vector<std::string>> DecodeNames(std::string_view body, std::string_view into,
                                                    const AnswerField<Names> (&table)[N]) {
  auto read = json::DecodeBody<Names>(
      body, [&](json::Cursor& c, Names& out) { return ReadFields(c, into, table, out); });
  // The error is moved out and wrapped anew, because the result here holds a vector and not Names.
  if (!read) return std::move(read.error());
  return std::move(read->names);
}

constexpr AnswerField<Names> kVersionsFields[] = {
    {"versions", "VersionsAnswer.versions", &Names::names},
};
constexpr AnswerField<Names> kJoinedRoomsFields[] = {
    {"joined_rooms", "JoinedRoomsAnswer.joined_rooms", &Names::names},
};

// The rooms under "rooms"."invite" of a /sync answer: the keys of that object.
std::optional<error::Error> ReadInvites(json::Cursor& cursor, Names& out, std::string_view into) {
  return ReadObject(cursor, std::string(into) + " of type object",
                    [&](json::Cursor& room, const std::string& id) -> std::optional<error::Error> {
                      out.names.push_back(id);
                      // The key alone is the room ID, but the value must still be consumed so that
                      // the cursor stands at the next member.
                      room.Skip();
                      return std::nullopt;
                    });
}
constexpr AnswerField<Names> kSyncRoomsFields[] = {
    {"invite", "SyncAnswer.rooms.invite", ReadInvites},
};
std::optional<error::Error> ReadSyncRooms(json::Cursor& cursor, Names& out, std::string_view into) {
  return ReadFields(cursor, std::string(into) + " of type object", kSyncRoomsFields, out);
}
constexpr AnswerField<Names> kSyncFields[] = {
    {"rooms", "SyncAnswer.rooms", ReadSyncRooms},
};

// Each flow of GET /login is an object whose "type" is read.
struct Flow {
  std::string type;
};
constexpr AnswerField<Flow> kFlowFields[] = {
    {"type", "LoginFlowsAnswer.flows.type", &Flow::type},
};
// Accepts null as an empty list, refuses anything else that is not an array, and reads the
// elements one by one. The kind is peeked first, so the cursor has not moved when the mismatch is
// reported.
std::optional<error::Error> ReadFlows(json::Cursor& cursor, Names& out, std::string_view into) {
  const json::Kind kind = cursor.Peek();
  if (kind == json::Kind::kNull) {
    cursor.Skip();
    return std::nullopt;
  }
  if (kind != json::Kind::kArray) {
    return json::MismatchError(kind, std::string(into) + " of type []object");
  }
  cursor.EnterArray();
  while (cursor.NextElement()) {
    // A new Flow for each element keeps the type of one flow from carrying over to the next.
    Flow flow;
    if (auto err = ReadFields(cursor, std::string(into) + " of type object", kFlowFields, flow)) {
      return err;
    }
    // Adds one entry per flow read, even where type stayed empty.
    out.names.push_back(std::move(flow.type));
  }
  return std::nullopt;
}
constexpr AnswerField<Names> kLoginFlowsFields[] = {
    {"flows", "LoginFlowsAnswer.flows", ReadFlows},
};

// A level: an integer, or a string that holds one, as older rooms allow.
std::optional<error::Error> ReadLevel(json::Cursor& cursor, int64_t& out, std::string_view into) {
  const json::Kind kind = cursor.Peek();
  // Numbers and strings both end up as text, so one parse below applies the same rules to 50 and
  // "50".
  std::string text;
  if (kind == json::Kind::kNumber) {
    text = cursor.ReadNumber();
  } else if (kind == json::Kind::kString) {
    text = cursor.ReadString();
  } else {
    return json::MismatchError(kind, std::string(into) + " of type int");
  }
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be used up: "12abc" and "1.5" stop early at ptr and are refused, and a
  // value beyond int64_t sets ec. After "12abc" out already holds 12, so it counts only when no
  // error is returned.
  if (ec != std::errc() || ptr != end || text.empty()) {
    return error::Error("power level " + text + " of " + std::string(into) + " is no integer");
  }
  return std::nullopt;
}

// A map of levels by user ID or event type.
std::optional<error::Error> ReadLevels(json::Cursor& cursor,
                                       std::map<std::string, int64_t, std::less<>>& out,
                                       std::string_view into) {
  return ReadObject(cursor, std::string(into) + " of type object",
                    [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
                      // Indexing creates the entry before its level is read, so a failed read
                      // leaves an entry behind; a key met again overwrites the earlier level. The
                      // key extends the path, as in PowerLevels.users.@a:h.
                      return ReadLevel(c, out[key], std::string(into) + "." + key);
                    });
}

// The members of PowerLevels, each a reader of the field it names.
template <auto member>
std::optional<error::Error> ReadLevelField(json::Cursor& c, PowerLevels& out,
                                           std::string_view into) {
  // The type of out.*member is an lvalue reference, hence int64_t& and not int64_t. With if
  // constexpr only the fitting call is compiled, as ReadLevel cannot take a map nor ReadLevels an
  // integer.
  if constexpr (std::is_same_v<decltype(out.*member), int64_t&>) {
    return ReadLevel(c, out.*member, into);
  } else {
    return ReadLevels(c, out.*member, into);
  }
}
constexpr AnswerField<PowerLevels> kPowerLevelsFields[] = {
    {"users", "PowerLevels.users", ReadLevelField<&PowerLevels::users>},
    {"events", "PowerLevels.events", ReadLevelField<&PowerLevels::events>},
    {"users_default", "PowerLevels.users_default", ReadLevelField<&PowerLevels::usersDefault>},
    {"events_default", "PowerLevels.events_default", ReadLevelField<&PowerLevels::eventsDefault>},
};

struct Encryption {
  std::string algorithm;
};
constexpr AnswerField<Encryption> kEncryptionFields[] = {
    {"algorithm", "Encryption.algorithm", &Encryption::algorithm},
};

}  // namespace

error::Result<std::vector<std::string>> DecodeVersionsAnswer(std::string_view body) {
  return DecodeNames(body, "VersionsAnswer", kVersionsFields);
}

error::Result<std::vector<std::string>> DecodeJoinedRoomsAnswer(std::string_view body) {
  return DecodeNames(body, "JoinedRoomsAnswer", kJoinedRoomsFields);
}

// The path runs from kSyncFields over ReadSyncRooms and kSyncRoomsFields to ReadInvites:
// {"rooms":{"invite":{"!a:h":{}}}} gives the single name !a:h.
error::Result<std::vector<std::string>> DecodeInvitedRooms(std::string_view body) {
  return DecodeNames(body, "SyncAnswer", kSyncFields);
}

error::Result<std::vector<std::string>> DecodeLoginFlowsAnswer(std::string_view body) {
  return DecodeNames(body, "LoginFlowsAnswer", kLoginFlowsFields);
}

// An entry of the user's own wins even when it is lower than the default: with users {"@a:h": 10}
// and usersDefault 50, @a:h gets 10 and everyone else 50. The transparent std::less<> lets find
// take the view without building a string.
int64_t PowerLevels::UserLevel(std::string_view userId) const {
  const auto it = users.find(userId);
  return it != users.end() ? it->second : usersDefault;
}

int64_t PowerLevels::EventLevel(std::string_view eventType) const {
  const auto it = events.find(eventType);
  return it != events.end() ? it->second : eventsDefault;
}

// Fields that the content leaves out keep their initial values, empty maps and levels of 0.
error::Result<PowerLevels> DecodePowerLevels(std::string_view content) {
  return json::DecodeBody<PowerLevels>(content, [](json::Cursor& c, PowerLevels& out) {
    return ReadFields(c, "PowerLevels", kPowerLevelsFields, out);
  });
}

// algorithm starts empty and nothing here refuses that, so success alone does not mean that an
// algorithm was named.
error::Result<std::string> DecodeEncryptionAlgorithm(std::string_view content) {
  auto read = json::DecodeBody<Encryption>(content, [](json::Cursor& c, Encryption& out) {
    return ReadFields(c, "Encryption", kEncryptionFields, out);
  });
  if (!read) return std::move(read.error());
  return std::move(read->algorithm);
}

error::Result<void> DecodeJoinAnswer(std::string_view body) {
  return DecodeAnyObject(body, "JoinAnswer");
}

}  // namespace check
