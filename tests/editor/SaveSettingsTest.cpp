/*
 * Tests for writing a node's settings. PrepareSave turns pages into packets, and SaveOnServer
 * sends one UpdateOrInsert request per table and reports an outcome for each. PrepareExport and
 * ExportMapping send five mapping tables to each target node in turn. BuildTableRequest must give
 * the same bytes as a request assembled step by step. SavePureMapping writes a 13-table SQLite
 * file of mapping rows and keeps the old file if it fails. The checks read the simulator's
 * recorded requests and the log lines counted by the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "EditorFixture.h"
#include "codec/PacketCodec.h"
#include "codec/TextCodec.h"
#include "codec/XmlText.h"
#include "editor/LoadSettings.h"
#include "editor/SaveSettings.h"
#include "editor/WritePreview.h"
#include "packets/DataPacket.h"
#include "packets/TableFixture.h"
#include "protocol/Structures.h"
#include "store/SQLiteQuery.h"

namespace qel {
namespace {

using test::SentDataSets;
using test::TEditorTest;

// FPages holds the pages a test edits and saves; LoadPages fills it from a demo node.
class TSaveTest : public TEditorTest {
 protected:
  // The demo master's tables, loaded from its node, as pages.
  void LoadPages(const std::string& guid = test::MasterGUID) {
    // The demo master is expected to give 15 tables. Add takes ownership by move, so the report's
    // table pointers are null afterwards.
    TLoadReport report = LoadFromNode(Link(guid), 4);
    ASSERT_EQ(report.Tables.size(), 15u);
    for (auto& t : report.Tables) FPages.Add(t.Name, std::move(t.Table));
  }
  // Each pair becomes a service-data record with only its name and GUID set. ExportMapping visits
  // the nodes in list order.
  static TNodeList Targets(const std::vector<std::pair<std::string, std::string>>& nodes) {
    TNodeList list;
    for (const auto& [name, guid] : nodes) {
      auto data = std::make_shared<TQEL_ServiceData>();
      data->FSName = name;
      data->FSGUID = guid;
      list.emplace_back(name, data);
    }
    return list;
  }
  // Rows of a settings file's table as "a|b|c" lines.
  static std::string Rows(const std::string& file, const std::string& sql) {
    TSQLiteConnection connection(file, true);
    connection.Connect();
    TSQLiteQuery q(&connection, sql);
    q.Open();
    std::string out;
    // First and Next return false once the rows run out, so a query with no rows gives an empty
    // string.
    for (bool row = q.First(); row; row = q.Next()) {
      for (int c = 0; c < q.FieldCount(); ++c) {
        const TValue& v = q.FieldValue(c);
        // Columns are joined by "|". A value holding the variant's first alternative prints as
        // <null>, and any other value goes through ValueToText. For example, a row with PARAMETR
        // MVERSION and DESCRIPTION 8.2.14 gives "MVERSION|8.2.14".
        out += (c ? "|" : "") + (v.index() == 0 ? std::string("<null>") : ValueToText(q.Field(c), v));
      }
      out += "\n";
    }
    return out;
  }

  TNodeTables FPages;
};

TEST_F(TSaveTest, SaveSendsEveryPageWholeInPageOrderAndAReadReturnsTheEdit) {
  auto& sim = StartDemo();
  LoadPages();
  TMemDataWithXML& info = *FPages.FindTable("INFO");
  info.First();
  info.Edit();
  info.SetAsString("DESCRIPTION", "MASTER-edited");
  info.Post();
  // The requests made while loading are dropped, so only the save's requests are counted below.
  sim.ClearRequests();

  std::vector<int> counts;
  const TSaveReport report =
      SaveOnServer(Link(), PrepareSave(FPages), [&](int n, const std::string&) { counts.push_back(n); });
  EXPECT_EQ(report.OkCount(), 15);
  EXPECT_EQ(report.Summary("saved"), "15 tables saved on MASTER_Moscow");
  EXPECT_EQ(counts.front(), 15);
  EXPECT_EQ(counts.back(), 1);

  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 15u);
  // Requests go out in the order of FullLoadTables, one per page, and each whole page is sent even
  // if only INFO changed.
  for (int i = 0; i < 15; ++i) {
    const auto& r = requests[static_cast<size_t>(i)];
    const std::string& table = FullLoadTables()[static_cast<size_t>(i)];
    EXPECT_EQ(r.Action, caUpdateOrInsert);
    EXPECT_EQ(r.StructureName, "sQEL_" + table);
    EXPECT_EQ(r.FSGUID, test::MasterGUID);
    const auto sets = SentDataSets(r.Packet);
    const TMemDataWithXML& page = FPages.Table(i);
    if (!page.Active()) {
      EXPECT_TRUE(sets.empty()) << table << ": a page without data goes without a DATASET";
      continue;
    }
    ASSERT_EQ(sets.size(), 1u) << table;
    EXPECT_EQ(sets[0].Name, table);
    EXPECT_EQ(sets[0].Structure, table);
    EXPECT_EQ(sets[0].Rows, page.RecordCount()) << table << ": every row, changed or not";
    // No RowState attribute means the packet carries rows without a change log.
    EXPECT_EQ(sets[0].Packet.find("RowState"), std::string::npos) << "no change log";
  }
  // One commit line is expected per table: 15 in all, including exactly one for MAPPING.
  EXPECT_EQ(CountLines("Operation \"Commit\". Object name MAPPING, Server name MASTER_Moscow"), 1);
  EXPECT_EQ(CountLines("Operation \"Commit\"."), 15);

  const TLoadReport again = LoadFromNode(Link(), 4);
  ASSERT_FALSE(again.Tables.empty());
  bool found = false;
  const TMemDataWithXML& reread = *again.Tables[0].Table;
  for (int r = 0; r < reread.RecordCount(); ++r)
    found = found || reread.CellText(r, reread.FindField("DESCRIPTION")) == "MASTER-edited";
  EXPECT_TRUE(found);
}

// A page without data (its answer held no data packet) still travels with the request's data part: the
// packet is CL_INFO and an empty DATAIN.
TEST_F(TSaveTest, PageWithoutDataGoesWithAnEmptyDataIn) {
  auto& sim = StartDemo();
  auto cache = std::make_unique<TMemDataWithXML>();
  cache->Name = "CACHE_PACKET";
  FPages.Add("CACHE_PACKET", std::move(cache));
  sim.ClearRequests();
  // A single page gives a single outcome, even though that page holds no data.
  EXPECT_EQ(SaveOnServer(Link(), PrepareSave(FPages)).Outcomes.size(), 1u);
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].StructureName, "sQEL_CACHE_PACKET");
  pugi::xml_document doc;
  ParseXmlPacket(requests[0].Packet, doc);
  std::vector<std::string> children;
  for (const pugi::xml_node& child : doc.document_element().children()) children.emplace_back(child.name());
  EXPECT_EQ(children, (std::vector<std::string>{"CL_INFO", "DATAIN"}));
  // DATAIN is present but has no child at all, not even an empty DATASET.
  EXPECT_TRUE(doc.document_element().child("DATAIN").first_child().empty());
}

TEST_F(TSaveTest, FailedTablesAreReportedNotHidden) {
  auto& sim = StartDemo();
  LoadPages();
  const auto packets = PrepareSave(FPages);
  // Each case sets how the simulated master answers, and that answer applies to all 15 tables of
  // the save.
  struct TCase {
    const char* what;
    sim::TSimBehaviour behaviour;
    const char* message;
  } cases[] = {
      {"SOAP fault", test::Behaviour([](auto& b) { b.Fault = "disk full"; }), "disk full"},
      {"failure status", test::Behaviour([](auto& b) {
         b.StatusCode = 7;
         b.StatusMessage = "table locked";
       }),
       "table locked"},
      {"HTTP error", test::Behaviour([](auto& b) { b.HttpStatus = 503; }), "503"},
  };
  for (const auto& c : cases) {
    sim.SetNodeBehaviour(test::MasterGUID, c.behaviour);
    const TSaveReport report = SaveOnServer(Link(), packets);
    EXPECT_EQ(report.OkCount(), 0) << c.what;
    EXPECT_EQ(report.FailedCount(), 15) << c.what;
    // Each outcome carries the server's reason: the fault text, the status message or the HTTP
    // code.
    EXPECT_NE(report.Outcomes[4].Message.find(c.message), std::string::npos) << report.Outcomes[4].Message;
    EXPECT_NE(
        report.Summary("saved").find("0 tables saved on MASTER_Moscow, 15 failed: INFO on MASTER_Moscow"),
        std::string::npos)
        << report.Summary("saved");
  }
  // Each of the three cases writes one error line for MAPPING.
  EXPECT_EQ(CountLines("[ERROR] Table \"MAPPING\" not saved on MASTER_Moscow"), 3);
  // Three saves of 15 tables give 45 commit lines, so a failed table still gets its commit line.
  EXPECT_EQ(CountLines("Operation \"Commit\"."), 45) << "the commit line is written for every table";

  // Cancelled before the first table: nothing goes out, and the report says so.
  sim.SetNodeBehaviour(test::MasterGUID, std::nullopt);
  sim.ClearRequests();
  // With cancel set, no request is sent, and all 15 tables are counted as not sent rather than
  // failed.
  FCancel = true;
  const TSaveReport cancelled = SaveOnServer(Link(), packets);
  EXPECT_TRUE(sim.Requests().empty());
  EXPECT_EQ(cancelled.NotSentCount(), 15);
  EXPECT_EQ(cancelled.Summary("saved"), "0 tables saved on MASTER_Moscow, 15 not sent (cancelled)");
}

TEST_F(TSaveTest, ExportSendsTheMappingVersionAndFourTablesPerNode) {
  auto& sim = StartDemo();
  LoadPages();
  sim.ClearRequests();
  const auto packets = PrepareExport(FPages);
  // Only five pages are sent on export: INFO, GROUPS, LIST_GROUPS, LIST_MAPPING and MAPPING.
  ASSERT_EQ(packets.size(), 5u);

  std::vector<std::string> done;
  const TSaveReport report =
      ExportMapping(Link(),
                    Targets({{"SLAVE_Kazan", test::KazanGUID},
                             {"SLAVE_Samara", test::SamaraGUID},
                             {"MASTER_Moscow", test::MasterGUID}}),
                    packets, {}, [&](const std::string& node) { done.push_back(node); });
  EXPECT_EQ(report.OkCount(), 15);
  EXPECT_EQ(done, (std::vector<std::string>{"SLAVE_Kazan", "SLAVE_Samara", "MASTER_Moscow"}));
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 15u);
  const std::vector<std::string> order = {"sQEL_INFO", "sQEL_GROUPS", "sQEL_LIST_GROUPS", "sQEL_LIST_MAPPING",
                                          "sQEL_MAPPING"};
  // Request i carries table i % 5 to the node i / 5. For example, request 7 is sQEL_LIST_GROUPS (7
  // % 5 = 2) sent to Samara (5 <= 7 < 10).
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].StructureName, order[i % 5]);
    EXPECT_EQ(requests[i].FSGUID, i < 5 ? test::KazanGUID : i < 10 ? test::SamaraGUID : test::MasterGUID);
  }
  // INFO (rows SELF, TRANSACT_COUNT, MVERSION) travels with its MVERSION row only.
  const auto info = SentDataSets(requests[0].Packet);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].Name, "INFO");
  EXPECT_EQ(info[0].Rows, 1);
  EXPECT_NE(info[0].Packet.find("PARAMETR=\"MVERSION\""), std::string::npos);
  EXPECT_EQ(FPages.FindTable("INFO")->RecordCount(), 3) << "the page itself is untouched";
  // A preview reads the very packets that go out.
  const auto outgoing = TablesOfPackets(packets);
  ASSERT_EQ(outgoing->Count(), 5);
  EXPECT_EQ(outgoing->FindTable("INFO")->RecordCount(), 1);
  for (const char* table : {"GROUPS", "LIST_GROUPS", "LIST_MAPPING", "MAPPING"})
    EXPECT_EQ(test::Snapshot(*outgoing->FindTable(table)), test::Snapshot(*FPages.FindTable(table))) << table;

  sim.ClearRequests();
  // An empty target list sends nothing and gives no outcomes.
  EXPECT_TRUE(ExportMapping(Link(), {}, packets).Outcomes.empty());
  EXPECT_TRUE(sim.Requests().empty());
}

// The request of a table as it used to come about, the reference for its bytes: the request without data,
// decoded and parsed, DATAIN added, the whole data packet parsed and copied under DATAIN / DATASET, written
// and encoded again.
std::string RequestTheLongWay(TQEL8Client& client, const TMemData& table, const std::string& guid) {
  // The request starts without data. Its packet is decoded with the request's own compression
  // before DATAIN is added.
  const auto request = client.CreateClientRequest("sQEL_" + table.Name, caUpdateOrInsert, guid);
  pugi::xml_document doc;
  ParseXmlPacket(DecodePacket(request->XMLDataPacket, request->Compression), doc);
  pugi::xml_node dataIn = doc.document_element().append_child("DATAIN");
  // An inactive table leaves DATAIN empty, as PageWithoutDataGoesWithAnEmptyDataIn expects.
  if (table.Active()) {
    pugi::xml_document packet;
    ParseXmlPacket(WriteTableRows(table, true, false), packet);
    pugi::xml_node ds = dataIn.append_child("DATASET");
    ds.append_attribute("name") = table.Name.c_str();
    ds.append_attribute("structure") = table.Name.c_str();
    ds.append_copy(packet.document_element());
  }
  // The document is written, turned into UTF-8 text and encoded with the same compression, so both
  // paths can be compared byte for byte.
  return EncodePacket(ToUTF8Text(WriteXmlPacket(doc.document_element())), request->Compression);
}

// Three kinds of page must match the step-by-step request in every compression mode: a table of
// awkward values, a page without data, and columns without rows.
TEST(TableRequest, BytesAreThoseOfTheRequestBuiltTheLongWay) {
  TNodeTables pages;
  auto awkward = std::make_unique<TMemDataWithXML>();
  test::FillAwkwardTable(*awkward);
  pages.Add("MAPPING", std::move(awkward));
  pages.Add("INFO", std::make_unique<TMemDataWithXML>());  // a page without data
  auto noRows = std::make_unique<TMemDataWithXML>();
  test::DefineColumns(*noRows, {{"GUID", TFieldType::ftString, 40}});
  pages.Add("GROUPS", std::move(noRows));
  TQEL8Client client;
  // Bytes that are no UTF-8 in the client's GUID become "?" in the packet, as ever.
  client.SetIGUID("{11111111-2222-3333-4444-55555555555\xFF}");
  const std::string guid = "{A0000000-0000-4000-8000-000000000001}";
  for (const TCompression mode : {c_Base64, c_Base64_LZ, c_Base64_ZLib}) {
    client.SetCompression(mode);
    const auto packets = PrepareSave(pages);
    ASSERT_EQ(packets.size(), 3u);
    for (size_t i = 0; i < packets.size(); ++i) {
      const auto request = BuildTableRequest(client, packets[i], guid);
      EXPECT_EQ(request->XMLDataPacket, RequestTheLongWay(client, pages.Table(static_cast<int>(i)), guid))
          << packets[i].Name << " in mode " << mode;
      // The structure name and the node GUID are encoded with the request's mode too, so they are
      // decoded before comparing.
      EXPECT_EQ(DecodePacket(request->StructureName, mode), "sQEL_" + packets[i].Name);
      EXPECT_EQ(DecodePacket(request->FSGUID, mode), guid);
      EXPECT_EQ(request->ClientAction, caUpdateOrInsert);
      EXPECT_EQ(request->Compression, mode);
    }
  }

  // The whole text of a small one.
  TNodeTables one;
  auto groups = std::make_unique<TMemDataWithXML>();
  test::DefineColumns(*groups, {{"GUID", TFieldType::ftString, 40}});
  test::AddRow(*groups, {{"GUID", "a\r\n&b"}});
  one.Add("GROUPS", std::move(groups));
  client.SetIGUID("{11111111-2222-3333-4444-555555555555}");
  client.SetCompression(c_Base64);
  // The exact text shows CRLF line ends and tab indents. In the attribute, "&" becomes &amp; while
  // the CR LF stays raw.
  EXPECT_EQ(DecodePacket(BuildTableRequest(client, PrepareSave(one)[0], guid)->XMLDataPacket, c_Base64),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<PACKET>\r\n"
            "\t<CL_INFO instance_guid=\"{11111111-2222-3333-4444-555555555555}\"/>\r\n"
            "\t<DATAIN>\r\n"
            "\t\t<DATASET name=\"GROUPS\" structure=\"GROUPS\">\r\n"
            "\t\t\t<DATAPACKET version=\"2.0\" AutoBlobPack=\"true\">\r\n"
            "\t\t\t\t<METADATA>\r\n"
            "\t\t\t\t\t<FIELDS>\r\n"
            "\t\t\t\t\t\t<FIELD attrname=\"GUID\" fieldtype=\"string\" WIDTH=\"40\"/>\r\n"
            "\t\t\t\t\t</FIELDS>\r\n"
            "\t\t\t\t</METADATA>\r\n"
            "\t\t\t\t<ROWDATA>\r\n"
            "\t\t\t\t\t<ROW GUID=\"a\r\n&amp;b\"/>\r\n"
            "\t\t\t\t</ROWDATA>\r\n"
            "\t\t\t</DATAPACKET>\r\n"
            "\t\t</DATASET>\r\n"
            "\t</DATAIN>\r\n"
            "</PACKET>");
}

// Three VERSIONS rows are added with BASE 3, 4 and empty. The file keeps only BASE 1 and 2, so
// none of the added rows survives.
TEST_F(TSaveTest, PureMappingFileKeepsOnlyMappingRows) {
  StartDemo();
  LoadPages();
  TMemDataWithXML& versions = *FPages.FindTable("VERSIONS");
  for (const char* base : {"3", "4", ""}) {
    versions.Append();
    versions.SetAsString("NAME", std::string("base ") + base);
    versions.SetAsString("BASE", base);
    versions.Post();
  }
  const std::string out = FDir.File("pure_map.vyl");
  // A file already at the path is replaced when the save succeeds.
  test::WriteBytes(out, "an older file");
  const TPureMappingResult result = SavePureMapping(out, FPages);
  ASSERT_TRUE(result.Ok) << result.Error;

  EXPECT_EQ(Rows(out, "select BASE from VERSIONS order by BASE"), "1\n2\n");
  EXPECT_EQ(Rows(out, "select PARAMETR, DESCRIPTION from INFO"), "MVERSION|8.2.14\n");
  EXPECT_EQ(Rows(out, "select count(*) from MAPPING"), "5\n");
  EXPECT_EQ(Rows(out, "select count(*) from DB_CONNECTIONS"), "1\n");
  for (const char* empty : {"REQUEST_HISTORY", "REQUEST_STATE", "SRV_EXCHANGE"})
    EXPECT_EQ(Rows(out, std::string("select count(*) from ") + empty), "0\n") << empty;
  // SRV_EXCHANGE2 and CACHE_PACKET are left out of the file, so 13 tables remain.
  EXPECT_EQ(Rows(out, "select count(*) from sqlite_master where name in ('SRV_EXCHANGE2','CACHE_PACKET')"),
            "0\n");
  EXPECT_EQ(Rows(out, "select count(*) from sqlite_master where type = 'table'"), "13\n");
}

TEST_F(TSaveTest, PureMappingFailureKeepsTheOldFile) {
  const std::string out = FDir.File("pure_map.vyl");
  test::WriteBytes(out, "the user's previous file");
  // A MAPPING page with a column the file's MAPPING does not have: the copy fails half way.
  auto mapping = std::make_unique<TMemDataWithXML>();
  mapping->AddField({"NO_SUCH_COLUMN", TFieldType::ftString, 10});
  mapping->Open();
  mapping->Append();
  mapping->SetAsString(1, "x");
  mapping->Post();
  TNodeTables pages;
  pages.Add("MAPPING", std::move(mapping));
  const TPureMappingResult result = SavePureMapping(out, pages);
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Error.find("NO_SUCH_COLUMN"), std::string::npos) << result.Error;
  EXPECT_EQ(test::ReadBytes(out), "the user's previous file");
  // Only the previous file may be left in the folder after the failure.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FDir.Path()))
    files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no work file left behind";

  // No page at all: thirteen empty tables and the "is empty" line.
  TNodeTables none;
  ASSERT_TRUE(SavePureMapping(out, none).Ok);
  // Saving no pages still succeeds, writes the 13 tables and logs the "is empty" error once.
  EXPECT_EQ(CountLines("[ERROR] " + out + " is empty! "), 1);
  EXPECT_EQ(Rows(out, "select count(*) from sqlite_master where type = 'table'"), "13\n");
}

// An INFO without PARAMETR or a VERSIONS without BASE cannot be cut to its mapping rows: instead of going out
// empty, that table fails, named in the outcome; a table without rows needs neither column.
TEST_F(TSaveTest, TablesThatCannotBeCutToTheirMappingRowsFail) {
  auto& sim = StartDemo();
  // Each page has the given columns and, if asked, one row with DESCRIPTION "x". That value needs
  // a DESCRIPTION column, which both pages below define.
  const auto page = [](std::initializer_list<TFieldDef> columns, bool withRow) {
    auto table = std::make_unique<TMemDataWithXML>();
    test::DefineColumns(*table, columns);
    if (withRow) test::AddRow(*table, {{"DESCRIPTION", "x"}});
    return table;
  };
  TNodeTables pages;
  pages.Add("INFO",
            page({{"ID", TFieldType::ftString, 10}, {"DESCRIPTION", TFieldType::ftString, 50}}, true));
  pages.Add("GROUPS", page({{"DESCRIPTION", TFieldType::ftString, 50}}, true));
  sim.ClearRequests();
  const TSaveReport exported =
      ExportMapping(Link(), Targets({{"SLAVE_Kazan", test::KazanGUID}}), PrepareExport(pages));
  ASSERT_EQ(exported.Outcomes.size(), 2u);
  EXPECT_EQ(exported.FailedCount(), 1);
  EXPECT_EQ(exported.Outcomes[0].Table, "INFO");
  // The failure message names the table and the missing column: "<table>: Field '<column>' not
  // found".
  EXPECT_EQ(exported.Outcomes[0].Message, "INFO: Field 'PARAMETR' not found");
  EXPECT_TRUE(exported.Outcomes[1].Ok) << exported.Outcomes[1].Message;
  EXPECT_NE(
      exported.Summary("exported").find("1 failed: INFO on SLAVE_Kazan (INFO: Field 'PARAMETR' not found)"),
      std::string::npos)
      << exported.Summary("exported");
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u) << "nothing goes out for INFO";
  EXPECT_EQ(requests[0].StructureName, "sQEL_GROUPS");

  const std::string out = FDir.File("pure_map.vyl");
  struct TCase {
    const char* table;
    // The capture-free lambdas below convert to this plain function pointer.
    std::unique_ptr<TMemDataWithXML> (*make)();
    std::string error;  // empty: the file is written
  };
  const TCase cases[] = {
      {"VERSIONS",
       [] {
         auto t = std::make_unique<TMemDataWithXML>();
         test::DefineColumns(*t, {{"NAME", TFieldType::ftString, 50}});
         test::AddRow(*t, {{"NAME", "base"}});
         return t;
       },
       "VERSIONS: Field 'BASE' not found"},
      {"INFO",
       [] {
         auto t = std::make_unique<TMemDataWithXML>();
         test::DefineColumns(*t, {{"DESCRIPTION", TFieldType::ftString, 50}});
         test::AddRow(*t, {{"DESCRIPTION", "1.0"}});
         return t;
       },
       "INFO: Field 'PARAMETR' not found"},
      {"VERSIONS",
       [] {
         auto t = std::make_unique<TMemDataWithXML>();
         test::DefineColumns(*t, {{"NAME", TFieldType::ftString, 50}});
         return t;
       },
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.error.empty() ? "an empty table" : c.error);
    // The file is removed first, so the exists check below only sees what this case wrote.
    std::filesystem::remove(out);
    TNodeTables file;
    file.Add(c.table, c.make());
    const TPureMappingResult result = SavePureMapping(out, file);
    EXPECT_EQ(result.Ok, c.error.empty()) << result.Error;
    if (!c.error.empty()) {
      EXPECT_NE(result.Error.find(c.error), std::string::npos) << result.Error;
      // A table that fails to be cut leaves no file at all.
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

}  // namespace
}  // namespace qel
