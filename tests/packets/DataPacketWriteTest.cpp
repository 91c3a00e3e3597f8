#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TableFixture.h"
#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

using test::AddRow;
using test::DefineColumns;

const std::string kHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET version=\"2.0\" ";

TEST(WriteDataPacket, ExactLayoutOfEveryDescribedKind) {
  TMemDataWithXML t;
  DefineColumns(t, {{"NAME", TFieldType::ftString, 20},
                    {"ID", TFieldType::ftInteger},
                    {"FLAG", TFieldType::ftBoolean},
                    {"WHEN", TFieldType::ftDateTime},
                    {"AT", TFieldType::ftTime},
                    {"PRICE", TFieldType::ftCurrency},
                    {"AMOUNT", TFieldType::ftBCD, 10, 2},
                    {"G", TFieldType::ftGuid, 38},
                    {"W", TFieldType::ftWord},
                    {"SMALL", TFieldType::ftShortint},
                    {"DOC", TFieldType::ftMemo}});
  t.Append();
  t.SetValue(1, std::string("a&b<c>\"d\"\r\ne\tf"));
  t.SetAsString("ID", "-5");
  t.SetAsString("FLAG", "true");
  t.SetAsString("WHEN", "2015-03-07 13:45:07.123");
  t.SetAsString("AT", "13:45:07.123");
  t.SetAsString("PRICE", "12.5");
  t.SetAsString("AMOUNT", "1234.50");
  t.SetAsString("G", "{0E984725-C51C-4BF4-9960-E1C80E27ABA0}");
  t.SetAsString("W", "65535");
  t.SetAsString("SMALL", "3");
  t.SetAsString("DOC", "Hello, packed world!");
  t.Post();
  AddRow(t, {{"ID", "7"}, {"DOC", ""}});

  const std::string expected =
      kHead +
      "AutoBlobPack=\"true\">\r\n"
      "\t<METADATA>\r\n"
      "\t\t<FIELDS>\r\n"
      "\t\t\t<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"20\"/>\r\n"
      "\t\t\t<FIELD attrname=\"ID\" fieldtype=\"i4\"/>\r\n"
      "\t\t\t<FIELD attrname=\"FLAG\" fieldtype=\"boolean\"/>\r\n"
      "\t\t\t<FIELD attrname=\"WHEN\" fieldtype=\"dateTime\"/>\r\n"
      "\t\t\t<FIELD attrname=\"AT\" fieldtype=\"time\"/>\r\n"
      "\t\t\t<FIELD attrname=\"PRICE\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>\r\n"
      "\t\t\t<FIELD attrname=\"AMOUNT\" fieldtype=\"fixed\" WIDTH=\"10\" DECIMALS=\"2\"/>\r\n"
      "\t\t\t<FIELD attrname=\"G\" fieldtype=\"string\" SUBTYPE=\"Guid\" WIDTH=\"38\"/>\r\n"
      "\t\t\t<FIELD attrname=\"W\" fieldtype=\"i2\"/>\r\n"
      "\t\t\t<FIELD attrname=\"DOC\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\r\n"
      "\t\t</FIELDS>\r\n"
      "\t</METADATA>\r\n"
      "\t<ROWDATA>\r\n"
      "\t\t<ROW NAME=\"a&amp;b&lt;c&gt;&quot;d&quot;\r\ne\tf\" ID=\"-5\" FLAG=\"TRUE\" "
      "WHEN=\"2015-03-07T13:45:07\" "
      "AT=\"13:45:07123\" PRICE=\"12.5\" AMOUNT=\"1234.5\" G=\"{0E984725-C51C-4BF4-9960-E1C80E27ABA0}\" "
      "W=\"65535\" DOC=\"egAPAGwAaQBiABAAeJzzSM3JyddRKEhMzk5NUSjPL8pJUQQASl0HEg==\"/>\r\n"
      "\t\t<ROW ID=\"7\"/>\r\n"
      "\t</ROWDATA>\r\n"
      "</DATAPACKET>";
  EXPECT_EQ(WriteDataPacket(t, true, false), expected);
}

