/*
 * Keeps the data names of one unit and the facts about them in flat vectors, with their text in
 * one byte string and a hash table of slots over each vector. A caller gets a name's index from
 * name_index and hands it to add_fact, which links the new fact to the end of that name's chain.
 * Collisions go to the next slot, wrapping round. Entries are never removed singly, only all at
 * once by clear_store, after which earlier indexes mean nothing. Nothing here sets a name's
 * `moved` flag.
 */
#include "statements/data_name_facts.h"

#include <bit>

#include "model/cobol_name.h"

namespace tabulon {
namespace {

// Beyond this, a cleared store gives its storage back rather than keep
// what one huge unit needed for every unit after it.
constexpr std::size_t STORE_KEPT_BYTES = std::size_t{1} << 20;
// Must be a power of two: the masks and the shift in first_slot depend on it, and doubling keeps
// it so.
constexpr std::size_t FIRST_SLOTS = 64;

template <typename Entry>
void clear_entries(std::vector<Entry>& entries,
                   std::vector<std::uint32_t>& slots) {
  if (entries.size() * sizeof(Entry) > STORE_KEPT_BYTES) {
    // Swapping with an empty vector frees the storage, which clear() would keep. The slots go too,
    // so the table has size 0 until reserve_slot builds it again.
    std::vector<Entry>().swap(entries);
    std::vector<std::uint32_t>().swap(slots);
    return;
  }
  // Zeroes only the slots in use, so a small unit after a large one does not pay for the whole
  // table. This needs each entry's `slot` to be current.
  for (const Entry& entry : entries) slots[entry.slot] = 0;
  entries.clear();
}

// Keeps as many top bits as the table needs: 64 slots give a shift of 58 and a result from 0 to
// 63. A count of 1 would shift by 64, which is undefined.
std::size_t first_slot(std::size_t hash, std::size_t slot_count) {
  // The high bits of a product are its best mixed.
  return static_cast<std::size_t>(
      (static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15U) >>
      (64 - std::countr_zero(slot_count)));
}

// Makes room for one more entry in `slots`, rehashing the entries into
// twice as many slots when they would fill more than half.
template <typename Entry>
void reserve_slot(std::vector<Entry>& entries,
                  std::vector<std::uint32_t>& slots) {
  // With 64 slots the 32nd entry still fits, as 32 * 2 = 64; the 33rd makes 66 and doubles the
  // table to 128. The free half is what guarantees that every probe meets an empty slot and stops.
  if (slots.size() >= FIRST_SLOTS && (entries.size() + 1) * 2 <= slots.size())
    return;
  const std::size_t count =
      slots.size() < FIRST_SLOTS ? FIRST_SLOTS : slots.size() * 2;
  slots.assign(count, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t slot = first_slot(entries[i].hash, count);
    while (slots[slot] != 0) slot = (slot + 1) & (count - 1);
    // Slots hold index + 1 so that 0 can mean empty, and the entry learns its new slot for
    // clear_entries.
    slots[slot] = static_cast<std::uint32_t>(i + 1);
    entries[i].slot = slot;
  }
}

std::size_t fact_hash(std::size_t text_hash, std::uint32_t name,
                      FactKind kind) {
  // The kind is at most 2 and fits the two low bits: name 5 with move_literal gives 5 * 4 + 1 =
  // 21.
  return text_hash ^
         ((std::size_t{name} << 2 | static_cast<std::size_t>(kind)) *
          0xC2B2AE3D27D4EB4FU);
}

std::uint32_t find_name(const FactStore& store, std::string_view name,
                        std::size_t hash) {
  // A table without slots would give a mask of all ones and no slot to read.
  if (store.name_slots.empty()) return NO_INDEX;
  const std::size_t mask = store.name_slots.size() - 1;
  for (std::size_t slot = first_slot(hash, store.name_slots.size());;
       slot = (slot + 1) & mask) {
    const std::uint32_t entry = store.name_slots[slot];
    if (entry == 0) return NO_INDEX;
    const FactStore::Name& found = store.names[entry - 1];
    if (found.hash == hash && same_name(store.text(found), name)) {
      return entry - 1;
    }
  }
}

}  // namespace

void clear_store(FactStore& store) {
  if (store.bytes.capacity() > STORE_KEPT_BYTES) {
    std::string().swap(store.bytes);
  } else {
    store.bytes.clear();
  }
  clear_entries(store.names, store.name_slots);
  clear_entries(store.facts, store.fact_slots);
}

std::uint32_t find_name(const FactStore& store, std::string_view name) {
  return find_name(store, name, NameHash{}(name));
}

std::uint32_t name_index(FactStore& store, std::string_view name) {
  const std::size_t hash = NameHash{}(name);
  const std::uint32_t found = find_name(store, name, hash);
  if (found != NO_INDEX) return found;
  // Comes before the mask and slot are worked out, since growing the table changes both.
  reserve_slot(store.names, store.name_slots);
  const std::size_t mask = store.name_slots.size() - 1;
  std::size_t slot = first_slot(hash, store.name_slots.size());
  while (store.name_slots[slot] != 0) slot = (slot + 1) & mask;
  const auto index = static_cast<std::uint32_t>(store.names.size());
  store.name_slots[slot] = index + 1;
  FactStore::Name entry;
  entry.offset = store.bytes.size();
  entry.size = name.size();
  entry.hash = hash;
  entry.slot = slot;
  store.bytes.append(name);
  store.names.push_back(entry);
  return index;
}

// `name` must be an index from name_index since the last clear; it is not checked. A repeated fact
// is dropped, so the place of the first one stays.
void add_fact(FactStore& store, std::uint32_t name, FactKind kind,
              std::string_view text, const SourcePosition& at) {
  const std::size_t hash = fact_hash(NameHash{}(text), name, kind);
  reserve_slot(store.facts, store.fact_slots);
  const std::size_t mask = store.fact_slots.size() - 1;
  std::size_t slot = first_slot(hash, store.fact_slots.size());
  for (;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = store.fact_slots[slot];
    if (entry == 0) break;
    const FactStore::Fact& fact = store.facts[entry - 1];
    if (fact.hash == hash && fact.name == name && fact.kind == kind &&
        same_name(store.text(fact), text)) {
      return;
    }
  }
  const auto index = static_cast<std::uint32_t>(store.facts.size());
  store.fact_slots[slot] = index + 1;
  FactStore::Fact fact;
  fact.kind = kind;
  fact.offset = store.bytes.size();
  fact.size = text.size();
  fact.hash = hash;
  fact.file = at.file;
  fact.line = at.line;
  fact.name = name;
  fact.slot = slot;
  store.bytes.append(text);
  store.facts.push_back(fact);
  // Links are indexes, which stay valid when the vector grows. If a name owns facts 0 and 2,
  // `first` is 0, fact 0 has `next` 2 and `last` is 2.
  FactStore::Name& owner = store.names[name];
  if (owner.last == NO_INDEX) {
    owner.first = index;
  } else {
    store.facts[owner.last].next = index;
  }
  owner.last = index;
}

}  // namespace tabulon
