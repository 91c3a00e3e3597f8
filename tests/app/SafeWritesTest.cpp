// The node window's writes against the stand-in server: a snapshot first, the preview of exactly what changes
// (a colleague's change since the load marked), Cancel sends nothing, a missing snapshot asks, and a snapshot
// loads back and restores the node; compare copies rows into the window.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "DemoProgram.h"
#include "app/ServerLabel.h"
#include "app/node/CompareForm.h"
#include "app/node/SnapshotListForm.h"
#include "app/node/TablePage.h"
#include "app/node/WritePreviewForm.h"
#include "editor/LoadSettings.h"
#include "editor/Snapshot.h"
#include "editor/TableDiff.h"

namespace qel {

using test::TDemoProgram;

namespace {

// The GUID that node links and snapshot lookups use for SLAVE_Kazan.
constexpr const char* kKazan = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";

// Counts the caUpdateOrInsert requests the server has recorded; the tests call ClearRequests
// first, so a result of 0 means that step sent no write.
int Writes(const sim::TCsSim& server) {
  int n = 0;
  for (const auto& r : server.Requests()) n += r.Action == caUpdateOrInsert ? 1 : 0;
  return n;
}

// SLAVE_Kazan on the stand-in server, through client.
TNodeLink KazanLink(TDemoProgram& program, TQEL8Client& client) {
  // This changes the caller's client as well, since the link keeps a pointer to it.
  client.SetTimeouts(5000, 5000, 5000);
  TNodeLink link;
  link.Client = &client;
  link.URL = program.server->URL();
  link.Node.FSGUID = kKazan;
  link.Node.FSName = "SLAVE_Kazan";
  return link;
}

// The node as the stand-in server holds it now.
std::unique_ptr<TNodeTables> NodeNow(TDemoProgram& program) {
  TQEL8Client client;
  // Loads into a separate client, independent of any window, so the result is the server's state
  // and not a window's copy.
  TLoadReport report = LoadFromNode(KazanLink(program, client), 4);
  auto tables = std::make_unique<TNodeTables>();
  // Tables are moved out of the report into a fresh TNodeTables; the report's entries are left
  // empty afterwards.
  for (auto& t : report.Tables) tables->Add(t.Name, std::move(t.Table));
  return tables;
}

// A colleague's save behind the window: GROUPS' first row renamed on the node.
void ColleagueRenamesAGroup(TDemoProgram& program) {
  // Works on its own fresh copy, so the open window still holds the rows from before the rename.
  auto tables = NodeNow(program);
  TMemDataWithXML* groups = tables->FindTable("GROUPS");
  groups->First();
  groups->Edit();
  groups->SetAsString("NAME", "Renamed by a colleague");
  groups->Post();
  TQEL8Client client;
  SaveOnServer(KazanLink(program, client), PrepareSave(*tables));
}

// Edits the first MAPPING row of the window's own tables in place, without going through the grid.
void EditMapping(TStructForm* window, const QString& value) {
  TMemDataWithXML* mapping = window->Tables().FindTable("MAPPING");
  mapping->First();
  mapping->Edit();
  mapping->SetAsString("SOURCE_FIELD", value.toStdString());
  mapping->Post();
}

// Returns true only when every table diff is Equal; an empty list of diffs also gives true.
bool SameTables(const TNodeTables& a, const TNodeTables& b) {
  for (const auto& d : DiffNodeTables(a, b))
    if (!d.Equal()) return false;
  return true;
}

}  // namespace

class SafeWritesTest : public QObject {
  Q_OBJECT

