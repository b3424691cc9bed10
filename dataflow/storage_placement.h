// dataflow/storage_placement.h: the sizes, offsets and initial images of
// the items a Reader has read (dataflow/data_entries.h).
//
// Each step runs once, after every entry is read, and in this order:
// sizes need the whole tree of a record, offsets need the sizes, images
// need both. An item whose size cannot be known (an unbounded OCCURS, a
// size past any storage, a clause not made out) is left with a reason
// and so is every item that depends on it; nothing prints or fails.
#pragma once

#include "dataflow/data_entries.h"

namespace tabulon::data_entries {

// Works out each item's size, bottom-up.
void size_items(Reader& r);

// Works out offsets and areas, top-down; needs size_items first.
void place_items(Reader& r);

// The image a VALUE clause gives an alphanumeric item; needs
// place_items first.
void set_images(Reader& r);

}  // namespace tabulon::data_entries
