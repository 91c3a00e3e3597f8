// Whatever a table holds comes back from its packet, through the project's reader, and the packet is a
// well-formed XML document for any other parser.
#include <gtest/gtest.h>
#include <iconv.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "TableFixture.h"
#include "packets/DataPacket.h"
#include "packets/FieldValue.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

using test::DefineColumns;

// Well-formed as far as characters go, checked without the writer's own code: glibc decodes the UTF-8,
// and every character must be one XML 1.0 allows.
bool OnlyXmlCharacters(const std::string& text) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = text;
  std::vector<char> out(in.size() * 4 + 4);
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const bool decoded =
      iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  if (!decoded) return false;
  for (const char* p = out.data(); p < outPtr; p += 4) {
    const uint32_t c = static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8 |
                       static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16;
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (!allowed) return false;
  }
  return true;
}

void ExpectWellFormed(const std::string& packet, const std::string& what) {
  EXPECT_TRUE(OnlyXmlCharacters(packet)) << what;
  pugi::xml_document doc;
  const auto parsed = doc.load_buffer(packet.data(), packet.size(), pugi::parse_default, pugi::encoding_utf8);
  EXPECT_TRUE(parsed) << what << ": " << parsed.description();
}

std::string FieldLine(const std::string& packet, const std::string& name) {
  const auto at = packet.find("<FIELD attrname=\"" + name + "\"");
  return at == std::string::npos ? "<none>" : packet.substr(at, packet.find("/>", at) + 2 - at);
}

TEST(PacketRoundTrip, EveryIntegerKindKeepsItsValues) {
  struct Case {
    TFieldType kind;
    const char* value;
    const char* field;    // the column's description in the packet
    TFieldType readKind;  // the column the reader makes of it
  };
  const Case cases[] = {
      {TFieldType::ftShortint, "-128", "fieldtype=\"i1\"", TFieldType::ftShortint},
      {TFieldType::ftShortint, "127", "fieldtype=\"i1\"", TFieldType::ftShortint},
      {TFieldType::ftByte, "0", "fieldtype=\"ui1\"", TFieldType::ftByte},
      {TFieldType::ftByte, "255", "fieldtype=\"ui1\"", TFieldType::ftByte},
      {TFieldType::ftSmallint, "-32768", "fieldtype=\"i2\"", TFieldType::ftSmallint},
      {TFieldType::ftWord, "32767", "fieldtype=\"i2\"", TFieldType::ftSmallint},
      // An unsigned 16-bit value above what "i2" reads makes the column "i4" in that packet.
      {TFieldType::ftWord, "32768", "fieldtype=\"i4\"", TFieldType::ftInteger},
      {TFieldType::ftWord, "65535", "fieldtype=\"i4\"", TFieldType::ftInteger},
      {TFieldType::ftInteger, "-2147483648", "fieldtype=\"i4\"", TFieldType::ftInteger},
      {TFieldType::ftLargeint, "-9223372036854775808", "fieldtype=\"i8\"", TFieldType::ftLargeint},
  };
  for (const auto& c : cases) {
    TMemDataWithXML t;
    DefineColumns(t, {{"V", c.kind}, {"NEXT", TFieldType::ftInteger}});
    test::AddRow(t, {{"V", c.value}, {"NEXT", "1"}});
    test::AddRow(t, {{"NEXT", "2"}});
    const std::string packet = WriteDataPacket(t, true, false);
    EXPECT_EQ(FieldLine(packet, "V"), std::string("<FIELD attrname=\"V\" ") + c.field + "/>") << c.value;
    EXPECT_NE(packet.find(std::string("<ROW V=\"") + c.value + "\" NEXT=\"1\"/>\r\n\t\t<ROW NEXT=\"2\"/>"),
              std::string::npos)
        << packet;
    TMemDataWithXML back;
    back.LoadFromString(packet);
    EXPECT_EQ(back.Field(1).DataType, c.readKind) << c.value;
    EXPECT_EQ(test::Snapshot(back), (std::vector<std::vector<std::string>>{{c.value, "1"}, {"<null>", "2"}}))
        << c.value;
  }
}