 private slots:
  void PreviewShowsTheEditAndTheColleaguesChangeAndCancelSendsNothing() {
    TDemoProgram program({}, false, true);
    TStructForm* window = program.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QVERIFY(TDemoProgram::Load(window));
    // The node's state before the colleague's change, kept to show the snapshot does not hold it.
    const auto before = NodeNow(program);
    ColleagueRenamesAGroup(program);
    const auto colleagues = NodeNow(program);
    EditMapping(window, QStringLiteral("EDITED_IN_WINDOW"));
    // Clears the recorded requests so Writes counts only what the save sends.
    program.server->ClearRequests();

    int previews = 0;
    bool answer = false;
    std::vector<std::string> changed;
    int conflicts = -1;
    // Stands in for the preview dialog: it records, for each table that changes, its name and the
    // names of the changed columns, records the conflict count, and answers with `answer`.
    window->ShowPreview = [&](const QString&, const QString& node, const TWritePreview& preview,
                              const TNodeTables&, const TNodeTables&, std::function<void(bool)> reply) {
      ++previews;
      QCOMPARE(node, QStringLiteral("SLAVE_Kazan"));
      changed.clear();
      for (const auto& t : preview.Tables) {
        // Unchanged tables are skipped, so only GROUPS and MAPPING appear below.
        if (t.Diff.Equal()) continue;
        std::string line = t.Diff.Name + ":";
        for (const auto& r : t.Diff.Rows)
          for (int c : r.Changed) line += " " + t.Diff.Columns[static_cast<size_t>(c)];
        changed.push_back(line);
      }
      conflicts = preview.Conflicts();
      // Replying false cancels the save before anything is sent.
      reply(answer);
    };

    window->SaveOnServerClick();
    QVERIFY(TDemoProgram::Idle(window));
    QCOMPARE(previews, 1);
    // Exactly the window's edit, and the colleague's rename that the save would undo, marked.
    QCOMPARE(changed, (std::vector<std::string>{"GROUPS: NAME", "MAPPING: SOURCE_FIELD"}));
    // The single conflict is the colleague's renamed GROUPS row, changed on the node since the
    // window loaded it.
    QCOMPARE(conflicts, 1);
    QCOMPARE(Writes(*program.server), 0);
    QVERIFY(window->StatusText().contains(QStringLiteral("preview was cancelled")));
    QVERIFY(window->HasUnsentEdits());
    // The snapshot root comes from the program's own INI in the temp dir.
    const std::string root = ReadSnapshotSettings(program.dir.File("qel8manager.ini")).Root;
    QVERIFY(
        ListSnapshots(root, kKazan, program.server->URL()).empty());  // a write called off keeps no snapshot

    answer = true;
    window->SaveOnServerClick();
    QVERIFY(TDemoProgram::Idle(window));
    QVERIFY2(
        window->StatusText().contains(QStringLiteral("previous settings of SLAVE_Kazan are in snapshot")),
        qPrintable(window->StatusText()));
    QVERIFY(Writes(*program.server) > 0);
    QVERIFY(!window->HasUnsentEdits());

    // The snapshot holds the colleague's state, the node as it was just before the save.
    const auto snapshots = ListSnapshots(root, kKazan, program.server->URL());
    QCOMPARE(snapshots.size(), size_t(1));
    QCOMPARE(QString::fromStdString(snapshots[0].Action), QStringLiteral("save"));
    // Reads the stored snapshot folder back into tables for comparison.
    TLoadReport stored = LoadTableFolder(snapshots[0].Folder);
    TNodeTables snapshot;
    for (auto& t : stored.Tables) snapshot.Add(t.Name, std::move(t.Table));
    // The snapshot matches the node after the colleague's save, not the state first loaded.
    QVERIFY(SameTables(snapshot, *colleagues));
    QVERIFY(!SameTables(snapshot, *before));

    // Loading the snapshot and saving it rolls the node back to it.
    window->LoadFromSnapshotClick();
    // LoadFromSnapshotClick opens a snapshot list as the window's safety dialog; it holds the one
    // snapshot made by the save above.
    auto* list = qobject_cast<TSnapshotListForm*>(window->SafetyDialog());
    QVERIFY(list != nullptr);
    QCOMPARE(list->List()->topLevelItemCount(), 1);
    list->List()->setCurrentItem(list->List()->topLevelItem(0));
    list->LoadButton()->click();
    QVERIFY(TDemoProgram::Idle(window));
    // The window's tables are replaced by the snapshot's rows.
    QVERIFY(SameTables(window->Tables(), *colleagues));
    window->SaveOnServerClick();
    QVERIFY(TDemoProgram::Idle(window));
    // After the rollback the node again holds the colleague's rename, and the window's MAPPING
    // edit is gone.
    QVERIFY(SameTables(*NodeNow(program), *colleagues));
  }

