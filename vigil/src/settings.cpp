/*
 * Turns command-line options into a settings record. ReadSettings goes through the options once:
 * text is copied as it stands, while coded options are looked up in word tables that yield the
 * numbers the Win32 calls take. An absent option leaves its field alone, so the defaults of
 * SrvSettings show through.
 */
#include "settings.hpp"

#include "cmd_args.hpp"
#include "orin_text.hpp"

SrvSettings g_settings;

namespace {

struct Word {
  const char* text;
  std::uint32_t value;
};

// InteractiveProcess joins two bits, 16 | 256 = 272, so it is OwnProcess with one more flag.
const Word kServiceTypes[] = {
    {"FileSystemDriver", 2}, {"KernelDriver", 1}, {"OwnProcess", 16},
    {"ShareProcess", 32},    {"InteractiveProcess", 16 | 256},
};

const Word kStartTypes[] = {
    {"SystemStart", 1}, {"BootStart", 0}, {"AutoStart", 2}, {"DemandStart", 3}, {"Disabled", 4},
};

const Word kErrorControls[] = {
    {"ErrorIgnore", 0}, {"ErrorNormal", 1}, {"ErrorSevere", 2}, {"ErrorCritical", 3},
};

const Word kPriorities[] = {
    {"Idle", 64}, {"BelowNormal", 16384}, {"Normal", 32},
    {"AboveNormal", 32768}, {"High", 128}, {"RealTime", 256},
};

// The table is bound by reference so that N is deduced and a new row needs no count changed. Case
// is ignored: "autostart" finds AutoStart and stores 2.
template <std::size_t N>
void SetFromWord(const std::string& value, const Word (&words)[N], std::uint32_t& setting) {
  for (const Word& w : words) {
    if (Orin::CompareNoCase(value, w.text) == 0) {
      setting = w.value;
      return;
    }
  }
}

void CopyIfPresent(const Orin::CCmdArgs& args, const char* name, std::string& setting) {
  if (args.Find(name, 0) >= 0) setting = args.Value(name, 0);
}

// Word option first; the numeric form counts only when the word option is absent.
template <std::size_t N>
void ReadWordOrNumber(const Orin::CCmdArgs& args, const char* wordName, const Word (&words)[N],
                      const char* numberName, std::uint32_t& setting) {
  // A word missing from the table still shuts out the number: type Foo with typeNum 32 leaves the
  // default 16.
  if (args.Find(wordName, 0) >= 0) {
    SetFromWord(args.Value(wordName, 0), words, setting);
  } else if (args.FindExact(numberName, 0) >= 0) {
    const std::string v = args.ValueExact(numberName, 0);
    // The number is not checked against the table, so a value that no word names can be stored.
    setting = static_cast<std::uint32_t>(Orin::ToInt(v, 0, v.size(), 10));
  }
}

template <std::size_t N>
void ReadWord(const Orin::CCmdArgs& args, const char* name, const Word (&words)[N],
              std::uint32_t& setting) {
  if (args.Find(name, 0) >= 0) SetFromWord(args.Value(name, 0), words, setting);
}

}  // namespace

void ReadSettings(const Orin::CCmdArgs& args, SrvSettings& s) {
  CopyIfPresent(args, "cmdline", s.cmdLine);
  CopyIfPresent(args, "name", s.srvName);
  CopyIfPresent(args, "dispname", s.dispName);
  CopyIfPresent(args, "desc", s.description);
  ReadWordOrNumber(args, "type", kServiceTypes, "typeNum", s.srvType);
  ReadWord(args, "starttype", kStartTypes, s.startType);
  ReadWord(args, "errctl", kErrorControls, s.errorControl);
  CopyIfPresent(args, "group", s.loadGroup);
  if (args.Find("depen", 0) >= 0) {
    const std::string list = args.Value("depen", 0);
    std::vector<Orin::PosLen> pieces;
    Orin::SplitPositions(list, "/", pieces);
    // The pieces are positions within list, so list must outlive the loop. Entries are appended,
    // whereas the other settings are overwritten.
    for (const Orin::PosLen& p : pieces) s.dependencies.push_back(Orin::Cut(list, p));
  }
  CopyIfPresent(args, "user", s.account);
  CopyIfPresent(args, "pass", s.accountPassword);
  ReadWordOrNumber(args, "priority", kPriorities, "priNum", s.priorityClass);
}
