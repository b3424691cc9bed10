#include "dataflow/control_flow_build.h"

#include <algorithm>

#include "dataflow/picture.h"

namespace tabulon::flow_build {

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

void merge(Builder& b, std::vector<std::uint32_t>& into,
           const std::vector<std::uint32_t>& more) {
  if (more.empty()) return;
  if (b.listed.size() < b.flow.node_count) b.listed.resize(b.flow.node_count);
  if (++b.list_stamp == 0) {
    std::fill(b.listed.begin(), b.listed.end(), 0);
    b.list_stamp = 1;
  }
  for (const std::uint32_t node : into) b.listed[node] = b.list_stamp;
  for (const std::uint32_t node : more) {
    if (b.listed[node] == b.list_stamp) continue;
    b.listed[node] = b.list_stamp;
    into.push_back(node);
  }
}

namespace {

// Two bits of a 256-bit filter for a name, from its length and its
// first and last bytes in any case.
std::pair<unsigned, unsigned> filter_bits(std::string_view name) {
  if (name.empty()) return {0, 0};
  const unsigned first = static_cast<unsigned char>(upper_byte(name.front()));
  const unsigned last = static_cast<unsigned char>(upper_byte(name.back()));
  const unsigned size = static_cast<unsigned>(name.size());
  return {(first * 31 + size * 7) & 255, (last * 17 + size * 13 + first) & 255};
}

}  // namespace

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

namespace {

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

}  // namespace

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
  if (b.word_at(b.i, FlowWord::address) || b.word_at(b.i, FlowWord::length)) {
    if (b.word_at(b.i + 1, FlowWord::of)) b.i += 2;
  }
  if (!b.is_word(b.i)) return ref;
  ref.name = b.text(b.i);
  ++b.i;
  std::vector<std::string_view> qualifiers;
  while ((b.word_at(b.i, FlowWord::of) || b.word_at(b.i, FlowWord::in)) &&
         b.is_word(b.i + 1)) {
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
      if (depth == 1 && data_entries::number_text(w, n)) {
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
  const FlowWord w = b.word(at);
  return (flow_word_bits(w) &
          (FLOW_VERB | FLOW_END | FLOW_PHRASE | FLOW_BRANCH)) != 0 ||
         w == FlowWord::then;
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
                    FlowWord verb_word, const SourcePosition& at) {
  while (!ends_operands(b, b.i)) {
    if (could_be_ref(b, b.i)) {
      DataRef ref = read_ref(b);
      if (ref.item != NO_ITEM || ref.ambiguous) {
        Write w;
        w.kind = WriteKind::unknown;
        w.text = std::string(verb) + " changes " + std::string(ref.name);
        // ACCEPT always stores; the others may not (end of file, a size
        // error, a delimiter not found).
        w.weak = verb_word != FlowWord::accept;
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

}  // namespace tabulon::flow_build