  // No ShowPreview hook is set here, so the window opens its own TWritePreviewForm.
  void ThePreviewDialogOutlivesTheStepThatOpenedIt() {
    TDemoProgram program({}, false, true);
    TStructForm* window = program.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QVERIFY(TDemoProgram::Load(window));
    EditMapping(window, QStringLiteral("SHOWN_IN_THE_DIALOG"));
    program.server->ClearRequests();
    window->SaveOnServerClick();
    // Polls for up to 20 seconds, because the snapshot and preview are built before the dialog
    // appears.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TWritePreviewForm*>(window->SafetyDialog()) != nullptr, 20000);
    auto* preview = qobject_cast<TWritePreviewForm*>(window->SafetyDialog());
    QVERIFY(preview->SelectTable(QStringLiteral("MAPPING")));
    preview->grab();  // paints every row: the dialog reads its own copy of the preview
    QVERIFY(preview->SummaryText().contains(QStringLiteral("SLAVE_Kazan")));
    // Cancel is the default button, so pressing Enter in the dialog sends nothing.
    QVERIFY(preview->CancelButton()->isDefault());
    preview->CancelButton()->click();
    QVERIFY(TDemoProgram::Idle(window));
    QCOMPARE(Writes(*program.server), 0);
  }

  void WithoutASnapshotTheWindowAsksAndNoSendsNothing() {
    TDemoProgram program;
    TStructForm* window = program.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QVERIFY(TDemoProgram::Load(window));
    EditMapping(window, QStringLiteral("X"));
    // The server answers MAPPING requests with "table locked", so the window cannot snapshot
    // MAPPING and has to ask before writing.
    program.server->SetTableBehaviour(kKazan, "sQEL_MAPPING",
                                      sim::TSimBehaviour{0, 0, "table locked", false, 0, "", ""});
    program.server->ClearRequests();
    window->SaveOnServerClick();
    QVERIFY(TDemoProgram::Idle(window));
    QMessageBox* box = TDemoProgram::VisibleBox(window, QStringLiteral("NoSnapshotQuestion"));
    QVERIFY(box != nullptr);
    QVERIFY(box->text().contains(QStringLiteral("MAPPING")));
    // No is the default, so dismissing the question with Enter also sends nothing.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    box->button(QMessageBox::No)->click();
    QCOMPARE(Writes(*program.server), 0);
    QVERIFY(window->StatusText().contains(QStringLiteral("no snapshot of SLAVE_Kazan")));
  }

