#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TableFixture.h"
#include "codec/XmlText.h"
#include "codec/Zlib.h"
#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

using test::AddRow;
using test::DefineColumns;
using test::Snapshot;
using TRows = std::vector<std::vector<std::string>>;

std::string Packet(const std::string& fields, const std::string& rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET version=\"2.0\"><METADATA><FIELDS>" + fields +
         "</FIELDS></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

std::string ErrorOf(TMemDataWithXML& t, const std::string& packet) {
  try {
    t.LoadFromString(packet);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(ReadDataPacket, EveryKindRoundTrips) {
  TMemDataWithXML t;
  DefineColumns(t, {{"S", TFieldType::ftString, 30},      {"WS", TFieldType::ftWideString, 10},
                    {"G", TFieldType::ftGuid, 38},        {"I2", TFieldType::ftSmallint},
                    {"U2", TFieldType::ftWord},           {"I4", TFieldType::ftInteger},
                    {"AI", TFieldType::ftAutoInc},        {"I8", TFieldType::ftLargeint},
                    {"B", TFieldType::ftBoolean},         {"F", TFieldType::ftFloat},
                    {"C", TFieldType::ftCurrency},        {"D", TFieldType::ftBCD, 18, 4},
                    {"FD", TFieldType::ftFMTBcd, 40, 10}, {"DA", TFieldType::ftDate},
                    {"TI", TFieldType::ftTime},           {"DT", TFieldType::ftDateTime},
                    {"BIN", TFieldType::ftBlob},          {"MEMO", TFieldType::ftMemo},
                    {"WMEMO", TFieldType::ftWideMemo},    {"PIC", TFieldType::ftGraphic}});
  t.Append();
  t.SetAsString("S", "line1\r\nline2 \"q\" <&> \t end");
  t.SetAsString("WS", "Привет");
  t.SetAsString("G", "{0E984725-C51C-4BF4-9960-E1C80E27ABA0}");
  t.SetAsString("I2", "-32768");
  t.SetAsString("U2", "32767");
  t.SetAsString("I4", "-2147483648");
  t.SetAsString("AI", "17");
  t.SetAsString("I8", "9223372036854775807");
  t.SetAsString("B", "false");
  t.SetValue(10, 0.1 + 0.2);
  t.SetAsString("C", "-1234.5678");
  t.SetAsString("D", "-12345678901234.5678");
  t.SetAsString("FD", "123456789012345678901234567890.0000000001");
  t.SetAsString("DA", "0001-01-01");
  t.SetAsString("TI", "23:59:59.999");
  t.SetAsString("DT", "9999-12-31 23:59:59");
  t.SetValue(17, std::string("\0\xFF\x80 bytes", 9));
  t.SetAsString("MEMO", "многострочный\r\nтекст");
  t.SetAsString("WMEMO", "wide 𝄞");
  t.SetValue(20, std::string(5000, '\x89'));
  t.Post();
  t.Append();  // a row of nulls
  t.Post();

  TMemDataWithXML back;
  back.LoadFromString(WriteDataPacket(t, true, false));
  EXPECT_EQ(Snapshot(back), Snapshot(t));
  EXPECT_EQ(back.Cell(0, 10), TValue(0.1 + 0.2));  // the shortest exact text reads back the same double
  EXPECT_EQ(back.Cell(0, 17), t.Cell(0, 17));
  EXPECT_EQ(back.Cell(0, 19), t.Cell(0, 19));

  // What the token table changes on the way: GUID to text of width 38, unsigned 16-bit to signed,
  // auto-increment to plain 32-bit.
  const std::vector<std::pair<int, TFieldType>> kinds = {
      {1, TFieldType::ftString},   {2, TFieldType::ftWideString}, {3, TFieldType::ftString},
      {5, TFieldType::ftSmallint}, {7, TFieldType::ftInteger},    {11, TFieldType::ftCurrency},
      {12, TFieldType::ftBCD},     {13, TFieldType::ftFMTBcd},    {19, TFieldType::ftWideMemo},
      {20, TFieldType::ftGraphic}};
  for (const auto& [col, type] : kinds) EXPECT_EQ(back.Field(col).DataType, type) << back.Field(col).Name;
  EXPECT_EQ(back.Field(3).Size, 38);
  EXPECT_EQ(back.Field(13).Size, 40);
  EXPECT_EQ(back.Field(13).Scale, 10);
}

// A DATAPACKET element inside a document parsed already (an answer's) reads as its packet's text does.
TEST(ReadDataPacket, AnElementOfAParsedDocumentReadsLikeItsText) {
  TMemDataWithXML source;
  test::FillAwkwardTable(source);
  pugi::xml_document answer;
  ParseXmlPacket("<PACKET><DATAOUT><DATASET name=\"T\">" + WriteTableRowsElement(source, true, 3) +
                     "</DATASET></DATAOUT></PACKET>",
                 answer);
  TMemDataWithXML fromText, fromElement;
  fromText.LoadFromString(WriteTableRows(source, true, false));
  fromElement.LoadFromElement(
      answer.document_element().child("DATAOUT").child("DATASET").child("DATAPACKET"));
  ASSERT_EQ(fromElement.FieldCount(), fromText.FieldCount());
  for (int c = 1; c < fromText.FieldCount(); ++c) {
    EXPECT_EQ(fromElement.Field(c).Name, fromText.Field(c).Name);
    EXPECT_EQ(fromElement.Field(c).DataType, fromText.Field(c).DataType) << fromText.Field(c).Name;
  }
  EXPECT_EQ(Snapshot(fromElement), Snapshot(fromText));
  EXPECT_EQ(fromElement.RecordCount(), 3);
  EXPECT_TRUE(fromElement.Active());
  EXPECT_EQ(fromElement.CountChange(), 0);

  // No element, or another one, is no data packet.
  for (const pugi::xml_node& node : {pugi::xml_node(), answer.document_element()}) {
    try {
      fromElement.LoadFromElement(node);
      ADD_FAILURE() << "no error";
    } catch (const EDataPacketError& e) {
      EXPECT_STREQ(e.what(), "Mismatch in datapacket.");
    }
    EXPECT_FALSE(fromElement.IsLoadData());
  }
}

TEST(ReadDataPacket, DateTimeMillisecondsAreNotCarriedButTimeMillisecondsAre) {
  TMemDataWithXML t;
  DefineColumns(t, {{"DT", TFieldType::ftDateTime}, {"T", TFieldType::ftTime}});
  AddRow(t, {{"DT", "2015-03-07 13:45:07.123"}, {"T", "13:45:07.123"}});
  TMemDataWithXML back;
  back.LoadFromString(WriteDataPacket(t, true, false));
  EXPECT_EQ(back.CellText(0, 1), "2015-03-07 13:45:07");
  EXPECT_EQ(back.CellText(0, 2), "13:45:07.123");
}

TEST(ReadDataPacket, TokenTable) {
  TMemDataWithXML t;
  t.LoadFromString(
      Packet("<FIELD attrname=\"A\" fieldtype=\"r4\"/>"
             "<FIELD attrname=\"B\" fieldtype=\"r4\" SUBTYPE=\"Money\"/>"
             "<FIELD attrname=\"C\" fieldtype=\"r8\" SUBTYPE=\"money\"/>"
             "<FIELD attrname=\"D\" fieldtype=\"ui1\"/>"
             "<FIELD attrname=\"E\" fieldtype=\"i1\"/>"
             "<FIELD attrname=\"F\" fieldtype=\"fixed\"/>"
             "<FIELD attrname=\"G\" fieldtype=\"string\" SUBTYPE=\"Guid\" WIDTH=\"0\"/>"
             "<FIELD attrname=\"H\" fieldtype=\"string.uni\" WIDTH=\"7\"/>"
             "<FIELD attrname=\"I\" fieldtype=\"date\"/>",
             "<ROW A=\"1,25\" B=\"2.5\" D=\"511\" E=\"-1\" F=\"3,10\" I=\"20150307\"/>"));
  const std::vector<TFieldType> expected = {
      TFieldType::ftFloat,  TFieldType::ftCurrency,   TFieldType::ftFloat,
      TFieldType::ftByte,   TFieldType::ftShortint,   TFieldType::ftBCD,
      TFieldType::ftString, TFieldType::ftWideString, TFieldType::ftDate};
  ASSERT_EQ(t.FieldCount(), 10);
  for (int c = 1; c < t.FieldCount(); ++c) EXPECT_EQ(t.Field(c).DataType, expected[c - 1u]) << c;
  EXPECT_EQ(t.Field(8).Size, 7);
  EXPECT_EQ(Snapshot(t),
            (TRows{{"1.25", "2.5", "<null>", "255", "-1", "3.1", "<null>", "<null>", "2015-03-07"}}));
}

TEST(ReadDataPacket, FailureMessages) {
  struct TCase {
    std::string Packet;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"<?xml version=\"1.0\"?><DATA/>", "Mismatch in datapacket."},
      {"<DATAPACKET><METADATA><PARAMS CHANGE_LOG=\"1 0 4\"/><FIELDS/></METADATA></DATAPACKET>",
       "Error: DataSet не упакован должным образом (MergeChangeLog или ApplayUpdate не применен). \r\n"
       "Данные не загружены."},
      {Packet("<FIELD attrname=\"A\" fieldtype=\"bin.hex\"/>", ""),
       "Invalid parameter.(attrname =\"bin.hex\" SUBTYPE=\"?\")"},
      {Packet("<FIELD attrname=\"A\" fieldtype=\"bin.hex\" SUBTYPE=\"binary\"/>", ""),
       "Invalid parameter.(attrname =\"bin.hex\" SUBTYPE=\"?\")"},
      {Packet("<FIELD attrname=\"A\" fieldtype=\"string\"/>", ""), "Invalid parameter.(Not parameter WIDTH)"},
      {Packet("<FIELD attrname=\"A\" fieldtype=\"string.uni\"/>", ""),
       "Invalid parameter.(Not parameter WIDTH)"},
      {Packet("<FIELD attrname=\"A\" fieldtype=\"String\" WIDTH=\"5\"/>", ""),
       "Invalid field type. (fieldtype=\"String)\""},
      {Packet("<FIELD attrname=\"A\" fieldtype=\"date\"/>", "<ROW A=\"20150307T13:45:07\"/>"),
       "Invalid argument to date encode 20150307T13:45:07"},
      {Packet("<FIELD attrname=\"A\" fieldtype=\"i4\"/>", "<ROW A=\"x1\"/>"),
       "'x1' is not a valid integer value"},
      {Packet("<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"99999999999\"/>", ""),
       "'99999999999' is not a valid integer value"},
      {Packet("<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"a\" fieldtype=\"i4\"/>", ""),
       "Duplicate field name 'a'"},
      {Packet("<FIELD attrname=\"RecID\" fieldtype=\"i4\"/>", ""), "Duplicate field name 'RecID'"},
      {Packet("<FIELD fieldtype=\"i4\"/>", ""), "Field name missing"},
  };
  for (const auto& c : cases) {
    TMemDataWithXML t;
    EXPECT_EQ(ErrorOf(t, c.Packet), c.Message) << c.Packet;
    EXPECT_FALSE(t.IsLoadData());
  }
}

TEST(ReadDataPacket, WhatWasReadBeforeAnErrorStays) {
  TMemDataWithXML t;
  const std::string packet =
      Packet("<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"B\" fieldtype=\"i2\"/>",
             "<ROW A=\"1\" B=\"1\"/><ROW A=\"2\" B=\"70000\"/><ROW A=\"3\"/>");
  EXPECT_EQ(ErrorOf(t, packet),
            "70000 is not a valid value for field 'B'. The allowed range is -32768 to 32767");
  // The row that failed stays in insert mode with what it had so far; nothing was logged.
  EXPECT_EQ(t.State(), TDataSetState::dsInsert);
  EXPECT_EQ(Snapshot(t), (TRows{{"1", "1"}, {"2", "<null>"}}));
  EXPECT_EQ(t.CountChange(), 0);
  EXPECT_FALSE(t.ControlsDisabled());

  // Columns described before a bad description stay too.
  TMemDataWithXML u;
  ErrorOf(u, Packet("<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"B\" fieldtype=\"?\"/>", ""));
  EXPECT_EQ(u.FieldCount(), 2);
  EXPECT_FALSE(u.Active());
}

TEST(ReadDataPacket, PartsOfTheDocumentThatAreMissing) {
  TMemDataWithXML t;
  DefineColumns(t, {{"KEEP", TFieldType::ftInteger}});
  AddRow(t, {{"KEEP", "1"}});

  std::istringstream empty;
  t.ReadDataPacket(empty);  // an empty stream leaves the table untouched
  EXPECT_EQ(t.RecordCount(), 1);

  t.ReadDataPacket(std::string_view("<DATAPACKET/>"));  // no METADATA: columns untouched, no error
  EXPECT_EQ(t.FieldCount(), 2);
  EXPECT_EQ(t.RecordCount(), 1);

  t.LoadFromString("<DATAPACKET><METADATA/></DATAPACKET>");  // no FIELDS: columns dropped, nothing read
  EXPECT_EQ(t.FieldCount(), 1);
  EXPECT_FALSE(t.Active());

  t.LoadFromString(
      "<DATAPACKET><METADATA><FIELDS><F attrname=\"X\" fieldtype=\"i4\"/></FIELDS></METADATA>"
      "</DATAPACKET>");  // no ROWDATA: columns made, table stays closed
  EXPECT_EQ(t.FieldCount(), 2);
  EXPECT_FALSE(t.Active());

  t.LoadFromString(Packet("<FIELD attrname=\"X\" fieldtype=\"i4\"/>", ""));  // empty ROWDATA: open, no rows
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST(ReadDataPacket, KeepColumns) {
  TMemDataWithXML t;
  t.SetClearFieldDefs(false);
  DefineColumns(t, {{"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 10}});
  AddRow(t, {{"ID", "1"}, {"NAME", "old"}});

  // No description names an existing column: nothing is read, the rows stay.
  t.ReadDataPacket(Packet("<FIELD attrname=\"OTHER\" fieldtype=\"i4\"/>", "<ROW OTHER=\"5\"/>"));
  EXPECT_EQ(Snapshot(t), (TRows{{"1", "old"}}));

  // One description names a column (letter case ignored there): rows are read into the kept columns, whose
  // values are matched by exact attribute name.
  t.LoadFromString(Packet("<FIELD attrname=\"id\" fieldtype=\"string\" WIDTH=\"3\"/>",
                          "<ROW id=\"7\" ID=\"8\" NAME=\"new\"/><ROW ID=\"9\"/>"));
  EXPECT_EQ(t.FieldCount(), 3);
  EXPECT_EQ(t.Field(1).DataType, TFieldType::ftInteger);
  EXPECT_EQ(Snapshot(t), (TRows{{"8", "new"}, {"9", "<null>"}}));
  EXPECT_EQ(t.CountChange(), 0);
}

TEST(ReadDataPacket, WhollyPackedPacketReadsLikeThePlainOne) {
  TMemDataWithXML t;
  DefineColumns(t, {{"A", TFieldType::ftString, 5}, {"B", TFieldType::ftMemo}});
  AddRow(t, {{"A", "x"}, {"B", "memo"}});
  AddRow(t, {{"A", "y"}});
  TMemDataWithXML plain, packed;
  plain.LoadFromString(WriteDataPacket(t, true, false));
  packed.LoadFromString(WriteDataPacket(t, true, true));
  EXPECT_EQ(Snapshot(packed), Snapshot(plain));
  EXPECT_EQ(Snapshot(packed), Snapshot(t));

  // A packed text that inflates to nothing is not a packet: the bytes are parsed as they are and fail.
  EXPECT_THROW(packed.LoadFromString(PackBlob("")), EXmlError);
  // A damaged packed packet is an error, not a crash.
  std::string damaged = WriteDataPacket(t, true, true);
  damaged.resize(40);
  EXPECT_THROW(packed.LoadFromString(damaged), EZlibError);
}

TEST(ReadDataPacket, BlobValuesWithAndWithoutUnpacking) {
  TMemDataWithXML t;
  DefineColumns(t, {{"B", TFieldType::ftBlob}, {"W", TFieldType::ftWideMemo}});
  AddRow(t, {{"B", "bytes"}, {"W", "wide"}});
  const std::string packet = WriteDataPacket(t, true, false);

  TMemDataWithXML raw;
  raw.SetAutoUnpackBlob(false);
  raw.LoadFromString(packet);
  const std::string packedText = raw.CellText(0, 1);
  EXPECT_TRUE(packedText.starts_with("egAPAGwAaQBiABAA"));
  // Written again, the packed text is not packed a second time.
  TMemDataWithXML again;
  again.LoadFromString(WriteDataPacket(raw, true, false));
  EXPECT_EQ(Snapshot(again), Snapshot(t));

  // Unpacked values that were never packed fall back to their text.
  TMemDataWithXML plain;
  plain.LoadFromString(
      Packet("<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
             "<FIELD attrname=\"W\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>",
             "<ROW B=\"plain\" W=\"Ж\"/>"));
  EXPECT_EQ(plain.Cell(0, 1), TValue(std::string("plain")));
  EXPECT_EQ(plain.Cell(0, 2), TValue(std::string("\x16\x04")));
}

TEST(ReadDataPacket, LenientAboutNamesStrictAboutXml) {
  TMemDataWithXML t;
  // Any element name under FIELDS and ROWDATA; attributes in any order; the first of a repeated name wins;
  // CR LF inside a value is kept; text and comments between elements are ignored.
  t.LoadFromString(
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<DATAPACKET><METADATA><FIELDS>text<X attrname=\"A\" "
      "fieldtype=\"i4\"/><!-- c --><Y attrname=\"B\" fieldtype=\"string\" WIDTH=\"9\"/></FIELDS>"
      "</METADATA><ROWDATA><R B=\"x&#13;&#10;y\" A=\"1\" B=\"second\"/><ROW B=\"two\r\nlines\" "
      "Z=\"\"/></ROWDATA>"
      "</DATAPACKET>");
  EXPECT_EQ(Snapshot(t), (TRows{{"1", "x\r\ny"}, {"<null>", "two\r\nlines"}}));
  EXPECT_EQ(t.RecNo(), 0);

  EXPECT_THROW(t.LoadFromString("not xml at all"), EXmlError);
  EXPECT_THROW(t.LoadFromString("<DATAPACKET><METADATA>"), EXmlError);
  // No DTD, so no entity can be defined, expanded or fetched.
  EXPECT_THROW(t.LoadFromString("<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY e SYSTEM "
                                "\"file:///etc/passwd\">]><DATAPACKET>&e;</DATAPACKET>"),
               EXmlError);
}

}  // namespace
}  // namespace qel
