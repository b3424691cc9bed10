// jcl/symbols.h: JCL symbols (&NAME) put in place in a statement's text.
//
// A symbol is `&` and one to eight letters, digits or national characters
// (@ # $), the first not a digit; a period right after the name belongs
// to the symbol and is dropped, so that `&P..X` is P's value then `.X`.
// `&&` stands for itself (a temporary data set name, never a symbol).
// A value may hold symbols of its own, which are put in place in turn; a
// symbol met again inside its own value is a cycle and stays as written,
// as does a symbol that has no value. Each symbol's expanded value is
// worked out once per call, and the text stops growing at
// SYMBOL_TEXT_LIMIT bytes, so that values that double each other cost
// time and memory by the limit, not by their product.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

inline constexpr std::size_t SYMBOL_TEXT_LIMIT = 4096;

// Where a symbol got its value, for the `resolved_from` of a target.
enum class SymbolSource : std::uint8_t {
  set,            // a SET statement
  proc_default,   // the PROC statement's default
  exec_override,  // the EXEC statement that called the PROC
};

std::string_view symbol_source_name(SymbolSource source);

struct SymbolValue {
  std::string value;  // as written, apostrophes kept
  SymbolSource source = SymbolSource::set;
  std::string file;  // display path of the statement that gave it
  std::uint32_t line = 0;
};

// Symbols by name in upper case.
using SymbolTable = std::map<std::string, SymbolValue, std::less<>>;

struct Substitution {
  std::string text;
  // The symbols put in place, outermost first, each once.
  std::vector<std::string> used;
  // Symbols with no value, as written (&NAME), each once.
  std::vector<std::string> undefined;
  std::string cycle;      // the first symbol found inside its own value
  bool too_long = false;  // the text reached SYMBOL_TEXT_LIMIT
};

// `text` with every symbol of `symbols` put in place.
Substitution substitute_symbols(std::string_view text,
                                const SymbolTable& symbols);

// Whether `text` still holds a symbol (an `&` that is not `&&`).
[[nodiscard]] bool holds_symbol(std::string_view text);

}  // namespace tabulon
