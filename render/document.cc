#include "render/document.h"

namespace tabulon {

void end_row(Document& document) {
  if (document.write != nullptr && document.out.size() >= DOCUMENT_CHUNK_SIZE) {
    flush_document(document);
  }
}

// After a failed write the rest is rendered and dropped.
void flush_document(Document& document) {
  if (document.write == nullptr) return;
  if (document.written && !document.out.empty()) {
    document.written = (*document.write)(document.out);
  }
  document.out.clear();
}

}  // namespace tabulon