// Texts a settings file or a user may hold that XML 1.0 has no characters for.
const std::vector<std::string> kTextsXmlCannotCarry = {
    std::string("a\0b", 3),  // NUL
    "\x01",
    "line\x1F",
    "\x7F\x1B[31m",      // DEL is allowed, ESC is not
    "\xFF\xFE",          // no UTF-8 at all
    "Жу\xD0",            // cut sequence
    "\xC0\xAF",          // overlong "/"
    "\xED\xA0\x80",      // a surrogate
    "\xEF\xBF\xBF",      // U+FFFF
    "\xF4\x90\x80\x80",  // beyond U+10FFFF
};

TEST(PacketRoundTrip, TextXmlCannotCarryIsKeptByteForByte) {
  for (const auto& bad : kTextsXmlCannotCarry) {
    for (const bool autoBlobPack : {true, false}) {
      TMemDataWithXML t;
      DefineColumns(t, {{"NAME", TFieldType::ftString, 20},
                        {"GOOD", TFieldType::ftString, 20},
                        {"WIDE", TFieldType::ftWideString, 20}});
      t.Append();
      t.SetValue(1, bad);
      t.SetValue(2, std::string("Жук \t\r\n &<>\" 😀 \xEF\xBF\xBD"));
      t.SetValue(3, "x" + bad);
      t.Post();
      t.Append();
      t.SetValue(1, std::string());  // an empty text is a value, not a null
      t.Post();
      test::AddRow(t, {});
      const std::string packet = WriteDataPacket(t, autoBlobPack, false);
      ExpectWellFormed(packet, bad);
      EXPECT_EQ(FieldLine(packet, "NAME"),
                "<FIELD attrname=\"NAME\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>");
      EXPECT_EQ(FieldLine(packet, "GOOD"), "<FIELD attrname=\"GOOD\" fieldtype=\"string\" WIDTH=\"20\"/>");
      EXPECT_EQ(FieldLine(packet, "WIDE"),
                "<FIELD attrname=\"WIDE\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>");

      TMemDataWithXML back;
      back.LoadFromString(packet);
      ASSERT_EQ(back.RecordCount(), 3);
      EXPECT_EQ(std::get<std::string>(back.Cell(0, 1)), bad);
      EXPECT_EQ(std::get<std::string>(back.Cell(0, 2)), std::get<std::string>(t.Cell(0, 2)));
      EXPECT_EQ(std::get<std::string>(back.Cell(0, 3)), "x" + bad);
      EXPECT_EQ(back.Cell(1, 1), TValue(std::string()));
      EXPECT_EQ(back.Cell(1, 3).index(), 0u);
      EXPECT_EQ(back.Cell(2, 1).index(), 0u);
    }
  }
}

