// The table-file reader against the whole-document reader: the same table, cell for cell, or the same error,
// whichever way the file is read and however it is cut into pieces.
#include "packets/TableFileReader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TableFixture.h"
#include "codec/DecodeBudget.h"
#include "fileio/RegularFile.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// One mebibyte, 1,048,576 bytes. The "packed values past the budget" case holds two 700 KiB values
// of 716,800 bytes each. Together they come to 1,433,600 bytes, which is past this figure, while
// either one alone stays under it.
constexpr std::size_t kBudget = std::size_t{1} << 20;

// What a reading gave: the error text, or the columns and every cell.
struct TOutcome {
  // Empty when the reading raised nothing, otherwise the exception's text, so both readers must
  // fail with the very same message.
  std::string Error;
  bool Active = false;
  // Each column, column 0 included, as name, numeric type, size and scale joined by slashes.
  std::vector<std::string> Columns;  // name, kind and size of each
  // Filled only when the table ended active; column 0 is left out of each row, as Snapshot in the
  // fixture does.
  std::vector<std::vector<TValue>> Rows;
  // Stays -1 when the table is not active, because RecNo is only read for an open table.
  int Current = -1;

  // The defaulted comparison checks all five members at once, so a difference in error text,
  // schema, any cell or the cursor fails the test.
  bool operator==(const TOutcome&) const = default;
};

// Called after a failed load too, so the state a failing reader leaves behind (open or closed,
// rows kept) is compared as well as the error.
TOutcome OutcomeOf(const TMemDataWithXML& table, const std::string& error) {
  TOutcome out;
  out.Error = error;
  out.Active = table.Active();
  for (int c = 0; c < table.FieldCount(); ++c) {
    const TFieldDef& f = table.Field(c);
    out.Columns.push_back(f.Name + "/" + std::to_string(int(f.DataType)) + "/" + std::to_string(f.Size) +
                          "/" + std::to_string(f.Scale));
  }
  if (table.Active()) {
    for (int r = 0; r < table.RecordCount(); ++r) {
      std::vector<TValue> row;
      // Starts at 1 to skip column 0, matching the fixture's Snapshot.
      for (int c = 1; c < table.FieldCount(); ++c) row.push_back(table.Cell(r, c));
      out.Rows.push_back(std::move(row));
    }
    // The cursor position after loading is part of the outcome, so both readers must leave the
    // table on the same record.
    out.Current = table.RecNo();
  }
  return out;
}

// The whole-document reading as a table folder did it before: the bytes whole, then the packet.
TOutcome ReadWhole(const std::string& bytes) {
  TMemDataWithXML table;
  std::string error;
  try {
    // The budget scope lives only inside the try block and ends when LoadFromString returns or
    // throws. ReadPieces hands the same kBudget to the reader's constructor instead.
    const TDecodeBudgetScope budget(kBudget);
    table.LoadFromString(bytes);
  } catch (const std::exception& e) {
    error = e.what();
  }
  return OutcomeOf(table, error);
}

// The first constructor argument is the file size limit, here 64 << 20 = 67,108,864 bytes, far
// above any case. The third is the chunk size under test.
TOutcome ReadPieces(const std::string& path, std::size_t chunk, std::optional<TTableFileRead>& how) {
  TMemDataWithXML table;
  std::string error;
  // Reset first so that, when Load throws, how stays empty and the caller skips the check on the
  // way of reading.
  how.reset();
  try {
    how = TTableFileReader(std::size_t{64} << 20, kBudget, chunk).Load(table, path);
  } catch (const std::exception& e) {
    error = e.what();
  }
  return OutcomeOf(table, error);
}

// Params go inside the PARAMS tag, so non-empty params must start with a space, as in "
// CHANGE_LOG=\"1 0 4\"".
std::string Packet(const std::string& fields, const std::string& rows, const std::string& params = "") {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
         fields + "</FIELDS><PARAMS" + params + "/></METADATA><ROWDATA>" + rows +
         "</ROWDATA></DATAPACKET>\r\n";
}

