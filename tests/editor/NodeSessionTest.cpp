// A node session without a window: what a load keeps, the write guard's steps (snapshot, the question without
// one, the preview with a colleague's changes, the note), what a save and an export forget, pending rows, and
// the protected server's confirmation.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "editor/NodeSession.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

class NodeSessionTest : public test::TEditorTest {
 protected:
  // A session on a demo node, loaded from the node.
  std::unique_ptr<TNodeSession> Loaded(const std::string& guid, const std::string& name) {
    auto session = std::make_unique<TNodeSession>(&FClient);
    auto node = std::make_shared<TQEL_ServiceData>(Link(guid, name).Node);
    session->SetNode(node);
    session->SetURL(FSim->URL());
    TLoadReport report = TNodeSession::Fetch(TLoadSource::lsNode, session->Link(&FCancel), 4, {});
    session->Adopt(report, TLoadSource::lsNode);
    return session;
  }
  static void Edit(TMemDataWithXML& table, int row, const std::string& column, const std::string& value) {
    table.MoveTo(row);
    table.Edit();
    table.SetAsString(column, value);
    table.Post();
  }
  bool Snapshots(const std::string& guid) {
    return !ListSnapshots(TNodeSession(&FClient).SnapshotSettings().Root, guid, FSim->URL()).empty();
  }
  // Takes the guard's snapshots; false when one target had none.
  bool Take(TWriteGuard& guard, TNodeSession& session) {
    EXPECT_TRUE(guard.TakeSnapshots(session.Link(&FCancel), 4, session.SnapshotSettings()));
    for (size_t i = 0; i < guard.Targets().size(); ++i)
      if (!guard.Snapshot(i).Ok) return false;
    return true;
  }
};

TEST_F(NodeSessionTest, ALoadFromTheNodeIsKeptAndAFileLoadForgetsIt) {
  StartDemo();
  auto session = Loaded(test::KazanGUID, "SLAVE_Kazan");
  ASSERT_EQ(session->Tables().Count(), 15);
  EXPECT_EQ(session->Tables().Table(0).Name, "INFO");
  ASSERT_NE(session->Loaded(), nullptr);
  EXPECT_EQ(session->Loaded()->Count(), 15);
  EXPECT_FALSE(session->HasUnsentEdits());

  session->Clear();
  TLoadReport file = TNodeSession::Fetch(TLoadSource::lsFile, {}, 1, DemoFile("SLAVE_Kazan"));
  const auto pages = session->Adopt(file, TLoadSource::lsFile);
  ASSERT_EQ(pages.size(), static_cast<size_t>(session->Tables().Count()));
  // The report still tells what it loaded once its tables are the session's.
  EXPECT_EQ(file.Summary().rfind(std::to_string(pages.size()) + " tables loaded", 0), 0u) << file.Summary();
  EXPECT_EQ(pages.front(), &session->Tables().Table(0));
  // A file is not what the node holds: there is nothing to tell a colleague's changes by.
  EXPECT_EQ(session->Loaded(), nullptr);
}

TEST_F(NodeSessionTest, PendingRowsAreSettledBeforeAnyStep) {
  StartDemo();
  auto session = Loaded(test::KazanGUID, "SLAVE_Kazan");
  TMemDataWithXML& mapping = *session->Tables().FindTable("MAPPING");
  const int rows = mapping.RecordCount();
  mapping.Append();  // a new row left untouched goes away
  TMemDataWithXML& groups = *session->Tables().FindTable("GROUPS");
  groups.First();
  groups.Edit();  // a row typed into is kept
  groups.SetAsString("NAME", "typed");
  session->SettleEdits();
  EXPECT_FALSE(mapping.Editing());
  EXPECT_EQ(mapping.RecordCount(), rows);
  EXPECT_FALSE(groups.Editing());
  EXPECT_EQ(groups.CellText(0, groups.FieldIndex("NAME")), "typed");
  EXPECT_TRUE(session->HasUnsentEdits());

  TNodeSession empty(&FClient);
  EXPECT_THROW(empty.PlanSave(), std::runtime_error);
}

