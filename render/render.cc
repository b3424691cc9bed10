#include "render/render.h"

#include <cassert>

#include "render/document.h"
#include "render/output_format.h"
#include "render/selection.h"

namespace tabulon {
namespace {

void render_document(const CallGraph& graph, const OutputOptions& options,
                     Document& document) {
  const OutputFormat* format = find_output_format(options.format);
  assert(format != nullptr && "OutputOptions::format names no format");
  if (format == nullptr) format = &output_formats().front();
  const Selection selection = select_calls(graph, options);
  (options.uncalled ? format->render_uncalled : format->render)(selection,
                                                                document);
}

}  // namespace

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
  flush_document(document);
  return document.written;
}

}  // namespace tabulon
