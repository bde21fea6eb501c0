/*
 * Copies an argument array into entries and answers option lookups from them. Parse stores the raw
 * strings, then Split derives names and values from those copies, so a lookup finds nothing until
 * Parse has run. The value lookups go through Find or FindExact, which share one scan and differ
 * only in how they compare names.
 */
#include "cmd_args.hpp"

#include "orin_text.hpp"

namespace Orin {

bool CCmdArgs::Parse(int argc, const char* const* argv, const std::string& prefixSet,
                     const std::string& delimiterSet) {
  if (argc <= 0 || argv == nullptr) return false;
  prefixes = prefixSet;
  delimiters = delimiterSet;
  entries.assign(static_cast<std::size_t>(argc), ArgEntry{});
  for (int i = 0; i < argc; ++i) {
    // A null slot is taken as an empty argument rather than dereferenced.
    if (argv[i] != nullptr) entries[static_cast<std::size_t>(i)].raw = argv[i];
  }
  return Split();
}

bool CCmdArgs::Split() {
  if (entries.empty() || prefixes.empty()) return false;
  optionCount = 0;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    ArgEntry& e = entries[i];
    e.name.clear();
    e.value.clear();
    if (e.raw.empty() || prefixes.find(e.raw[0]) == std::string::npos) continue;
    const std::string rest = e.raw.substr(1);
    // Only the first delimiter splits, so with ":=" the argument "/stdout:c:\a.log" gives the name
    // "stdout" and the value "c:\a.log".
    const std::size_t at = rest.find_first_of(delimiters);
    if (at == std::string::npos) {
      e.name = rest;
    } else {
      e.name = rest.substr(0, at);
      e.value = rest.substr(at + 1);
    }
    ++optionCount;
  }
  return true;
}

template <typename Equal>
int CCmdArgs::FindWith(const std::string& name, int k, Equal equal) const {
  // Plain arguments keep an empty name, so an empty search name is refused rather than matched
  // against them.
  if (name.empty() || k < 0) return -1;
  int seen = 0;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (!equal(entries[i].name, name)) continue;
    // With k = 1 the first match only raises seen to 1, and the second is returned.
    if (seen == k) return static_cast<int>(i);
    ++seen;
  }
  return -1;
}

int CCmdArgs::Find(const std::string& name, int k) const {
  return FindWith(name, k, [](const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) == 0;
  });
}

int CCmdArgs::FindExact(const std::string& name, int k) const {
  return FindWith(name, k, [](const std::string& a, const std::string& b) { return a == b; });
}

std::string CCmdArgs::Value(const std::string& name, int k) const {
  const int i = Find(name, k);
  // A missing option and one without a value both give an empty string; Find tells them apart.
  return i < 0 ? std::string() : entries[static_cast<std::size_t>(i)].value;
}

std::string CCmdArgs::ValueExact(const std::string& name, int k) const {
  const int i = FindExact(name, k);
  return i < 0 ? std::string() : entries[static_cast<std::size_t>(i)].value;
}

std::string CCmdArgs::ProgramName() const {
  return entries.empty() ? std::string() : entries[0].raw;
}

}  // namespace Orin
