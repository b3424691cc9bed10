#include "model/file_result.h"

#include <functional>
#include <string_view>
#include <utility>

namespace tabulon {
namespace {

std::size_t mix(std::size_t hash, std::size_t more) {
  return (hash ^ more) * 0x9E3779B97F4A7C15U;
}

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

}  // namespace tabulon
