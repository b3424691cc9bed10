// dataflow/reaching_values.h: the values a data name can hold where a
// statement reads it, followed along the unit's control flow.
//
// A site's values are those that reach its statement on some path of the
// graph (dataflow/control_flow.h) from the start of the run: the VALUE of
// the data name at entry (for a subscripted name, the VALUE literals that
// occupy exactly its bytes in some occurrence of the table, through any
// REDEFINES over them), a MOVE of a literal, of a figurative constant or
// of another data name whose reaching values are followed in turn, SET of
// an 88-level condition name TO TRUE (its first VALUE), INITIALIZE
// (spaces), and literal moves into a group around the name. Whatever
// gives a value the analysis cannot know (the LINKAGE SECTION, a FILE
// record, EXTERNAL items, READ INTO, ACCEPT, CALL USING BY REFERENCE,
// STRING, UNSTRING, INSPECT, arithmetic, EXEC commands, reference
// modification, a group move from a data name, a write through another
// name that overlaps it, an item of unknown size) makes the site open
// (or unknown, with no value) and names the statement or entry that made
// it so. Never drops a value that can reach: where the graph cannot be
// followed (ALTER, a jump to no label) or following it costs more than a
// bound linear in the unit, every write of the unit counts wherever it
// stands, and the result says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataflow/control_flow.h"
#include "dataflow/storage_layout.h"
#include "dataflow/unit_tokens.h"
#include "lexer/token.h"

