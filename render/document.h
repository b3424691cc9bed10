// render/document.h: a document as a format writes it.
//
// Owns the one buffer a renderer appends its rows to and the rule by
// which the buffer is handed on: whole rows, about 64 KiB at a time, to
// the writer the caller gave (or kept whole when none was given).
// Leaves what a row holds to each format; never writes a file itself.
#pragma once

#include <cstddef>
#include <string>

#include "render/render.h"

namespace tabulon {

// The buffer stays as large as its largest piece until the document is
// done, which is when the run's memory is at its peak; a pipe takes 64
// KiB at a time anyway.
inline constexpr std::size_t DOCUMENT_CHUNK_SIZE = std::size_t{1} << 16;

struct Document {
  std::string& out;                      // the rows not yet handed on
  const DocumentWrite* write = nullptr;  // nullptr: keep it all in `out`
  bool written = true;                   // every write so far succeeded
  std::size_t rows = 0;                  // rows ended so far
};

// Ends a row: hands `out` on when about a chunk has gathered. A format
// calls it after each whole row, so that every piece ends a row. False
// once a write has failed: the format then returns at once, so that a
// document whose reader has gone is not rendered on to the end.
[[nodiscard]] bool end_row(Document& document);

// Hands on what is left, unless a write has failed; the driver calls it
// once the format is done.
void flush_document(Document& document);

}  // namespace tabulon