TEST(WriteDataPacket, EmptyElementsForNoColumnsAndNoRows) {
  TMemDataWithXML t;
  t.Open();
  EXPECT_EQ(WriteDataPacket(t, false, false), kHead +
                                                  "AutoBlobPack=\"false\">\r\n"
                                                  "\t<METADATA>\r\n"
                                                  "\t\t<FIELDS/>\r\n"
                                                  "\t</METADATA>\r\n"
                                                  "\t<ROWDATA/>\r\n"
                                                  "</DATAPACKET>");
}

TEST(WriteDataPacket, RefusesColumnNamesThatCannotBeAttributeNames) {
  // A packet may bring any "attrname"; writing it back as an attribute name would break the document.
  TMemDataWithXML t;
  t.LoadFromString(
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A B\" fieldtype=\"i4\"/></FIELDS>"
      "</METADATA><ROWDATA/></DATAPACKET>");
  try {
    WriteDataPacket(t, true, false);
    FAIL() << "no error";
  } catch (const EDataPacketError& e) {
    EXPECT_STREQ(e.what(), "Invalid column name for a data packet: 'A B'");
  }
  TMemDataWithXML named;
  DefineColumns(named, {{"ИМЯ_1.x-y", TFieldType::ftInteger}, {"_a:b", TFieldType::ftInteger}});
  EXPECT_NO_THROW(WriteDataPacket(named, true, false));
}

