// AT dialogues replayed from data files.
//
// Each line of a transcript starts with a tag:
//   > bytes       written to the modem (escapes \r \n \z \e \xNN)
//   < bytes       everything the modem wrote since the last check, exactly
//   ! command     a control command (must succeed)
//   !! command    a control command that must fail
//   L text        a log line of the last ">" or "!" step, exactly
//   L~ text       a log line of that step containing text
//   # ...         comment
// A step's output must be checked before the next ">" or "!".
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "bytes.hpp"
#include "modem.hpp"

namespace modemsim {
namespace {

std::vector<std::string> transcript_files() {
  std::vector<std::string> names;
  if (DIR* d = opendir(MODEM_SIM_DATA_DIR)) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 11 && n.substr(n.size() - 11) == ".transcript") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Transcript : public testing::TestWithParam<std::string> {};

TEST_P(Transcript, Replays) {
  std::ifstream in(std::string(MODEM_SIM_DATA_DIR) + "/" + GetParam());
  ASSERT_TRUE(in) << GetParam();
  std::vector<std::string> log;
  ModemConfig cfg;
  cfg.capacity = 60;
  Modem modem(cfg, [&log](const std::string& l) { log.push_back(l); });
  std::string pending;
  size_t log_mark = 0;
  std::string line;
  int number = 0;
  auto unchecked = [&] { return pending.empty() ? "" : "unchecked output: " + escape_bytes(pending); };
  while (std::getline(in, line)) {
    ++number;
    SCOPED_TRACE(GetParam() + ":" + std::to_string(number) + ": " + line);
    if (line.empty() || line[0] == '#') continue;
    std::string tag = line.substr(0, line.find(' '));
    std::string arg = line.size() > tag.size() ? line.substr(tag.size() + 1) : "";
    std::vector<Output> out;
    if (tag == ">") {
      ASSERT_EQ(unchecked(), "");
      log_mark = log.size();
      out = modem.feed(unescape(arg));
    } else if (tag == "!" || tag == "!!") {
      ASSERT_EQ(unchecked(), "");
      log_mark = log.size();
      ControlResult r = modem.control(arg, out);
      EXPECT_EQ(r.ok, tag == "!") << r.message;
    } else if (tag == "<") {
      EXPECT_EQ(escape_bytes(pending), escape_bytes(unescape(arg)));
      pending.clear();
    } else if (tag == "L" || tag == "L~") {
      bool found = false;
      for (size_t i = log_mark; i < log.size() && !found; ++i) {
        found = tag == "L" ? log[i] == arg : log[i].find(arg) != std::string::npos;
      }
      std::string window;
      for (size_t i = log_mark; i < log.size(); ++i) window += "\n  " + log[i];
      EXPECT_TRUE(found) << "log since last check:" << window;
    } else {
      FAIL() << "unknown tag " << tag;
    }
    for (const auto& o : out) pending += o.bytes;
  }
  EXPECT_EQ(unchecked(), "") << "at the end of " << GetParam();
}

// The shipped examples load without a single refused line.
TEST(Examples, InboxAndScriptLoad) {
  std::vector<std::string> log;
  Modem modem(ModemConfig{}, [&log](const std::string& l) { log.push_back(l); });
  for (const char* name : {"inbox.txt", "flaky-line.script"}) {
    std::ifstream in(std::string(MODEM_SIM_EXAMPLES_DIR) + "/" + name);
    ASSERT_TRUE(in) << name;
    bool inbox = std::string(name) == "inbox.txt";
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<Output> out;
      ControlResult r = modem.control(inbox ? "inject " + line : line, out);
      EXPECT_TRUE(r.ok) << name << ": " << line << ": " << r.message;
    }
  }
  EXPECT_EQ(modem.store().used(), 7);
  EXPECT_EQ(modem.faults().rules().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Data, Transcript, testing::ValuesIn(transcript_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param.substr(0, info.param.find('.'));
                           for (char& c : n) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace modemsim
