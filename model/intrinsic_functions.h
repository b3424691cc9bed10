// model/intrinsic_functions.h: the names of COBOL's intrinsic functions.
//
// `FUNCTION TRIM(X)` invokes the intrinsic TRIM unless the invoking
// unit's REPOSITORY paragraph declares a prototype of that name: COBOL
// reads an intrinsic function's name after FUNCTION as the intrinsic's.
// The list holds the standard's intrinsic functions and those of the
// IBM, Micro Focus and GnuCOBOL compilers, so that their invocations,
// the most common FUNCTION of all, are dropped where they are read and
// cost nothing later; a vendor's intrinsic that is not listed still
// names no FUNCTION-ID of the tree and is dropped by the graph. Names
// compare as COBOL names do (model/cobol_name.h). Allocates nothing.
#pragma once

#include <string_view>

namespace tabulon {

// Whether `name` is an intrinsic function's name, in any case, trailing
// blanks dropped.
[[nodiscard]] bool is_intrinsic_function(std::string_view name);

}  // namespace tabulon