  void AProtectedServerWritesOnlyOnceTheNodesNameIsTyped() {
    // The INI gives the server a label and marks it protected, which brings up the
    // name-confirmation dialog.
    TDemoProgram program("[CS_LABELS]\nurl1=PROD,#C00000\n[CS_PROTECT]\nurl1=1\n");
    TStructForm* window = program.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QVERIFY(window->ServerLabel().Protected);
    QCOMPARE(window->ServerLabel().Text, QStringLiteral("PROD"));
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("TitleBadge"))->isHidden());
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("StatusBadge"))->isHidden());
    QVERIFY(TDemoProgram::Load(window));
    EditMapping(window, QStringLiteral("PROTECTED_EDIT"));
    program.server->ClearRequests();

    // Returns the first visible TProtectedWriteDialog, or nullptr while none is shown.
    const auto dialog = [&]() -> TProtectedWriteDialog* {
      for (auto* d : window->findChildren<TProtectedWriteDialog*>())
        if (d->isVisible()) return d;
      return nullptr;
    };
    // The first pass rejects the dialog and checks that nothing is sent; the second types the
    // exact name and confirms.
    for (const bool typed : {false, true}) {
      window->SaveOnServerClick();
      QTRY_VERIFY_WITH_TIMEOUT(dialog() != nullptr, 20000);  // after the snapshot, before anything is sent
      TProtectedWriteDialog* ask = dialog();
      QCOMPARE(ask->Expected(), QStringLiteral("SLAVE_Kazan"));
      // The lower-case name leaves Confirm disabled: the comparison is case-sensitive.
      QTest::keyClicks(ask->Field(), QStringLiteral("slave_kazan"));
      QVERIFY(!ask->ConfirmButton()->isEnabled());
      if (!typed) {
        ask->reject();
        QVERIFY(TDemoProgram::Idle(window));
        QCOMPARE(Writes(*program.server), 0);
        QVERIFY(window->StatusText().contains(QStringLiteral("Not confirmed")));
        continue;
      }
      // Only the exact node name enables Confirm.
      ask->Field()->setText(QStringLiteral("SLAVE_Kazan"));
      QVERIFY(ask->ConfirmButton()->isEnabled());
      ask->ConfirmButton()->click();
      QVERIFY(TDemoProgram::Idle(window));
      QVERIFY(Writes(*program.server) > 0);
      QVERIFY2(!window->StatusIsError(), qPrintable(window->StatusText()));
    }
  }

  void CompareWithASnapshotCopiesRowsIntoTheWindow() {
    TDemoProgram program;
    TStructForm* window = program.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QVERIFY(TDemoProgram::Load(window));
    window->SaveOnServerClick();  // the unchanged tables, for a snapshot to compare with
    QVERIFY(TDemoProgram::Idle(window));
    EditMapping(window, QStringLiteral("LOCAL_EDIT"));
    window->SaveOnServerClick();  // the node takes the edit; the newest snapshot holds the rows before it
    QVERIFY(TDemoProgram::Idle(window));

    // Opens the snapshot list; loading an entry opens a TCompareForm in place of the list.
    window->CompareWith(TStructForm::TCompareSource::csSnapshot);
    auto* list = qobject_cast<TSnapshotListForm*>(window->SafetyDialog());
    QVERIFY(list != nullptr);
    list->List()->setCurrentItem(list->List()->topLevelItem(0));
    list->LoadButton()->click();
    QVERIFY(TDemoProgram::Idle(window));
    auto* compare = qobject_cast<TCompareForm*>(window->SafetyDialog());
    QVERIFY(compare != nullptr);
    QVERIFY(compare->SelectTable(QStringLiteral("MAPPING")));
    // Only MAPPING's first row differs, the one EditMapping changed.
    QCOMPARE(compare->CurrentDiff()->ChangedRows, 1);
    // Copying the table makes the diff equal and turns the copied rows into window edits.
    compare->CopyTableButton()->click();
    QVERIFY(compare->CurrentDiff()->Equal());
    compare->CloseButton()->click();
    QVERIFY(window->StatusText().contains(QStringLiteral("1 rows copied")));
    const TMemDataWithXML* mapping = window->Tables().FindTable("MAPPING");
    // The first row no longer holds the local edit after the copy.
    QVERIFY(mapping->CellText(0, mapping->FieldIndex("SOURCE_FIELD")) != "LOCAL_EDIT");
    // The copied rows are the window's edits now: the next save sends them.
    QVERIFY(window->HasUnsentEdits());
    window->SaveOnServerClick();
    QVERIFY(TDemoProgram::Idle(window));
    QVERIFY(!window->HasUnsentEdits());
    const auto node = NodeNow(program);
    // After the save, the node holds exactly what the window holds, copied rows included.
    QVERIFY(SameTables(*node, window->Tables()));
    const TMemData* stored = node->FindTable("MAPPING");
    QVERIFY(stored->CellText(0, stored->FieldIndex("SOURCE_FIELD")) != "LOCAL_EDIT");
  }
};

}  // namespace qel

QTEST_MAIN(qel::SafeWritesTest)
#include "SafeWritesTest.moc"
