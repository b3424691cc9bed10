// statements/data_name_facts.h: what a unit's statements tell about its
// data names.
//
// A FactStore holds, for the data names of one program unit, each VALUE
// literal, each literal MOVEd into the name and each name MOVEd into it,
// once each, in source order, and whether the name receives any MOVE.
// Names match in any case (model/cobol_name.h). It keeps its storage
// when cleared, up to a bound, so that a thread that reads unit after unit
// stops allocating once its store has grown to the size of those units.
// Knows nothing of statements: the scanner decides what is a fact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"

namespace tabulon {

// What a MOVE, VALUE clause or other statement tells about a data name.
enum class FactKind : std::uint8_t { value, move_literal, move_name };

constexpr std::uint32_t NO_INDEX = 0xFFFFFFFFU;

// The data names of one unit and their facts. Every text is kept in one
// byte arena and found through open-addressed tables of power-of-two
// size, so that a fact costs no allocation once the store has grown to
// the size of the units it reads; `clear` empties it for the next unit
// in time linear in what it held, keeping its storage.
struct FactStore {
  struct Name {
    std::size_t offset = 0;  // in `bytes`: the name as first written
    std::size_t size = 0;
    std::size_t hash = 0;            // NameHash
    std::uint32_t first = NO_INDEX;  // its facts, in source order
    std::uint32_t last = NO_INDEX;
    std::size_t slot = 0;  // in name_slots
    bool moved = false;    // the receiver of some MOVE
  };
  struct Fact {
    FactKind kind = FactKind::value;
    // The literal, trailing blanks dropped; for move_name the sender as
    // written.
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t hash = 0;  // of the name, kind and text
    std::uint32_t file = 0;
    std::uint32_t line = 0;
    std::uint32_t name = 0;
    std::uint32_t next = NO_INDEX;  // the name's next fact
    std::size_t slot = 0;           // in fact_slots
  };

  std::string bytes;
  std::vector<Name> names;
  std::vector<Fact> facts;  // no two of one name alike
  // Index + 1 of a name or fact; 0 for none. Sizes are powers of two,
  // at least twice the entries.
  std::vector<std::uint32_t> name_slots;
  std::vector<std::uint32_t> fact_slots;

  std::string_view text(std::size_t offset, std::size_t size) const {
    return std::string_view(bytes).substr(offset, size);
  }
  std::string_view text(const Name& name) const {
    return text(name.offset, name.size);
  }
  std::string_view text(const Fact& fact) const {
    return text(fact.offset, fact.size);
  }
};

// Empties the store in time linear in what it held, keeping its storage
// unless that outgrew the bound.
void clear_store(FactStore& store);

// The index of `name` in the store, or NO_INDEX.
std::uint32_t find_name(const FactStore& store, std::string_view name);

// The index of `name`, added with no facts if new.
std::uint32_t name_index(FactStore& store, std::string_view name);

// Adds a fact to the name at `name` unless it has one of the same kind
// and text. `at` is where the fact stands.
void add_fact(FactStore& store, std::uint32_t name, FactKind kind,
              std::string_view text, const SourcePosition& at);

}  // namespace tabulon
