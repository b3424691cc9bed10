// lsp/protocol/json_rpc.h: JSON-RPC 2.0 messages as the server reads and
// writes them.
//
// Owns what a message is (request, notification, response), the error
// codes of JSON-RPC and of the Language Server Protocol, the building of
// replies, and the checked reading of JSON values. JSON is nlohmann's,
// used without exceptions: text is parsed with the non-throwing parser,
// every value is read through the accessors below, which check its type
// first, and output is dumped with invalid UTF-8 replaced, so no JSON
// operation here can fail. Leaves framing to lsp/protocol/framing.h and
// the meaning of methods to the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tabulon {

using Json = nlohmann::json;

// JSON-RPC 2.0 and LSP 3.17 error codes.
inline constexpr int PARSE_ERROR = -32700;
inline constexpr int INVALID_REQUEST = -32600;
inline constexpr int METHOD_NOT_FOUND = -32601;
inline constexpr int INVALID_PARAMS = -32602;
inline constexpr int INTERNAL_ERROR = -32603;
inline constexpr int SERVER_NOT_INITIALIZED = -32002;
inline constexpr int REQUEST_FAILED = -32803;
inline constexpr int SERVER_CANCELLED = -32802;
inline constexpr int CONTENT_MODIFIED = -32801;
inline constexpr int REQUEST_CANCELLED = -32800;

enum class MessageKind : std::uint8_t {
  request,       // method and id
  notification,  // method, no id
  response,      // id and result or error, no method
  invalid,       // anything else: answered INVALID_REQUEST when it has an id
};

// The body parsed; a value that is discarded (is_discarded()) when it is
// not JSON. Never throws, whatever the bytes.
[[nodiscard]] Json parse_json(std::string_view text);

// Whether `text` is one JSON value, without building it.
[[nodiscard]] bool is_json(std::string_view text);

// What `message` is. A request's id must be a string or an integer; a
// request whose id is anything else is invalid.
[[nodiscard]] MessageKind classify_message(const Json& message);

// The text to send: compact, with any invalid UTF-8 in strings replaced
// by U+FFFD, so that dumping never fails.
[[nodiscard]] std::string encode_json(const Json& value);

Json make_response(const Json& id, Json result);
Json make_error(const Json& id, int code, std::string_view message);
Json make_notification(std::string_view method, Json params);
Json make_request(const Json& id, std::string_view method, Json params);

// Checked reading: the member `key` of `value` when `value` is an object
// that has it, else nullptr.
[[nodiscard]] const Json* member(const Json& value, std::string_view key);
// The member as a string / integer / boolean / object / array, when it is
// one.
[[nodiscard]] std::optional<std::string_view> string_member(
    const Json& value, std::string_view key);
[[nodiscard]] std::optional<std::int64_t> integer_member(
    const Json& value, std::string_view key);
[[nodiscard]] std::optional<bool> bool_member(const Json& value,
                                              std::string_view key);
[[nodiscard]] const Json* object_member(const Json& value,
                                        std::string_view key);
[[nodiscard]] const Json* array_member(const Json& value,
                                       std::string_view key);
// The member at the end of `path` (keys separated by '.'), when each step
// is an object that has the next key.
[[nodiscard]] const Json* member_at(const Json& value, std::string_view path);

}  // namespace tabulon
