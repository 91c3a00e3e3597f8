/*
 * Tests for the change log of TMemDataWithXML and for its file and stream input and output. The
 * change log is a list of delta entries, each holding a status, a record id and an optional GUID.
 * Load fills a table by writing a source table to a packet with WriteDataPacket and reading it
 * back with LoadFromString, so every test starts with two unchanged rows and an empty log. LogOf
 * prints each delta entry compactly so whole logs can be compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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
using test::Snapshot;

// Each entry prints as FStatus:FRecID, with :FGuid added only when the GUID is not empty, for
// example "2:1:{A}".
std::vector<std::string> LogOf(const TMemDataWithXML& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.CountChange(); ++i) {
    const TDeltaElement& e = t.Delta().GetItem(i);
    out.push_back(std::to_string(e.FStatus) + ":" + std::to_string(e.FRecID) +
                  (e.FGuid.empty() ? "" : ":" + e.FGuid));
  }
  return out;
}

// A loaded table of two rows, so its change log starts empty; with_guid adds GUIDSTRING and STATUS.
void Load(TMemDataWithXML& t, bool withGuid) {
  TMemDataWithXML source;
  if (withGuid) {
    DefineColumns(source, {{"NAME", TFieldType::ftString, 10},
                           {"GUIDSTRING", TFieldType::ftString, 38},
                           {"STATUS", TFieldType::ftInteger}});
    AddRow(source, {{"NAME", "a"}, {"GUIDSTRING", "{A}"}, {"STATUS", "1"}});
    // Row b gets no GUIDSTRING, so its GUID is empty. This decides what deleting it logs later.
    AddRow(source, {{"NAME", "b"}, {"STATUS", "1"}});
  } else {
    DefineColumns(source, {{"NAME", TFieldType::ftString, 10}});
    AddRow(source, {{"NAME", "a"}});
    AddRow(source, {{"NAME", "b"}});
  }
  // The rows come in through loading, not appending, so none of them is logged as a change.
  t.LoadFromString(WriteDataPacket(source, true, false));
  ASSERT_EQ(t.CountChange(), 0);
  ASSERT_FALSE(t.IsLoadData());
  ASSERT_EQ(t.RecordCount(), 2);
}

TEST(ChangeLog, RecordsWhatTheHooksSay) {
  TMemDataWithXML t;
  Load(t, false);  // rows have record ids 1 and 2

  t.Append();
  // Append logs status 0 for the new RecId 3 right away, and Cancel takes the entry out again.
  EXPECT_EQ(LogOf(t), (std::vector<std::string>{"0:3"}));
  t.Cancel();
  EXPECT_EQ(LogOf(t), std::vector<std::string>{});

  t.Append();
  t.SetAsString("NAME", "c");
  t.Post();
  // The cancelled append used up RecId 3, so this posted row is 4, logged with status 1.
  EXPECT_EQ(LogOf(t), (std::vector<std::string>{"1:4"}));

  t.MoveTo(0);
  for (const char* v : {"x", "y"}) {
    t.Edit();
    t.SetAsString("NAME", v);
    t.Post();
  }
  // Two posted edits of row 0 leave a single entry for RecId 1.
  EXPECT_EQ(LogOf(t), (std::vector<std::string>{"1:4", "1:1"}));

  // Cancelling an edit of a row already logged keeps its entry.
  t.Edit();
  t.SetAsString("NAME", "z");
  t.Cancel();
  EXPECT_EQ(LogOf(t), (std::vector<std::string>{"1:4", "1:1"}));

  // Without GUIDSTRING/STATUS a deleted row leaves nothing, and its earlier entry goes.
  t.Delete();
  EXPECT_EQ(LogOf(t), (std::vector<std::string>{"1:4"}));

  t.Close();
  // Close empties the log.
  EXPECT_EQ(t.CountChange(), 0);
}

TEST(ChangeLog, DeletedRowsAreKeptByGuidOnlyWithBothColumns) {
  TMemDataWithXML t;
  Load(t, true);
  t.MoveTo(0);
  t.Edit();
  t.SetAsString("NAME", "x");
  t.Post();
  t.Delete();  // GUID "{A}"
  // The status-1 edit entry for RecId 1 is replaced by one status-2 entry carrying its GUID.
  EXPECT_EQ(LogOf(t), (std::vector<std::string>{"2:1:{A}"}));
  t.Delete();  // empty GUID: nothing recorded
  EXPECT_EQ(LogOf(t), (std::vector<std::string>{"2:1:{A}"}));
}

TEST(ChangeLog, MergeWhileEditingPostsTheRowAndEmptiesTheLog) {
  TMemDataWithXML t;
  Load(t, false);
  t.MoveTo(1);
  t.Edit();
  t.SetAsString("NAME", "posted");
  // MergeChangeLog first posts the pending edit, keeping its value, and then clears the log.
  t.MergeChangeLog();
  EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(t.CellText(1, 1), "posted");
  EXPECT_EQ(t.CountChange(), 0);
}

TEST(ChangeLog, ClearDataRemovesRowsAndRecordsNothing) {
  TMemDataWithXML t;
  std::vector<std::string> events;
  t.Events.BeforeDelete = [&](TMemData&) { events.push_back("delete"); };
  Load(t, true);
  AddRow(t, {{"NAME", "new"}});
  t.SetReadOnly(true);
  // ClearData works even on a read-only table. It logs no deletions, runs no BeforeDelete, and
  // resets IsLoadData.
  t.ClearData();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_EQ(t.CountChange(), 0);
  EXPECT_FALSE(t.IsLoadData());
  EXPECT_TRUE(events.empty());

  t.Close();
  t.ClearData();  // closed: nothing happens
  EXPECT_FALSE(t.Active());
}

TEST(ChangeLog, LoadRunsNoUserHandlerButOneOpen) {
  TMemDataWithXML t;
  std::vector<std::string> events;
  t.Events.AfterOpen = [&](TMemData& d) { events.push_back("open " + std::to_string(d.RecordCount())); };
  t.Events.OnNewRecord = [&](TMemData&) { events.push_back("new"); };
  t.Events.AfterPost = [&](TMemData&) { events.push_back("post"); };
  t.SetReadOnly(true);
  Load(t, false);
  // Loading runs AfterOpen once, with both rows already in place. OnNewRecord and AfterPost never
  // run during the load, even on a read-only table.
  EXPECT_EQ(events, (std::vector<std::string>{"open 2"}));
}

TEST(MemDataWithXML, FilesAndStreams) {
  TMemDataWithXML t;
  // An empty path makes SaveToFile do nothing.
  t.SaveToFile("", false);  // nothing happens, no error

  const std::string missing = (std::filesystem::temp_directory_path() / "qel-no-such-packet.xml").string();
  try {
    t.LoadFromFile(missing);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // A missing file raises std::runtime_error whose message ends with the path.
    EXPECT_EQ(std::string(e.what()), "Нет файла " + missing);
  }

  Load(t, true);
  const std::string path = (std::filesystem::temp_directory_path() / "qel-packet-test.xml").string();
  // With SetPackOut on, the file holds the packed form, which starts with the same marker PackBlob
  // produces.
  t.SetPackOut(true);
  t.SaveToFile(path, false);
  std::ifstream in(path, std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(saved.starts_with("egAPAGwAaQBiABAA"));

  TMemDataWithXML back;
  back.LoadFromFile(path);
  // LoadFromFile recognises the packed file and rebuilds the same rows.
  EXPECT_EQ(Snapshot(back), Snapshot(t));

  // A failing load through a file keeps the message but not the type.
  std::ofstream(path, std::ios::binary)
      << "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"x\"/>";
  try {
    back.LoadFromFile(path);
    FAIL() << "no error";
  } catch (const EDataPacketError&) {
    FAIL() << "raised again as a plain error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("XML parse error"), std::string::npos) << e.what();
  }
  std::filesystem::remove(path);

  // SaveToStream writes at the stream's position.
  std::ostringstream out;
  out << "prefix";
  t.SetPackOut(false);
  t.SaveToStream(out, false);
  // The unpacked form begins with a UTF-8 byte order mark and then the XML declaration, written
  // right after the existing "prefix".
  EXPECT_TRUE(out.str().starts_with("prefix\xEF\xBB\xBF<?xml"));
}

}  // namespace
}  // namespace qel
