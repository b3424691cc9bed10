/*
 * Parses, classifies, builds and reads JSON-RPC messages on top of nlohmann's Json. Text becomes a
 * Json value through parse_json, and classify_message then sorts it by which members are present.
 * The builders assemble outgoing objects, which encode_json turns into text. The typed readers all
 * go through member, so a value that is no object, a missing key and a wrong type end alike, in an
 * empty answer.
 */
#include "lsp/protocol/json_rpc.h"

namespace tabulon {

Json parse_json(std::string_view text) {
  // The null argument means no parser callback; the false turns exceptions off, so bad text comes
  // back as a discarded value that callers must test for.
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

bool is_json(std::string_view text) {
  return Json::accept(text.begin(), text.end());
}

MessageKind classify_message(const Json& message) {
  if (!message.is_object()) return MessageKind::invalid;
  const Json* method = member(message, "method");
  const Json* id = member(message, "id");
  // The method is looked at first, so a message that has one is never taken for a response, even
  // if it also holds a result.
  if (method != nullptr) {
    if (!method->is_string()) return MessageKind::invalid;
    if (id == nullptr) return MessageKind::notification;
    // An id that is present but JSON null gets past the check above, because member returns a
    // pointer to the null value; it fails here and makes the message invalid, not a notification.
    if (id->is_string() || id->is_number_integer()) return MessageKind::request;
    return MessageKind::invalid;
  }
  // Presence is what counts, not the value: a result of null still marks a response.
  if (id != nullptr &&
      (member(message, "result") != nullptr || member(message, "error") != nullptr)) {
    return MessageKind::response;
  }
  return MessageKind::invalid;
}

std::string encode_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json make_response(const Json& id, Json result) {
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  message["result"] = std::move(result);
  return message;
}

Json make_error(const Json& id, int code, std::string_view text) {
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  Json error = Json::object();
  error["code"] = code;
  error["message"] = std::string(text);
  message["error"] = std::move(error);
  return message;
}

Json make_notification(std::string_view method, Json params) {
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["method"] = std::string(method);
  message["params"] = std::move(params);
  return message;
}

Json make_request(const Json& id, std::string_view method, Json params) {
  Json message = make_notification(method, std::move(params));
  message["id"] = id;
  return message;
}

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  if (found == value.end()) return nullptr;
  return &*found;
}

std::optional<std::string_view> string_member(const Json& value,
                                              std::string_view key) {
  const Json* found = member(value, key);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  // The view points into the string held by the Json value, so it is good only while that value
  // lives unchanged.
  return std::string_view(found->get_ref<const std::string&>());
}

std::optional<std::int64_t> integer_member(const Json& value,
                                           std::string_view key) {
  const Json* found = member(value, key);
  if (found == nullptr) return std::nullopt;
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (found->is_number_unsigned()) {
    const std::uint64_t number = found->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

std::optional<bool> bool_member(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  if (found == nullptr || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

const Json* object_member(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  return found != nullptr && found->is_object() ? found : nullptr;
}

const Json* array_member(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  return found != nullptr && found->is_array() ? found : nullptr;
}

// Follows one key per turn: for "o.p.q" it looks up o, then p inside it, then q. A missing step
// makes the pointer null and ends the loop.
const Json* member_at(const Json& value, std::string_view path) {
  const Json* at = &value;
  while (at != nullptr) {
    const std::size_t dot = path.find('.');
    // Without a further dot this takes all that is left of the path, as substr cuts the count to
    // the size.
    at = member(*at, path.substr(0, dot));
    if (dot == std::string_view::npos) return at;
    path.remove_prefix(dot + 1);
  }
  return nullptr;
}

}  // namespace tabulon
