/*
 * Appends a fixed CSV header line to the string, after whatever it already holds.
 */
#include "graphout/render.h"

namespace tabulon {

void render_output(const CallGraph& graph, const OutputOptions& options,
                   std::string& out) {
  (void)graph;
  (void)options;
  out += "caller,callee,kind,resolved_from,file,line,column,copy_chain\n";
}

}  // namespace tabulon