namespace tabulon {

enum class FlowStepHow : std::uint8_t {
  value,        // the data name's own VALUE
  move,         // MOVE literal
  move_name,    // MOVE of another data name (`name`)
  set_88,       // SET `name` TO TRUE
  group_move,   // a literal moved into the group `name` around it
  table_entry,  // the VALUE of `name` (FILLER: "") in the table it reads
};

struct FlowStep {
  FlowStepHow how = FlowStepHow::value;
  std::string_view name;
  SourcePosition at;
};

struct FlowValue {
  std::string text;  // trailing blanks dropped; never empty
  std::vector<FlowStep> steps;  // the site's own data name's step first
};

struct SiteValues {
  std::vector<FlowValue> values;  // in source order of their first step
  bool open = false;  // some value is not known
  std::string reason;  // why, when open
  SourcePosition reason_at;  // the statement or entry; line 0 for none
  // False when the unit's flow was not followed: every write of the unit
  // counted wherever it stands. `not_followed` says why, at `why_at`.
  bool in_order = true;
  std::string not_followed;
  SourcePosition why_at;
  // Whether reason_at and why_at are the site's own verb rather than a
  // place the values came from: what a site of the same key must take
  // from itself (site_values_key).
  bool reason_at_site = false;
  bool why_at_site = false;
};

// How one write bears on the data name of a solution.
struct WriteEffect {
  std::uint32_t write = 0;
  bool strong = false;  // it replaces what the name held
  bool unknown = false;
  std::string reason;   // when unknown
  bool slice = false;   // a literal moved into a group around the name
  std::uint64_t slice_offset = 0;
};

// What the analysis of one unit keeps between its sites.
struct UnitAnalysis {
  StorageLayout layout;
  InitialStorage initial;
  ProcedureFlow flow;
  // A node that makes definitions of a solution's item: whether it
  // replaces what reached it, and the definitions it passes on (those
  // after its last write that replaces the value): the bits `first` up to
  // `last` and, at node 0, maybe the value at the start of the run. A
  // range, not a set of `words`, so that N makers of N definitions cost
  // N, not N * N.
  struct Maker {
    std::uint32_t node = 0;
    bool replaces = false;
    bool initial = false;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };
  // Per data name and subscripts asked about: the definitions that reach
  // a node, as bits of `definitions`, or every definition when not
  // worked out in order.
  struct Solution {
    std::uint32_t item = NO_ITEM;
    std::vector<std::uint64_t> subscripts;
    bool in_order = false;
    // Every definition that bears on the item: the writes ascending, and
    // last the value at the start of the run.
    std::vector<std::uint32_t> definitions;
    std::vector<WriteEffect> effects;  // ascending by write
    // A set of definitions is `words` 64-bit words: bit k says that
    // definitions[k] is in it. With no effect, the unit's `entered` says
    // whether the value at the start reaches a node, and none of the rest
    // is used.
    std::uint32_t words = 1;
    // Node 0 and the nodes of the effects, ascending.
    std::vector<Maker> makers;
    // The sets found at nodes asked about, numbered from 1 (0: none), by
    // node and by a hash of their bits; what walks back have cost. Set k
    // is the bits set_bits[set_starts[k - 1]] up to set_starts[k], each
    // kept as its number: sites reached by sets of a few of N definitions
    // each cost those few, not N bits.
    std::vector<std::uint32_t> set_bits;
    std::vector<std::uint32_t> set_starts{0};
    std::unordered_multimap<std::uint64_t, std::uint32_t> set_ids;
    std::unordered_map<std::uint32_t, std::uint32_t> state_at;
    std::size_t walked = 0;
    // The set that reaches every node, once followed through the whole
    // flow (when walks back would cost more); else empty.
    std::vector<std::uint64_t> reaching;
  };
  std::vector<Solution> solutions;
  // The writes that may bear on an item of each area, those that may
  // bear on any (through an ambiguous name), and the CALLs', which bear
  // only on an EXTERNAL or GLOBAL item, ascending.
  std::vector<std::vector<std::uint32_t>> writes_by_area;
  std::vector<std::uint32_t> wide_writes;
  std::vector<std::uint32_t> shared_writes;
  std::vector<std::vector<std::size_t>> solutions_of;  // by item
  // Each worked out once per unit, when a solution first needs it (empty
  // until then): a bit per node a run reaches from node 0, and per node
  // that an edge from a reached node leads to, for every solution; the
  // edges from reached nodes into node n, as from[first_from[n] ..
  // first_from[n + 1]), for walks back; the reached nodes in reverse
  // postorder, and each node's place in it (NO_ITEM: not reached), for
  // following the whole flow.
  std::vector<std::uint64_t> reached;
  std::vector<std::uint64_t> entered;
  std::vector<std::uint32_t> first_from;
  std::vector<std::uint32_t> from;
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> position;
  // Whether a node's state is first sought by walking back from it; if
  // not, each solution with writes follows the whole flow at once, as the
  // plain way that the walks are tested against.
  bool walks_back = true;
  // What walks back reuse: the mark of the walk that last met each node.
  std::vector<std::uint32_t> walk_mark;
  std::uint32_t walks = 0;
  std::vector<std::uint32_t> walk_stack;
  std::vector<std::uint32_t> set_list;  // a set's bits, as state_id lists them
  std::size_t work = 0;  // spent of the unit's bound
  std::size_t work_limit = 0;
};

// What analyse_unit reuses from unit to unit: storage for what it works
// out of the tokens and drops once the flow is read, kept for the next
// unit up to FLOW_WORKSPACE_KEPT entries each. One per thread, passed in
// by whoever reads unit after unit; it holds nothing between two calls
// that the second one reads.
inline constexpr std::size_t FLOW_WORKSPACE_KEPT = std::size_t{1} << 18;
struct FlowWorkspace {
  std::vector<std::uint32_t> entry_starts;  // dataflow/storage_layout.h
  std::vector<FlowWord> words;              // dataflow/flow_words.h
};

// Reads the layout and the flow of `unit`'s tokens. With `relevant`, only
// as much as bears on those names (dataflow/storage_layout.h): the sites
// asked about then must read names among them, and every name whose value
// may be moved into one of them must be among them too. The records not
// laid out cost their entries, not their tokens.
UnitAnalysis analyse_unit(const UnitTokens& unit, const NameSet* relevant,
                          FlowWorkspace& workspace);
// The same with a workspace of its own.
UnitAnalysis analyse_unit(const UnitTokens& unit,
                          const NameSet* relevant = nullptr);

// The values that reach `site` of `analysis.flow.sites`.
SiteValues site_values(UnitAnalysis& analysis, const FlowSite& site);

// What decides the values of `site` besides its own verb: its data name's
// solution and the definitions that reach the site. Sites of one analysis
// with the same key, not 0, get the same site_values but for the places
// marked reason_at_site and why_at_site, so a caller may work them out
// once per key: a name called at many sites then costs its values once,
// not once per site. 0 for a site whose values need no solution.
std::uint64_t site_values_key(UnitAnalysis& analysis, const FlowSite& site);

}  // namespace tabulon
