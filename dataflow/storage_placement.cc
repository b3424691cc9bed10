#include "dataflow/storage_placement.h"

#include <algorithm>
#include <utility>

namespace tabulon::data_entries {
namespace {

// Past this a size is no real storage: an item that claims more is read
// as one of unknown size rather than as a number that wraps.
constexpr std::uint64_t SIZE_LIMIT = std::uint64_t{1} << 40;
// Longest numeric item whose VALUE gets an image: more digits than any
// compiler takes, and short, since its leading zeros are kept.
constexpr std::uint64_t NUMBER_IMAGE_LIMIT = 64;

}  // namespace

// Works out each item's size, bottom-up: items are in source order, so a
// group's subordinates follow it.
void size_items(Reader& r) {
  std::vector<DataItem>& items = r.layout.items;
  for (std::size_t k = items.size(); k-- > 0;) {
    DataItem& it = items[k];
    const Entry& e = r.entries[k];
    it.end = static_cast<std::uint32_t>(k + 1);
    if (e.occurs_unbounded || e.occurs_dynamic) {
      it.reason = "OCCURS without a bound";
    } else if (e.synchronized) {
      it.reason = "SYNCHRONIZED leaves slack bytes";
    }
    if (!it.group) {
      it.alphanumeric = false;
      if (!it.reason.empty()) continue;
      const Usage usage = r.usages[k];
      if (usage == Usage::index) {
        it.size = 4;
      } else if (usage == Usage::float_short) {
        it.size = 4;
      } else if (usage == Usage::float_long) {
        it.size = 8;
      } else if (usage == Usage::pointer) {
        it.reason = "a pointer's size depends on the addressing mode";
        continue;
      } else if (!e.has_picture && e.value_literal && usage == Usage::display) {
        // No PICTURE (a level-78 constant, or an entry that leaves it
        // out): the literal is the item.
        it.size = e.value_text.size();
        it.alphanumeric = true;
      } else if (!e.has_picture) {
        it.reason = "no PICTURE";
        continue;
      } else {
        const Picture p = read_picture(e.picture);
        if (!p.read) {
          it.reason = "PICTURE " + e.picture + " not read";
          continue;
        }
        if (usage == Usage::binary) {
          it.size = p.digits <= 4 ? 2 : p.digits <= 9 ? 4 : 8;
        } else if (usage == Usage::packed) {
          it.size = p.digits / 2 + 1;
        } else {
          it.size = p.positions + (p.sign && e.sign_separate ? 1 : 0);
          if (usage == Usage::national && !p.national) it.size *= 2;
          it.alphanumeric = p.alphanumeric && usage == Usage::display;
        }
        if (usage == Usage::display && p.plain_digits && e.value_number) {
          // An unsigned integer VALUE in plain digits: its image is the
          // number with leading zeros.
          std::uint64_t n = 0;
          if (number_text(e.value_text, n) && e.value_text.size() <= it.size &&
              it.size <= NUMBER_IMAGE_LIMIT) {
            it.initial = InitialKind::text;
            it.image = std::string(it.size - e.value_text.size(), '0') +
                       e.value_text;
          }
        }
      }
      it.laid_out = it.size > 0;
      continue;
    }
    // A group: the sum of its subordinates that do not redefine another.
    std::uint64_t size = 0;
    std::size_t c = k + 1;
    for (; c < items.size() && items[c].parent == k; c = items[c].end) {
      if (!it.reason.empty() || items[c].redefines != NO_ITEM) continue;
      if (!items[c].laid_out) {
        it.reason = items[c].name.empty()
                        ? "a FILLER of unknown size"
                        : std::string(items[c].name) + " has no known size";
        continue;
      }
      size += items[c].size * items[c].occurs;
      if (size > SIZE_LIMIT) it.reason = "a size past any storage";
    }
    it.end = static_cast<std::uint32_t>(c);
    if (!it.reason.empty()) continue;
    it.size = size;
    it.laid_out = size > 0;
  }
  for (DataItem& it : items) {
    if (it.laid_out && (it.size > SIZE_LIMIT || it.occurs > SIZE_LIMIT ||
                        it.size * it.occurs > SIZE_LIMIT)) {
      it.laid_out = false;
      it.reason = "a size past any storage";
    }
    if (!it.laid_out && it.reason.empty()) it.reason = "no size";
  }
}

// Works out offsets and areas, top-down.
void place_items(Reader& r) {
  std::vector<DataItem>& items = r.layout.items;
  // The next free offset inside each group, and whether it is known.
  std::vector<std::uint64_t> next(items.size(), 0);
  std::vector<bool> next_known(items.size(), true);
  for (std::size_t k = 0; k < items.size(); ++k) {
    DataItem& it = items[k];
    bool known = true;
    if (it.redefines != NO_ITEM) {
      const DataItem& base = items[it.redefines];
      it.area = base.area;
      it.offset = base.offset;
      known = base.laid_out || it.parent == NO_ITEM;
      if (it.parent == NO_ITEM) it.offset = 0;
    } else if (it.parent == NO_ITEM) {
      it.area = static_cast<std::uint32_t>(k);
      it.offset = 0;
    } else {
      const std::uint32_t p = it.parent;
      it.area = items[p].area;
      it.offset = next[p];
      known = next_known[p];
      if (it.laid_out && known) {
        next[p] += it.size * it.occurs;
      } else {
        next_known[p] = false;
      }
    }
    if (it.parent != NO_ITEM && !items[it.parent].laid_out &&
        items[it.parent].reason.empty()) {
      known = false;
    }
    if (!known && it.laid_out) {
      it.laid_out = false;
      it.reason = "its place follows an item of unknown size";
    }
    next[k] = it.offset;
    next_known[k] = it.laid_out;
  }
}

// The image a VALUE clause gives an alphanumeric item.
void set_images(Reader& r) {
  for (std::size_t k = 0; k < r.layout.items.size(); ++k) {
    DataItem& it = r.layout.items[k];
    const Entry& e = r.entries[k];
    it.value_at = e.has_value ? e.value_at : it.at;
    if (!e.has_value || it.initial == InitialKind::text) continue;
    if (!it.laid_out || e.value_unknown || e.value_number ||
        (!it.alphanumeric && e.value_literal)) {
      it.initial = InitialKind::unknown;
      continue;
    }
    if (e.value_fill != 0) {
      it.initial = InitialKind::text;
      it.image.clear();
      it.image_fill = e.value_fill;
    } else if (e.value_literal) {
      it.initial = InitialKind::text;
      it.image = e.value_text.substr(0, it.size);
      it.image_fill = ' ';
    }
  }
}

}  // namespace tabulon::data_entries
