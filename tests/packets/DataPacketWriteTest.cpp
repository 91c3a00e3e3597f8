/*
 * Exercises the writers that turn a table, or a foreign row source, into data-packet XML text.
 * WriteDataPacket produces a whole document, starting with kHead, using CRLF line ends and tab
 * indentation, with METADATA describing each column and ROWDATA holding one ROW per record.
 * WriteTableRows must give the same bytes without moving or notifying the table.
 * WriteTableRowsElement and WriteDataPacketElement write the packet element indented for a given
 * depth inside another document. Large generated samples compare each value's text and each
 * escaped attribute against AppendPacketText and the XML layer's escaper.
 */
#include <gtest/gtest.h>

#include "codec/XmlText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "TableFixture.h"
#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "packets/FieldValue.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

using test::TVectorSource;

using test::AddRow;
using test::DefineColumns;

// Shared prefix of every standalone packet: a UTF-8 byte-order mark, the XML declaration, CRLF and
// the opening DATAPACKET tag up to AutoBlobPack, whose value each test appends because it follows
// the second writer argument.
const std::string kHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET version=\"2.0\" ";

// Each column kind maps to a fieldtype plus optional SUBTYPE, WIDTH and DECIMALS. The expected row
// shows the value conversions as written: "true" becomes TRUE, "1234.50" becomes 1234.5, and a
// memo is packed because AutoBlobPack is on.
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
                    {"BYTE", TFieldType::ftByte},
                    {"DOC", TFieldType::ftMemo}});
  t.Append();
  // Set by index so the raw text is stored as given. In the output only &, <, > and " become
  // entities, while the CR, LF and tab stay as literal bytes inside the attribute.
  t.SetValue(1, std::string("a&b<c>\"d\"\r\ne\tf"));
  t.SetAsString("ID", "-5");
  t.SetAsString("FLAG", "true");
  // A dateTime is written to whole seconds, so the .123 here is absent from WHEN in the expected
  // row.
  t.SetAsString("WHEN", "2015-03-07 13:45:07.123");
  // A time keeps its milliseconds as three digits glued to the seconds with no separator, giving
  // 13:45:07123.
  t.SetAsString("AT", "13:45:07.123");
  t.SetAsString("PRICE", "12.5");
  t.SetAsString("AMOUNT", "1234.50");
  t.SetAsString("G", "{0E984725-C51C-4BF4-9960-E1C80E27ABA0}");
  t.SetAsString("W", "32767");
  t.SetAsString("SMALL", "-3");
  t.SetAsString("BYTE", "200");
  t.SetAsString("DOC", "Hello, packed world!");
  t.Post();
  // Only ID is written for this row: the other cells are null and the empty memo writes no
  // attribute either.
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
      "\t\t\t<FIELD attrname=\"SMALL\" fieldtype=\"i1\"/>\r\n"
      "\t\t\t<FIELD attrname=\"BYTE\" fieldtype=\"ui1\"/>\r\n"
      "\t\t\t<FIELD attrname=\"DOC\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\r\n"
      "\t\t</FIELDS>\r\n"
      "\t</METADATA>\r\n"
      "\t<ROWDATA>\r\n"
      "\t\t<ROW NAME=\"a&amp;b&lt;c&gt;&quot;d&quot;\r\ne\tf\" ID=\"-5\" FLAG=\"TRUE\" "
      "WHEN=\"2015-03-07T13:45:07\" "
      "AT=\"13:45:07123\" PRICE=\"12.5\" AMOUNT=\"1234.5\" G=\"{0E984725-C51C-4BF4-9960-E1C80E27ABA0}\" "
      "W=\"32767\" SMALL=\"-3\" BYTE=\"200\" "
      "DOC=\"egAPAGwAaQBiABAAeJzzSM3JyddRKEhMzk5NUSjPL8pJUQQASl0HEg==\"/>\r\n"
      "\t\t<ROW ID=\"7\"/>\r\n"
      "\t</ROWDATA>\r\n"
      "</DATAPACKET>";
  // AutoBlobPack on and the whole packet left unpacked.
  EXPECT_EQ(WriteDataPacket(t, true, false), expected);
}

