/*
 * Words the reader's messages, records its warnings, and gives a replayed copybook's stored
 * warnings again in step with its tokens.
 */
#include "copy/reader_levels.h"

#include <cstring>

namespace tabulon::copy_reading {
namespace {

// strerror_r returns an int or a char* depending on the C library; the
// overloads take either.
[[maybe_unused]] std::string from_strerror(int, const char* buffer) {
  return buffer;
}
// This form may return a static string and leave the buffer unwritten, so the returned pointer is
// the one to read.
[[maybe_unused]] std::string from_strerror(const char* text, const char*) {
  return text;
}

}  // namespace

std::string error_text(int error) {
  char buffer[256] = "";
  return from_strerror(::strerror_r(error, buffer, sizeof buffer), buffer);
}

std::string grew_text(std::uint64_t size) {
  return "grew while it was read; only its first " + std::to_string(size) +
         (size == 1 ? " byte" : " bytes") + " read";
}

void warn(TokenReader& reader, std::uint32_t file, std::uint32_t line,
          std::string message, std::string missing) {
  // `file` must be a valid index into reader.files; it is not checked.
  reader.warnings.push_back(
      {reader.files[file], line, std::move(message), std::move(missing)});
}

void replay_warnings(Level& level) {
  const CopybookText& text = *level.replay;
  // Relies on ascending `before`: with warnings before tokens 0, 3 and 3, the call at token 0
  // gives one, the call at 3 the rest.
  for (; level.replay_warning < text.warnings.size() &&
         text.warnings[level.replay_warning].before <= level.replay_token;
       ++level.replay_warning) {
    const LexedWarning& warning = text.warnings[level.replay_warning];
    level.lexer.warnings->push_back(
        {*level.lexer.display, warning.line, warning.message, {}});
  }
  // NO_WARNING is the largest size_t, so lex_level's comparison then stays false.
  level.replay_warning_before = level.replay_warning < text.warnings.size()
                                    ? text.warnings[level.replay_warning].before
                                    : NO_WARNING;
}

}  // namespace tabulon::copy_reading
