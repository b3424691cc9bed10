#include "render/text_escape.h"

#include <cstddef>

namespace tabulon {
namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0
// when the byte there starts none (a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF, a sequence cut short).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // U+D800..U+DFFF are surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  // U+0080..U+009F are control characters even when well formed (NEL,
  // U+0085, ends a line in some editors), and U+2028/U+2029 are line and
  // paragraph separators: all of them are written as their bytes.
  if (lead == 0xC2 && byte(at + 1) <= 0x9F) return 0;
  if (lead == 0xE2 && byte(at + 1) == 0x80 &&
      (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
    return 0;
  }
  return length;
}

void append_hex_byte(std::string& out, unsigned char byte) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  out += '\\';
  out += 'x';
  out += DIGITS[byte >> 4];
  out += DIGITS[byte & 0x0F];
}

}  // namespace

void append_escaped(std::string& out, std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // A run of printable ASCII other than the backslash goes in whole.
    std::size_t plain = at;
    while (plain < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[plain]);
      if (byte < 0x20 || byte >= 0x7F || byte == '\\') break;
      ++plain;
    }
    out.append(bytes.substr(at, plain - at));
    at = plain;
    if (at == bytes.size()) break;
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == '\\') {
      out += "\\\\";
      ++at;
    } else if (byte < 0x80) {
      append_hex_byte(out, byte);  // a control byte or DEL
      ++at;
    } else if (const std::size_t length = utf8_sequence_length(bytes, at);
               length > 0) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      // Only the lead byte is escaped: the bytes after it are judged on
      // their own, so one bad byte never swallows a valid character.
      append_hex_byte(out, byte);
      ++at;
    }
  }
}

std::string escape_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_escaped(out, bytes);
  return out;
}

}  // namespace tabulon
