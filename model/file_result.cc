/*
 * Stores each distinct value set of a source once, and cuts the source's warnings down to the ones
 * a run shows. A set is hashed, looked up among the indices filed under that hash and then
 * compared in full, so an interner must stay with the one FileResult whose value_sets its indices
 * point into. Warnings are sorted first; those past the limit then go into a running count and a
 * list of missing copybooks, which repeated calls add to.
 */
#include "model/file_result.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "model/cobol_name.h"

namespace tabulon {
namespace {

std::size_t mix(std::size_t hash, std::size_t more) {
  return (hash ^ more) * 0x9E3779B97F4A7C15U;
}

// The file of a step is left out of the hash: sets that differ only there share a bucket, and the
// full comparison in intern_value_set tells them apart.
std::size_t set_hash(const ValueSet& set) {
  std::size_t hash = set.values.size();
  for (const ResolvedValue& value : set.values) {
    hash = mix(hash, std::hash<std::string_view>{}(value.value));
    for (const ResolvedStep& step : value.from) {
      hash = mix(hash, static_cast<std::size_t>(step.how));
      hash = mix(hash, step.at.line);
      hash = mix(hash, std::hash<std::string_view>{}(step.name));
    }
  }
  return hash;
}

}  // namespace

std::uint32_t intern_value_set(ValueSetInterner& interner, FileResult& result,
                               ValueSet&& set) {
  if (set.values.empty()) return 0;
  const std::size_t hash = set_hash(set);
  const auto [first, last] = interner.by_hash.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (result.value_sets[it->second] == set) return it->second;
  }
  const auto index = static_cast<std::uint32_t>(result.value_sets.size());
  result.value_sets.push_back(std::move(set));
  interner.by_hash.emplace(hash, index);
  return index;
}

void keep_shown_warnings(FileResult& result, std::size_t limit) {
  std::vector<Warning>& warnings = result.warnings;
  const std::string& own = result.path;
  std::stable_sort(warnings.begin(), warnings.end(),
                   [&](const Warning& a, const Warning& b) {
                     const bool a_other = a.file != own;
                     const bool b_other = b.file != own;
                     if (a_other != b_other) return b_other;
                     if (a_other && a.file != b.file) return a.file < b.file;
                     return a.line < b.line;
                   });
  // Checked after the sort, so that a short list is put in order too.
  if (warnings.size() <= limit) return;
  DroppedWarnings& dropped = result.dropped_warnings;
  for (std::size_t i = limit; i < warnings.size(); ++i) {
    ++dropped.count;
    std::string& name = warnings[i].missing_copybook;
    // name_key copies the name before the move empties it; `X` and then `x` give one entry,
    // spelled `X`.
    if (!name.empty() &&
        dropped.missing_keys.try_emplace(name_key(name), true).second) {
      dropped.missing_copybooks.push_back(std::move(name));
    }
  }
  warnings.resize(limit);
  warnings.shrink_to_fit();
}

}  // namespace tabulon
