// lsp/protocol/file_uri.h: `file:` URIs and the paths they name.
//
// Owns the two conversions the server needs: a client's document URI to
// an absolute path, and a path to the URI the server sends back. Percent
// escapes are decoded and made (RFC 3986: every byte but unreserved ones
// and '/' is escaped on the way out; `%3A` and `:` alike on the way in).
// A URI of another scheme, or with a host other than empty or
// `localhost`, names no path. Pure functions, no file-system access.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tabulon {

// The absolute path that `uri` names, or nothing when it is no `file:`
// URI of this machine or decodes to a path with a NUL byte.
[[nodiscard]] std::optional<std::string> path_of_file_uri(std::string_view uri);

// The `file://` URI of absolute path `path`.
[[nodiscard]] std::string file_uri_of_path(std::string_view path);

// `path` with "." and empty segments dropped and ".." taken with the
// segment before it, lexically; absolute paths stay absolute.
[[nodiscard]] std::string normal_path(std::string_view path);

}  // namespace tabulon