// Three columns shared by most cases: a 40-wide string, an i4 and a bin.hex with SUBTYPE Text.
const std::string kFields =
    "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"40\"/>"
    "<FIELD attrname=\"N\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"DOC\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>";

// The fixture's three rows plus 40 more give 43 rows, enough for the truncation cases to cut among
// the rows. Each added DOC holds a raw CR LF.
std::string AwkwardPacket(bool packOut) {
  TMemDataWithXML table;
  test::FillAwkwardTable(table);
  for (int i = 0; i < 40; ++i) test::AddRow(table, {{"NAME", "row " + std::to_string(i)}, {"DOC", "x\r\ny"}});
  return WriteDataPacket(table, true, packOut);
}

// One file to read, under a name SCOPED_TRACE prints when a check fails.
struct TCase {
  const char* Name;
  std::string Bytes;
  // Checked only when Load returns; a case whose reading throws never compares it.
  TTableFileRead How;  // how the reader goes about it when it reads at all
};

std::vector<TCase> Cases() {
  const std::string awkward = AwkwardPacket(false);
  std::string utf16 = "\xFF\xFE";
  // Each byte followed by a zero byte after the FF FE mark gives little-endian UTF-16, since every
  // character of this packet is ASCII.
  for (const char c : Packet(kFields, "<ROW NAME=\"u\" N=\"1\"/>")) utf16 += std::string{c, '\0'};
  std::string cp1251 = Packet(kFields, "<ROW NAME=\"\xC6\xF3\xEA\" N=\"2\"/>");
  cp1251.replace(cp1251.find("standalone"), 10, "encoding=\"windows-1251\"");
  // Two rows with a CR LF between them, reused by several cases.
  const std::string twoRows = "<ROW NAME=\"a\" N=\"1\"/>\r\n<ROW NAME=\"b\" N=\"2\"/>";
  // In the UTF-8 case, substr(39) drops the 38-character standalone declaration and its CR and
  // keeps the LF, so the packet follows the new UTF-8 declaration. Cases expecting Whole are
  // layouts the reader does not stream, such as comments, stray text, a DOCTYPE or truncation. The
  // first test still requires the same outcome for them as the whole-document reading.
  return {
      {"written by the writer", awkward, TTableFileRead::Streamed},
      {"written packed", AwkwardPacket(true), TTableFileRead::Whole},
      {"UTF-8 mark and declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>" + Packet(kFields, twoRows).substr(39),
       TTableFileRead::Streamed},
      {"entities and references",
       Packet(kFields,
              "<ROW NAME=\"a&amp;b &lt;c&gt; &quot;q&quot; &apos;\" N=\"1\" DOC=\"x&#13;&#10;y\"/>"
              "<ROW NAME=\"&#x41;&#66;&#0;&#xD83D;&#xDE00;&#xD800;&bogus;\" N=\"2\"/>"
              "<ROW NAME='single \"quoted\" &gt; and >' N=\"3\"/>"
              "<ROW NAME=\"&amp &ampx; &LT; &gt &lt;&#\" N=\"4\"/>"
              "<ROW NAME=\"no references: &amp &ampx; &LT; &gt &quot\" N=\"5\"/>"),
       TTableFileRead::Streamed},
      {"five entities only", Packet(kFields, "<ROW NAME=\"&amp;&lt;&gt;&quot;&apos;&amp\" N=\"1\"/>"),
       TTableFileRead::Streamed},
      {"raw CR LF and TAB in values", Packet(kFields, "<ROW NAME=\"a\r\n\tb\" DOC=\"l1\r\nl2\rl3\nl4\"/>"),
       TTableFileRead::Streamed},
      {"attributes out of order, repeated, unknown",
       Packet(kFields, "<ROW DOC=\"d\" N=\"7\" NAME=\"first\" NAME=\"second\" RowState=\"4\" X=\"?\"/>"),
       TTableFileRead::Streamed},
      {"rows of other names, spaces in tags",
       Packet(kFields, "<ROW\r\n NAME = \"a\"\tN='1' />\n\n<R NAME=\"b\"/>  <ROW/>"),
       TTableFileRead::Streamed},
      {"bytes that are no UTF-8", Packet(kFields, "<ROW NAME=\"a\xFF\xC3(b\xE2\x82\" N=\"1\"/>"),
       TTableFileRead::Streamed},
      {"empty ROWDATA", Packet(kFields, ""), TTableFileRead::Streamed},
      {"ROWDATA as an empty element",
       "<DATAPACKET><METADATA><FIELDS>" + kFields + "</FIELDS></METADATA><ROWDATA/></DATAPACKET>",
       TTableFileRead::Whole},
      {"no ROWDATA", "<DATAPACKET><METADATA><FIELDS>" + kFields + "</FIELDS></METADATA></DATAPACKET>",
       TTableFileRead::Whole},
      {"no METADATA", "<DATAPACKET><ROWDATA><ROW NAME=\"a\"/></ROWDATA></DATAPACKET>",
       TTableFileRead::Streamed},
      {"METADATA after the rows",
       "<DATAPACKET><ROWDATA><ROW NAME=\"a\"/></ROWDATA><METADATA><FIELDS>" + kFields +
           "</FIELDS></METADATA></DATAPACKET>",
       TTableFileRead::Whole},
      {"change log", Packet(kFields, twoRows, " CHANGE_LOG=\"1 0 4\""), TTableFileRead::Streamed},
      {"unknown field type", Packet("<FIELD attrname=\"A\" fieldtype=\"blob\"/>", twoRows),
       TTableFileRead::Streamed},
      {"a value its column rejects", Packet(kFields, "<ROW N=\"1\"/><ROW N=\"two\"/><ROW N=\"3\"/>"),
       TTableFileRead::Streamed},
      {"a rejected value, then broken XML", Packet(kFields, "<ROW N=\"two\"/><ROW N=\"3\"><ROW/>"),
       TTableFileRead::Whole},
      {"a damaged packed value", Packet(kFields, "<ROW DOC=\"" + PackBlob("text").substr(0, 30) + "\"/>"),
       TTableFileRead::Streamed},
      {"packed values past the budget",
       Packet(kFields, "<ROW DOC=\"" + PackBlob(std::string(700 << 10, 'a')) + "\"/><ROW DOC=\"" +
                           PackBlob(std::string(700 << 10, 'b')) + "\"/>"),
       TTableFileRead::Streamed},
      {"UTF-16", utf16, TTableFileRead::Whole},
      {"windows-1251", cp1251, TTableFileRead::Whole},
      {"truncated among the rows", awkward.substr(0, awkward.size() * 2 / 3), TTableFileRead::Whole},
      {"truncated in the head", awkward.substr(0, awkward.find("<ROWDATA") + 4), TTableFileRead::Whole},
      {"a comment among the rows", Packet(kFields, "<ROW NAME=\"a\"/><!-- <ROW NAME=\"b\"/> -->"),
       TTableFileRead::Whole},
      {"ROWDATA in a comment of the head",
       "<DATAPACKET><!-- <ROWDATA> --><METADATA><FIELDS>" + kFields +
           "</FIELDS></METADATA><ROWDATA><ROW NAME=\"a\"/></ROWDATA></DATAPACKET>",
       TTableFileRead::Whole},
      {"text among the rows", Packet(kFields, "<ROW NAME=\"a\"/>stray &amp; text<ROW NAME=\"b\"/>"),
       TTableFileRead::Whole},
      {"a row with content", Packet(kFields, "<ROW NAME=\"a\"></ROW><ROW NAME=\"b\"><X/></ROW>"),
       TTableFileRead::Whole},
      {"a row that is not XML", Packet(kFields, "<ROW NAME=\"a\" N=1/>"), TTableFileRead::Whole},
      {"a document type", "<!DOCTYPE x [<!ENTITY e \"v\">]>" + Packet(kFields, twoRows),
       TTableFileRead::Whole},
      {"something after the packet", Packet(kFields, twoRows) + "<MORE/>", TTableFileRead::Whole},
      {"another root", "<OTHER><METADATA/><ROWDATA><ROW NAME=\"a\"/></ROWDATA></OTHER>",
       TTableFileRead::Whole},
      {"nothing but white space", " \r\n\t ", TTableFileRead::Empty},
  };
}

