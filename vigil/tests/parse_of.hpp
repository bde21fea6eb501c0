// The option parser over a whole argument vector (program name first), with
// the prefixes and delimiters the program uses; a refused vector fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd_args.hpp"

inline Orin::CCmdArgs ParseOf(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Orin::CCmdArgs parsed;
  EXPECT_TRUE(parsed.Parse(static_cast<int>(argv.size()), argv.data(), "-/", ":="));
  return parsed;
}