TEST(WriteDataPacket, EmptyElementsForNoColumnsAndNoRows) {
  TMemDataWithXML t;
  // Opening without defining any column gives the empty case, where FIELDS and ROWDATA are written
  // self-closed.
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
  // Loading accepts a column name containing a space, so the refusal has to come from the writer.
  t.LoadFromString(
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A B\" fieldtype=\"i4\"/></FIELDS>"
      "</METADATA><ROWDATA/></DATAPACKET>");
  // The writer throws EDataPacketError quoting the offending name, rather than producing a
  // document that would not parse.
  try {
    WriteDataPacket(t, true, false);
    FAIL() << "no error";
  } catch (const EDataPacketError& e) {
    EXPECT_STREQ(e.what(), "Invalid column name for a data packet: 'A B'");
  }
  TMemDataWithXML named;
  // Non-ASCII letters, digits, '.', '-', ':' and a leading underscore are all allowed in attribute
  // names, so these must write.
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
  // Raw bytes plus markup characters: unpacked, they come out as the same bytes with only the
  // markup escaped.
  t.SetValue(1, std::string("\x7F\xC2\x80 <&>"));
  t.SetAsString("M", "memo text");
  t.SetAsString("WM", "Жук");  // held as UTF-16LE, written as its text
  // Column 4 is P. Storing a zero-byte value there is what makes the attribute disappear from the
  // row.
  t.SetValue(4, std::string());
  t.SetAsString("S", "");
  t.Post();
  // With AutoBlobPack off, blob and memo values are written as text, not packed.
  const std::string packet = WriteDataPacket(t, false, false);
  EXPECT_NE(packet.find("<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"),
            std::string::npos);
  EXPECT_NE(packet.find("<FIELD attrname=\"WM\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>"),
            std::string::npos);
  EXPECT_NE(packet.find("<FIELD attrname=\"P\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"/>"),
            std::string::npos);
  // A string column of width 0 still writes WIDTH="0".
  EXPECT_NE(packet.find("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"0\"/>"), std::string::npos);
  // The zero-byte picture writes no attribute; an empty text is a value and does.
  EXPECT_NE(packet.find("<ROW B=\"\x7F\xC2\x80 &lt;&amp;&gt;\" M=\"memo text\" WM=\"Жук\" S=\"\"/>"),
            std::string::npos)
      << packet;

  // The same rows written with packing on. The WM value then unpacks to the stored bytes rather
  // than to the shown text.
  TMemDataWithXML packed;
  packed.CopyFrom(t);
  const std::string withPacking = WriteDataPacket(packed, true, false);
  std::string bytes;
  // Adding 4 skips past WM=" to the first character of the packed value.
  const auto wmAt = withPacking.find("WM=\"") + 4;
  ASSERT_TRUE(UnpackBlob(withPacking.substr(wmAt, withPacking.find('"', wmAt) - wmAt), bytes));
  EXPECT_EQ(bytes, "\x16\x04\x43\x04\x3A\x04");  // UTF-16LE of "Жук"
}

TEST(WriteDataPacket, PackOutPacksTheWholePacket) {
  TMemDataWithXML t;
  DefineColumns(t, {{"A", TFieldType::ftInteger}});
  AddRow(t, {{"A", "1"}});
  const std::string packed = WriteDataPacket(t, true, true);
  // The packed packet starts with the same leading characters as the packed DOC value in the first
  // test.
  EXPECT_TRUE(packed.starts_with("egAPAGwAaQBiABAA"));
  std::string plain;
  ASSERT_TRUE(UnpackBlob(packed, plain));
  // Unpacking the whole packed text gives exactly the unpacked packet, so packing wraps the
  // finished document.
  EXPECT_EQ(plain, WriteDataPacket(t, true, false));
}

TEST(WriteDataPacket, LeavesTheTableOnItsFirstRowWithAPendingEditPosted) {
  TMemDataWithXML t;
  DefineColumns(t, {{"A", TFieldType::ftInteger}});
  AddRow(t, {{"A", "1"}});
  AddRow(t, {{"A", "2"}});
  // Left in edit mode with a changed value, to show that WriteDataPacket posts the edit before
  // writing.
  t.Edit();
  t.SetAsString("A", "3");
  const std::string packet = WriteDataPacket(t, true, false);
  EXPECT_NE(packet.find("<ROW A=\"3\"/>"), std::string::npos);
  // After writing, the table sits on record 0 in browse state with controls enabled again,
  // whatever position and state it had before.
  EXPECT_EQ(t.RecNo(), 0);
  EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(t.ControlsDisabled());
}

// A worker writes a table a grid shows: nothing of the table may move, and no listener may hear anything.
TEST(WriteTableRows, SameBytesWithoutTouchingTheTable) {
  // Counts every notification a listener can receive, so any reset, row change or cursor move made
  // by the writer shows up.
  struct TCounter : TTableListener {
    int heard = 0;
    void TableAboutToBeReset() override { ++heard; }
    void RowChanged(int) override { ++heard; }
    void CurrentRowChanged(int) override { ++heard; }
  } listener;
  TMemDataWithXML t;
  DefineColumns(t,
                {{"A", TFieldType::ftInteger}, {"B", TFieldType::ftString, 20}, {"C", TFieldType::ftBlob}});
  for (int i = 0; i < 100; ++i) AddRow(t, {{"A", std::to_string(i)}, {"B", "row " + std::to_string(i)}});
  const std::string stored = WriteTableRows(t, true, false);
  // Same arguments, same bytes as WriteDataPacket. C is a null blob in every row, so no C
  // attribute appears.
  EXPECT_EQ(stored, WriteDataPacket(t, true, false));

  t.MoveTo(1);
  t.Edit();
  t.SetAsString("A", "777");
  // Attached only after the edit starts, so the only notifications counted are ones the writer
  // itself would cause.
  t.AddListener(&listener);
  // The row being edited is written as the grid shows it, and stays being edited.
  EXPECT_NE(WriteTableRows(t, true, false).find("<ROW A=\"777\" B=\"row 1\"/>"), std::string::npos);
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_EQ(t.State(), TDataSetState::dsEdit);
  // Position, edit state and listener silence all hold: WriteTableRows reads the cells without
  // navigating.
  EXPECT_EQ(listener.heard, 0);
  t.RemoveListener(&listener);

  TMemDataWithXML closed;
  // A table that was never opened has nothing to write and throws EDatabaseError.
  EXPECT_THROW(WriteTableRows(closed, true, false), EDatabaseError);
}

// The element written for its place in an enclosing packet is byte for byte what parsing the whole packet and
// writing it there would give.
TEST(WriteTableRowsElement, IsTheWholePacketsElementWrittenInPlace) {
  // Three shapes: a table with awkward values from the fixture, columns without rows, and an open
  // table with no columns.
  TMemDataWithXML awkward, noRows, noColumns;
  test::FillAwkwardTable(awkward);
  DefineColumns(noRows, {{"A", TFieldType::ftInteger}});
  noColumns.Open();
  for (TMemDataWithXML* t : {&awkward, &noRows, &noColumns}) {
    for (const int depth : {1, 3}) {
      // Two documents with the same chain of nested elements. Depth 1 puts the holder at the root,
      // and depth 3 nests two L elements under it.
      pugi::xml_document plain, whole;
      pugi::xml_node holder = plain.append_child("L0");
      pugi::xml_node wholeHolder = whole.append_child("L0");
      for (int level = 1; level < depth; ++level) {
        holder = holder.append_child("L");
        wholeHolder = wholeHolder.append_child("L");
      }
      pugi::xml_document packet;
      // Reference result: parse the standalone packet and copy its root element under the holder,
      // leaving the formatting to WriteXmlPacket.
      ParseXmlPacket(WriteTableRows(*t, true, false), packet);
      wholeHolder.append_copy(packet.document_element());
      // WriteXmlPacket with a holder and a text places the pre-written element there. The result
      // must equal writing the parsed copy, so indentation and line ends match the enclosing
      // document's.
      EXPECT_EQ(WriteXmlPacket(plain.document_element(), holder, WriteTableRowsElement(*t, true, depth)),
                WriteXmlPacket(whole.document_element()))
          << t->FieldCount() << " columns at depth " << depth;
    }
  }
  // A foreign table's rows come out the same way, the column the awkward bytes need widened there too.
  TVectorSource source;
  // Copies the definitions and cells of awkward's columns from index 1 up to FieldCount, row by
  // row, into a plain vector source.
  for (int c = 1; c < awkward.FieldCount(); ++c) source.Defs.push_back(awkward.Field(c));
  for (int r = 0; r < awkward.RecordCount(); ++r) {
    source.Rows.emplace_back();
    for (int c = 1; c < awkward.FieldCount(); ++c) source.Rows.back().push_back(awkward.Cell(r, c));
  }
  EXPECT_EQ(WriteDataPacketElement(source, true, 3), WriteTableRowsElement(awkward, true, 3));

  TMemDataWithXML small;
  DefineColumns(small, {{"A", TFieldType::ftInteger}});
  AddRow(small, {{"A", "1"}});
  // At depth 1 the element starts with CRLF and one tab, and every line is indented one tab deeper
  // than in a standalone packet. No byte-order mark or XML declaration is written.
  EXPECT_EQ(WriteTableRowsElement(small, false, 1),
            "\r\n\t<DATAPACKET version=\"2.0\" AutoBlobPack=\"false\">\r\n"
            "\t\t<METADATA>\r\n"
            "\t\t\t<FIELDS>\r\n"
            "\t\t\t\t<FIELD attrname=\"A\" fieldtype=\"i4\"/>\r\n"
            "\t\t\t</FIELDS>\r\n"
            "\t\t</METADATA>\r\n"
            "\t\t<ROWDATA>\r\n"
            "\t\t\t<ROW A=\"1\"/>\r\n"
            "\t\t</ROWDATA>\r\n"
            "\t</DATAPACKET>");
  TMemDataWithXML closed;
  EXPECT_THROW(WriteTableRowsElement(closed, true, 3), EDatabaseError);
}

// With the fourth argument set, only changed rows are written. The modified row {2} and the
// appended row {4} come first, then the deleted row {1}, and the untouched row {3} is absent.
TEST(WriteDataPacket, DeltaModeWritesLoggedRowsThenDeletedOnes) {
  TMemDataWithXML source;
  DefineColumns(source, {{"GUIDSTRING", TFieldType::ftGuid, 38}, {"STATUS", TFieldType::ftInteger}});
  for (const char* g : {"{1}", "{2}", "{3}"}) AddRow(source, {{"GUIDSTRING", g}, {"STATUS", "1"}});
  TMemDataWithXML t;
  // t is filled by loading a packet, so the three loaded rows are not themselves among the changes
  // written below.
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
  // A plain TMemData copy of the same rows ignores the delta flag and writes every row.
  plain.CopyFrom(t);
  EXPECT_EQ(WriteDataPacket(plain, true, false, true), WriteDataPacket(plain, true, false, false));
}

TEST(WriteDataPacket, ForeignSourceIsWrittenTheSameWay) {
  TVectorSource src;
  src.Defs = {
      {"ID", TFieldType::ftLargeint}, {"PRICE", TFieldType::ftBCD, 12, 3}, {"WHEN", TFieldType::ftDateTime}};
  // Values come in forms other than the column kind: a double for a BCD column, text for a
  // dateTime. The second row leaves ID and WHEN null, so only PRICE is written.
  src.Rows = {{int64_t{1}, 2.5, std::string("2015-03-07T13:45:07")},
              {TValue{}, std::string("-0.125"), TValue{}}};
  const std::string packet = WriteDataPacket(src, true, false);
  EXPECT_NE(packet.find("<FIELD attrname=\"PRICE\" fieldtype=\"fixed\" WIDTH=\"12\" DECIMALS=\"3\"/>"),
            std::string::npos);
  EXPECT_NE(packet.find("\r\n\t\t<ROW ID=\"1\" PRICE=\"2.5\" WHEN=\"2015-03-07T13:45:07\"/>\r\n\t\t<ROW "
                        "PRICE=\"-0.125\"/>"),
            std::string::npos);

  TMemDataWithXML back;
  // Reading the packet back restores the BCD kind from fieldtype="fixed", and the text reads back
  // without any change.
  back.LoadFromString(packet);
  EXPECT_EQ(back.Field(2).DataType, TFieldType::ftBCD);
  EXPECT_EQ(back.CellText(1, 2), "-0.125");
}

// The plain character-by-character escaper of the XML layer is the reference for the writer's faster scan.
std::string Escaped(std::string_view value) {
  return EscapeXmlAttribute(value);
}

// Values a writer could format wrongly with a shortcut: numbers near the limits of the short forms,
// dates on both sides of 1970 and beyond the calendar, texts with markup characters at every position.
struct TKindSample {
  // Defs and Rows are parallel: each row holds one TValue per definition, and variant index 0
  // means null.
  std::vector<TFieldDef> Defs;
  std::vector<std::vector<TValue>> Rows;
};

TKindSample MakeKindSample() {
  TKindSample s;
  s.Defs = {{"F", TFieldType::ftFloat},    {"C", TFieldType::ftCurrency},
            {"I", TFieldType::ftLargeint}, {"N", TFieldType::ftInteger},
            {"D", TFieldType::ftDate},     {"DT", TFieldType::ftDateTime},
            {"T", TFieldType::ftTime},     {"S", TFieldType::ftString, 80},
            {"B", TFieldType::ftBoolean},  {"X", TFieldType::ftFMTBcd, 30, 4}};
  // A fixed seed makes the generated sample identical on every run.
  std::mt19937_64 rng(7);
  // Returns a value in 0..n-1. Every call site passes an n of at least 1.
  const auto pick = [&](uint64_t n) { return rng() % n; };
  std::vector<double> floats = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.1,
                                0.5,
                                0.001,
                                1e-7,
                                9.999999999999999,
                                99999.0,
                                100000.0,
                                120000.0,
                                123456.0,
                                1e6,
                                1234567.5,
                                1e15,
                                1e16,
                                4503599627370496.0,
                                9007199254740993.0,
                                1099511627775.5,
                                1099511627776.25,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::nan("")};
  static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  for (int i = 0; i < 3000; ++i) {
    const double sign = pick(2) ? -1.0 : 1.0;
    switch (pick(4)) {
      case 0:  // decimal fractions, as prices and amounts are
        // Example: if pick(52) returns 9, the bound is 1 << 10, so a number below 1024 is divided
        // by a power of ten between 1 and 1e9.
        floats.push_back(sign * static_cast<double>(pick(uint64_t{1} << (1 + pick(52)))) / kScale[pick(10)]);
        break;
      case 1:  // sums of such fractions, which carry representation error
        floats.push_back(sign *
                         (static_cast<double>(pick(100000)) / 100 + static_cast<double>(pick(1000)) / 10));
        break;
      case 2: {  // any finite bit pattern
        double d;
        // Random bits reinterpreted as a double. The loop redraws until the pattern is finite, so
        // NaN and infinities come only from the fixed list.
        do {
          const uint64_t bits = rng();
          std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d));
        floats.push_back(d);
        break;
      }
      default:  // whole numbers of every length
        // Whole numbers up to 2^60, beyond the 2^53 range where every integer is exact.
        floats.push_back(sign * static_cast<double>(pick(uint64_t{1} << (1 + pick(60)))));
    }
  }
  // Milliseconds in one day.
  constexpr int64_t kDay = 86'400'000;
  // 0001-01-01, 0000-01-01 and the end of 9999-12-31 in milliseconds since 1970; values beyond them have
  // years of other lengths.
  constexpr int64_t kFirst = -62'135'596'800'000, kYearZero = -62'167'219'200'000,
                    kLast = 253'402'300'799'999;
  std::vector<int64_t> times = {0,
                                -1,
                                1,
                                kDay - 1,
                                kDay,
                                -kDay,
                                kFirst,
                                kFirst - 1,
                                kYearZero,
                                kYearZero - 1,
                                kYearZero - kDay,
                                kLast,
                                kLast + 1,
                                kFirst - 400 * 366 * kDay,
                                kLast * 3,
                                std::numeric_limits<int64_t>::min() / 2};
  for (int i = 0; i < 3000; ++i)
    times.push_back(kFirst + static_cast<int64_t>(pick(uint64_t(kLast - kFirst))));
  std::vector<int64_t> ints = {
      0, -1, 9, 10, -10, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  // Shifting right by 0 to 63 bits spreads magnitudes over every bit length, and half of them are
  // negated.
  for (int i = 0; i < 3000; ++i) ints.push_back(static_cast<int64_t>(rng() >> pick(64)) * (pick(2) ? -1 : 1));
  static constexpr std::string_view kPieces[] = {"a", "&",    "<",  ">",   "\"",
                                                 "'", "\r\n", "\t", "Жук", "12345678"};
  // Rows follow the longest list. Shorter lists wrap around through the modulo indexing below.
  const std::size_t rows = std::max({floats.size(), times.size(), ints.size()});
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<TValue> row(s.Defs.size());
    // In these rows columns F, N, DT and S stay null, so writers must skip attributes in the
    // middle of a row.
    const bool nulls = r % 17 == 5;  // a row now and then with only some values
    if (!nulls) row[0] = floats[r % floats.size()];
    // Different strides per column (1, 3, 5, 7, 11) keep the columns from repeating in lockstep.
    row[1] = floats[(r * 7 + 3) % floats.size()];
    row[2] = ints[r % ints.size()];
    // Truncated to 32 bits so the value fits an ftInteger column.
    if (!nulls) row[3] = static_cast<int64_t>(static_cast<int32_t>(ints[(r * 3) % ints.size()]));
    // Integer division truncates toward zero, so a negative time moves up to a day boundary. For
    // example, -1 / kDay * kDay gives 0.
    row[4] = times[(r * 5) % times.size()] / kDay * kDay;
    if (!nulls) row[5] = times[r % times.size()];
    // The remainder keeps the sign of the time, so times before 1970 give negative values here.
    // For example, -1 % kDay is -1.
    row[6] = times[(r * 11) % times.size()] % kDay;
    std::string text;
    // A text of 0 to 11 pieces chosen at random.
    for (std::size_t n = pick(12); n > 0; --n) text += kPieces[pick(std::size(kPieces))];
    if (!nulls) row[7] = text;
    row[8] = pick(2) == 0;
    // Only every fifth row has a value for the FMTBcd column, given as a decimal text ending in
    // .25.
    if (r % 5 == 0) row[9] = std::to_string(ints[r % ints.size()]) + ".25";
    s.Rows.push_back(std::move(row));
  }
  return s;
}

