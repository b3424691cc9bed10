/*
 * Holds two readings of a procedure against each other and names the first difference found, or
 * returns an empty string. flow_difference checks the size of a list before walking it by index,
 * and goes from nodes and edges through writes and sites to the layouts. A write is compared
 * through its refs, and a ref through its position, so a shift of one column counts as a
 * difference.
 */
#include "dataflow/flow_equality.h"

#include <vector>

namespace tabulon::testing {
namespace {

bool same_position(const SourcePosition& a, const SourcePosition& b) {
  return a.file == b.file && a.line == b.line && a.column == b.column &&
         a.chain == b.chain;
}

bool same_ref(const DataRef& a, const DataRef& b) {
  return a.name == b.name && a.item == b.item && a.ambiguous == b.ambiguous &&
         a.subscripted == b.subscripted && a.subscripts == b.subscripts &&
         a.reference_modified == b.reference_modified &&
         same_position(a.at, b.at);
}

bool same_write(const Write& a, const Write& b) {
  return a.kind == b.kind && same_ref(a.target, b.target) &&
         same_ref(a.source, b.source) && a.text == b.text && a.via == b.via &&
         a.weak == b.weak && same_position(a.at, b.at);
}

}  // namespace

std::string flow_difference(const ProcedureFlow& a,
                            const StorageLayout& a_layout,
                            const ProcedureFlow& b,
                            const StorageLayout& b_layout) {
  if (a.node_count != b.node_count) {
    return "nodes " + std::to_string(a.node_count) + " and " +
           std::to_string(b.node_count);
  }
  if (a.first_edge != b.first_edge || a.edges != b.edges) return "edges";
  if (a.first_write != b.first_write || a.writes.size() != b.writes.size()) {
    return "writes per node";
  }
  for (std::size_t k = 0; k < a.writes.size(); ++k) {
    if (!same_write(a.writes[k], b.writes[k])) {
      // Only the texts are shown, so both may read the same when another field, such as weak, is
      // what differs.
      return "write " + std::to_string(k) + " (" + a.writes[k].text + " and " +
             b.writes[k].text + ")";
    }
  }
  if (a.sites.size() != b.sites.size()) return "sites";
  for (std::size_t k = 0; k < a.sites.size(); ++k) {
    if (!same_position(a.sites[k].verb, b.sites[k].verb) ||
        !same_ref(a.sites[k].target, b.sites[k].target) ||
        a.sites[k].node != b.sites[k].node) {
      return "site " + std::to_string(k);
    }
  }
  if (a.initial != b.initial || a.followed != b.followed ||
      a.why_not != b.why_not || !same_position(a.why_at, b.why_at)) {
    // One message covers all four fields; with both reasons empty, a differing `initial` reads
    // `followed ( and )`.
    return "followed (" + a.why_not + " and " + b.why_not + ")";
  }
  if (a_layout.items.size() != b_layout.items.size()) return "layout items";
  for (std::size_t k = 0; k < a_layout.items.size(); ++k) {
    // Names alone are compared; items that differ in level or occurs pass.
    if (a_layout.items[k].name != b_layout.items[k].name) {
      return "layout item " + std::to_string(k);
    }
  }
  return "";
}

}  // namespace tabulon::testing
