// The shared and local copybooks: records, tagged records for REPLACING,
// nested COPYs, procedure paragraphs and PROCEDURE DIVISION headers.
#include <algorithm>
#include <string>

#include "bench/graph_tree_files.h"

namespace tabulon::tree_gen {
namespace {

void record_fields(SourceWriter& w, Random& rng, const std::string& prefix,
                   unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    // A comment uses up the field's number, so the numbering can have gaps and fewer than `count`
    // fields may appear.
    if (rng.chance(60)) {
      w.comment(comment_text(rng, 2 + rng.below(6)));
      continue;
    }
    std::string line =
        "    05  " + prefix + rng.pick(NOUNS) + "-" + digits(i, 2);
    // Lines the pictures up at one column but keeps at least one blank before them: 23 characters
    // are padded to 32, 35 to 36.
    line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
    line.append(rng.pick(PICTURES)).append(".");
    w.code(0, line);
    if (rng.chance(80)) {
      w.code(8, "88  " + prefix + "VALID-" + digits(i, 2) + " VALUE 'Y'.");
    }
  }
}

}  // namespace

void generate_copybook(const TreeShape& shape, CopyKind kind,
                       const std::string& name, bool online, SourceWriter& w,
                       Random& rng) {
  w.comment(name + ": " + comment_text(rng, 4));
  switch (kind) {
    case CopyKind::record:
      record_fields(w, rng, name + "-", 8 + rng.below(60));
      break;
    case CopyKind::tagged:
      record_fields(w, rng, ":TAG:-", 6 + rng.below(30));
      w.code(4, "05  :TAG:-CALL-COUNT      PIC 9(4) COMP.");
      break;
    case CopyKind::nested: {
      record_fields(w, rng, name + "-", 4 + rng.below(10));
      const unsigned records = shared_copybook_count(shape) / 10;
      const unsigned inner = 1 + rng.below(2);
      for (unsigned i = 0; i < inner; ++i) {
        const unsigned group = rng.below(records);
        // Keeps the last digit at 0 to 4 and the number below the shared count: with 230
        // copybooks, the group is at most 22 and the number at most 224. Both draws may give the
        // same copybook.
        const unsigned number = group * 10 + rng.below(5);
        w.code(4, "COPY " + shared_copybook_name(number) + ".");
      }
      // The field numbers start again at zero, so the B sets these names apart from the first
      // batch.
      record_fields(w, rng, name + "-B", 2 + rng.below(8));
      break;
    }
    case CopyKind::procedure:
      // The last three characters of the name tell the paragraphs of different copybooks apart. A
      // name shorter than three would make substr throw. The ERR- items are not declared here, so
      // the including program has to supply them.
      w.code(0, "9900-ERR-HANDLER-" + name.substr(name.size() - 3) + ".");
      w.code(4, "MOVE ERR-CODE TO ERR-MSG-CODE");
      if (online) {
        w.code(4, "EXEC CICS LINK PROGRAM(ERR-PGM)");
        w.code(14, "COMMAREA(ERR-AREA)");
        w.code(14, "LENGTH(LENGTH OF ERR-AREA)");
        w.code(4, "END-EXEC");
      } else {
        w.code(4, "CALL ERR-PGM USING ERR-AREA");
      }
      w.code(4, "IF ERR-CODE > 8");
      w.code(8, "CALL 'CEE3ABD' USING ERR-CODE, ERR-TIMING");
      w.code(4, "END-IF.");
      w.code(0, "9900-EXIT-" + name.substr(name.size() - 3) + ".");
      w.code(4, "EXIT.");
      break;
    case CopyKind::header:
      w.code(0, online ? "PROCEDURE DIVISION USING DFHEIBLK DFHCOMMAREA."
                       : "PROCEDURE DIVISION USING LK-PARMS.");
      break;
  }
}

}  // namespace tabulon::tree_gen