// The ROWDATA content for rows of those columns, built value by value from the packet text of each kind.
std::string ExpectedRows(const TKindSample& s) {
  std::string out;
  for (const auto& row : s.Rows) {
    out += "\r\n\t\t<ROW";
    for (std::size_t c = 0; c < s.Defs.size(); ++c) {
      // Null cells write no attribute.
      if (row[c].index() == 0) continue;
      std::string text;
      // The reference text of each value is its kind's packet text, escaped by the plain escaper.
      AppendPacketText(text, s.Defs[c].DataType, ViewOf(row[c]));
      out += " " + s.Defs[c].Name + "=\"" + Escaped(text) + "\"";
    }
    out += "/>";
  }
  return out;
}

std::string RowsOf(const std::string& packet) {
  // Adding 9 skips "<ROWDATA>". The cut ends before the closing line, so each row keeps its own
  // leading CRLF and two tabs.
  const auto from = packet.find("<ROWDATA>") + 9;
  return packet.substr(from, packet.find("\r\n\t</ROWDATA>") - from);
}

TEST(WriteDataPacket, EveryValueAsTheTextOfItsKind) {
  const TKindSample s = MakeKindSample();
  const std::string expected = ExpectedRows(s);

  TMemDataWithXML t;
  for (const auto& d : s.Defs) t.AddField(d);
  t.Open();
  // Notifications are held back during the bulk fill and resumed before writing, matching the
  // state the writer expects to restore.
  t.DisableControls();
  for (const auto& row : s.Rows) {
    t.Append();
    for (std::size_t c = 0; c < row.size(); ++c)
      if (row[c].index() != 0) t.SetValue(static_cast<int>(c) + 1, row[c]);
    t.Post();
  }
  t.EnableControls();
  const std::string packet = WriteDataPacket(t, true, false);
  // Lengths are compared first, so a length mismatch stops the test before the full comparison of
  // a very long text.
  ASSERT_EQ(RowsOf(packet).size(), expected.size());
  EXPECT_EQ(RowsOf(packet), expected);

  TVectorSource src;
  src.Defs = s.Defs;
  src.Rows = s.Rows;
  // The same values from a foreign source must give the whole packet byte for byte.
  EXPECT_EQ(WriteDataPacket(src, true, false), packet);
}

