// The Service Indication reader of the log, checked against wbxml2xml where
// that tool is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "bytes.hpp"
#include "submit_log.hpp"

namespace modemsim {
namespace {

// Checks the one-line description that describe_si gives of a Service Indication body, with the
// wbxml2xml tool as a second reader of the same bytes. A row carries the body in hex, the expected
// description and the element the tool should print. The hex is decoded once per row and feeds
// both checks; the tool's check goes through two files in a temporary directory, reused from row
// to row.
struct SiCase {
  const char* wbxml;
  const char* described;
  const char* xml;  // the indication element as wbxml2xml prints it; "" when it refuses
};

const SiCase kSiCases[] = {
    {"02056A0045C6080C036578616D706C652E636E000103E4BDA0E5A5BD000101",
     "version=02 charset=106 <si> <indication> action=signal-high href=http://example.cn text=\xE4\xBD\xA0\xE5\xA5\xBD",
     "<indication action=\"signal-high\" href=\"http://example.cn\">\xE4\xBD\xA0\xE5\xA5\xBD</indication>"},
    {"02056A0045C6070D036578616D706C6500850103486900010101",
     "version=02 charset=106 <si> <indication> action=signal-medium href=http://www.example.com/ text=Hi "
     "(unbalanced)",
     "<indication action=\"signal-medium\" href=\"http://www.example.com/\">Hi</indication>"},
    {"02056A0045C60E03612E636E0001034869000101",
     "version=02 charset=106 <si> <indication> href=https://a.cn text=Hi",
     "<indication href=\"https://a.cn\">Hi</indication>"},
    {"02056A0045C6050F0378797A00870103E4BDA0000101",
     "version=02 charset=106 <si> <indication> action=signal-none href=https://www.xyz.net/ text=\xE4\xBD\xA0",
     "<indication action=\"signal-none\" href=\"https://www.xyz.net/\">\xE4\xBD\xA0</indication>"},
    // Cut inside the URL.
    {"02056A0045C6080C036578", "version=02 charset=106 <si> <indication> action=signal-high href=http://ex (truncated) (unbalanced)",
     ""},
    // Not SI 1.0 (public identifier 0x06), and not WBXML at all.
    {"02066A0045C60801", "", ""},
    {"", "", ""},
};

std::string indication_line(const std::string& xml) {
  size_t a = xml.find("<indication");
  size_t b = xml.find("</indication>");
  if (a == std::string::npos || b == std::string::npos) return "";
  // 13 is the length of "</indication>", so the closing tag stays in the result and whatever the
  // tool prints around the element is dropped.
  return xml.substr(a, b + 13 - a);
}

TEST(ServiceIndication, DescribedAsWbxml2xmlReadsIt) {
  bool have_tool = access("/usr/bin/wbxml2xml", X_OK) == 0;
  char dir_template[] = "/tmp/modem-sim-si-XXXXXX";
  // mkdtemp writes the final name over the X characters, so the template has to be a writable
  // array, not a pointer to a literal.
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  for (const auto& c : kSiCases) {
    SCOPED_TRACE(c.wbxml);
    Bytes body;
    ASSERT_TRUE(from_hex(c.wbxml, body));
    EXPECT_EQ(describe_si(body), c.described);
    if (!have_tool || !*c.xml) continue;
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the tool opens it.
    std::ofstream(dir + "/in.wbxml", std::ios::binary).write(reinterpret_cast<const char*>(body.data()),
                                                              static_cast<std::streamsize>(body.size()));
    // An out.xml left by an earlier row must not pass for this row's result.
    std::remove((dir + "/out.xml").c_str());
    std::string cmd = "/usr/bin/wbxml2xml -o " + dir + "/out.xml " + dir + "/in.wbxml >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir + "/out.xml");
    std::stringstream xml;
    xml << in.rdbuf();
    EXPECT_EQ(indication_line(xml.str()), c.xml);
  }
  std::remove((dir + "/in.wbxml").c_str());
  std::remove((dir + "/out.xml").c_str());
  rmdir(dir.c_str());
  // Skipping comes last, after the descriptions were compared; a mismatch recorded above still
  // fails the test.
  if (!have_tool) GTEST_SKIP() << "wbxml2xml not installed: checked the descriptions only";
}

}  // namespace
}  // namespace modemsim
