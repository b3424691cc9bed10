/*
 * Expands symbols by walking the text once and recursing into each symbol's value.
 * substitute_symbols sets up one Expander that all levels of expand share: `active` finds cycles,
 * `done` reuses values already worked out, and `result` gathers findings from any depth.
 * holds_symbol needs no table but uses the same name_length, so both agree on what counts as a
 * symbol.
 */
#include "jcl/symbols.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "jcl/parameters.h"

namespace tabulon {
namespace {

constexpr std::size_t SYMBOL_NAME_LIMIT = 8;

bool is_name_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '@' || c == '#' || c == '$';
}

bool is_first_name_byte(char c) {
  return is_name_byte(c) && std::isdigit(static_cast<unsigned char>(c)) == 0;
}

// The length of the symbol name at text[at] (just past the `&`), or 0.
std::size_t name_length(std::string_view text, std::size_t at) {
  if (at >= text.size() || !is_first_name_byte(text[at])) return 0;
  std::size_t end = at;
  while (end < text.size() && is_name_byte(text[end])) ++end;
  // A name that is too long is no symbol at all, rather than a symbol of its first eight bytes.
  if (end - at > SYMBOL_NAME_LIMIT) return 0;
  return end - at;
}

void note_once(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) {
    list.push_back(std::move(item));
  }
}

struct Expander {
  const SymbolTable& symbols;
  Substitution& result;
  std::map<std::string, std::string, std::less<>> done;  // expanded values
  std::vector<std::string> active;  // symbols being expanded, outermost first
};

void append_limited(Expander& expander, std::string& out,
                    std::string_view text) {
  // The inner min keeps the unsigned subtraction from wrapping. With 4090 bytes in `out` there is
  // room for 6, so a 10-byte value loses 4 and sets too_long.
  const std::size_t room =
      SYMBOL_TEXT_LIMIT - std::min(out.size(), SYMBOL_TEXT_LIMIT);
  if (text.size() > room) {
    expander.result.too_long = true;
    text = text.substr(0, room);
  }
  out.append(text);
}

// `top` is true only for the caller's own text, and limits `used` to the symbols standing there.
// Undefined symbols and cycles are noted at every level.
std::string expand(Expander& expander, std::string_view text, bool top) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (out.size() >= SYMBOL_TEXT_LIMIT) {
      expander.result.too_long = true;
      break;
    }
    const char c = text[i];
    if (c != '&') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '&') {
      out.append("&&");
      i += 2;
      continue;
    }
    const std::size_t length = name_length(text, i + 1);
    if (length == 0) {
      out.push_back('&');
      ++i;
      continue;
    }
    std::size_t end = i + 1 + length;
    if (end < text.size() && text[end] == '.') ++end;
    // Includes the closing period, so a symbol that stays as written keeps it: &NONE.Z comes out
    // unchanged.
    const std::string_view written = text.substr(i, end - i);
    const std::string name = jcl_upper(text.substr(i + 1, length));
    i = end;
    const auto symbol = expander.symbols.find(name);
    if (symbol == expander.symbols.end()) {
      note_once(expander.result.undefined, "&" + name);
      append_limited(expander, out, written);
      continue;
    }
    // `active` holds the chain of symbols around this text, not all those seen before, so using a
    // symbol twice side by side is no cycle.
    if (std::find(expander.active.begin(), expander.active.end(), name) !=
        expander.active.end()) {
      if (expander.result.cycle.empty()) expander.result.cycle = name;
      append_limited(expander, out, written);
      continue;
    }
    if (top) note_once(expander.result.used, name);
    const auto known = expander.done.find(name);
    if (known != expander.done.end()) {
      append_limited(expander, out, known->second);
      continue;
    }
    // The name must be on the stack while its value is expanded, or a symbol that leads back to
    // itself would recurse without end.
    expander.active.push_back(name);
    std::string value = expand(expander, symbol->second.value, false);
    expander.active.pop_back();
    // Appended before the move on the next line empties `value`.
    append_limited(expander, out, value);
    expander.done.emplace(name, std::move(value));
  }
  return out;
}

}  // namespace

std::string_view symbol_source_name(SymbolSource source) {
  switch (source) {
    case SymbolSource::set:
      return "set";
    case SymbolSource::proc_default:
      return "proc-default";
    case SymbolSource::exec_override:
      return "exec-override";
  }
  return "set";
}

Substitution substitute_symbols(std::string_view text,
                                const SymbolTable& symbols) {
  Substitution result;
  Expander expander{symbols, result, {}, {}};
  result.text = expand(expander, text, true);
  return result;
}

bool holds_symbol(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      // Skips the second `&` of the pair, as expand does: &&X holds no symbol, while &&&X is a
      // pair followed by &X.
      ++i;
      continue;
    }
    if (name_length(text, i + 1) > 0) return true;
  }
  return false;
}

}  // namespace tabulon