// Every case is read at four chunk sizes and compared with the whole-document reading, which is
// done once per case.
TEST(TableFileReader, GivesWhatTheWholeDocumentGivesInPiecesOfAnySize) {
  test::TTempDir dir;
  const std::string path = dir.File("T.xml");
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    test::WriteBytes(path, c.Bytes);
    // True when the file holds only space, TAB, CR or LF, which is the "nothing but white space"
    // case.
    const bool blank = c.Bytes.find_first_not_of(" \t\r\n") == std::string::npos;
    // For a blank file the reference is a fresh, unopened table with no error, not a
    // LoadFromString call, and the reader is expected to answer Empty.
    const TOutcome whole = blank ? OutcomeOf(TMemDataWithXML(), "") : ReadWhole(c.Bytes);
    // 1 and 7 cut every row and tag somewhere; the default reads these files in one piece.
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{64}, TTableFileReader::DefaultChunkBytes}) {
      SCOPED_TRACE(chunk);
      std::optional<TTableFileRead> how;
      const TOutcome pieces = ReadPieces(path, chunk, how);
      // The streamed message prints both error texts, since a mismatch there is the usual cause.
      EXPECT_EQ(pieces, whole) << "whole: " << whole.Error << " / pieces: " << pieces.Error;
      if (how) {
        EXPECT_EQ(*how, c.How);
      }
    }
  }
}

