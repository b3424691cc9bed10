// render/format_renderers.h: one function per document, for the format
// table (render/output_format.cc).
//
// Each appends its whole document for `selection` to `document`, calling
// end_row after each row, and leaves flushing to the caller. What each
// document holds is stated in render/render.h.
#pragma once

#include <vector>

#include "render/document.h"
#include "render/selection.h"

namespace tabulon {

void render_calls(const Selection& selection, Document& document);
void render_edges(const Selection& selection, Document& document);
void render_matrix(const Selection& selection, Document& document);
void render_quickfix(const Selection& selection, Document& document);
void render_dot(const Selection& selection, Document& document);
void render_json(const Selection& selection, Document& document);
void render_tree(const Selection& selection, Document& document);

// The --uncalled lists: CSV (name order) for the CSV formats, and the
// quickfix list (file and line order, as an editor's list of places is).
void render_uncalled_csv(const Selection& selection, Document& document);
void render_uncalled_quickfix(const Selection& selection, Document& document);

// The --unused-copybooks lists: CSV (name order) and quickfix (file
// order).
void render_unused_copybooks_csv(const Selection& selection,
                                 Document& document);
void render_unused_copybooks_quickfix(const Selection& selection,
                                      Document& document);

// The warnings of the quickfix documents: each path of the selection that
// an editor would not open at its line (render/quickfix_path.h), once,
// in path order.
void warn_quickfix_paths(const Selection& selection,
                         std::vector<Warning>& warnings);

}  // namespace tabulon
