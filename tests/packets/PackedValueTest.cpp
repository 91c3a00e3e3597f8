#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codec/DecodeBudget.h"
#include "codec/Zlib.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

TEST(PackBlob, GoldenTextOfAShortValue) {
  // Marker, then the zlib stream of default deflate, then Base64: computed independently of this code.
  EXPECT_EQ(PackBlob("Hello, packed world!"), "egAPAGwAaQBiABAAeJzzSM3JyddRKEhMzk5NUSjPL8pJUQQASl0HEg==");
  EXPECT_EQ(PackBlob(""), "egAPAGwAaQBiABAAeJwDAAAAAAE=");
}

TEST(PackBlob, BreaksLinesBeforePositions80And162AndSoOn) {
  for (std::size_t size : {40u, 44u, 45u, 300u, 1000u}) {
    const std::string packed = PackBlob(RandomBytes(size, static_cast<unsigned>(size)));
    ASSERT_TRUE(packed.starts_with("egAPAGwAaQBiABAA"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t p; (p = packed.find("\r\n", start)) != std::string::npos; start = p + 2)
      lines.push_back(packed.substr(start, p - start));
    lines.push_back(packed.substr(start));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find_first_of("\r\n"), std::string::npos);
      if (i + 1 < lines.size()) {
        EXPECT_EQ(lines[i].size(), i == 0 ? 79u : 80u) << "size " << size << " line " << i;
      }
      EXPECT_FALSE(lines[i].empty()) << "no break may end the text";
    }
    std::string back;
    EXPECT_TRUE(UnpackBlob(packed, back));
    EXPECT_EQ(back, RandomBytes(size, static_cast<unsigned>(size)));
  }
}

TEST(PackBlob, BreakOnlyWhenTheTextReachesPosition80) {
  // Growing inputs pass through every Base64 length around the first break (lengths step by 4: 76, 80, 84).
  bool saw80 = false;
  for (std::size_t n = 20; n < 60; ++n) {
    const std::string packed = PackBlob(RandomBytes(n, 7));
    const std::size_t breakAt = packed.find("\r\n");
    const std::size_t chars = packed.size() - (breakAt == std::string::npos ? 0 : 2);
    if (chars <= 79) {
      EXPECT_EQ(breakAt, std::string::npos) << n;
    } else {
      EXPECT_EQ(breakAt, 79u) << n;
    }
    saw80 = saw80 || chars == 80;
  }
  EXPECT_TRUE(saw80);
}

TEST(PackBlob, TextPackedAlreadyComesBackUnchanged) {
  const std::string packed = PackBlob(RandomBytes(100, 1));
  EXPECT_EQ(PackBlob(packed), packed);
  std::string wide;
  for (char c : packed) wide += std::string{c, '\0'};
  EXPECT_EQ(PackBlob(wide), wide);
  // 32 bytes or fewer are packed even when they start like a packed text.
  const std::string shortOne = "egAPAGwAaQBiABAAeJwDAAAAAAE=";
  EXPECT_NE(PackBlob(shortOne), shortOne);
}

TEST(UnpackBlob, PlainTextFallsBack) {
  std::string target = "old";
  EXPECT_FALSE(UnpackBlob("just text, not packed", target));
  EXPECT_EQ(target, "just text, not packed");

  EXPECT_TRUE(UnpackWideBlob("Añ", target));
  EXPECT_EQ(target, std::string("A\0\xF1\0", 4));
  EXPECT_FALSE(UnpackWideBlob("", target));
  EXPECT_TRUE(target.empty());
}

TEST(UnpackBlob, PackedTextsWithEitherMarkerAndLineBreaks) {
  std::string target;
  EXPECT_TRUE(UnpackBlob("egAPAGwAaQBiABAAeJzzSM3JyddRKEhMzk5NUSjP\r\nL8pJUQQASl0HEg==", target));
  EXPECT_EQ(target, "Hello, packed world!");
  // The six-byte marker: Base64 of 7A 0F 6C 69 62 10 followed by the same zlib stream.
  EXPECT_TRUE(UnpackWideBlob("eg9saWIQeJzzSM3JyddRKEhMzk5NUSjPL8pJUQQASl0HEg==", target));
  EXPECT_EQ(target, "Hello, packed world!");
  // A packed empty value unpacks to nothing and reports it.
  EXPECT_FALSE(UnpackBlob("egAPAGwAaQBiABAAeJwDAAAAAAE=", target));
  EXPECT_TRUE(target.empty());
}

TEST(UnpackBlob, DamagedStreamAfterTheMarkerIsAnError) {
  std::string target;
  // Cut short: the stream ends before its checksum.
  EXPECT_THROW(UnpackBlob("egAPAGwAaQBiABAAeJzzSM3JyddRKEhMzk5N", target), EZlibError);
  EXPECT_THROW(UnpackWideBlob("egAPAGwAaQBiABAA////////", target), EZlibError);
}

// A reader opens one decode budget for a whole packet; the packed packet and every packed value in it count
// against it, so three values cannot each take the allowance.
TEST(UnpackBlob, PackedValuesShareTheOpenDecodeBudget) {
  const std::string value = PackBlob(std::string(1 << 20, '\0'));  // about 1.4 KB claiming 1 MiB
  std::string rows;
  for (int i = 0; i < 3; ++i) rows += "<ROW B=\"" + value + "\"/>";
  const std::string packet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/></FIELDS></METADATA><ROWDATA>" +
      rows + "</ROWDATA></DATAPACKET>";
  // Room for two values and the packed packet's own text, not for the third value.
  constexpr std::size_t kBudget = (2 << 20) + (64 << 10);
  const std::string limit = "Decoded data exceeds the limit of 2162688 bytes for one answer or packet";
  {
    const TDecodeBudgetScope budget(kBudget);
    std::string target;
    EXPECT_TRUE(UnpackBlob(value, target));
    EXPECT_TRUE(UnpackWideBlob(value, target));
    try {
      UnpackBlob(value, target);
      ADD_FAILURE() << "no error raised";
    } catch (const EDecodeLimitError& e) {
      EXPECT_EQ(e.what(), limit);
    }
  }
  for (const std::string& text : {packet, PackBlob(packet)}) {
    TMemDataWithXML table;
    table.LoadFromString(text);  // each budget opened here holds the whole packet
    EXPECT_EQ(table.RecordCount(), 3);
    const TDecodeBudgetScope budget(kBudget);
    try {
      table.LoadFromString(text);
      ADD_FAILURE() << "no error raised";
    } catch (const EDecodeLimitError& e) {
      EXPECT_EQ(e.what(), limit);
    }
  }
}

}  // namespace
}  // namespace qel