TEST(WriteDataPacket, BlobsWithoutPacking) {
  TMemDataWithXML t;
  DefineColumns(t, {{"B", TFieldType::ftBlob},
                    {"M", TFieldType::ftMemo},
                    {"WM", TFieldType::ftWideMemo},
                    {"P", TFieldType::ftGraphic},
                    {"S", TFieldType::ftString, 0}});
  t.Append();
  t.SetValue(1, std::string("\x01\x02 <&>"));
  t.SetAsString("M", "memo text");
  t.SetAsString("WM", "Жук");  // held as UTF-16LE, written as its text
  t.SetValue(4, std::string());
  t.SetAsString("S", "");
  t.Post();
  const std::string packet = WriteDataPacket(t, false, false);
  EXPECT_NE(packet.find("<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"),
            std::string::npos);
  EXPECT_NE(packet.find("<FIELD attrname=\"WM\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>"),
            std::string::npos);
  EXPECT_NE(packet.find("<FIELD attrname=\"P\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"/>"),
            std::string::npos);
  EXPECT_NE(packet.find("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"0\"/>"), std::string::npos);
  // The zero-byte picture writes no attribute; an empty text is a value and does.
  EXPECT_NE(packet.find("<ROW B=\"\x01\x02 &lt;&amp;&gt;\" M=\"memo text\" WM=\"Жук\" S=\"\"/>"),
            std::string::npos)
      << packet;

  TMemDataWithXML packed;
  packed.CopyFrom(t);
  const std::string withPacking = WriteDataPacket(packed, true, false);
  std::string bytes;
  const auto wmAt = withPacking.find("WM=\"") + 4;
  ASSERT_TRUE(UnpackBlob(withPacking.substr(wmAt, withPacking.find('"', wmAt) - wmAt), bytes));
  EXPECT_EQ(bytes, "\x16\x04\x43\x04\x3A\x04");  // UTF-16LE of "Жук"
}

TEST(WriteDataPacket, PackOutPacksTheWholePacket) {
  TMemDataWithXML t;
  DefineColumns(t, {{"A", TFieldType::ftInteger}});
  AddRow(t, {{"A", "1"}});
  const std::string packed = WriteDataPacket(t, true, true);
  EXPECT_TRUE(packed.starts_with("egAPAGwAaQBiABAA"));
  std::string plain;
  ASSERT_TRUE(UnpackBlob(packed, plain));
  EXPECT_EQ(plain, WriteDataPacket(t, true, false));
}

TEST(WriteDataPacket, LeavesTheTableOnItsFirstRowWithAPendingEditPosted) {
  TMemDataWithXML t;
  DefineColumns(t, {{"A", TFieldType::ftInteger}});
  AddRow(t, {{"A", "1"}});
  AddRow(t, {{"A", "2"}});
  t.Edit();
  t.SetAsString("A", "3");
  const std::string packet = WriteDataPacket(t, true, false);
  EXPECT_NE(packet.find("<ROW A=\"3\"/>"), std::string::npos);
  EXPECT_EQ(t.RecNo(), 0);
  EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(t.ControlsDisabled());
}

TEST(WriteDataPacket, DeltaModeWritesLoggedRowsThenDeletedOnes) {
  TMemDataWithXML source;
  DefineColumns(source, {{"GUIDSTRING", TFieldType::ftGuid, 38}, {"STATUS", TFieldType::ftInteger}});
  for (const char* g : {"{1}", "{2}", "{3}"}) AddRow(source, {{"GUIDSTRING", g}, {"STATUS", "1"}});
  TMemDataWithXML t;
  t.LoadFromString(WriteDataPacket(source, true, false));
  t.MoveTo(1);
  t.Edit();
  t.SetAsString("STATUS", "2");
  t.Post();
  t.MoveTo(0);
  t.Delete();
  AddRow(t, {{"GUIDSTRING", "{4}"}, {"STATUS", "1"}});

  EXPECT_EQ(WriteDataPacket(t, true, false, true),
            kHead +
                "AutoBlobPack=\"true\">\r\n"
                "\t<METADATA>\r\n"
                "\t\t<FIELDS>\r\n"
                "\t\t\t<FIELD attrname=\"GUIDSTRING\" fieldtype=\"string\" WIDTH=\"38\"/>\r\n"
                "\t\t\t<FIELD attrname=\"STATUS\" fieldtype=\"i4\"/>\r\n"
                "\t\t</FIELDS>\r\n"
                "\t</METADATA>\r\n"
                "\t<ROWDATA>\r\n"
                "\t\t<ROW GUIDSTRING=\"{2}\" STATUS=\"2\"/>\r\n"
                "\t\t<ROW GUIDSTRING=\"{4}\" STATUS=\"1\"/>\r\n"
                "\t\t<ROW GUIDSTRING=\"{1}\" STATUS=\"0\"/>\r\n"
                "\t</ROWDATA>\r\n"
                "</DATAPACKET>");
  // Only in-memory tables with a log have a delta: a plain table writes every row.
  TMemData plain;
  plain.CopyFrom(t);
  EXPECT_EQ(WriteDataPacket(plain, true, false, true), WriteDataPacket(plain, true, false, false));
}

// A table that is not an in-memory table, e.g. the rows of a query: values are handed over as views.
class TVectorSource : public TPacketSource {
 public:
  std::vector<TFieldDef> Defs;
  std::vector<std::vector<TValue>> Rows;
  int Scans = 0;
  int FieldCount() const override { return static_cast<int>(Defs.size()); }
  const TFieldDef& Field(int index) const override { return Defs.at(static_cast<std::size_t>(index)); }
  bool First() override {
    ++Scans;
    FRow = 0;
    return !Rows.empty();
  }
  bool Next() override { return ++FRow < Rows.size(); }
  TValueView Value(int index) const override { return ViewOf(Rows[FRow][static_cast<std::size_t>(index)]); }

 private:
  std::size_t FRow = 0;
};

TEST(WriteDataPacket, ForeignSourceIsWrittenTheSameWay) {
  TVectorSource src;
  src.Defs = {
      {"ID", TFieldType::ftLargeint}, {"PRICE", TFieldType::ftBCD, 12, 3}, {"WHEN", TFieldType::ftDateTime}};
  src.Rows = {{int64_t{1}, 2.5, std::string("2015-03-07T13:45:07")},
              {TValue{}, std::string("-0.125"), TValue{}}};
  const std::string packet = WriteDataPacket(src, true, false);
  EXPECT_NE(packet.find("<FIELD attrname=\"PRICE\" fieldtype=\"fixed\" WIDTH=\"12\" DECIMALS=\"3\"/>"),
            std::string::npos);
  EXPECT_NE(packet.find("\r\n\t\t<ROW ID=\"1\" PRICE=\"2.5\" WHEN=\"2015-03-07T13:45:07\"/>\r\n\t\t<ROW "
                        "PRICE=\"-0.125\"/>"),
            std::string::npos);

  TMemDataWithXML back;
  back.LoadFromString(packet);
  EXPECT_EQ(back.Field(2).DataType, TFieldType::ftBCD);
  EXPECT_EQ(back.CellText(1, 2), "-0.125");
}

}  // namespace
}  // namespace qel