TEST(WriteDataPacket, LongTextsAreEscapedWhole) {
  // Values far longer than a row usually is, with markup characters at the start, the end and between.
  TVectorSource src;
  src.Defs = {{"A", TFieldType::ftString, 0}, {"B", TFieldType::ftWideString, 0}};
  std::string plain(300'000, 'x');
  // A 170,000-character text with markup at both ends and in the middle.
  std::string marked = "&" + std::string(100'000, 'y') + "\"<>" + std::string(70'001, 'z') + ">";
  // Adds a '<' every 4099 characters from position 7, so marks fall at many offsets within the
  // scan blocks.
  for (std::size_t i = 7; i < marked.size(); i += 4099) marked[i] = '<';
  // The null B in the second row is omitted, and the one-character text checks the shortest case.
  src.Rows = {{plain, marked}, {marked, TValue{}}, {std::string("<"), plain}};
  std::string expected;
  for (const auto& row : src.Rows) {
    expected += "\r\n\t\t<ROW";
    if (row[0].index() != 0) expected += " A=\"" + Escaped(std::get<std::string>(row[0])) + "\"";
    if (row[1].index() != 0) expected += " B=\"" + Escaped(std::get<std::string>(row[1])) + "\"";
    expected += "/>";
  }
  EXPECT_EQ(RowsOf(WriteDataPacket(src, false, false)), expected);
}

TEST(WriteDataPacket, EscapesAtEveryPositionOfShortTexts) {
  // Texts are searched for markup characters in blocks: each character at each place of each length up to
  // a few blocks, alone and with a second one at the end, must come out escaped.
  TVectorSource src;
  src.Defs = {{"A", TFieldType::ftString, 0}};
  for (std::size_t len = 0; len <= 72; ++len) {
    // A text of this length with no markup, which must pass through unchanged.
    src.Rows.push_back({std::string(len, 'x')});
    for (std::size_t at = 0; at < len; ++at) {
      for (const char c : {'&', '<', '>', '"', '\r', '\t'}) {
        std::string text(len, 'x');
        text[at] = c;
        src.Rows.push_back({text});
        // Also puts '>' in the last place. When the mark itself is last, it is replaced, leaving
        // only the '>'.
        text.back() = '>';
        src.Rows.push_back({text});
      }
    }
  }
  std::string expected;
  for (const auto& row : src.Rows)
    expected += "\r\n\t\t<ROW A=\"" + Escaped(std::get<std::string>(row[0])) + "\"/>";
  EXPECT_EQ(RowsOf(WriteDataPacket(src, false, false)), expected);
}

}  // namespace
}  // namespace qel