TEST_F(NodeSessionTest, ASaveGoesThroughSnapshotPreviewAndSendAndForgetsWhatTheNodeTook) {
  StartDemo();
  auto mine = Loaded(test::KazanGUID, "SLAVE_Kazan");
  auto colleague = Loaded(test::KazanGUID, "SLAVE_Kazan");
  // The colleague saves one row first; this session changes another.
  Edit(*colleague->Tables().FindTable("MAPPING"), 0, "SOURCE_FIELD", "colleague's");
  {
    auto guard = colleague->PlanSave();
    guard->SkipSnapshots();
    const TSendOutcome sent =
        colleague->SendDone(*guard, TNodeSession::Send(*guard, colleague->Link(&FCancel)));
    ASSERT_FALSE(sent.Failed) << sent.Text;
  }
  Edit(*mine->Tables().FindTable("MAPPING"), 1, "SOURCE_FIELD", "mine");
  const TEditHistory* history = mine->History(*mine->Tables().FindTable("MAPPING"));
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(history->CanUndo());

  auto guard = mine->PlanSave();
  EXPECT_EQ(guard->Caption(), "Save settings on server");
  ASSERT_TRUE(Take(*guard, *mine));
  EXPECT_EQ(guard->StepOf(0, true), TTargetStep::tsPreview);
  EXPECT_EQ(guard->StepOf(0, false), TTargetStep::tsAgreed);
  // The window has its worker compare, then shows what was prepared: Preview hands that out once, whatever
  // it is asked (here without what was loaded, which would mark nothing).
  std::thread worker([&] { guard->PreparePreviews(true, mine->Loaded(), test::KazanGUID); });
  worker.join();
  const TWritePreview preview = guard->Preview(0, nullptr, std::string());
  EXPECT_EQ(preview.ChangedTables(), 1);
  // Sending would undo the colleague's row: it is marked. From another node's point of view it is not.
  EXPECT_EQ(preview.Conflicts(), 1);
  EXPECT_EQ(guard->Preview(0, mine->Loaded(), test::SamaraGUID).Conflicts(), 0);

  guard->Agree(0);
  EXPECT_NE(guard->Note().find("; the previous settings of SLAVE_Kazan are in snapshot "), std::string::npos);
  const TSendOutcome outcome = mine->SendDone(*guard, TNodeSession::Send(*guard, mine->Link(&FCancel)));
  EXPECT_FALSE(outcome.Failed) << outcome.Text;
  EXPECT_EQ(outcome.Text.rfind("15 tables saved on SLAVE_Kazan; the previous settings of SLAVE_Kazan", 0), 0u)
      << outcome.Text;
  EXPECT_FALSE(mine->HasUnsentEdits());
  EXPECT_FALSE(history->CanUndo());  // undo stops at what the node took
  // After a full save the node holds the session's tables: the next preview marks nothing.
  auto again = mine->PlanSave();
  ASSERT_TRUE(Take(*again, *mine));
  EXPECT_TRUE(again->Preview(0, mine->Loaded(), test::KazanGUID).Empty());
}