// Blobs written unpacked (AutoBlobPack off) fall back to the packed form where their text would not come
// back: bytes XML cannot carry, and UTF-16 that is no text (an unpaired surrogate, an odd byte count).
TEST(PacketRoundTrip, BlobsThatCannotTravelPlainAreSentPacked) {
  TMemDataWithXML t;
  DefineColumns(t, {{"B", TFieldType::ftBlob}, {"M", TFieldType::ftMemo}, {"W", TFieldType::ftWideMemo}});
  const std::vector<std::vector<std::string>> rows = {
      {std::string("\0\x01\xFF", 3), "memo\x02", std::string("\x00\xD8", 2)},
      {"plain bytes", "plain memo", std::string("A\x00\x16\x04", 4)},
      {"egAPAGwAaQBiABAA looks packed but holds \x03", "x", std::string("A\x00\x42", 3)},
  };
  for (const auto& r : rows) {
    t.Append();
    for (int c = 0; c < 3; ++c) t.SetValue(c + 1, r[static_cast<std::size_t>(c)]);
    t.Post();
  }
  for (const bool autoBlobPack : {true, false}) {
    const std::string packet = WriteDataPacket(t, autoBlobPack, false);
    ExpectWellFormed(packet, autoBlobPack ? "packed" : "plain");
    if (!autoBlobPack) {
      EXPECT_NE(packet.find("B=\"plain bytes\" M=\"plain memo\" W=\"AЖ\""), std::string::npos);
    }
    TMemDataWithXML back;
    back.LoadFromString(packet);
    ASSERT_EQ(back.RecordCount(), 3);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(std::get<std::string>(back.Cell(r, c + 1)),
                  rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
            << "row " << r << " column " << c << (autoBlobPack ? " packed" : " plain");
  }
}

TEST(PacketRoundTrip, ForeignRowsWithAnOddValueLateInTheTable) {
  test::TVectorSource src;
  src.Defs = {{"ID", TFieldType::ftWord}, {"NAME", TFieldType::ftString, 10}};
  for (int i = 0; i < 500; ++i) src.Rows.push_back({int64_t{i}, std::string("n") + std::to_string(i)});
  src.Rows[300][1] = std::string("\x00", 1);
  src.Rows[400][0] = int64_t{40000};
  const std::string packet = WriteDataPacket(src, true, false);
  ExpectWellFormed(packet, "foreign");
  TMemDataWithXML back;
  back.LoadFromString(packet);
  ASSERT_EQ(back.RecordCount(), 500);
  EXPECT_EQ(back.Field(1).DataType, TFieldType::ftInteger);
  EXPECT_EQ(back.Field(2).DataType, TFieldType::ftMemo);
  EXPECT_EQ(back.CellText(400, 1), "40000");
  EXPECT_EQ(std::get<std::string>(back.Cell(300, 2)), std::string("\x00", 1));
  EXPECT_EQ(back.CellText(499, 2), "n499");
}

// The block scan finds a byte XML cannot carry at every place of values up to a few blocks long, and lets
// every valid multi-byte character through unchanged.
TEST(PacketRoundTrip, OddBytesAtEveryPositionOfShortTexts) {
  for (const std::string piece : {"Ж", "€", "😀", "\x01", "\xC3", "\xE2\x82", "\xF0\x9F\x98"}) {
    const bool valid = OnlyXmlCharacters(piece);
    test::TVectorSource src;
    src.Defs = {{"A", TFieldType::ftString, 0}};
    for (std::size_t len = 1; len <= 40; ++len)
      for (std::size_t at = 0; at < len; ++at)
        src.Rows.push_back({std::string(at, 'x') + piece + std::string(len - at - 1, '>')});
    const std::string packet = WriteDataPacket(src, false, false);
    ExpectWellFormed(packet, piece);
    EXPECT_EQ(FieldLine(packet, "A").find("bin.hex") == std::string::npos, valid) << piece;
    TMemDataWithXML back;
    back.LoadFromString(packet);
    ASSERT_EQ(back.RecordCount(), static_cast<int>(src.Rows.size()));
    for (int r = 0; r < back.RecordCount(); ++r)
      ASSERT_EQ(back.Cell(r, 1), src.Rows[static_cast<std::size_t>(r)][0]) << "row " << r;
  }
}

// A row still being inserted or edited when the delta is written is posted by the writer, so it is a
// change like any other.
TEST(PacketRoundTrip, DeltaHoldsTheRowTheWriterPosts) {
  const std::string loaded =
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"GUIDSTRING\" fieldtype=\"string\" WIDTH=\"38\"/>"
      "<FIELD attrname=\"STATUS\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA>"
      "<ROW GUIDSTRING=\"{1}\" STATUS=\"1\"/><ROW GUIDSTRING=\"{2}\" STATUS=\"1\"/></ROWDATA></DATAPACKET>";
  const std::string head =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET version=\"2.0\" "
      "AutoBlobPack=\"true\">\r\n\t<METADATA>\r\n\t\t<FIELDS>\r\n"
      "\t\t\t<FIELD attrname=\"GUIDSTRING\" fieldtype=\"string\" WIDTH=\"38\"/>\r\n"
      "\t\t\t<FIELD attrname=\"STATUS\" fieldtype=\"i4\"/>\r\n\t\t</FIELDS>\r\n\t</METADATA>\r\n\t<ROWDATA>";
  const std::string tail = "\r\n\t</ROWDATA>\r\n</DATAPACKET>";

  TMemDataWithXML inserting;
  inserting.LoadFromString(loaded);
  inserting.Append();
  inserting.SetAsString("GUIDSTRING", "{3}");
  inserting.SetAsString("STATUS", "7");
  EXPECT_EQ(WriteDataPacket(inserting, true, false, true),
            head + "\r\n\t\t<ROW GUIDSTRING=\"{3}\" STATUS=\"7\"/>" + tail);
  EXPECT_EQ(inserting.State(), TDataSetState::dsBrowse);

  TMemDataWithXML editing;
  editing.LoadFromString(loaded);
  editing.MoveTo(1);
  editing.Edit();
  editing.SetAsString("STATUS", "5");
  EXPECT_EQ(WriteDataPacket(editing, true, false, true),
            head + "\r\n\t\t<ROW GUIDSTRING=\"{2}\" STATUS=\"5\"/>" + tail);
}

}  // namespace
}  // namespace qel
