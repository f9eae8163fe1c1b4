#include "check/check_answers.h"

#include <charconv>
#include <functional>
#include <optional>

#include "json/cursor.h"
#include "matrix/answer_reader.h"

namespace check {
namespace {

using matrix::DecodeAnyObject;
using matrix::ReadObject;
using matrix::ReadStringField;
using MemberFn = matrix::MemberReader;

std::optional<error::Error> Strings(json::Cursor& cursor, std::vector<std::string>& out,
                                    std::string_view field) {
  const json::Kind kind = cursor.Peek();
  if (kind == json::Kind::kNull) {
    cursor.Skip();
    return std::nullopt;
  }
  if (kind != json::Kind::kArray) {
    return json::MismatchError(kind, std::string(field) + " of type []string");
  }
  cursor.EnterArray();
  while (cursor.NextElement()) {
    out.emplace_back();
    if (auto err = ReadStringField(cursor, out.back(), field)) return err;
  }
  return std::nullopt;
}

// Hands each element of the array at the cursor to read; null is an empty array.
std::optional<error::Error> Objects(
    json::Cursor& cursor, std::string_view field,
    const std::function<std::optional<error::Error>(json::Cursor&)>& read) {
  const json::Kind kind = cursor.Peek();
  if (kind == json::Kind::kNull) {
    cursor.Skip();
    return std::nullopt;
  }
  if (kind != json::Kind::kArray)
    return json::MismatchError(kind, std::string(field) + " of type []object");
  cursor.EnterArray();
  while (cursor.NextElement()) {
    if (auto err = read(cursor)) return err;
  }
  return std::nullopt;
}

// The one member named field of the object at the cursor, read by read; others skipped.
MemberFn Only(std::string_view field,
              const std::function<std::optional<error::Error>(json::Cursor&)>& read) {
  return [field, read](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
    if (key == field) return read(c);
    c.Skip();
    return std::nullopt;
  };
}

std::optional<error::Error> Level(json::Cursor& cursor, int64_t& out, std::string_view field) {
  const json::Kind kind = cursor.Peek();
  std::string text;
  if (kind == json::Kind::kNumber) {
    text = cursor.ReadNumber();
  } else if (kind == json::Kind::kString) {
    text = cursor.ReadString();
  } else {
    return json::MismatchError(kind, std::string(field) + " of type int");
  }
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (ec != std::errc() || ptr != end || text.empty()) {
    return error::Error("power level " + text + " of " + std::string(field) + " is no integer");
  }
  return std::nullopt;
}

std::optional<error::Error> LevelMap(json::Cursor& cursor,
                                     std::map<std::string, int64_t, std::less<>>& out,
                                     const std::string& field) {
  return ReadObject(cursor, field + " of type object",
                    [&](json::Cursor& c, const std::string& key) -> std::optional<error::Error> {
                      return Level(c, out[key], field + "." + key);
                    });
}

}  // namespace

error::Result<std::vector<std::string>> DecodeVersionsAnswer(std::string_view body) {
  return json::DecodeBody<std::vector<std::string>>(body, [](json::Cursor& c, auto& out) {
    return ReadObject(c, "VersionsAnswer", Only("versions", [&](json::Cursor& v) {
                        return Strings(v, out, "VersionsAnswer.versions");
                      }));
  });
}

error::Result<std::vector<std::string>> DecodeJoinedRoomsAnswer(std::string_view body) {
  return json::DecodeBody<std::vector<std::string>>(body, [](json::Cursor& c, auto& out) {
    return ReadObject(c, "JoinedRoomsAnswer", Only("joined_rooms", [&](json::Cursor& v) {
                        return Strings(v, out, "JoinedRoomsAnswer.joined_rooms");
                      }));
  });
}

error::Result<std::vector<std::string>> DecodeInvitedRooms(std::string_view body) {
  return json::DecodeBody<std::vector<std::string>>(body, [](json::Cursor& c, auto& out) {
    return ReadObject(
        c, "SyncAnswer", Only("rooms", [&](json::Cursor& rooms) {
          return ReadObject(
              rooms, "SyncAnswer.rooms of type object", Only("invite", [&](json::Cursor& invite) {
                return ReadObject(
                    invite, "SyncAnswer.rooms.invite of type object",
                    [&](json::Cursor& room, const std::string& id) -> std::optional<error::Error> {
                      out.push_back(id);
                      room.Skip();
                      return std::nullopt;
                    });
              }));
        }));
  });
}

error::Result<std::vector<std::string>> DecodeLoginFlowsAnswer(std::string_view body) {
  constexpr std::string_view kFlows = "LoginFlowsAnswer.flows";
  return json::DecodeBody<std::vector<std::string>>(body, [&](json::Cursor& c, auto& out) {
    return ReadObject(c, "LoginFlowsAnswer", Only("flows", [&](json::Cursor& flows) {
                        return Objects(flows, kFlows, [&](json::Cursor& flow) {
                          out.emplace_back();
                          return ReadObject(flow, std::string(kFlows) + " of type object",
                                            Only("type", [&](json::Cursor& v) {
                                              return ReadStringField(v, out.back(),
                                                                     std::string(kFlows) + ".type");
                                            }));
                        });
                      }));
  });
}

int64_t PowerLevels::UserLevel(std::string_view userId) const {
  const auto it = users.find(userId);
  return it != users.end() ? it->second : usersDefault;
}

int64_t PowerLevels::EventLevel(std::string_view eventType) const {
  const auto it = events.find(eventType);
  return it != events.end() ? it->second : eventsDefault;
}

error::Result<PowerLevels> DecodePowerLevels(std::string_view content) {
  return json::DecodeBody<PowerLevels>(content, [](json::Cursor& c, PowerLevels& out) {
    return ReadObject(c, "PowerLevels",
                      [&](json::Cursor& v, const std::string& key) -> std::optional<error::Error> {
                        if (key == "users") return LevelMap(v, out.users, "PowerLevels.users");
                        if (key == "events") return LevelMap(v, out.events, "PowerLevels.events");
                        if (key == "users_default") {
                          return Level(v, out.usersDefault, "PowerLevels.users_default");
                        }
                        if (key == "events_default") {
                          return Level(v, out.eventsDefault, "PowerLevels.events_default");
                        }
                        v.Skip();
                        return std::nullopt;
                      });
  });
}

error::Result<std::string> DecodeEncryptionAlgorithm(std::string_view content) {
  return json::DecodeBody<std::string>(content, [](json::Cursor& c, auto& out) {
    return ReadObject(c, "Encryption", Only("algorithm", [&](json::Cursor& v) {
                        return ReadStringField(v, out, "Encryption.algorithm");
                      }));
  });
}

error::Result<void> DecodeJoinAnswer(std::string_view body) {
  return DecodeAnyObject(body, "JoinAnswer");
}

}  // namespace check