// Each table gets one of three outcomes: confirmed by a status of code 0, failed (a SOAP fault, a status
// with another code), or sent without confirmation when the answer holds no status. The last counts as sent.
TEST_F(NodeSessionTest, ASaveTellsConfirmedFailedAndUnconfirmedTablesApart) {
  auto& sim = StartDemo();
  auto session = Loaded(test::KazanGUID, "SLAVE_Kazan");
  Edit(*session->Tables().FindTable("MAPPING"), 0, "SOURCE_FIELD", "edited");
  Edit(*session->Tables().FindTable("GROUPS"), 0, "NAME", "edited");
  Edit(*session->Tables().FindTable("INFO"), 0, "DESCRIPTION", "edited");
  sim.SetTableBehaviour(test::KazanGUID, "sQEL_MAPPING",
                        test::Behaviour([](auto& b) { b.Fault = "disk full"; }));
  sim.SetTableBehaviour(test::KazanGUID, "sQEL_GROUPS", test::Behaviour([](auto& b) {
                          b.StatusCode = 5;
                          b.StatusMessage = "locked";
                        }));
  sim.SetTableBehaviour(test::KazanGUID, "sQEL_INFO",
                        test::Behaviour([](auto& b) { b.EmptyWriteAnswer = true; }));

  auto guard = session->PlanSave();
  guard->SkipSnapshots();
  const TSendOutcome mixed = session->SendDone(*guard, TNodeSession::Send(*guard, session->Link(&FCancel)));
  EXPECT_TRUE(mixed.Failed);
  EXPECT_FALSE(mixed.Unconfirmed);
  EXPECT_EQ(mixed.Report.OkCount(), 12);
  EXPECT_EQ(mixed.Report.UnconfirmedCount(), 1);
  EXPECT_EQ(mixed.Report.FailedCount(), 2);
  EXPECT_EQ(
      mixed.Text.rfind("12 tables saved on SLAVE_Kazan, 1 sent without confirmation: INFO on SLAVE_Kazan "
                       "(the answer holds no status), 2 failed: ",
                       0),
      0u)
      << mixed.Text;
  EXPECT_NE(mixed.Text.find("GROUPS on SLAVE_Kazan (locked)"), std::string::npos) << mixed.Text;
  EXPECT_NE(mixed.Text.find("disk full"), std::string::npos) << mixed.Text;
  // INFO reached the node as far as anyone can tell; the failed tables keep their edits.
  EXPECT_EQ(session->Tables().FindTable("INFO")->CountChange(), 0);
  EXPECT_GT(session->Tables().FindTable("MAPPING")->CountChange(), 0);
  EXPECT_GT(session->Tables().FindTable("GROUPS")->CountChange(), 0);
  EXPECT_TRUE(sim.StoredWrite(test::KazanGUID, "sQEL_INFO").has_value());
  EXPECT_EQ(
      CountLines("[WARNING] Table \"INFO\" sent to SLAVE_Kazan without confirmation: the answer holds no "
                 "status"),
      1);
  EXPECT_EQ(CountLines("[ERROR] Table \"GROUPS\" not saved on SLAVE_Kazan (code 5): locked"), 1);
  EXPECT_EQ(CountLines("[ERROR] 12 tables saved on SLAVE_Kazan, 1 sent without confirmation"), 1);

  // A node that answers every write with an empty packet took every table: nothing failed, the edits are
  // sent, and the node now holds the session's tables.
  sim.SetTableBehaviour(test::KazanGUID, "sQEL_MAPPING", std::nullopt);
  sim.SetTableBehaviour(test::KazanGUID, "sQEL_GROUPS", std::nullopt);
  sim.SetNodeBehaviour(test::KazanGUID, test::Behaviour([](auto& b) { b.EmptyWriteAnswer = true; }));
  auto again = session->PlanSave();
  again->SkipSnapshots();
  const TSendOutcome silent = session->SendDone(*again, TNodeSession::Send(*again, session->Link(&FCancel)));
  EXPECT_FALSE(silent.Failed) << silent.Text;
  EXPECT_TRUE(silent.Unconfirmed);
  EXPECT_EQ(silent.Report.UnconfirmedCount(), 15);
  EXPECT_EQ(
      silent.Text.rfind("0 tables saved on SLAVE_Kazan, 15 sent without confirmation: INFO on SLAVE_Kazan "
                        "(the answer holds no status);",
                        0),
      0u)
      << silent.Text;
  EXPECT_FALSE(session->HasUnsentEdits());
  EXPECT_EQ(CountLines("[WARNING] 0 tables saved on SLAVE_Kazan, 15 sent without confirmation"), 1);
  EXPECT_EQ(CountLines("[ERROR] 0 tables saved"), 0);
}

