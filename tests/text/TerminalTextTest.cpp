#include "text/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

// Ordinary text, other scripts and Windows paths print as they are; anything that could steer a terminal or
// split a record is quoted, and a text that already looks quoted is quoted again so the two never read alike.
TEST(TerminalText, QuotesOnlyWhatCouldSteerATerminal) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"", ""},
      {"Kazan shop", "Kazan shop"},
      {"Казань", "Казань"},
      {"C:\\QEL8\\data", "C:\\QEL8\\data"},
      {"say \"hi\"", "say \"hi\""},
      {"\x1b]0;pwned\x07", "\"\\033]0;pwned\\a\""},
      {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
      {"x\n+ GUID={X}", "\"x\\n+ GUID={X}\""},
      {"C:\\dir\x1b[2J", "\"C:\\\\dir\\033[2J\""},
      {"\"quoted\"", "\"\\\"quoted\\\"\""},
      {std::string("nul\0x", 5), "\"nul\\000x\""},
      {"del\x7f", "\"del\\177\""},
      {"csi\xC2\x9B"
       "31m",
       "\"csi\\302\\23331m\""},
      {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},
      {"legacy \xC0\xE1\x9B", "legacy \xC0\xE1\x9B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(TerminalText(c.In), c.Out);
    EXPECT_EQ(TerminalText(c.In).find_first_of("\n\r\t\x1b"), std::string::npos);
  }
}

}  // namespace
}  // namespace qel
