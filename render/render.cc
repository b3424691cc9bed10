/*
 * Turns a graph and a set of options into one document. The options pick a row of the format table
 * and a Selection of the calls, and the row's function writes from that Selection into a Document.
 * With no writer in the Document the text stays in the caller's string; with one it is passed on
 * in pieces, and the result tells whether they were taken.
 */
#include "render/render.h"

#include <algorithm>
#include <cassert>

#include "render/document.h"
#include "render/output_format.h"
#include "render/selection.h"

namespace tabulon {
namespace {

const OutputFormat& format_of(const OutputOptions& options) {
  const OutputFormat* format = find_output_format(options.format);
  // With NDEBUG the assert is gone, and an unknown format falls back to the first row of the
  // table.
  assert(format != nullptr && "OutputOptions::format names no format");
  return format != nullptr ? *format : output_formats().front();
}

void render_document(const CallGraph& graph, const OutputOptions& options,
                     Document& document) {
  const OutputFormat* format = &format_of(options);
  const Selection selection = select_calls(graph, options);
  RenderDocument render = format->render;
  // uncalled is tested first, so it wins when both lists are asked for; a format with neither
  // function keeps its document about calls.
  if (options.uncalled && format->render_uncalled) {
    render = format->render_uncalled;
  } else if (options.unused_copybooks && format->render_unused_copybooks) {
    render = format->render_unused_copybooks;
  }
  render(selection, document);
}

}  // namespace

bool kind_kept(const OutputOptions& options, CallKind kind) {
  return options.kinds.empty() ||
         std::find(options.kinds.begin(), options.kinds.end(), kind) !=
             options.kinds.end();
}

std::vector<Warning> render_warnings(const CallGraph& graph,
                                     const OutputOptions& options) {
  std::vector<Warning> warnings;
  const OutputFormat& format = format_of(options);
  if (format.warn != nullptr) {
    format.warn(select_calls(graph, options), warnings);
  }
  return warnings;
}

void render_output(const CallGraph& graph, const OutputOptions& options,
                   std::string& out) {
  Document document{out, nullptr};
  render_document(graph, options, document);
}

bool render_output(const CallGraph& graph, const OutputOptions& options,
                   const DocumentWrite& write) {
  std::string buffer;
  Document document{buffer, &write};
  render_document(graph, options, document);
  // Rows still in the buffer go out here, so written must be read after it.
  flush_document(document);
  return document.written;
}

}  // namespace tabulon