// A page whose answer failed part-way holds an empty table, not the rows read before the fault; no save sends
// it until the user changes it.
TEST_F(NodeSessionTest, AnUnreadablePageIsEmptyAndLeftOutOfAWriteUntilChanged) {
  sim::TSimConfig config = sim::DemoConfig(FDir.Path() + "demo");
  for (sim::TSimNode& node : config.Nodes) {
    if (node.GUID != test::KazanGUID) continue;
    node.Tables["sQEL_MAPPING"] =
        "<PACKET><DATAOUT><DATASET name=\"MAPPING\"><DATAPACKET><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"NAME\" fieldtype=\"string\" "
        "WIDTH=\"50\"/>"
        "</FIELDS></METADATA><ROWDATA><ROW ID=\"1\" NAME=\"read\"/><ROW ID=\"2\" NAME=\"read\"/>"
        "<ROW ID=\"abc\"/></ROWDATA></DATAPACKET></DATASET></DATAOUT></PACKET>";
  }
  FSim = std::make_unique<sim::TCsSim>(config);
  FSim->Start();
  auto session = Loaded(test::KazanGUID, "SLAVE_Kazan");
  TMemDataWithXML& mapping = *session->Tables().FindTable("MAPPING");
  EXPECT_TRUE(mapping.Active());
  EXPECT_EQ(mapping.RecordCount(), 0) << "no row read before the fault stays";
  EXPECT_EQ(mapping.FieldCount(), 3);
  EXPECT_EQ(session->UnreadableUnchanged(), std::vector<std::string>{"MAPPING"});

  auto guard = session->PlanSave();
  const std::vector<std::string> replacing = guard->Replacing();
  EXPECT_EQ(std::find(replacing.begin(), replacing.end(), "MAPPING"), replacing.end());
  EXPECT_NE(std::find(replacing.begin(), replacing.end(), "GROUPS"), replacing.end());
  guard->SkipSnapshots();
  FSim->ClearRequests();
  const TSendOutcome skipped = session->SendDone(*guard, TNodeSession::Send(*guard, session->Link(&FCancel)));
  EXPECT_FALSE(skipped.Failed) << skipped.Text;
  EXPECT_EQ(skipped.Report.Outcomes.size(), 14u);
  EXPECT_NE(skipped.Text.find("; left out, unreadable when loaded and not changed since: MAPPING"),
            std::string::npos)
      << skipped.Text;
  for (const auto& r : FSim->Requests()) EXPECT_NE(r.StructureName, "sQEL_MAPPING");
  EXPECT_FALSE(FSim->StoredWrite(test::KazanGUID, "sQEL_MAPPING").has_value());

  // A row the user adds makes the table theirs: it goes out whole, and is no longer left out.
  mapping.Append();
  mapping.SetAsString("NAME", "typed");
  mapping.Post();
  EXPECT_TRUE(session->UnreadableUnchanged().empty());
  auto edited = session->PlanSave();
  edited->SkipSnapshots();
  const TSendOutcome sent = session->SendDone(*edited, TNodeSession::Send(*edited, session->Link(&FCancel)));
  EXPECT_FALSE(sent.Failed) << sent.Text;
  EXPECT_EQ(sent.Report.Outcomes.size(), 15u);
  EXPECT_EQ(sent.Text.find("left out"), std::string::npos) << sent.Text;
  const auto stored = FSim->StoredWrite(test::KazanGUID, "sQEL_MAPPING");
  ASSERT_TRUE(stored.has_value());
  const auto sets = test::SentDataSets(*stored);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].Rows, 1);
  EXPECT_TRUE(session->UnreadableUnchanged().empty());
}

TEST_F(NodeSessionTest, WithoutASnapshotTheGuardAsksAndACalledOffWriteKeepsNone) {
  auto& sim = StartDemo();
  auto session = Loaded(test::KazanGUID, "SLAVE_Kazan");
  auto guard = session->PlanSave();
  const std::vector<std::string> replacing = guard->Replacing();
  EXPECT_NE(std::find(replacing.begin(), replacing.end(), "MAPPING"), replacing.end());
  sim.SetTableBehaviour(test::KazanGUID, "sQEL_MAPPING",
                        test::Behaviour([](auto& b) { b.Fault = "locked"; }));
  EXPECT_FALSE(Take(*guard, *session));
  EXPECT_EQ(guard->StepOf(0, true), TTargetStep::tsAskWithoutSnapshot);
  EXPECT_EQ(guard->StepOf(0, false), TTargetStep::tsAskWithoutSnapshot);
  guard->Agree(0);
  EXPECT_EQ(guard->Note(), "");  // nothing to name

  sim.SetTableBehaviour(test::KazanGUID, "sQEL_MAPPING", std::nullopt);
  auto taken = session->PlanSave();
  ASSERT_TRUE(Take(*taken, *session));
  EXPECT_TRUE(Snapshots(test::KazanGUID));
  taken->Abandon();
  EXPECT_FALSE(Snapshots(test::KazanGUID));

  // A cancelled guard has not every result.
  FCancel = true;
  auto cancelled = session->PlanSave();
  EXPECT_FALSE(cancelled->TakeSnapshots(session->Link(&FCancel), 4, session->SnapshotSettings()));
}

