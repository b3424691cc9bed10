#include "model/system_names.h"

#include <algorithm>
#include <iterator>

#include "model/cobol_name.h"

namespace tabulon {
namespace {

// What the runtimes of the platforms these programs run on supply. A
// prefix stands for a product's whole family of services and copybooks.
constexpr std::string_view BUILTIN_PATTERNS[] = {
    // CICS: DFHAID, DFHBMSCA, DFHEIBLK, DFHCOMMAREA, DFHRESP..., and the
    // CICS utilities.
    "DFH*",
    // Language Environment services (CEE3ABD, CEEDATE, CEELOCT...), its
    // COBOL runtime (IGZ*) and the older one (ILBO*).
    "CEE*", "IGZ*", "ILBO*",
    // DB2: DSNTIAR, DSNTIAC, DSNHLI, DSNELI, the utilities; the SQL
    // communication and descriptor areas.
    "DSN*", "SQLCA", "SQLDA",
    // IMS DL/I interfaces and the region controller.
    "CBLTDLI", "AIBTDLI", "CEETDLI", "PLITDLI", "ASMTDLI", "DFSRRC00",
    // MQ: MQOPEN, MQPUT..., and the CMQ* and CSQ* copybooks.
    "MQ*", "CMQ*", "CSQ*",
    // TSO in batch, and the sort and data set utilities a job step runs.
    "IKJEFT01", "IKJEFT1A", "IKJEFT1B", "IDCAMS", "IEBGENER", "IEBCOPY",
    "IEFBR14", "SORT", "DFSORT", "ICEMAN", "ICETOOL",
    // TCP/IP sockets and the z/OS UNIX callable services.
    "EZASOKET", "EZACIC*", "BPX1*", "BPX4*",
};

bool is_separator(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void insert_sorted(std::vector<std::string>& keys, std::string key) {
  const auto at = std::lower_bound(keys.begin(), keys.end(), key);
  if (at == keys.end() || *at != key) keys.insert(at, std::move(key));
}

}  // namespace

std::span<const std::string_view> builtin_system_patterns() {
  return {std::begin(BUILTIN_PATTERNS), std::end(BUILTIN_PATTERNS)};
}

SystemNames builtin_system_names() {
  SystemNames names;
  std::string error;
  for (const std::string_view pattern : BUILTIN_PATTERNS) {
    (void)add_system_pattern(names, pattern, error);
  }
  return names;
}

bool add_system_pattern(SystemNames& names, std::string_view pattern,
                        std::string& error) {
  pattern = trimmed_name(pattern);
  const std::size_t star = pattern.find('*');
  if (pattern.empty()) {
    error = "an empty system name";
    return false;
  }
  if (star != std::string_view::npos && star + 1 != pattern.size()) {
    error = "system name '" + std::string(pattern) +
            "': '*' may only end a pattern";
    return false;
  }
  if (pattern == "*") {
    error = "system name '*' would make every name the runtime's";
    return false;
  }
  if (star == std::string_view::npos) {
    insert_sorted(names.names, name_key(pattern));
  } else {
    insert_sorted(names.prefixes, name_key(pattern.substr(0, star)));
  }
  return true;
}

bool add_system_patterns(SystemNames& names, std::string_view text,
                         std::string& error) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (is_separator(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i]) && text[i] != '#') ++i;
    if (!add_system_pattern(names, text.substr(start, i - start), error)) {
      return false;
    }
  }
  return true;
}

bool is_system_name(const SystemNames& names, std::string_view name) {
  const std::string key = name_key(name);
  if (key.empty()) return false;
  if (std::binary_search(names.names.begin(), names.names.end(), key)) {
    return true;
  }
  // The prefix that sorts last at or before the key is the longest one it
  // can start with among those that share its first byte; any shorter
  // prefix of the key sorts before it too, so each is tried in turn.
  auto it = std::upper_bound(names.prefixes.begin(), names.prefixes.end(), key);
  while (it != names.prefixes.begin()) {
    --it;
    if (key.compare(0, it->size(), *it) == 0) return true;
    if (it->empty() || (*it)[0] != key[0]) return false;
  }
  return false;
}

}  // namespace tabulon
