#include "dataflow/control_flow.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "dataflow/word_text.h"
#include "model/cobol_name.h"

namespace tabulon {
namespace {

constexpr std::uint32_t ENTRY_NODE = 0;
constexpr std::uint32_t EXIT_NODE = 1;

// Words that begin a statement, in word_less order.
constexpr std::string_view VERBS[] = {
    "ACCEPT",   "ADD",        "ALLOCATE", "ALTER",    "CALL",
    "CANCEL",   "CLOSE",      "COMMIT",   "COMPUTE",  "CONTINUE",
    "DELETE",   "DISABLE",    "DISPLAY",  "DIVIDE",   "ENABLE",
    "ENTRY",    "EVALUATE",   "EXEC",     "EXECUTE",  "EXHIBIT",
    "EXIT",     "FREE",       "GENERATE", "GO",       "GOBACK",
    "IF",       "INITIALIZE", "INITIATE", "INSPECT",  "INVOKE",
    "JSON",     "MERGE",      "MOVE",     "MULTIPLY", "NEXT",
    "OPEN",     "PERFORM",    "PURGE",    "RAISE",    "READ",
    "READY",    "RECEIVE",    "RELEASE",  "RESET",    "RESUME",
    "RETURN",   "REWRITE",    "ROLLBACK", "SEARCH",   "SEND",
    "SERVICE",  "SET",        "SORT",     "START",    "STOP",
    "STRING",   "SUBTRACT",   "SUPPRESS", "TERMINATE", "TRANSFORM",
    "UNLOCK",   "UNSTRING",   "USE",      "VALIDATE", "WRITE",
    "XML"};

static_assert(std::is_sorted(std::begin(VERBS), std::end(VERBS), word_less));

// Where the verbs of each first letter begin in VERBS.
constexpr std::array<std::uint8_t, 27> VERB_STARTS = [] {
  std::array<std::uint8_t, 27> starts{};
  std::size_t k = 0;
  for (int letter = 0; letter < 26; ++letter) {
    starts[letter] = static_cast<std::uint8_t>(k);
    while (k < std::size(VERBS) && VERBS[k][0] - 'A' == letter) ++k;
  }
  starts[26] = static_cast<std::uint8_t>(k);
  return starts;
}();

bool is_verb(std::string_view w) {
  if (w.size() < 2 || w.size() > 10) return false;
  const int letter = upper_byte(w[0]) - 'A';
  if (letter < 0 || letter >= 26) return false;
  for (std::size_t k = VERB_STARTS[letter]; k < VERB_STARTS[letter + 1]; ++k) {
    if (same_word(VERBS[k], w)) return true;
  }
  return false;
}

// Words that open a phrase a statement may or may not run.
bool is_phrase_word(std::string_view w) {
  return is_one_of(w, {"AT", "INVALID", "NOT", "EXCEPTION", "OVERFLOW",
                       "SIZE", "ON", "END-OF-PAGE", "EOP"});
}

bool is_end_word(std::string_view w) { return starts_with_word(w, "END-"); }

bool is_io_verb(std::string_view w) {
  return is_one_of(w, {"READ", "WRITE", "REWRITE", "DELETE", "START", "OPEN",
                       "CLOSE", "RETURN", "RELEASE"});
}

bool integer_text(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

enum class FrameKind : std::uint8_t { if_, evaluate, loop, phrase };

struct Frame {
  FrameKind kind = FrameKind::if_;
  std::vector<std::uint32_t> origin;  // where the frame began
  std::vector<std::uint32_t> exits;   // branches done, breaks
  std::uint32_t head = 0;             // a loop's head
  bool second = false;                // ELSE, WHEN OTHER seen; WHEN seen
  bool other = false;
};

struct Label {
  std::string_view name;
  std::string_view section;  // "" for a section itself, or none
  bool is_section = false;
  std::uint32_t node = 0;     // its first node
  std::uint32_t end = 0;      // the node its range ends at
  bool declarative = false;
};

struct Jump {
  std::uint32_t from = 0;
  std::string_view name;
  std::string_view qualifier;
  std::string_view in_section;  // the section the statement stands in
  SourcePosition at;
};

struct PerformRange {
  std::uint32_t call = 0;
  std::uint32_t back = 0;  // where the range returns to
  Jump first;
  Jump last;  // name "" when no THRU
  bool loops = false;
};

struct Builder {
  Builder(const UnitTokens& u, StorageLayout& l, const NameSet* r)
      : unit(u), layout(l), relevant(r) {}
  const UnitTokens& unit;
  StorageLayout& layout;
  const NameSet* relevant;
  std::size_t i = 0;
  std::size_t end = 0;
  ProcedureFlow flow;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edge_list;
  // Writes per node, collected in node order.
  std::vector<std::uint32_t> write_node;
  std::vector<std::uint32_t> frontier;
  std::vector<Frame> frames;
  std::vector<std::uint32_t> next_sentence;
  std::vector<std::uint32_t> paragraph_exits;  // EXIT PARAGRAPH
  std::vector<std::uint32_t> section_exits;    // EXIT SECTION
  std::vector<Label> labels;
  std::size_t open_paragraph = SIZE_MAX;  // in labels
  std::size_t open_section = SIZE_MAX;
  std::vector<Jump> jumps;
  std::vector<PerformRange> performs;
  std::vector<std::uint32_t> cics_nodes;
  std::vector<Jump> handlers;
  std::vector<std::uint32_t> io_nodes;  // each followed by its own next
  bool in_declaratives = false;
  bool has_declaratives = false;
  // The items and labels by upper-cased name.
  // Keys view the unit's token bytes, which outlive the builder.
  template <typename Value>
  using ViewMap =
      std::unordered_map<std::string_view, Value, NameHash, NameEqual>;
  ViewMap<std::vector<std::uint32_t>> items_named;
  // A filter over the names of items_named and `relevant`: a name whose
  // bits are not all set names neither, which saves most lookups.
  std::array<std::uint64_t, 4> name_filter{};
  ViewMap<std::vector<std::size_t>> labels_named;

  std::string_view text(std::size_t at) const { return unit.text(at); }
  const UnitToken& token(std::size_t at) const { return unit.tokens[at]; }
  bool is_word(std::size_t at) const {
    return at < end && token(at).kind == TokenKind::word;
  }
  bool word_at(std::size_t at, std::string_view w) const {
    return is_word(at) && same_word(text(at), w);
  }
  bool is_period(std::size_t at) const {
    return at < end && token(at).kind == TokenKind::period;
  }
};

void not_followed(Builder& b, std::string why, const SourcePosition& at) {
  if (!b.flow.followed) return;
  b.flow.followed = false;
  b.flow.why_not = std::move(why);
  b.flow.why_at = at;
}

void add_edge(Builder& b, std::uint32_t from, std::uint32_t to) {
  b.edge_list.emplace_back(from, to);
}

// A node that the frontier leads to; it becomes the frontier.
std::uint32_t add_node(Builder& b) {
  const std::uint32_t node = b.flow.node_count++;
  for (std::uint32_t from : b.frontier) add_edge(b, from, node);
  b.frontier.assign(1, node);
  return node;
}

void add_write(Builder& b, std::uint32_t node, Write w) {
  b.write_node.push_back(node);
  b.flow.writes.push_back(std::move(w));
}

void merge(std::vector<std::uint32_t>& into,
           const std::vector<std::uint32_t>& more) {
  into.insert(into.end(), more.begin(), more.end());
}

// Two bits of a 256-bit filter for a name, from its length and its
// first and last bytes in any case.
std::pair<unsigned, unsigned> filter_bits(std::string_view name) {
  if (name.empty()) return {0, 0};
  const unsigned first = static_cast<unsigned char>(upper_byte(name.front()));
  const unsigned last = static_cast<unsigned char>(upper_byte(name.back()));
  const unsigned size = static_cast<unsigned>(name.size());
  return {(first * 31 + size * 7) & 255, (last * 17 + size * 13 + first) & 255};
}

void add_to_filter(Builder& b, std::string_view name) {
  const auto [x, y] = filter_bits(name);
  b.name_filter[x >> 6] |= std::uint64_t{1} << (x & 63);
  b.name_filter[y >> 6] |= std::uint64_t{1} << (y & 63);
}

bool may_be_known(const Builder& b, std::string_view name) {
  if (b.relevant == nullptr) return true;
  const auto [x, y] = filter_bits(name);
  return (b.name_filter[x >> 6] >> (x & 63) & 1) != 0 &&
         (b.name_filter[y >> 6] >> (y & 63) & 1) != 0;
}

bool names_no_storage(const Builder& b, std::string_view name) {
  for (std::string_view index : b.layout.index_names) {
    if (same_word(index, name)) return true;
  }
  for (const ConditionName& c : b.layout.conditions) {
    if (same_word(c.name, name)) return true;
  }
  for (const StorageAlias& a : b.layout.aliases) {
    if (same_word(a.name, name)) return true;
  }
  return false;
}

// The item a name with its qualifiers names.
void resolve(Builder& b, DataRef& ref,
             const std::vector<std::string_view>& qualifiers) {
  if (!may_be_known(b, ref.name)) return;
  std::vector<DataItem>& items = b.layout.items;
  std::uint32_t found = NO_ITEM;
  int count = 0;
  const auto named = b.items_named.find(ref.name);
  static const std::vector<std::uint32_t> none;
  for (const std::uint32_t k : named == b.items_named.end() ? none
                                                            : named->second) {
    // Each qualifier names a group around the item, innermost first;
    // a name no entry describes fits any.
    std::uint32_t p = items[k].parent;
    bool fits = true;
    if (items[k].level == 0) {
      found = k;
      ++count;
      continue;
    }
    for (std::string_view q : qualifiers) {
      while (p != NO_ITEM && !same_word(items[p].name, q)) p = items[p].parent;
      if (p == NO_ITEM) {
        fits = false;
        break;
      }
      p = items[p].parent;
    }
    if (!fits) continue;
    found = k;
    ++count;
  }
  if (count == 1) {
    ref.item = found;
  } else if (count > 1) {
    ref.ambiguous = true;
  } else if (!ref.name.empty() &&
             (b.relevant == nullptr ||
              b.relevant->find(ref.name) != b.relevant->end()) &&
             !names_no_storage(b, ref.name)) {
    // A name no entry describes: an item of its own, whose size and
    // first value are not known.
    DataItem implicit;
    implicit.name = ref.name;
    implicit.level = 0;
    implicit.at = ref.at;
    implicit.area = static_cast<std::uint32_t>(items.size());
    implicit.end = implicit.area + 1;
    implicit.reason = "not described in this program";
    ref.item = implicit.area;
    b.items_named[ref.name].push_back(implicit.area);
    b.layout.items.push_back(std::move(implicit));
  }
}

// Reads a data reference at b.i: name, OF/IN qualifiers, subscripts,
// reference modification. Leaves b.i after it.
DataRef read_ref(Builder& b) {
  DataRef ref;
  ref.at = b.token(b.i).position;
  if (b.word_at(b.i, "ADDRESS") || b.word_at(b.i, "LENGTH")) {
    if (b.word_at(b.i + 1, "OF")) b.i += 2;
  }
  if (!b.is_word(b.i)) return ref;
  ref.name = b.text(b.i);
  ++b.i;
  std::vector<std::string_view> qualifiers;
  while ((b.word_at(b.i, "OF") || b.word_at(b.i, "IN")) && b.is_word(b.i + 1)) {
    qualifiers.push_back(b.text(b.i + 1));
    b.i += 2;
  }
  while (b.i < b.end && b.token(b.i).kind == TokenKind::open_parenthesis) {
    int depth = 0;
    bool literal = true;
    bool colon = false;
    std::vector<std::uint64_t> subscripts;
    for (; b.i < b.end; ++b.i) {
      const UnitToken& t = b.token(b.i);
      if (t.kind == TokenKind::period) break;
      if (t.kind == TokenKind::open_parenthesis) {
        ++depth;
        continue;
      }
      if (t.kind == TokenKind::close_parenthesis) {
        if (--depth == 0) {
          ++b.i;
          break;
        }
        continue;
      }
      const std::string_view w = b.text(b.i);
      if (w.find(':') != std::string_view::npos) colon = true;
      std::uint64_t n = 0;
      if (depth == 1 && integer_text(w, n)) {
        subscripts.push_back(n);
      } else {
        literal = false;
      }
    }
    if (colon) {
      ref.reference_modified = true;
    } else {
      ref.subscripted = true;
      if (literal) ref.subscripts = std::move(subscripts);
    }
  }
  resolve(b, ref, qualifiers);
  return ref;
}

// A word the reader classified as none that starts or ends a statement,
// a phrase or a header: an operand, whatever its text.
bool is_operand(const UnitToken& t) {
  return t.kind == TokenKind::word &&
         (t.word_class & UNIT_WORD_CLASSIFIED) != 0 &&
         (t.word_class & (UNIT_WORD_STATEMENT | UNIT_WORD_HEADER)) == 0;
}

// Whether the token at `at` ends a statement's operands.
bool ends_operands(const Builder& b, std::size_t at) {
  if (at >= b.end) return true;
  const UnitToken& t = b.token(at);
  if (t.kind == TokenKind::period) return true;
  if (t.kind != TokenKind::word || is_operand(t)) return false;
  const std::string_view w = b.text(at);
  return is_verb(w) || is_end_word(w) || is_phrase_word(w) ||
         is_one_of(w, {"ELSE", "WHEN", "THEN"});
}

bool could_be_ref(const Builder& b, std::size_t at) {
  if (!b.is_word(at)) return false;
  const std::string_view w = b.text(at);
  if (w.empty() || (w[0] >= '0' && w[0] <= '9') || w[0] == '+' ||
      w[0] == '-' || w[0] == '=' || w[0] == '&') {
    return false;
  }
  return true;
}

// Every data reference among the operands from b.i on gets a write of
// an unknown value; b.i ends at the operands' end.
void havoc_operands(Builder& b, std::uint32_t node, std::string_view verb,
                    const SourcePosition& at) {
  while (!ends_operands(b, b.i)) {
    if (could_be_ref(b, b.i)) {
      DataRef ref = read_ref(b);
      if (ref.item != NO_ITEM || ref.ambiguous) {
        Write w;
        w.kind = WriteKind::unknown;
        w.text = std::string(verb) + " changes " + std::string(ref.name);
        // ACCEPT always stores; the others may not (end of file, a size
        // error, a delimiter not found).
        w.weak = !same_word(verb, "ACCEPT");
        w.target = std::move(ref);
        w.at = at;
        add_write(b, node, std::move(w));
      }
      continue;
    }
    ++b.i;
  }
}

// A write of an unknown value to `ref`, or through a 66 name.
void unknown_write(Builder& b, std::uint32_t node, DataRef ref,
                   std::string why, const SourcePosition& at) {
  Write w;
  w.kind = WriteKind::unknown;
  w.text = std::move(why);
  w.weak = true;
  w.at = at;
  if (ref.item == NO_ITEM && !ref.ambiguous) {
    for (const StorageAlias& alias : b.layout.aliases) {
      if (same_word(alias.name, ref.name)) {
        w.kind = WriteKind::alias;
        ref.item = alias.record;
        break;
      }
    }
    if (w.kind != WriteKind::alias) return;  // no storage of the unit
  }
  w.target = std::move(ref);
  add_write(b, node, std::move(w));
}

void read_move(Builder& b, std::uint32_t node, const SourcePosition& at) {
  Write w;
  w.at = at;
  bool corresponding = false;
  if (b.word_at(b.i, "CORR") || b.word_at(b.i, "CORRESPONDING")) {
    corresponding = true;
    ++b.i;
  }
  if (b.i < b.end && b.token(b.i).kind == TokenKind::literal) {
    w.kind = WriteKind::literal;
    w.text = b.text(b.i);
    ++b.i;
    while (b.word_at(b.i, "&") && b.i + 1 < b.end &&
           b.token(b.i + 1).kind == TokenKind::literal) {
      w.text += b.text(b.i + 1);
      b.i += 2;
    }
  } else if (b.is_word(b.i) &&
             is_one_of(b.text(b.i), {"SPACE", "SPACES", "ZERO", "ZEROS",
                                     "ZEROES"})) {
    const bool space = is_one_of(b.text(b.i), {"SPACE", "SPACES"});
    w.kind = space ? WriteKind::initialize : WriteKind::unknown;
    w.text = space ? "" : "MOVE ZERO";
    ++b.i;
  } else if (b.i < b.end && b.token(b.i).kind == TokenKind::other_literal) {
    w.kind = WriteKind::unknown;
    w.text = "MOVE of a literal that can name no program (X'..', N'..')";
    ++b.i;
  } else if (b.word_at(b.i, "ALL") || b.word_at(b.i, "FUNCTION") ||
             !b.is_word(b.i) || !could_be_ref(b, b.i)) {
    w.kind = WriteKind::unknown;
    w.text = "MOVE of a value not followed";
    while (!b.word_at(b.i, "TO") && !ends_operands(b, b.i)) ++b.i;
  } else {
    w.source = read_ref(b);
    w.kind = WriteKind::copy;
    if (w.source.reference_modified) {
      w.kind = WriteKind::unknown;
      w.text = "MOVE of part of " + std::string(w.source.name);
    }
  }
  if (corresponding) {
    w.kind = WriteKind::unknown;
    w.text = "MOVE CORRESPONDING";
  }
  while (!b.word_at(b.i, "TO") && !ends_operands(b, b.i)) ++b.i;
  if (!b.word_at(b.i, "TO")) return;
  ++b.i;
  while (!ends_operands(b, b.i)) {
    if (!could_be_ref(b, b.i)) {
      ++b.i;
      continue;
    }
    Write each = w;
    each.target = read_ref(b);
    if (each.target.reference_modified) {
      each.kind = WriteKind::unknown;
      each.text = "MOVE to part of " + std::string(each.target.name);
    }
    if (each.target.item == NO_ITEM && !each.target.ambiguous) {
      unknown_write(b, node, each.target, "MOVE", at);
      continue;
    }
    add_write(b, node, std::move(each));
  }
}

void read_set(Builder& b, std::uint32_t node, const SourcePosition& at) {
  const std::size_t start = b.i;
  std::size_t to = b.i;
  while (!ends_operands(b, to) && !b.word_at(to, "TO") &&
         !b.word_at(to, "UP") && !b.word_at(to, "DOWN")) {
    ++to;
  }
  const bool to_true = b.word_at(to, "TO") && b.word_at(to + 1, "TRUE");
  while (b.i < to) {
    if (!could_be_ref(b, b.i)) {
      ++b.i;
      continue;
    }
    const std::size_t name_at = b.i;
    DataRef ref = read_ref(b);
    if (to_true) {
      const std::string_view name = b.text(name_at);
      const ConditionName* found = nullptr;
      for (const ConditionName& c : b.layout.conditions) {
        if (same_word(c.name, name)) found = found == nullptr ? &c : nullptr;
      }
      if (found == nullptr) continue;
      Write w;
      w.at = at;
      w.via = found->name;
      w.target.name = b.layout.items[found->item].name;
      w.target.item = found->item;
      w.target.subscripted = ref.subscripted;
      w.target.subscripts = ref.subscripts;
      w.target.at = ref.at;
      if (found->has_literal) {
        w.kind = WriteKind::condition;
        w.text = found->literal;
      } else {
        w.kind = WriteKind::unknown;
        w.text = "SET " + std::string(found->name) + " TO TRUE";
      }
      add_write(b, node, std::move(w));
    } else {
      unknown_write(b, node, std::move(ref), "SET", at);
    }
  }
  static_cast<void>(start);
  while (!ends_operands(b, b.i)) ++b.i;
}

void read_initialize(Builder& b, std::uint32_t node,
                     const SourcePosition& at) {
  std::vector<DataRef> refs;
  bool plain = true;
  while (!ends_operands(b, b.i)) {
    if (is_one_of(b.text(b.i), {"REPLACING", "WITH", "TO", "DEFAULT", "ALL",
                                "FILLER", "VALUE"})) {
      plain = false;
      ++b.i;
      continue;
    }
    if (could_be_ref(b, b.i) && plain) {
      refs.push_back(read_ref(b));
      continue;
    }
    ++b.i;
  }
  for (DataRef& ref : refs) {
    if (plain && ref.item != NO_ITEM && !ref.reference_modified) {
      Write w;
      w.kind = WriteKind::initialize;
      w.target = std::move(ref);
      w.at = at;
      add_write(b, node, std::move(w));
    } else {
      unknown_write(b, node, std::move(ref), "INITIALIZE", at);
    }
  }
}

// CALL target [USING ...] [RETURNING x]: the site, then what the callee
// may change.
void read_call(Builder& b, std::uint32_t node, const SourcePosition& at) {
  while (b.is_word(b.i) &&
         is_one_of(b.text(b.i), {"STATIC", "STDCALL", "WINAPI", "PASCAL",
                                 "CDECL", "FASTCALL"})) {
    ++b.i;
  }
  if (b.is_word(b.i) && b.i + 1 < b.end &&
      b.token(b.i + 1).kind == TokenKind::literal) {
    ++b.i;  // a call convention's mnemonic name
  }
  if (b.i < b.end && b.token(b.i).kind == TokenKind::word &&
      could_be_ref(b, b.i) && !ends_operands(b, b.i)) {
    FlowSite site;
    site.verb = at;
    site.target = read_ref(b);
    site.node = node;
    b.flow.sites.push_back(std::move(site));
  } else if (b.i < b.end && !ends_operands(b, b.i)) {
    ++b.i;
  }
  bool by_reference = true;
  while (!ends_operands(b, b.i)) {
    const std::string_view w = b.text(b.i);
    if (b.word_at(b.i, "REFERENCE")) {
      by_reference = true;
    } else if (b.word_at(b.i, "CONTENT") || b.word_at(b.i, "VALUE")) {
      by_reference = false;
    } else if (b.word_at(b.i, "RETURNING")) {
      by_reference = true;
    } else if (is_one_of(w, {"USING", "BY", "OMITTED"})) {
    } else if (could_be_ref(b, b.i)) {
      DataRef ref = read_ref(b);
      if (by_reference) {
        unknown_write(b, node, std::move(ref),
                      "CALL USING BY REFERENCE", at);
      }
      continue;
    }
    ++b.i;
  }
  Write shared;
  shared.kind = WriteKind::shared;
  shared.text = "the CALL may change EXTERNAL and GLOBAL items";
  shared.at = at;
  add_write(b, node, std::move(shared));
}

// EXEC ... END-EXEC.
void read_exec(Builder& b, std::uint32_t node, const SourcePosition& at) {
  const bool cics = b.word_at(b.i, "CICS");
  const bool sql = b.word_at(b.i, "SQL");
  if (cics || sql) ++b.i;
  std::string_view command = b.is_word(b.i) ? b.text(b.i) : "";
  std::string_view option;
  bool handle = cics && same_word(command, "HANDLE");
  bool ends_run = cics && is_one_of(command, {"RETURN", "XCTL", "ABEND"});
  // A command that only sets up handling raises no condition itself.
  if (cics && !is_one_of(command, {"HANDLE", "IGNORE", "PUSH", "POP"})) {
    b.cics_nodes.push_back(node);
  }
  int depth = 0;
  for (; b.i < b.end; ++b.i) {
    const UnitToken& t = b.token(b.i);
    if (t.kind == TokenKind::period) break;
    if (t.kind == TokenKind::word && same_word(b.text(b.i), "END-EXEC")) {
      ++b.i;
      break;
    }
    if (t.kind == TokenKind::open_parenthesis) {
      ++depth;
      continue;
    }
    if (t.kind == TokenKind::close_parenthesis) {
      if (depth > 0) --depth;
      continue;
    }
    if (t.kind != TokenKind::word) continue;
    const std::string_view w = b.text(b.i);
    if (depth == 0) {
      option = w;
      continue;
    }
    if (handle && depth == 1) {
      // HANDLE CONDITION cond(label), HANDLE AID key(label), HANDLE ABEND
      // LABEL(label): the label may get control from any later command.
      if (!same_word(option, "PROGRAM")) {
        Jump j;
        j.name = w;
        j.at = t.position;
        j.in_section = b.open_section == SIZE_MAX
                           ? std::string_view()
                           : b.labels[b.open_section].name;
        b.handlers.push_back(j);
      }
      continue;
    }
    if (cics && depth == 1 &&
        ((is_one_of(command, {"LINK", "XCTL"}) &&
          same_word(option, "PROGRAM")) ||
         (is_one_of(command, {"RETURN", "START", "RUN"}) &&
          same_word(option, "TRANSID")))) {
      FlowSite site;
      site.verb = at;
      const std::size_t keep = b.i;
      site.target = read_ref(b);
      b.i = keep;
      site.node = node;
      b.flow.sites.push_back(std::move(site));
      continue;
    }
    if (cics && is_one_of(option, {"PROGRAM", "TRANSID", "FROM", "MAP",
                                   "MAPSET", "FILE", "DATASET", "QUEUE",
                                   "QNAME", "SYSID", "ABCODE", "LABEL",
                                   "TERMID", "RIDFLD", "FROMLENGTH",
                                   "KEYLENGTH", "ITEM"})) {
      continue;  // read only
    }
    std::string_view name = w;
    if (sql) {
      if (name.empty() || name[0] != ':') continue;
      name.remove_prefix(1);
    }
    DataRef ref;
    ref.name = name;
    ref.at = t.position;
    resolve(b, ref, {});
    if (ref.item != NO_ITEM || ref.ambiguous) {
      unknown_write(b, node, std::move(ref),
                    std::string(cics ? "EXEC CICS " : "EXEC ") +
                        std::string(command),
                    at);
    }
  }
  if (ends_run) {
    add_edge(b, node, EXIT_NODE);
    b.frontier.clear();
  }
}

void read_perform(Builder& b, std::uint32_t node, const SourcePosition& at);

void close_phrases(Builder& b) {
  while (!b.frames.empty() && b.frames.back().kind == FrameKind::phrase) {
    merge(b.frontier, b.frames.back().origin);
    b.frames.pop_back();
  }
}

void close_frame(Builder& b) {
  Frame f = std::move(b.frames.back());
  b.frames.pop_back();
  switch (f.kind) {
    case FrameKind::if_:
      merge(b.frontier, f.second ? f.exits : f.origin);
      break;
    case FrameKind::evaluate:
      merge(b.frontier, f.exits);
      if (!f.other) merge(b.frontier, f.origin);
      break;
    case FrameKind::loop:
      for (std::uint32_t from : b.frontier) add_edge(b, from, f.head);
      b.frontier.assign(1, f.head);
      merge(b.frontier, f.exits);
      break;
    case FrameKind::phrase:
      merge(b.frontier, f.origin);
      break;
  }
}

// Skips a condition: up to a verb, THEN, or a word that ends a branch.
void skip_condition(Builder& b) {
  while (b.i < b.end) {
    if (b.is_period(b.i)) return;
    if (b.is_word(b.i)) {
      const std::string_view w = b.text(b.i);
      if (same_word(w, "THEN")) {
        ++b.i;
        return;
      }
      if (is_verb(w) || is_end_word(w) || is_one_of(w, {"ELSE", "WHEN"})) {
        return;
      }
    }
    ++b.i;
  }
}

void close_paragraph(Builder& b) {
  merge(b.frontier, b.paragraph_exits);
  b.paragraph_exits.clear();
  const std::uint32_t end = add_node(b);
  if (b.open_paragraph != SIZE_MAX) b.labels[b.open_paragraph].end = end;
  b.open_paragraph = SIZE_MAX;
}

void close_section(Builder& b) {
  close_paragraph(b);
  merge(b.frontier, b.section_exits);
  b.section_exits.clear();
  const std::uint32_t end = add_node(b);
  if (b.open_section != SIZE_MAX) b.labels[b.open_section].end = end;
  b.open_section = SIZE_MAX;
}

Jump read_jump_name(Builder& b) {
  Jump j;
  j.at = b.token(b.i).position;
  j.name = b.text(b.i);
  ++b.i;
  if ((b.word_at(b.i, "OF") || b.word_at(b.i, "IN")) && b.is_word(b.i + 1)) {
    j.qualifier = b.text(b.i + 1);
    b.i += 2;
  }
  j.in_section =
      b.open_section == SIZE_MAX ? std::string_view() : b.labels[b.open_section].name;
  return j;
}

void read_go(Builder& b, std::uint32_t node, const SourcePosition& at) {
  if (b.word_at(b.i, "TO")) ++b.i;
  std::size_t count = 0;
  bool depending = false;
  while (!ends_operands(b, b.i)) {
    if (b.word_at(b.i, "DEPENDING")) {
      depending = true;
      while (!b.is_period(b.i) && b.i < b.end &&
             !(b.is_word(b.i) && is_verb(b.text(b.i)) &&
               !b.word_at(b.i, "ON"))) {
        ++b.i;
        if (b.is_word(b.i) && (is_end_word(b.text(b.i)) ||
                               is_one_of(b.text(b.i), {"ELSE", "WHEN"}))) {
          break;
        }
      }
      break;
    }
    if (!b.is_word(b.i)) {
      ++b.i;
      continue;
    }
    Jump j = read_jump_name(b);
    j.from = node;
    b.jumps.push_back(j);
    ++count;
  }
  if (count == 0) {
    not_followed(b, "GO TO without a target (ALTER)", at);
    return;
  }
  if (!depending) b.frontier.clear();
}

void read_exit(Builder& b, std::uint32_t node) {
  if (b.word_at(b.i, "PROGRAM") || b.word_at(b.i, "METHOD") ||
      b.word_at(b.i, "FUNCTION")) {
    // Returns to a caller; in a main program it does nothing.
    add_edge(b, node, EXIT_NODE);
    ++b.i;
    return;
  }
  if (b.word_at(b.i, "PARAGRAPH")) {
    ++b.i;
    merge(b.paragraph_exits, b.frontier);
    b.frontier.clear();
    return;
  }
  if (b.word_at(b.i, "SECTION")) {
    ++b.i;
    merge(b.section_exits, b.frontier);
    b.frontier.clear();
    return;
  }
  if (b.word_at(b.i, "PERFORM")) {
    ++b.i;
    const bool cycle = b.word_at(b.i, "CYCLE");
    if (cycle) ++b.i;
    for (std::size_t f = b.frames.size(); f-- > 0;) {
      if (b.frames[f].kind != FrameKind::loop) continue;
      if (cycle) {
        for (std::uint32_t from : b.frontier) add_edge(b, from, b.frames[f].head);
      } else {
        merge(b.frames[f].exits, b.frontier);
      }
      b.frontier.clear();
      break;
    }
  }
}

// One statement from its verb at b.i.
void read_statement(Builder& b) {
  const std::string_view verb = b.text(b.i);
  const SourcePosition at = b.token(b.i).position;
  ++b.i;
  if (same_word(verb, "IF")) {
    const std::uint32_t node = add_node(b);
    Frame f;
    f.kind = FrameKind::if_;
    f.origin.assign(1, node);
    b.frames.push_back(std::move(f));
    skip_condition(b);
    return;
  }
  if (same_word(verb, "EVALUATE")) {
    const std::uint32_t node = add_node(b);
    Frame f;
    f.kind = FrameKind::evaluate;
    f.origin.assign(1, node);
    b.frames.push_back(std::move(f));
    b.frontier.clear();
    while (b.i < b.end && !b.word_at(b.i, "WHEN") && !b.is_period(b.i) &&
           !b.word_at(b.i, "END-EVALUATE")) {
      ++b.i;
    }
    return;
  }
  if (same_word(verb, "SEARCH")) {
    // SEARCH ... [AT END ...] WHEN cond ... : each phrase may run.
    const std::uint32_t node = add_node(b);
    havoc_operands(b, node, verb, at);
    return;
  }
  if (same_word(verb, "NEXT")) {
    if (b.word_at(b.i, "SENTENCE")) ++b.i;
    const std::uint32_t node = add_node(b);
    b.next_sentence.push_back(node);
    b.frontier.clear();
    return;
  }
  const bool io = is_io_verb(verb) && b.has_declaratives;
  const bool controls =
      io || is_one_of(verb, {"CALL", "EXEC", "EXECUTE", "PERFORM", "GO",
                             "GOBACK", "STOP", "EXIT", "ALTER", "ENTRY",
                             "SORT", "MERGE"});
  if (!controls) {
    // A statement that only writes data is a node only when it writes
    // something the analysis follows: the others change no state, and
    // leaving them out keeps the graph to the statements that matter.
    const std::uint32_t node = b.flow.node_count;
    const std::size_t before = b.flow.writes.size();
    if (same_word(verb, "MOVE")) {
      read_move(b, node, at);
    } else if (same_word(verb, "SET")) {
      read_set(b, node, at);
    } else if (same_word(verb, "INITIALIZE")) {
      read_initialize(b, node, at);
    } else if (is_one_of(verb, {"DISPLAY", "CONTINUE", "CANCEL", "OPEN",
                                "CLOSE", "WRITE", "REWRITE", "DELETE",
                                "START", "USE", "EXHIBIT", "RELEASE",
                                "COMMIT", "ROLLBACK", "UNLOCK", "READY",
                                "RESET"})) {
      while (!ends_operands(b, b.i)) ++b.i;
    } else {
      havoc_operands(b, node, verb, at);
    }
    if (b.flow.writes.size() != before) add_node(b);
    return;
  }
  const std::uint32_t node = add_node(b);
  if (same_word(verb, "CALL")) {
    read_call(b, node, at);
  } else if (same_word(verb, "EXEC") || same_word(verb, "EXECUTE")) {
    read_exec(b, node, at);
  } else if (same_word(verb, "PERFORM")) {
    read_perform(b, node, at);
  } else if (same_word(verb, "GO")) {
    read_go(b, node, at);
  } else if (same_word(verb, "GOBACK")) {
    add_edge(b, node, EXIT_NODE);
    b.frontier.clear();
  } else if (same_word(verb, "STOP")) {
    if (b.word_at(b.i, "RUN")) {
      ++b.i;
      add_edge(b, node, EXIT_NODE);
      b.frontier.clear();
    } else {
      while (!ends_operands(b, b.i)) ++b.i;
    }
  } else if (same_word(verb, "EXIT")) {
    read_exit(b, node);
  } else if (same_word(verb, "ALTER")) {
    not_followed(b, "ALTER", at);
    while (!ends_operands(b, b.i)) ++b.i;
  } else if (same_word(verb, "ENTRY")) {
    add_edge(b, ENTRY_NODE, node);
    while (!ends_operands(b, b.i)) ++b.i;
  } else if (is_one_of(verb, {"DISPLAY", "CONTINUE", "CANCEL", "OPEN",
                              "CLOSE", "WRITE", "REWRITE", "DELETE", "START",
                              "USE", "EXHIBIT", "RELEASE", "COMMIT",
                              "ROLLBACK", "UNLOCK", "READY", "RESET"})) {
    while (!ends_operands(b, b.i)) ++b.i;
  } else if (is_one_of(verb, {"SORT", "MERGE"})) {
    // INPUT and OUTPUT PROCEDURE ranges run as if PERFORMed.
    while (!ends_operands(b, b.i)) {
      if (b.word_at(b.i, "PROCEDURE")) {
        ++b.i;
        if (b.word_at(b.i, "IS")) ++b.i;
        if (!b.is_word(b.i)) continue;
        PerformRange r;
        r.call = node;
        r.first = read_jump_name(b);
        if ((b.word_at(b.i, "THRU") || b.word_at(b.i, "THROUGH")) &&
            b.is_word(b.i + 1)) {
          ++b.i;
          r.last = read_jump_name(b);
        }
        r.loops = true;
        r.back = node;
        b.performs.push_back(r);
        continue;
      }
      ++b.i;
    }
  } else {
    havoc_operands(b, node, verb, at);
  }
  if (io) b.io_nodes.push_back(node);
}

void read_perform(Builder& b, std::uint32_t node, const SourcePosition& at) {
  const bool inline_options =
      b.i >= b.end || b.is_period(b.i) ||
      (b.is_word(b.i) &&
       (is_one_of(b.text(b.i),
                  {"UNTIL", "VARYING", "WITH", "TEST", "FOREVER"}) ||
        is_verb(b.text(b.i)) || b.word_at(b.i + 1, "TIMES")));
  if (inline_options) {
    Frame f;
    f.kind = FrameKind::loop;
    f.head = node;
    // The options: a VARYING counter changes, the rest is read.
    while (b.i < b.end && !b.is_period(b.i)) {
      if (b.word_at(b.i, "VARYING") || b.word_at(b.i, "AFTER")) {
        ++b.i;
        if (could_be_ref(b, b.i)) {
          unknown_write(b, node, read_ref(b), "PERFORM VARYING", at);
        }
        continue;
      }
      if (b.is_word(b.i) && (is_verb(b.text(b.i)) ||
                             same_word(b.text(b.i), "END-PERFORM"))) {
        break;
      }
      ++b.i;
    }
    b.frames.push_back(std::move(f));
    return;
  }
  PerformRange r;
  r.call = node;
  r.first = read_jump_name(b);
  if ((b.word_at(b.i, "THRU") || b.word_at(b.i, "THROUGH")) &&
      b.is_word(b.i + 1)) {
    ++b.i;
    r.last = read_jump_name(b);
  }
  while (!ends_operands(b, b.i)) {
    if (is_one_of(b.text(b.i), {"TIMES", "UNTIL", "VARYING", "FOREVER"})) {
      r.loops = true;
    }
    if (b.word_at(b.i, "VARYING") || b.word_at(b.i, "AFTER")) {
      ++b.i;
      if (could_be_ref(b, b.i)) {
        unknown_write(b, node, read_ref(b), "PERFORM VARYING", at);
      }
      continue;
    }
    if (b.word_at(b.i, "UNTIL")) {
      ++b.i;
      skip_condition(b);
      continue;
    }
    ++b.i;
  }
  // The range runs and returns to the node after this one.
  b.frontier.clear();
  const std::uint32_t back = add_node(b);
  r.back = back;
  if (r.loops) add_edge(b, node, back);
  b.performs.push_back(r);
}

// The label `j` names, or SIZE_MAX.
std::size_t find_label(const Builder& b, const Jump& j) {
  std::size_t found = SIZE_MAX;
  std::size_t count = 0;
  const auto named = b.labels_named.find(j.name);
  if (named == b.labels_named.end()) return SIZE_MAX;
  for (const std::size_t k : named->second) {
    const Label& l = b.labels[k];
    if (!j.qualifier.empty()) {
      if (l.is_section || !same_word(l.section, j.qualifier)) continue;
    }
    // A paragraph of the statement's own section wins.
    if (j.qualifier.empty() && !l.is_section && !j.in_section.empty() &&
        same_word(l.section, j.in_section)) {
      return k;
    }
    found = k;
    ++count;
  }
  return count == 1 ? found : SIZE_MAX;
}

void link_jumps(Builder& b) {
  for (const Jump& j : b.jumps) {
    const std::size_t l = find_label(b, j);
    if (l == SIZE_MAX) {
      not_followed(b, "GO TO " + std::string(j.name) + ", no paragraph or "
                      "section of that name",
                   j.at);
      continue;
    }
    add_edge(b, j.from, b.labels[l].node);
  }
  for (const PerformRange& r : b.performs) {
    const std::size_t first = find_label(b, r.first);
    const std::size_t last =
        r.last.name.empty() ? first : find_label(b, r.last);
    if (first == SIZE_MAX || last == SIZE_MAX) {
      not_followed(b, "PERFORM " + std::string(r.first.name) +
                          ", no paragraph or section of that name",
                   r.first.at);
      continue;
    }
    add_edge(b, r.call, b.labels[first].node);
    add_edge(b, b.labels[last].end, r.back);
    if (r.loops) add_edge(b, b.labels[last].end, r.call);
  }
  for (const Jump& h : b.handlers) {
    const std::size_t l = find_label(b, h);
    if (l == SIZE_MAX) {
      not_followed(b, "HANDLE label " + std::string(h.name) +
                          ", no paragraph or section of that name",
                   h.at);
      continue;
    }
    for (std::uint32_t from : b.cics_nodes) add_edge(b, from, b.labels[l].node);
  }
  // Each declarative section may run at any I/O statement and return.
  for (const Label& l : b.labels) {
    if (!l.declarative || !l.is_section) continue;
    for (std::uint32_t io : b.io_nodes) {
      add_edge(b, io, l.node);
      add_edge(b, l.end, io);
    }
  }
}

bool is_label_at(const Builder& b, std::size_t at) {
  if (!b.is_word(at)) return false;
  const std::string_view w = b.text(at);
  if (is_verb(w) || is_end_word(w) ||
      is_one_of(w, {"ELSE", "WHEN", "END", "DECLARATIVES"})) {
    return false;
  }
  return b.is_period(at + 1) || b.word_at(at + 1, "SECTION");
}

}  // namespace

std::size_t procedure_start(const UnitTokens& unit, std::size_t& header) {
  const std::size_t n = unit.tokens.size();
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const UnitToken& t = unit.tokens[k];
    if (t.kind != TokenKind::word || !same_word(unit.text(k), "PROCEDURE") ||
        unit.tokens[k + 1].kind != TokenKind::word ||
        !same_word(unit.text(k + 1), "DIVISION")) {
      continue;
    }
    header = k;
    for (std::size_t j = k + 2; j < n; ++j) {
      if (unit.tokens[j].kind == TokenKind::period) return j + 1;
    }
    return n;
  }
  header = n;
  return n;
}

ProcedureFlow read_procedure_flow(const UnitTokens& unit, std::size_t begin,
                                  StorageLayout& layout,
                                  const NameSet* relevant) {
  Builder b{unit, layout, relevant};
  for (std::size_t k = 0; k < layout.items.size(); ++k) {
    if (!layout.items[k].name.empty()) {
      b.items_named[layout.items[k].name].push_back(
          static_cast<std::uint32_t>(k));
      add_to_filter(b, layout.items[k].name);
    }
  }
  if (relevant != nullptr) {
    for (const std::string& name : *relevant) add_to_filter(b, name);
    for (const StorageAlias& a : layout.aliases) add_to_filter(b, a.name);
  }
  b.i = begin;
  b.end = unit.tokens.size();
  // The first statements run from the entry.
  b.frontier.assign(1, ENTRY_NODE);
  bool sentence_start = true;
  std::vector<std::uint32_t> before_declaratives;
  while (b.i < b.end) {
    const UnitToken& t = b.token(b.i);
    if (t.kind == TokenKind::period) {
      ++b.i;
      close_phrases(b);
      while (!b.frames.empty()) {
        close_frame(b);
        close_phrases(b);
      }
      merge(b.frontier, b.next_sentence);
      b.next_sentence.clear();
      sentence_start = true;
      continue;
    }
    if (t.kind != TokenKind::word) {
      ++b.i;
      continue;
    }
    const std::string_view w = b.text(b.i);
    if (sentence_start && same_word(w, "DECLARATIVES") && b.is_period(b.i + 1)) {
      // The run starts after END DECLARATIVES, not here.
      before_declaratives = b.frontier;
      b.frontier.clear();
      b.in_declaratives = true;
      b.has_declaratives = true;
      b.i += 2;
      continue;
    }
    if (sentence_start && same_word(w, "END") &&
        b.word_at(b.i + 1, "DECLARATIVES")) {
      close_section(b);
      b.frontier = before_declaratives;
      b.in_declaratives = false;
      b.i += 2;
      continue;
    }
    if (sentence_start && same_word(w, "END") &&
        (b.word_at(b.i + 1, "PROGRAM") || b.word_at(b.i + 1, "FUNCTION"))) {
      break;
    }
    // A paragraph or section name in Area A ends the sentence before it
    // even where no period does.
    const bool area_a = !sentence_start && t.position.column >= 8 &&
                        t.position.column <= 11 && is_label_at(b, b.i) &&
                        b.items_named.find(w) == b.items_named.end();
    if (area_a) {
      close_phrases(b);
      while (!b.frames.empty()) {
        close_frame(b);
        close_phrases(b);
      }
      merge(b.frontier, b.next_sentence);
      b.next_sentence.clear();
      sentence_start = true;
    }
    if (sentence_start && is_label_at(b, b.i)) {
      const bool section = b.word_at(b.i + 1, "SECTION");
      if (section) {
        close_section(b);
      } else {
        close_paragraph(b);
      }
      Label l;
      l.name = w;
      l.is_section = section;
      l.declarative = b.in_declaratives;
      l.node = add_node(b);
      if (section) {
        l.end = l.node;
        b.labels.push_back(l);
        b.open_section = b.labels.size() - 1;
        b.labels_named[w].push_back(b.labels.size() - 1);
      } else {
        l.section = b.open_section == SIZE_MAX
                        ? std::string_view()
                        : b.labels[b.open_section].name;
        b.labels.push_back(l);
        b.open_paragraph = b.labels.size() - 1;
        b.labels_named[w].push_back(b.labels.size() - 1);
      }
      ++b.i;
      while (b.i < b.end && !b.is_period(b.i)) ++b.i;  // SECTION [n]
      if (b.i < b.end) ++b.i;
      sentence_start = true;
      continue;
    }
    sentence_start = false;
    if (is_operand(t)) {
      ++b.i;
      continue;
    }
    if (same_word(w, "ELSE")) {
      close_phrases(b);
      if (!b.frames.empty() && b.frames.back().kind == FrameKind::if_) {
        Frame& f = b.frames.back();
        f.exits = b.frontier;
        b.frontier = f.origin;
        f.second = true;
      }
      ++b.i;
      continue;
    }
    if (same_word(w, "WHEN")) {
      close_phrases(b);
      if (!b.frames.empty() && b.frames.back().kind == FrameKind::evaluate) {
        Frame& f = b.frames.back();
        if (f.second) merge(f.exits, b.frontier);
        f.second = true;
        b.frontier = f.origin;
        ++b.i;
        if (b.word_at(b.i, "OTHER")) {
          f.other = true;
          ++b.i;
        }
      } else {
        // SEARCH's WHEN: a phrase that may run.
        Frame f;
        f.kind = FrameKind::phrase;
        f.origin = b.frontier;
        b.frames.push_back(std::move(f));
        ++b.i;
      }
      skip_condition(b);
      continue;
    }
    if (is_end_word(w)) {
      const bool structural =
          is_one_of(w, {"END-IF", "END-EVALUATE", "END-PERFORM"});
      close_phrases(b);
      if (structural && !b.frames.empty()) {
        const FrameKind want = same_word(w, "END-IF")         ? FrameKind::if_
                               : same_word(w, "END-EVALUATE") ? FrameKind::evaluate
                                                              : FrameKind::loop;
        if (b.frames.back().kind == want) close_frame(b);
      }
      ++b.i;
      continue;
    }
    if (is_phrase_word(w)) {
      close_phrases(b);
      Frame f;
      f.kind = FrameKind::phrase;
      f.origin = b.frontier;
      b.frames.push_back(std::move(f));
      ++b.i;
      while (b.i < b.end && b.is_word(b.i) && !is_verb(b.text(b.i)) &&
             !is_end_word(b.text(b.i)) &&
             !is_one_of(b.text(b.i), {"ELSE", "WHEN"})) {
        ++b.i;  // END, KEY, ERROR, EXCEPTION...
      }
      continue;
    }
    if (is_verb(w)) {
      read_statement(b);
      continue;
    }
    ++b.i;
  }
  close_phrases(b);
  while (!b.frames.empty()) close_frame(b);
  close_section(b);
  // Falling off the end ends the run.
  for (std::uint32_t from : b.frontier) add_edge(b, from, EXIT_NODE);
  add_edge(b, EXIT_NODE, ENTRY_NODE);
  link_jumps(b);
  // The edges and writes by node.
  ProcedureFlow& flow = b.flow;
  const std::uint32_t n = flow.node_count;
  flow.first_edge.assign(n + 1, 0);
  for (const auto& [from, to] : b.edge_list) ++flow.first_edge[from + 1];
  for (std::uint32_t k = 0; k < n; ++k) {
    flow.first_edge[k + 1] += flow.first_edge[k];
  }
  flow.edges.assign(b.edge_list.size(), 0);
  std::vector<std::uint32_t> fill(flow.first_edge.begin(),
                                  flow.first_edge.end() - 1);
  for (const auto& [from, to] : b.edge_list) flow.edges[fill[from]++] = to;
  flow.first_write.assign(n + 1, 0);
  for (std::uint32_t node : b.write_node) ++flow.first_write[node + 1];
  for (std::uint32_t k = 0; k < n; ++k) {
    flow.first_write[k + 1] += flow.first_write[k];
  }
  // Writes were added in node order, so they are in place already.
  return std::move(b.flow);
}

}  // namespace tabulon
