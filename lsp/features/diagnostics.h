// lsp/features/diagnostics.h: the diagnostics of one source.
//
// Each with `source` "tabulon" and one of these codes:
//   copybook-not-found  COPY of a copybook found nowhere (warning)
//   copy-cycle          a copybook that copies itself, directly or not
//                       (warning)
//   missing-program     a call of a program that no file of the
//                       workspace defines and the runtime does not supply
//                       (warning)
//   missing-transaction a RETURN, START or RUN TRANSID of a transaction
//                       that no DEFINE of a .csd file names (warning)
//   duplicate-program   a program defined in more than one place, at
//                       each definition (warning)
//   unknown-target      a call through a data name whose value is not
//                       known, with the reason (information)
//   open-target         one whose values are known in part (information)
//   scanner             any other warning of the reader or scanner
//                       (warning)
// Ordered by position.
#pragma once

#include "lsp/features/query.h"

namespace tabulon {

inline constexpr int SEVERITY_ERROR = 1;
inline constexpr int SEVERITY_WARNING = 2;
inline constexpr int SEVERITY_INFORMATION = 3;

// The `diagnostics` array for the source at `path` (empty when it is not
// indexed).
Json file_diagnostics(const QueryContext& context, const std::string& path);

}  // namespace tabulon