// The cases must actually exercise both sides: at least 8 must stream and yield rows, and at least
// 4 of those meant to stream must fail.
TEST(TableFileReader, WellFormedCasesReadAndBrokenOnesFail) {
  // The comparison above is only as strong as its cases: they cover both outcomes and both ways of reading.
  test::TTempDir dir;
  const std::string path = dir.File("T.xml");
  int streamedRows = 0;
  int streamedErrors = 0;
  for (const TCase& c : Cases()) {
    test::WriteBytes(path, c.Bytes);
    std::optional<TTableFileRead> how;
    const TOutcome pieces = ReadPieces(path, 7, how);
    // Uses the reported way of reading, which is present only when Load returned.
    if (how == TTableFileRead::Streamed && !pieces.Rows.empty()) ++streamedRows;
    // Uses the expected way, since a reading that throws leaves how empty.
    if (c.How == TTableFileRead::Streamed && !pieces.Error.empty()) ++streamedErrors;
  }
  EXPECT_GE(streamedRows, 8);
  EXPECT_GE(streamedErrors, 4);
}

TEST(TableFileReader, KeepsTheFileLimits) {
  test::TTempDir dir;
  const std::string path = dir.File("T.xml");
  // The 50 spaces before the row, read in 16-byte chunks, make the white space between rows span
  // several chunks.
  test::WriteBytes(path, Packet(kFields, std::string(50, ' ') + "<ROW NAME=\"a\"/>"));
  TMemDataWithXML table;
  const std::size_t size = test::ReadBytes(path).size();
  // A limit equal to the file size is accepted, so the limit is inclusive.
  EXPECT_EQ(TTableFileReader(size, kBudget, 16).Load(table, path), TTableFileRead::Streamed);
  try {
    // One byte below the file size must be refused with the exact message checked below.
    TTableFileReader(size - 1, kBudget, 16).Load(table, path);
    ADD_FAILURE() << "a file past the limit was read";
  } catch (const EFileReadError& e) {
    EXPECT_STREQ(e.what(), ("larger than the limit of " + std::to_string(size - 1) + " bytes").c_str());
  }
  try {
    // The temporary folder itself is passed as the path, with the default chunk size.
    TTableFileReader(size, kBudget).Load(table, dir.Path());
    ADD_FAILURE() << "a folder was read";
  } catch (const EFileReadError& e) {
    EXPECT_STREQ(e.what(), "not a regular file");
  }
}

