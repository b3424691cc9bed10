// model/kinds.h: the kinds of edge and node, one table row each.
//
// An edge's kind is the statement that makes it, nothing else: how its
// target is known is TargetKnown, apart. What differs from kind to kind
// (its name in every format, its place in a sorted document, how dot
// draws it, its place on the summary line, which namespaces its two ends
// live in) is a column of KIND_ROWS, so that a new kind is one row and
// the code that produces it. Node namespaces are apart: a copybook and a
// program may share a name and stay two nodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabulon {

// Where a node's name lives. `none` is the far end of an edge that has
// none (a malformed call).
enum class NodeKind : std::uint8_t {
  program,      // programs, their ENTRY names, functions, system programs
  copybook,     // a COPY or EXEC SQL INCLUDE member
  transaction,  // a CICS transaction id
  job_step,     // JOB:STEP or JOB:STEP.PROCSTEP
  none,
};

inline constexpr std::array<std::string_view, 5> NODE_KIND_NAMES{
    "program", "copybook", "transaction", "job step", "none"};

// The name of a namespace as formats and messages show it.
constexpr std::string_view node_kind_name(NodeKind kind) {
  return NODE_KIND_NAMES[static_cast<std::size_t>(kind)];
}

enum class CallKind : std::uint8_t {
  call,       // CALL literal or data name
  link,       // EXEC CICS LINK PROGRAM(...)
  xctl,       // EXEC CICS XCTL PROGRAM(...)
  malformed,  // a CALL, LINK or XCTL with no target that can be read
  function,   // FUNCTION name(...) of a FUNCTION-ID of the tree
  transid,    // EXEC CICS RETURN/START/RUN TRANSID(x)
  exec,       // a JCL step runs a program
  starts,     // CSD DEFINE TRANSACTION(t) PROGRAM(p)
  copy,       // COPY or EXEC SQL INCLUDE read
};

struct KindRow {
  CallKind kind = CallKind::call;
  std::string_view name;  // in every format and on the summary line
  // Graphviz attributes of its edges, each after ", " (empty: dot's own
  // solid black arrow).
  std::string_view dot_style;
  NodeKind caller = NodeKind::program;
  NodeKind callee = NodeKind::program;
};

// One row per kind, in the order of CallKind's values, which is also the
// order of the kinds on the summary line.
inline constexpr std::array<KindRow, 9> KIND_ROWS{{
    {CallKind::call, "call", "", NodeKind::program, NodeKind::program},
    {CallKind::link, "link", ", style=bold, color=blue", NodeKind::program,
     NodeKind::program},
    {CallKind::xctl, "xctl", ", style=bold, color=darkgreen",
     NodeKind::program, NodeKind::program},
    {CallKind::malformed, "malformed", ", style=dotted, color=red",
     NodeKind::program, NodeKind::none},
    {CallKind::function, "function", ", color=purple", NodeKind::program,
     NodeKind::program},
    {CallKind::transid, "transid", ", style=bold, color=orange",
     NodeKind::program, NodeKind::transaction},
    {CallKind::exec, "exec", ", color=brown", NodeKind::job_step,
     NodeKind::program},
    {CallKind::starts, "starts", ", color=orange", NodeKind::transaction,
     NodeKind::program},
    {CallKind::copy, "copy", ", style=dashed, color=gray", NodeKind::program,
     NodeKind::copybook},
}};

inline constexpr std::size_t KIND_COUNT = KIND_ROWS.size();

constexpr const KindRow& kind_row(CallKind kind) {
  return KIND_ROWS[static_cast<std::size_t>(kind)];
}

constexpr std::string_view call_kind_name(CallKind kind) {
  return kind_row(kind).name;
}

// Each kind's place when kinds are sorted by name, as a reader sorting a
// CSV by its kind column would (call, copy, exec, ...): worked out from
// the names when compiling, so that a new row needs no rank of its own
// and a sort pays one load per compare.
inline constexpr std::array<std::uint8_t, KIND_COUNT> KIND_ORDERS = [] {
  std::array<std::uint8_t, KIND_COUNT> orders{};
  for (std::size_t i = 0; i < KIND_COUNT; ++i) {
    for (const KindRow& row : KIND_ROWS) {
      if (row.name < KIND_ROWS[i].name) ++orders[i];
    }
  }
  return orders;
}();

constexpr std::uint8_t kind_order(CallKind kind) {
  return KIND_ORDERS[static_cast<std::size_t>(kind)];
}

// The kind called `name` (exactly as call_kind_name spells it); false
// when no kind has that name.
[[nodiscard]] bool call_kind_named(std::string_view name, CallKind& kind);

// How a site's target is known.
enum class TargetKnown : std::uint8_t {
  literal,   // written as a literal in the statement
  resolved,  // a data name whose reaching values are all known
  open,      // values known and an unknown part besides
  unknown,   // no value known (also every malformed site)
};

inline constexpr std::array<std::string_view, 4> TARGET_KNOWN_NAMES{
    "literal", "resolved", "open", "unknown"};

constexpr std::string_view target_known_name(TargetKnown known) {
  return TARGET_KNOWN_NAMES[static_cast<std::size_t>(known)];
}

// True for the classes whose target the tree may not show whole.
constexpr bool target_not_known(TargetKnown known) {
  return known == TargetKnown::open || known == TargetKnown::unknown;
}

}  // namespace tabulon