TEST_F(NodeSessionTest, AnExportPreviewsOnlyTheMappingVersionAndForgetsWhatEveryTargetTook) {
  auto& sim = StartDemo();
  auto session = Loaded(test::MasterGUID, "MASTER_Moscow");
  Edit(*session->Tables().FindTable("MAPPING"), 0, "SOURCE_FIELD", "exported");
  Edit(*session->Tables().FindTable("GROUPS"), 0, "NAME", "exported");
  TMemDataWithXML& info = *session->Tables().FindTable("INFO");
  for (int row = 0; row < info.RecordCount(); ++row)
    if (info.CellText(row, info.FieldIndex("PARAMETR")) == "TRANSACT_COUNT")
      Edit(info, row, "DESCRIPTION", "4096");

  const TNodeList targets = {
      {"SLAVE_Kazan", std::make_shared<TQEL_ServiceData>(Link(test::KazanGUID, "SLAVE_Kazan").Node)},
      {"SLAVE_Samara", std::make_shared<TQEL_ServiceData>(Link(test::SamaraGUID, "SLAVE_Samara").Node)}};
  auto guard = session->PlanExport(targets);
  EXPECT_TRUE(guard->Exporting());
  ASSERT_EQ(guard->Packets().size(), 5u);  // INFO's mapping version and the four mapping tables
  ASSERT_TRUE(Take(*guard, *session));
  for (size_t i = 0; i < 2; ++i) {
    // The snapshot's INFO is cut to the rows an export replaces, so only the mapping shows as changed.
    bool infoShown = false;
    for (const TPreviewTable& t : guard->Preview(i, session->Loaded(), test::MasterGUID).Tables) {
      if (t.Diff.Name != "INFO") continue;
      infoShown = true;
      EXPECT_TRUE(t.Diff.Rows.empty());
    }
    EXPECT_TRUE(infoShown);
    guard->Agree(i);
  }
  // Samara refuses GROUPS: GROUPS stays unsent, MAPPING is forgotten, INFO's other edits always stay.
  sim.SetTableBehaviour(test::SamaraGUID, "sQEL_GROUPS", test::Behaviour([](auto& b) { b.StatusCode = 5; }));
  const TSendOutcome outcome = session->SendDone(*guard, TNodeSession::Send(*guard, session->Link(&FCancel)));
  EXPECT_TRUE(outcome.Failed);
  EXPECT_EQ(outcome.Report.FailedCount(), 1) << outcome.Text;
  EXPECT_EQ(session->Tables().FindTable("MAPPING")->CountChange(), 0);
  EXPECT_GT(session->Tables().FindTable("GROUPS")->CountChange(), 0);
  EXPECT_GT(info.CountChange(), 0);
}

TEST(WriteConfirmation, AProtectedServerWantsTheNodesNameOrTheirNumber) {
  struct TCase {
    bool Protected;
    std::vector<std::string> Nodes;
    std::optional<std::string> Typed;
    bool Confirmed;
  };
  const std::string url = "http://cs:8080/soap";
  for (const TCase& c : std::vector<TCase>{
           {false, {"SLAVE_Kazan"}, std::nullopt, true},
           {true, {"SLAVE_Kazan"}, std::nullopt, false},
           {true, {"SLAVE_Kazan"}, "SLAVE_Kazan", true},
           {true, {"SLAVE_Kazan"}, "slave_kazan", false},
           {true, {"SLAVE_Kazan"}, "SLAVE_Kazan ", false},
           {true, {"SLAVE_Kazan", "SLAVE_Samara"}, "SLAVE_Kazan", false},
           {true, {"SLAVE_Kazan", "SLAVE_Samara"}, "2", true},
           {true, {}, "PROD", true},
           {true, {}, "", false},
       }) {
    TServerLabelSettings label;
    label.Label = "PROD";
    label.Protected = c.Protected;
    EXPECT_EQ(WriteConfirmed(label, url, c.Nodes, c.Typed), c.Confirmed)
        << c.Nodes.size() << " nodes, typed " << c.Typed.value_or("(nothing)");
  }
  EXPECT_EQ(WriteConfirmationText("", url, {}), url);
}

}  // namespace
}  // namespace qel
