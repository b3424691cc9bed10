// dataflow/flow_equality.h: whether two readings of a PROCEDURE DIVISION
// agree, for the tests and the fuzzer that hold a fast reading against
// its plain reference.
#pragma once

#include <string>

#include "dataflow/control_flow.h"
#include "dataflow/storage_layout.h"

namespace tabulon::testing {

// "" when the two flows have the same nodes, edges, writes (every field,
// names by text), sites and reason, and the two layouts they were read
// against the same items; else what differs first.
std::string flow_difference(const ProcedureFlow& a,
                            const StorageLayout& a_layout,
                            const ProcedureFlow& b,
                            const StorageLayout& b_layout);

}  // namespace tabulon::testing
