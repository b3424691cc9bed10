/*
 * Converts between file URIs and paths, byte by byte and without touching the disk. Decoding
 * strips the scheme, the query or fragment and the host in that order, then undoes the escapes and
 * normalises the path.
 */
#include "lsp/protocol/file_uri.h"

#include "filesystem/display_path.h"

namespace tabulon {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
         c == '~' || c == '/';
}

// `prefix` must be lower case, since only `text` is folded.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> path_of_file_uri(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, "file:")) return std::nullopt;
  uri.remove_prefix(5);
  // A query or fragment is no part of the path.
  const std::size_t end = uri.find_first_of("?#");
  if (end != std::string_view::npos) uri = uri.substr(0, end);
  if (uri.substr(0, 2) == "//") {
    uri.remove_prefix(2);
    const std::size_t slash = uri.find('/');
    const std::string_view host =
        slash == std::string_view::npos ? uri : uri.substr(0, slash);
    // The length test turns the prefix match into an exact one, so "localhost.example" is refused.
    if (!host.empty() && (host.size() != 9 ||
                          !starts_with_ignoring_case(host, "localhost"))) {
      return std::nullopt;
    }
    if (slash == std::string_view::npos) return std::nullopt;
    uri.remove_prefix(slash);
  }
  if (uri.empty() || uri[0] != '/') return std::nullopt;
  std::string path;
  path.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // "%3A" gives 3 * 16 + 10 = 58, a colon. A "%" without two hex digits after it is kept as it
    // stands.
    if (uri[i] == '%' && i + 2 < uri.size()) {
      const int high = hex_value(uri[i + 1]);
      const int low = hex_value(uri[i + 2]);
      if (high >= 0 && low >= 0) {
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    path.push_back(uri[i]);
  }
  // Checked after decoding, because "%00" only becomes a NUL byte there.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return normal_path(path);
}

std::string file_uri_of_path(std::string_view path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      uri.push_back(c);
    } else {
      // Works on bytes, so a space becomes "%20" and a two-byte UTF-8 character becomes two
      // escapes.
      uri.push_back('%');
      uri.push_back(HEX[byte >> 4]);
      uri.push_back(HEX[byte & 15]);
    }
  }
  return uri;
}

std::string normal_path(std::string_view path) {
  return normalised_path(path, true);
}

}  // namespace tabulon
