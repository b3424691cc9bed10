#include "render/text_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tabulon {
namespace {

using namespace std::string_view_literals;

TEST(EscapeText, KeepsPrintableTextAndValidUtf8) {
  const std::string_view kept[] = {
      "",
      "ORDMAIN",
      "src/my programs/a,b \"q\".cbl",
      "caf\xC3\xA9",               // U+00E9
      "\xE2\x82\xAC 5",            // U+20AC
      "\xED\x9F\xBF",              // U+D7FF, just below the surrogates
      "\xEE\x80\x80",              // U+E000, just above them
      "\xF0\x90\x80\x80",          // U+10000
      "\xF4\x8F\xBF\xBF",          // U+10FFFF, the last code point
      "\xC2\xA0",                  // U+00A0, first after the C1 block
      "\xE2\x80\xA7\xE2\x80\xAA",  // U+2027, U+202A around separators
  };
  for (const std::string_view text : kept) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text, escape_text(text));
  }
}

TEST(EscapeText, WritesEveryBreakingOrInvalidByteAsHex) {
  struct Case {
    std::string_view bytes;
    std::string_view escaped;
  };
  const Case cases[] = {
      {"a\nb"sv, "a\\x0Ab"},
      {"a\r\n"sv, "a\\x0D\\x0A"},
      {"\t"sv, "\\x09"},
      {"\0x"sv, "\\x00x"},
      {"\x1B[1m"sv, "\\x1B[1m"},
      {"\x7F"sv, "\\x7F"},
      {"back\\slash"sv, "back\\\\slash"},
      {"\\x41"sv, "\\\\x41"},  // an escape in the input stays distinct
      {"\x80"sv, "\\x80"},     // stray continuation byte
      {"\xBF"
       "A"sv,
       "\\xBFA"},
      {"\xC0\xAF"sv, "\\xC0\\xAF"},           // overlong '/'
      {"\xC1\xBF"sv, "\\xC1\\xBF"},           // overlong
      {"\xE0\x80\xAF"sv, "\\xE0\\x80\\xAF"},  // overlong three bytes
      {"\xF0\x80\x80\xAF"sv, "\\xF0\\x80\\x80\\xAF"},
      {"\xED\xA0\x80"sv, "\\xED\\xA0\\x80"},           // surrogate U+D800
      {"\xF4\x90\x80\x80"sv, "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xF5\x80"sv, "\\xF5\\x80"},
      {"\xFF\xFE"sv, "\\xFF\\xFE"},
      {"\xC3"sv, "\\xC3"},  // cut short at the end
      {"\xE2\x82"sv, "\\xE2\\x82"},
      {"\xC3"
       "A"sv,
       "\\xC3A"},  // cut short by an ASCII byte
      // A bad lead byte does not swallow the valid character after it.
      {"\xE2\xC3\xA9"sv, "\\xE2\xC3\xA9"},
      {"\xC2\x85"sv, "\\xC2\\x85"},  // NEL, a C1 control
      {"\xC2\x9F"sv, "\\xC2\\x9F"},
      {"\xE2\x80\xA8"sv, "\\xE2\\x80\\xA8"},  // LINE SEPARATOR
      {"\xE2\x80\xA9"sv, "\\xE2\\x80\\xA9"},  // PARAGRAPH SEPARATOR
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(c.escaped, escape_text(c.bytes));
  }
}

// Every byte value in every position: the result is one line of printable
// ASCII or well-formed UTF-8.
TEST(EscapeText, NoByteValueBreaksTheLine) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      std::string bytes;
      bytes += static_cast<char>(first);
      bytes += static_cast<char>(second);
      const std::string escaped = escape_text(bytes);
      for (const char c : escaped) {
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte >= 0x20 && byte != 0x7F)
            << "bytes " << first << " " << second;
      }
      // The result is valid as it stands: escaping it again changes
      // nothing but its backslashes.
      std::string doubled;
      for (const char c : escaped) {
        doubled += c;
        if (c == '\\') doubled += '\\';
      }
      ASSERT_EQ(doubled, escape_text(escaped))
          << "bytes " << first << " " << second;
    }
  }
}

TEST(AppendEscaped, AppendsWhatEscapeTextReturns) {
  const std::string_view texts[] = {"", "PLAIN-NAME", "a\\b\nc\xFF\xC3\xA9",
                                    "\x7F,\"x\""};
  for (const std::string_view text : texts) {
    SCOPED_TRACE(text);
    std::string out = "kept:";
    append_escaped(out, text);
    EXPECT_EQ("kept:" + escape_text(text), out);
  }
}

}  // namespace
}  // namespace tabulon