TEST(TableFileReader, KeepsTheColumnsOfATableThatKeepsItsColumns) {
  // A table that keeps its columns takes only the values of its own columns, whichever way the file is read.
  test::TTempDir dir;
  const std::string path = dir.File("T.xml");
  // The same rows are read twice. The comment in the second set of rows sends the reader down the
  // Whole path, so the column rule is checked on both paths.
  for (const auto& [rows, how] :
       {std::pair{std::string("<ROW NAME=\"a\" N=\"1\"/><ROW N=\"2\"/>"), TTableFileRead::Streamed},
        std::pair{std::string("<ROW NAME=\"a\" N=\"1\"/><!-- c --><ROW N=\"2\"/>"), TTableFileRead::Whole}}) {
    test::WriteBytes(path, Packet(kFields, rows));
    TMemDataWithXML table;
    // The table keeps the columns it was given; the NAME and DOC values in the file are dropped.
    table.SetClearFieldDefs(false);
    test::DefineColumns(table, {{"N", TFieldType::ftInteger}});
    EXPECT_EQ(TTableFileReader(1 << 20, kBudget, 5).Load(table, path), how);
    // 2 is column 0 plus N.
    EXPECT_EQ(table.FieldCount(), 2);
    EXPECT_EQ(test::Snapshot(table), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
  }
}

// Address space the process holds now, in bytes.
std::size_t AddressSpace() {
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Reads path in a child whose address space may grow by no more than extra: exit 0 when the table has rows
// rows (read as expected), 1 when the reading failed, 2 when it gave something else.
int ReadUnderLimit(const std::string& path, std::size_t extra, bool whole, int rows) {
  // Flushes every stdio buffer before fork, so text already buffered is not written a second time
  // by the child.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Measured in the child after fork, so the cap counts from what the child already maps plus
    // extra.
    const std::size_t limit = AddressSpace() + extra;
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
    // Every exit path in the child uses _exit, which skips destructors and atexit handlers, so the
    // child never runs the test framework's teardown or reporting.
    try {
      TMemDataWithXML table;
      if (whole) {
        // The whole-document path loads the entire file into one string under a 1 GiB limit, so a
        // file larger than the cap cannot get past this line.
        const std::string bytes = ReadRegularFile(path, std::size_t{1} << 30);
        table.LoadFromString(bytes);
      } else if (TTableFileReader(std::size_t{1} << 30, kBudget).Load(table, path) !=
                 TTableFileRead::Streamed) {
        ::_exit(2);
      }
      ::_exit(table.RecordCount() == rows ? 0 : 2);
    } catch (const std::exception&) {
      ::_exit(1);
    }
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  // status starts at -1 and is decoded with the standard wait macros.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(TableFileReader, ReadsAFileFarLargerThanItsMemoryBound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's allocator maps its own shadow and quarantine: an address-space cap measures it, not us.
  GTEST_SKIP() << "the address-space bound is measured without sanitizers";
#endif
  // 64 MB of rows whose long values belong to no column: the table stays small (a few MB), so nearly all
  // the memory a reading takes is what reading the file costs.
  constexpr int kRows = 100000;
  test::TTempDir dir;
  // Each row is 661 bytes plus the digits of its number. The digits of 0 through 99,999 add
  // 488,890 bytes, so the file is about 66.6 million bytes against an extra cap of 41,943,040.
  const std::string path = dir.File("MAPPING.xml");
  {
    std::ofstream out(path, std::ios::binary);
    // "@" marks where the rows go. The head and tail are written around the 100,000 rows, so the
    // 64 MB file is never built in memory here.
    const std::string packet = Packet("<FIELD attrname=\"N\" fieldtype=\"i4\"/>", "@");
    out << packet.substr(0, packet.find('@'));
    // NOTE is not a declared column, so these 640-byte values are dropped and only N is kept.
    const std::string filler(640, 'x');
    for (int i = 0; i < kRows; ++i) out << "<ROW NOTE=\"" << filler << "\" N=\"" << i << "\"/>\r\n";
    out << packet.substr(packet.find('@') + 1);
  }
  const std::size_t extra = std::size_t{40} << 20;
  // Streaming must succeed under the cap and keep all 100,000 rows.
  EXPECT_EQ(ReadUnderLimit(path, extra, false, kRows), 0);
  // The whole file alone would not fit.
  EXPECT_EQ(ReadUnderLimit(path, extra, true, kRows), 1);
}

}  // namespace
}  // namespace qel
