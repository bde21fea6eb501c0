// Command-line option parser: turns an already split argument vector into
// entries of (raw, name, value) and answers lookups by option name. It knows
// no option names itself and does no quote processing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orin {

struct ArgEntry {
  std::string raw;    // the argument exactly as received
  std::string name;   // option: text between prefix and first delimiter
  std::string value;  // option: text after the first delimiter
};

class CCmdArgs {
 public:
  // Returns false (and changes nothing) for an empty argument vector.
  bool Parse(int argc, const char* const* argv, const std::string& prefixSet,
             const std::string& delimiterSet);

  // Index of the k-th entry (from 0) whose name matches ignoring ASCII case, or -1.
  int Find(const std::string& name, int k) const;
  // As Find, but names must be equal byte for byte.
  int FindExact(const std::string& name, int k) const;
  std::string Value(const std::string& name, int k) const;
  std::string ValueExact(const std::string& name, int k) const;
  std::string ProgramName() const;

  std::vector<ArgEntry> entries;  // entry 0 is the program's own name
  std::string prefixes;
  std::string delimiters;
  std::int32_t optionCount = 0;

 private:
  bool Split();
  template <typename Equal>
  int FindWith(const std::string& name, int k, Equal equal) const;
};

}  // namespace Orin
