/*
 * Hands gathered rows to the writer in pieces and remembers a failed write.
 */
#include "render/document.h"

namespace tabulon {

bool end_row(Document& document) {
  ++document.rows;
  if (document.write != nullptr && document.out.size() >= DOCUMENT_CHUNK_SIZE) {
    flush_document(document);
  }
  return document.written;
}

void flush_document(Document& document) {
  if (document.write == nullptr) return;
  if (document.written && !document.out.empty()) {
    document.written = (*document.write)(document.out);
  }
  // Cleared after a failure too: those rows are dropped, not retried.
  document.out.clear();
}

}  // namespace tabulon
