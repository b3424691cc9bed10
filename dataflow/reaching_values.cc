#include "dataflow/reaching_values.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "dataflow/word_text.h"

namespace tabulon {
namespace {

constexpr std::uint32_t INITIAL_DEFINITION = 0xFFFFFFFEU;

// Most bytes of initial values read for one data name.
constexpr std::uint64_t VALUE_BYTES_LIMIT = std::uint64_t{1} << 24;

using Effect = WriteEffect;

bool is_ancestor(const StorageLayout& layout, std::uint32_t group,
                 std::uint32_t item) {
  for (std::uint32_t p = layout.items[item].parent; p != NO_ITEM;
       p = layout.items[p].parent) {
    if (p == group) return true;
  }
  return false;
}

// A table between `group` (excluded) and `item` (included).
bool table_between(const StorageLayout& layout, std::uint32_t group,
                   std::uint32_t item) {
  for (std::uint32_t k = item; k != NO_ITEM && k != group;
       k = layout.items[k].parent) {
    if (layout.items[k].occurs != 1) return true;
  }
  return false;
}

bool in_table(const StorageLayout& layout, std::uint32_t item) {
  return table_between(layout, NO_ITEM, item);
}

// The bytes an item's occurrences may take, all of them together.
void extent(const StorageLayout& layout, std::uint32_t item,
            std::uint64_t& low, std::uint64_t& high) {
  const DataItem& it = layout.items[item];
  low = it.offset;
  high = it.offset + it.size;
  for (const TableDimension& d : table_dimensions(layout, item)) {
    high += (d.count > 0 ? d.count - 1 : 0) * d.stride;
  }
}

bool laid_out_chain(const StorageLayout& layout, std::uint32_t group,
                    std::uint32_t item) {
  return layout.items[group].laid_out && layout.items[item].laid_out;
}

std::string item_name(const DataItem& it) {
  return it.name.empty() ? std::string("FILLER") : std::string(it.name);
}

bool effect_relation(const UnitAnalysis& a, const Write& w, std::uint32_t x,
                     const std::vector<std::uint64_t>& subscripts, Effect& e);

bool effect_of(const UnitAnalysis& a, const Write& w, std::uint32_t x,
               const std::vector<std::uint64_t>& subscripts, Effect& e) {
  e.unknown = w.kind == WriteKind::unknown;
  e.reason = w.text;
  if (!effect_relation(a, w, x, subscripts, e)) return false;
  if (w.weak) e.strong = false;
  return true;
}

bool effect_relation(const UnitAnalysis& a, const Write& w, std::uint32_t x,
                     const std::vector<std::uint64_t>& subscripts, Effect& e) {
  const StorageLayout& layout = a.layout;
  const DataItem& item = layout.items[x];
  if (w.kind == WriteKind::shared) {
    for (std::uint32_t k = x; k != NO_ITEM; k = layout.items[k].parent) {
      if (layout.items[k].external || layout.items[k].global) {
        e.unknown = true;
        return true;
      }
    }
    return false;
  }
  if (w.kind == WriteKind::alias) {
    if (layout.items[w.target.item].area != item.area) return false;
    e.unknown = true;
    e.reason = "written through the RENAMES name " + std::string(w.target.name);
    return true;
  }
  if (w.target.ambiguous) {
    if (!same_word(w.target.name, item.name)) return false;
    return true;  // maybe this item: a weak write as written
  }
  const std::uint32_t t = w.target.item;
  if (t == NO_ITEM) return false;
  const std::string target_name = item_name(layout.items[t]);
  if (t == x) {
    const bool literal_both =
        !w.target.subscripts.empty() && !subscripts.empty();
    if (literal_both && w.target.subscripts != subscripts) return false;
    e.strong = (!w.target.subscripted && !in_table(layout, x)) ||
               (literal_both && w.target.subscripts == subscripts);
    if (w.target.reference_modified) e.strong = false;
    return true;
  }
  if (is_ancestor(layout, t, x)) {
    const bool exact = laid_out_chain(layout, t, x) &&
                       !table_between(layout, t, x) &&
                       !w.target.subscripted && !w.target.reference_modified;
    e.strong = exact;
    if (w.kind == WriteKind::literal || w.kind == WriteKind::condition) {
      if (exact) {
        e.slice = true;
        e.slice_offset = item.offset - layout.items[t].offset;
      } else {
        e.unknown = true;
        e.reason = "a move into " + target_name + ", the group around it";
      }
    } else if (w.kind == WriteKind::copy) {
      e.unknown = true;
      e.reason = "a group move from " + std::string(w.source.name) +
                 " into " + target_name;
    }
    return true;
  }
  if (is_ancestor(layout, x, t)) {
    e.unknown = true;
    e.reason = "part of it written through " + target_name;
    return true;
  }
  if (layout.items[t].area != item.area) return false;
  if (layout.items[t].laid_out && item.laid_out) {
    std::uint64_t lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
    extent(layout, t, lo1, hi1);
    extent(layout, x, lo2, hi2);
    if (hi1 <= lo2 || hi2 <= lo1) return false;
    e.unknown = true;
    e.reason = "written through " + target_name + ", which overlaps it";
    return true;
  }
  e.unknown = true;
  e.reason = "written through " + target_name + ", which may overlap it";
  return true;
}

std::uint32_t node_of_write(const ProcedureFlow& flow, std::uint32_t write) {
  const auto at = std::upper_bound(flow.first_write.begin(),
                                   flow.first_write.end(), write);
  return static_cast<std::uint32_t>(at - flow.first_write.begin()) - 1;
}

const Effect* find_effect(const std::vector<Effect>& list,
                          std::uint32_t write) {
  const auto at = std::lower_bound(
      list.begin(), list.end(), write,
      [](const Effect& e, std::uint32_t w) { return e.write < w; });
  return at != list.end() && at->write == write ? &*at : nullptr;
}

bool has_bit(const std::vector<std::uint64_t>& bits, std::uint32_t k) {
  return (bits[k / 64] >> (k % 64) & 1) != 0;
}

void set_bit(std::vector<std::uint64_t>& bits, std::uint32_t k) {
  bits[k / 64] |= std::uint64_t{1} << (k % 64);
}

// The nodes a run reaches from node 0 and those it enters, for every
// solution of the unit.
void reach_nodes(UnitAnalysis& a) {
  const ProcedureFlow& flow = a.flow;
  const std::uint32_t n = flow.node_count;
  a.work += n + flow.edges.size();
  a.reached.assign((n + 63) / 64, 0);
  a.entered.assign((n + 63) / 64, 0);
  std::vector<std::uint32_t>& stack = a.walk_stack;
  stack.assign(1, 0);
  set_bit(a.reached, 0);
  while (!stack.empty()) {
    const std::uint32_t node = stack.back();
    stack.pop_back();
    for (std::uint32_t x = flow.first_edge[node]; x < flow.first_edge[node + 1];
         ++x) {
      const std::uint32_t next = flow.edges[x];
      set_bit(a.entered, next);
      if (has_bit(a.reached, next)) continue;
      set_bit(a.reached, next);
      stack.push_back(next);
    }
  }
}

// The edges from reached nodes, by the node they lead to, for walks back.
void index_edges_from(UnitAnalysis& a) {
  const ProcedureFlow& flow = a.flow;
  const std::uint32_t n = flow.node_count;
  a.work += n + flow.edges.size();
  a.first_from.assign(n + 1, 0);
  for (std::uint32_t node = 0; node < n; ++node) {
    if (!has_bit(a.reached, node)) continue;
    for (std::uint32_t x = flow.first_edge[node]; x < flow.first_edge[node + 1];
         ++x) {
      ++a.first_from[flow.edges[x] + 1];
    }
  }
  for (std::uint32_t k = 0; k < n; ++k) a.first_from[k + 1] += a.first_from[k];
  a.from.assign(a.first_from[n], 0);
  std::vector<std::uint32_t> fill(a.first_from.begin(), a.first_from.end() - 1);
  for (std::uint32_t node = 0; node < n; ++node) {
    if (!has_bit(a.reached, node)) continue;
    for (std::uint32_t x = flow.first_edge[node]; x < flow.first_edge[node + 1];
         ++x) {
      a.from[fill[flow.edges[x]]++] = node;
    }
  }
  a.walk_mark.assign(n, 0);
}

// The reached nodes in reverse postorder of a depth-first walk from node
// 0, and each node's place in it (NO_ITEM: not reached).
void order_nodes(UnitAnalysis& a) {
  const ProcedureFlow& flow = a.flow;
  const std::uint32_t n = flow.node_count;
  a.work += n + flow.edges.size();
  a.order.clear();
  a.order.reserve(n);
  a.position.assign(n, NO_ITEM);
  // Each node with the next of its edges to follow; a node's place marks
  // it as met until the order is known.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> path;
  a.position[0] = 0;
  path.emplace_back(0, flow.first_edge[0]);
  while (!path.empty()) {
    const std::uint32_t node = path.back().first;
    const std::uint32_t edge = path.back().second;
    if (edge == flow.first_edge[node + 1]) {
      a.order.push_back(node);
      path.pop_back();
      continue;
    }
    ++path.back().second;
    const std::uint32_t next = flow.edges[edge];
    if (a.position[next] != NO_ITEM) continue;
    a.position[next] = 0;
    path.emplace_back(next, flow.first_edge[next]);
  }
  std::reverse(a.order.begin(), a.order.end());
  for (std::uint32_t k = 0; k < a.order.size(); ++k) a.position[a.order[k]] = k;
}

// The nodes of `solution` that make definitions, node 0 first and then
// ascending: whether each replaces what reaches it, and the definitions
// it passes on, after its last write that replaces the value.
void find_makers(const UnitAnalysis& a, UnitAnalysis::Solution& solution,
                 bool fresh_at_entry) {
  const std::vector<Effect>& effects = solution.effects;
  const auto bit_count = static_cast<std::uint32_t>(effects.size() + 1);
  solution.words = (bit_count + 63) / 64;
  UnitAnalysis::Maker entry;
  entry.replaces = fresh_at_entry;
  entry.initial = true;
  solution.makers.assign(1, entry);
  for (std::uint32_t k = 0; k < effects.size(); ++k) {
    const std::uint32_t node = node_of_write(a.flow, effects[k].write);
    if (node != solution.makers.back().node) {
      UnitAnalysis::Maker maker;
      maker.node = node;
      maker.first = k;
      solution.makers.push_back(maker);
    }
    UnitAnalysis::Maker& maker = solution.makers.back();
    if (effects[k].strong) {
      maker.replaces = true;
      maker.initial = false;
      maker.first = k;
    }
    maker.last = k + 1;
  }
}

// Adds the numbers of the definitions that maker `m` of `solution`
// passes on to `bits`: as many as they are, whatever the name's count.
void list_made(const UnitAnalysis::Solution& solution, std::uint32_t m,
               std::vector<std::uint32_t>& bits) {
  const UnitAnalysis::Maker& maker = solution.makers[m];
  for (std::uint32_t k = maker.first; k < maker.last; ++k) bits.push_back(k);
  if (maker.initial) {
    bits.push_back(static_cast<std::uint32_t>(solution.effects.size()));
  }
}

// Adds the definitions that maker `m` of `solution` passes on to `bits`.
void add_made(const UnitAnalysis::Solution& solution, std::uint32_t m,
              std::uint64_t* bits) {
  const UnitAnalysis::Maker& maker = solution.makers[m];
  for (std::uint32_t k = maker.first; k < maker.last; ++k) {
    bits[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  if (maker.initial) {
    const auto k = static_cast<std::uint32_t>(solution.effects.size());
    bits[k / 64] |= std::uint64_t{1} << (k % 64);
  }
}

// The maker of `solution` at `node`, or NO_ITEM.
std::uint32_t maker_at(const UnitAnalysis& a,
                       const UnitAnalysis::Solution& solution,
                       std::uint32_t node) {
  if (node != 0 && a.flow.first_write[node] == a.flow.first_write[node + 1]) {
    return NO_ITEM;
  }
  const auto at = std::lower_bound(
      solution.makers.begin(), solution.makers.end(), node,
      [](const UnitAnalysis::Maker& m, std::uint32_t n) { return m.node < n; });
  return at != solution.makers.end() && at->node == node
             ? static_cast<std::uint32_t>(at - solution.makers.begin())
             : NO_ITEM;
}

// Follows the definitions of `solution` along the flow, into the state
// of every node: each node passes on what reaches it, or only its own
// definitions when it replaces the value, plus those it adds. The nodes
// are taken in reverse postorder, again from the start while an edge back
// changed a node before, so that a node is mostly taken once all that
// reaches it has. False when the unit's bound runs out first.
bool follow_definitions(UnitAnalysis& a, UnitAnalysis::Solution& solution) {
  const ProcedureFlow& flow = a.flow;
  const std::uint32_t n = flow.node_count;
  const std::uint32_t words = solution.words;
  // Each state counts against the bound, so that memory stays linear in
  // the unit.
  if (a.work + std::size_t{n} * (words + 1) > a.work_limit) return false;
  a.work += std::size_t{n} * (words + 1);
  if (a.order.empty()) order_nodes(a);
  // Which maker, plus one, each node is.
  std::vector<std::uint32_t> maker_of(n, 0);
  for (std::uint32_t m = 0; m < solution.makers.size(); ++m) {
    maker_of[solution.makers[m].node] = m + 1;
  }
  std::vector<std::uint64_t>& reaching = solution.reaching;
  reaching.assign(std::size_t{n} * words, 0);
  std::vector<std::uint64_t> out(words, 0);
  // By place in a.order: the nodes whose state changed since taken.
  std::vector<std::uint64_t> changed((a.order.size() + 63) / 64, 0);
  changed[0] = 1;  // node 0 leads the order
  for (bool again = true; again;) {
    again = false;
    for (std::size_t w = 0; w < changed.size(); ++w) {
      while (changed[w] != 0) {
        const auto place =
            static_cast<std::uint32_t>(w * 64 + std::countr_zero(changed[w]));
        changed[w] &= changed[w] - 1;
        const std::uint32_t node = a.order[place];
        const std::uint64_t* in = &reaching[std::size_t{node} * words];
        const std::uint64_t* passed = in;
        if (const std::uint32_t m = maker_of[node]; m != 0) {
          const bool replaces = solution.makers[m - 1].replaces;
          for (std::uint32_t k = 0; k < words; ++k) {
            out[k] = replaces ? 0 : in[k];
          }
          add_made(solution, m - 1, out.data());
          passed = out.data();
        }
        const std::uint32_t edge_end = flow.first_edge[node + 1];
        a.work += std::size_t{edge_end - flow.first_edge[node] + 1} * words;
        for (std::uint32_t x = flow.first_edge[node]; x < edge_end; ++x) {
          const std::uint32_t next = flow.edges[x];
          std::uint64_t* state = &reaching[std::size_t{next} * words];
          std::uint64_t grew = 0;
          for (std::uint32_t k = 0; k < words; ++k) {
            grew |= passed[k] & ~state[k];
            state[k] |= passed[k];
          }
          if (grew == 0) continue;
          const std::uint32_t at = a.position[next];
          changed[at / 64] |= std::uint64_t{1} << (at % 64);
          if (at / 64 < w) again = true;
        }
        if (a.work > a.work_limit) {
          std::vector<std::uint64_t>().swap(reaching);
          return false;
        }
      }
    }
  }
  return true;
}

// The state of `solution` at `node`, worked out by walking back from it
// along the edges from reached nodes, up to the makers that replace the
// value: the numbers of its definitions, each once and in no order, onto
// `bits`. A site's name is mostly written shortly before it,
// so this costs a few nodes where following the whole flow costs them
// all. False when the walk would pass what the solution may spend on
// walks (its share of the bound: once the nodes and edges of the unit),
// or the unit's bound.
bool walk_back(UnitAnalysis& a, UnitAnalysis::Solution& solution,
               std::uint32_t node, std::vector<std::uint32_t>& bits) {
  const std::size_t share = a.flow.node_count + a.flow.edges.size();
  if (a.first_from.empty()) index_edges_from(a);
  const std::uint32_t mark = ++a.walks;
  std::vector<std::uint32_t>& stack = a.walk_stack;
  stack.assign(a.from.begin() + a.first_from[node],
               a.from.begin() + a.first_from[node + 1]);
  std::size_t cost = stack.size() + 1;
  while (!stack.empty()) {
    const std::uint32_t p = stack.back();
    stack.pop_back();
    if (a.walk_mark[p] == mark) continue;
    a.walk_mark[p] = mark;
    const std::uint32_t m = maker_at(a, solution, p);
    if (m != NO_ITEM) {
      list_made(solution, m, bits);
      if (solution.makers[m].replaces) continue;
    }
    stack.insert(stack.end(), a.from.begin() + a.first_from[p],
                 a.from.begin() + a.first_from[p + 1]);
    cost += 1 + a.first_from[p + 1] - a.first_from[p];
    // Past the unit's bound the walk fails whatever it would find; it
    // stops there, or N names would each walk their share of the unit.
    if (solution.walked + cost > share || a.work + cost > a.work_limit) {
      solution.walked += cost;
      a.work += cost;
      return false;
    }
  }
  solution.walked += cost;
  a.work += cost;
  return a.work <= a.work_limit;
}

// A number for the set of definitions of `solution` that reach `node`:
// the same for two nodes exactly when their sets are; 0 for none. Clears
// `solution.in_order` when neither a walk back nor following the whole
// flow fits in the bound.
std::uint32_t state_id(UnitAnalysis& a, UnitAnalysis::Solution& solution,
                       std::uint32_t node) {
  if (solution.effects.empty()) return has_bit(a.entered, node) ? 1 : 0;
  if (const auto known = solution.state_at.find(node);
      known != solution.state_at.end()) {
    return known->second;
  }
  const std::uint32_t words = solution.words;
  std::vector<std::uint32_t>& list = a.set_list;
  list.clear();
  bool walked = false;
  if (solution.reaching.empty()) {
    if (a.walks_back && walk_back(a, solution, node, list)) {
      std::sort(list.begin(), list.end());
      walked = true;
    } else if (!follow_definitions(a, solution)) {
      solution.in_order = false;
      return 0;
    }
  }
  if (!walked) {
    // Following the whole flow fit in the bound, which counts a set of
    // `words` per node: listing one costs no more.
    list.clear();
    const std::uint64_t* bits = &solution.reaching[std::size_t{node} * words];
    for (std::uint32_t w = 0; w < words; ++w) {
      for (std::uint64_t b = bits[w]; b != 0; b &= b - 1) {
        list.push_back(w * 64 +
                       static_cast<std::uint32_t>(std::countr_zero(b)));
      }
    }
  }
  std::uint32_t id = 0;
  if (!list.empty()) {
    std::uint64_t h = 0;
    for (const std::uint32_t k : list) h = (h ^ k) * 0x100000001B3U;
    const auto [first, last] = solution.set_ids.equal_range(h);
    for (auto at = first; at != last && id == 0; ++at) {
      const std::uint32_t* set = &solution.set_bits[solution.set_starts[at->second - 1]];
      const std::uint32_t size = solution.set_starts[at->second] -
                                 solution.set_starts[at->second - 1];
      if (size == list.size() && std::equal(list.begin(), list.end(), set)) {
        id = at->second;
      }
    }
    if (id == 0) {
      solution.set_bits.insert(solution.set_bits.end(), list.begin(),
                               list.end());
      solution.set_starts.push_back(
          static_cast<std::uint32_t>(solution.set_bits.size()));
      id = static_cast<std::uint32_t>(solution.set_starts.size() - 1);
      solution.set_ids.emplace(h, id);
    }
  }
  solution.state_at.emplace(node, id);
  return id;
}

std::size_t solve(UnitAnalysis& a, std::uint32_t item,
                  const std::vector<std::uint64_t>& subscripts) {
  for (const std::size_t k : a.solutions_of[item]) {
    if (a.solutions[k].subscripts == subscripts) return k;
  }
  a.solutions_of[item].push_back(a.solutions.size());
  UnitAnalysis::Solution solution;
  solution.item = item;
  solution.subscripts = subscripts;
  std::vector<Effect>& effects = solution.effects;
  const ProcedureFlow& flow = a.flow;
  const std::vector<std::uint32_t>& near =
      a.writes_by_area[a.layout.items[item].area];
  std::vector<std::uint32_t> candidates;
  std::merge(near.begin(), near.end(), a.wide_writes.begin(),
             a.wide_writes.end(), std::back_inserter(candidates));
  // A CALL bears only on an item that is, or lies in, an EXTERNAL or
  // GLOBAL one: for any other its writes are passed over, so that N data
  // names called at M CALLs cost N + M, not N * M. They count against the
  // bound all the same, so that which solutions are followed in order
  // does not depend on this.
  a.work += candidates.size() + a.shared_writes.size();
  bool shared = false;
  for (std::uint32_t k = item; k != NO_ITEM && !shared;
       k = a.layout.items[k].parent) {
    shared = a.layout.items[k].external || a.layout.items[k].global;
  }
  if (shared && !a.shared_writes.empty()) {
    std::vector<std::uint32_t> all;
    all.reserve(candidates.size() + a.shared_writes.size());
    std::merge(candidates.begin(), candidates.end(), a.shared_writes.begin(),
               a.shared_writes.end(), std::back_inserter(all));
    candidates.swap(all);
  }
  for (std::uint32_t w : candidates) {
    Effect e;
    e.write = w;
    if (effect_of(a, flow.writes[w], item, subscripts, e)) {
      effects.push_back(std::move(e));
    }
  }
  for (const Effect& e : effects) solution.definitions.push_back(e.write);
  solution.definitions.push_back(INITIAL_DEFINITION);
  // With no write that bears on it, only the value at the start of the
  // run reaches a node, and it reaches every node that a run enters:
  // every such solution reads the unit's `entered`. The others work out
  // a node's state when a site asks for it (state_id).
  if (flow.followed) {
    if (a.reached.empty()) reach_nodes(a);
    solution.in_order = true;
    if (!effects.empty()) {
      const DataItem& it = a.layout.items[item];
      find_makers(a, solution,
                  flow.initial || it.section == StorageSection::local ||
                      it.section == StorageSection::linkage);
    }
  }
  a.solutions.push_back(std::move(solution));
  return a.solutions.size() - 1;
}

// The definitions of `sol` that reach `node`, ascending, into `out`.
void reaching_definitions(UnitAnalysis& a, UnitAnalysis::Solution& sol,
                          std::uint32_t node, std::vector<std::uint32_t>& out) {
  out.clear();
  if (sol.in_order && sol.effects.empty()) {
    if (has_bit(a.entered, node)) out.push_back(INITIAL_DEFINITION);
    return;
  }
  const std::uint32_t id = sol.in_order ? state_id(a, sol, node) : 0;
  if (!sol.in_order) {
    out = sol.definitions;
    return;
  }
  if (id == 0) return;
  for (std::uint32_t k = sol.set_starts[id - 1]; k < sol.set_starts[id]; ++k) {
    out.push_back(sol.definitions[sol.set_bits[k]]);
  }
}

struct Collector {
  std::vector<std::size_t>* used = nullptr;  // the solutions looked at
  std::vector<FlowValue> values;
  bool blank = false;
  bool any = false;
  SiteValues* result = nullptr;
};

void add_unknown(Collector& c, const std::string& reason,
                 const SourcePosition& at) {
  c.any = true;
  if (c.result->open) return;
  c.result->open = true;
  c.result->reason = reason;
  c.result->reason_at = at;
}

void add_value(Collector& c, std::string_view text, std::vector<FlowStep> steps,
               std::uint64_t size_limit) {
  c.any = true;
  if (text.size() > size_limit) text = text.substr(0, size_limit);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) {
    c.blank = true;
    return;
  }
  c.values.push_back(FlowValue{std::string(text), std::move(steps)});
}

// Says why `subject` holds a value not known at the start of the run.
// When the value came through a MOVE of it, the MOVE is the statement
// that made the site open, and the reason names it.
void add_initial_unknown(Collector& c, const std::string& subject,
                         const std::string& predicate,
                         const SourcePosition& entry,
                         const std::vector<FlowStep>& steps) {
  if (!steps.empty() && steps.back().how == FlowStepHow::move_name) {
    add_unknown(c, "MOVE " + subject + ", which " + predicate,
                steps.back().at);
    return;
  }
  add_unknown(c, subject + " " + predicate, entry);
}

void initial_values(const UnitAnalysis& a, std::uint32_t x,
                    const std::vector<std::uint64_t>& subscripts,
                    const std::vector<FlowStep>& steps, Collector& c) {
  const DataItem& it = a.layout.items[x];
  const std::string name = item_name(it);
  const auto unknown = [&](const std::string& subject,
                           const std::string& predicate) {
    add_initial_unknown(c, subject, predicate, it.at, steps);
  };
  switch (it.section) {
    case StorageSection::linkage:
      unknown(name, "is in the LINKAGE SECTION");
      return;
    case StorageSection::file:
      unknown(name, "is a file record");
      return;
    case StorageSection::other:
      unknown(name, "is not in WORKING-STORAGE");
      return;
    default:
      break;
  }
  for (std::uint32_t k = x; k != NO_ITEM; k = a.layout.items[k].parent) {
    if (a.layout.items[k].external) {
      unknown(name, "is EXTERNAL");
      return;
    }
  }
  if (!it.laid_out) {
    unknown(name, it.level == 0 ? "is " + it.reason
                                : "has no known size: " + it.reason);
    return;
  }
  const std::vector<TableDimension> dims = table_dimensions(a.layout, x);
  std::vector<std::uint64_t> low(dims.size(), 0), high(dims.size(), 0);
  std::uint64_t count = 1;
  const bool one = !subscripts.empty() && subscripts.size() == dims.size();
  for (std::size_t d = 0; d < dims.size(); ++d) {
    if (one) {
      if (subscripts[d] == 0 || subscripts[d] > dims[d].count) {
        unknown(name, "has a subscript past the table's end");
        return;
      }
      low[d] = subscripts[d] - 1;
      high[d] = subscripts[d];
    } else {
      high[d] = dims[d].count;
      count *= dims[d].count;
      if (count > OCCURRENCE_LIMIT) {
        unknown(name, "has more occurrences than are followed");
        return;
      }
    }
  }
  // Every byte of every occurrence is read (at least one, even of a table
  // of none): a bound on them all keeps the time and memory of one name
  // within reason, whatever its size.
  if (it.size > VALUE_BYTES_LIMIT / std::max<std::uint64_t>(count, 1)) {
    unknown(name, "has more bytes than are followed");
    return;
  }
  std::vector<std::uint64_t> at = low;
  std::string bytes;
  std::string why;
  for (;;) {
    std::uint64_t offset = it.offset;
    for (std::size_t d = 0; d < dims.size(); ++d) offset += at[d] * dims[d].stride;
    std::uint32_t from = NO_ITEM;
    if (initial_bytes(a.layout, a.initial, it.area, offset, it.size, bytes,
                      from, why)) {
      std::vector<FlowStep> more = steps;
      const DataItem& source = a.layout.items[from];
      more.push_back(FlowStep{dims.empty() ? FlowStepHow::value
                                           : FlowStepHow::table_entry,
                              source.name, source.value_at});
      add_value(c, bytes, std::move(more), it.size);
    } else {
      std::string where = name;
      if (!dims.empty()) {
        where += "(";
        for (std::size_t d = 0; d < dims.size(); ++d) {
          where += (d > 0 ? "," : "") + std::to_string(at[d] + 1);
        }
        where += ")";
      }
      unknown(where, "has " + why);
    }
    std::size_t d = dims.size();
    while (d-- > 0) {
      if (++at[d] < high[d]) break;
      at[d] = low[d];
    }
    if (d == SIZE_MAX) break;
  }
}

struct Task {
  std::size_t solution = 0;
  std::uint32_t node = 0;
  std::vector<FlowStep> steps;
};

void collect(UnitAnalysis& a, std::size_t first, std::uint32_t node,
             Collector& c) {
  std::vector<Task> tasks;
  tasks.push_back(Task{first, node, {}});
  std::unordered_set<std::uint64_t> seen;
  std::vector<std::uint32_t> definitions;
  while (!tasks.empty()) {
    Task task = std::move(tasks.back());
    tasks.pop_back();
    const UnitAnalysis::Solution* sol = &a.solutions[task.solution];
    const std::uint32_t at = sol->in_order ? task.node : 0;
    if (!seen.insert(std::uint64_t{task.solution} << 32 | at).second) continue;
    c.used->push_back(task.solution);
    reaching_definitions(a, a.solutions[task.solution], at, definitions);
    const std::uint32_t item = sol->item;
    const std::vector<std::uint64_t> subscripts = sol->subscripts;
    const DataItem& it = a.layout.items[item];
    const std::uint64_t limit = it.laid_out ? it.size : UINT64_MAX;
    for (std::uint32_t d : definitions) {
      if (d == INITIAL_DEFINITION) {
        initial_values(a, item, subscripts, task.steps, c);
        continue;
      }
      const Effect* e = find_effect(a.solutions[task.solution].effects, d);
      const Write& w = a.flow.writes[d];
      if (e == nullptr) continue;
      if (e->unknown) {
        add_unknown(c, e->reason, w.at);
        continue;
      }
      std::vector<FlowStep> steps = task.steps;
      switch (w.kind) {
        case WriteKind::literal:
        case WriteKind::condition: {
          std::string_view text = w.text;
          if (e->slice) {
            // The literal's bytes where the item lies in the group; the
            // spaces that pad it there are trailing blanks, which a value
            // drops.
            text = e->slice_offset < text.size()
                       ? text.substr(e->slice_offset, it.size)
                       : std::string_view();
            steps.push_back(
                FlowStep{FlowStepHow::group_move, w.target.name, w.at});
          } else if (w.kind == WriteKind::condition) {
            steps.push_back(FlowStep{FlowStepHow::set_88, w.via, w.at});
          } else {
            steps.push_back(FlowStep{FlowStepHow::move, {}, w.at});
          }
          add_value(c, text, std::move(steps), limit);
          break;
        }
        case WriteKind::initialize:
          c.any = true;
          c.blank = true;
          break;
        case WriteKind::copy: {
          const DataRef& source = w.source;
          if (source.ambiguous) {
            add_unknown(c, std::string(source.name) + " is ambiguous", w.at);
            break;
          }
          if (source.item == NO_ITEM) {
            add_unknown(c,
                        std::string(source.name) +
                            " is not described in this program",
                        w.at);
            break;
          }
          steps.push_back(FlowStep{FlowStepHow::move_name, source.name, w.at});
          const std::size_t next = solve(a, source.item, source.subscripts);
          tasks.push_back(Task{next, node_of_write(a.flow, d), std::move(steps)});
          break;
        }
        default:
          add_unknown(c, w.text, w.at);
          break;
      }
    }
  }
}

bool position_less(const SourcePosition& x, const SourcePosition& y) {
  if (x.file != y.file) return x.file < y.file;
  if (x.line != y.line) return x.line < y.line;
  return x.column < y.column;
}

}  // namespace

UnitAnalysis analyse_unit(const UnitTokens& unit, const NameSet* relevant) {
  FlowWorkspace workspace;
  return analyse_unit(unit, relevant, workspace);
}

UnitAnalysis analyse_unit(const UnitTokens& unit, const NameSet* relevant,
                          FlowWorkspace& workspace) {
  UnitAnalysis a;
  std::size_t header = 0;
  const std::size_t begin =
      procedure_start(unit, header, &workspace.entry_starts);
  a.layout = read_storage_layout(unit, 0, header, relevant,
                                 &workspace.entry_starts);
  a.flow = read_procedure_flow(unit, begin, a.layout, relevant,
                               workspace.words);
  if (workspace.words.capacity() > FLOW_WORKSPACE_KEPT) {
    std::vector<FlowWord>().swap(workspace.words);
  }
  if (workspace.entry_starts.capacity() > FLOW_WORKSPACE_KEPT) {
    std::vector<std::uint32_t>().swap(workspace.entry_starts);
  }
  a.initial = index_initial_storage(a.layout);
  a.writes_by_area.resize(a.layout.items.size());
  a.solutions_of.resize(a.layout.items.size());
  for (std::uint32_t w = 0; w < a.flow.writes.size(); ++w) {
    const Write& write = a.flow.writes[w];
    if (write.kind == WriteKind::shared) {
      a.shared_writes.push_back(w);
    } else if (write.target.ambiguous || write.target.item == NO_ITEM) {
      a.wide_writes.push_back(w);
    } else {
      a.writes_by_area[a.layout.items[write.target.item].area].push_back(w);
    }
  }
  a.work_limit = 64 * (std::size_t{a.flow.node_count} + a.flow.edges.size()) +
                 (std::size_t{1} << 16);
  return a;
}

SiteValues site_values(UnitAnalysis& analysis, const FlowSite& site) {
  SiteValues result;
  std::vector<std::size_t> used;
  const DataRef& target = site.target;
  if (target.reference_modified) {
    result.open = true;
    result.reason = "reference modification of " + std::string(target.name);
    result.reason_at = site.verb;
    result.reason_at_site = true;
    return result;
  }
  if (target.ambiguous || target.item == NO_ITEM) {
    result.open = true;
    result.reason = std::string(target.name) +
                    (target.ambiguous ? " is ambiguous"
                                      : " is not described in this program");
    result.reason_at = site.verb;
    result.reason_at_site = true;
    return result;
  }
  const std::size_t first = solve(analysis, target.item, target.subscripts);
  Collector c;
  c.result = &result;
  c.used = &used;
  collect(analysis, first, site.node, c);
  bool all_in_order = true;
  for (const std::size_t k : used) {
    all_in_order = all_in_order && analysis.solutions[k].in_order;
  }
  if (!all_in_order) {
    result.in_order = false;
    if (!analysis.flow.followed) {
      result.not_followed = analysis.flow.why_not;
      result.why_at = analysis.flow.why_at;
    } else {
      result.not_followed = "more paths than are followed in order";
      result.why_at = site.verb;
      result.why_at_site = true;
    }
  }
  std::stable_sort(c.values.begin(), c.values.end(),
                   [](const FlowValue& x, const FlowValue& y) {
                     return position_less(x.steps.front().at,
                                          y.steps.front().at);
                   });
  // Each value once, in any case.
  std::unordered_set<std::string> kept;
  for (FlowValue& v : c.values) {
    std::string key = v.text;
    for (char& ch : key) ch = upper_byte(ch);
    if (kept.insert(key).second) result.values.push_back(std::move(v));
  }
  if (result.values.empty() && !result.open) {
    result.open = true;
    result.reason = !c.any    ? "no path reaches the statement"
                    : c.blank ? "only spaces reach it"
                              : "no value reaches it";
    result.reason_at = site.verb;
    result.reason_at_site = true;
  }
  return result;
}

std::uint64_t site_values_key(UnitAnalysis& analysis, const FlowSite& site) {
  const DataRef& target = site.target;
  if (target.reference_modified || target.ambiguous ||
      target.item == NO_ITEM) {
    return 0;
  }
  const std::size_t first = solve(analysis, target.item, target.subscripts);
  UnitAnalysis::Solution& sol = analysis.solutions[first];
  // collect() reads the site's node only through the set that reaches it;
  // what it follows from there depends on the writes alone.
  const std::uint32_t id =
      sol.in_order ? state_id(analysis, sol, site.node) : 0;
  const std::uint64_t set = sol.in_order ? std::uint64_t{id} : 0xFFFFFFFFu;
  return (std::uint64_t{first} + 1) << 32 | set;
}

}  // namespace tabulon
