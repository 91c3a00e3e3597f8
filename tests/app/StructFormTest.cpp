// The node window, its grid model, pages and record navigator, offscreen, against the stand-in Common
// Server with the demo installation.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

#include "CsSim.h"
#include "DemoNodes.h"
#include "DemoProgram.h"
#include "app/ClientForm.h"
#include "app/EditorPropertyForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/SelectGroupForm.h"
#include "app/node/MemTableModel.h"
#include "app/node/RecordNavigator.h"
#include "app/node/StructForm.h"
#include "app/node/TablePage.h"
#include "editor/LoadSettings.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// GUIDs that the test server keys its stored writes and per-node behaviours by. Kazan is the node
// most tests open; Samara is only checked as an export target.
const std::string kKazanGUID = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";
const std::string kSamaraGUID = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A03}";

// MAPPING-like table with a text and an integer column, rows F0/0, F1/10, ... and no recorded change.
std::unique_ptr<TMemDataWithXML> SmallTable(int rows) {
  // Field numbers passed to SetAsString start at 1, so field 1 is SOURCE_FIELD and field 2 is
  // SOURCE_SIZE. With rows = 4 the table holds F0/0, F1/10, F2/20 and F3/30. MergeChangeLog makes
  // these rows the baseline, so CountChange starts at 0, and First leaves the cursor on record 0.
  auto table = std::make_unique<TMemDataWithXML>();
  table->Name = "MAPPING";
  table->AddField({"SOURCE_FIELD", TFieldType::ftString, 100, 0});
  table->AddField({"SOURCE_SIZE", TFieldType::ftInteger, 0, 0});
  table->Open();
  for (int i = 0; i < rows; ++i) {
    table->Append();
    table->SetAsString(1, "F" + std::to_string(i));
    table->SetAsString(2, std::to_string(i * 10));
    table->Post();
  }
  table->MergeChangeLog();
  table->First();
  return table;
}

// Reads the BackgroundRole brush of column 0 and compares only its colour, so any brush style
// passes.
QColor Background(const QAbstractItemModel& model, int row) {
  return model.data(model.index(row, 0), Qt::BackgroundRole).value<QBrush>().color();
}

// The demo program with what these tests ask of it.
struct TDemo : test::TDemoProgram {
  // Tab texts in tab order, which the load test compares against the structure order.
  static QStringList Captions(TStructForm* window) {
    QStringList out;
    for (int i = 0; i < window->Pages()->count(); ++i) out << window->Pages()->tabText(i);
    return out;
  }
  // Gives -1 when no tab has that caption, because QStringList::indexOf returns -1 on a miss.
  static int PageOf(TStructForm* window, const QString& name) { return Captions(window).indexOf(name); }
  // The unsaved-edits question, while it is shown.
  static QMessageBox* Question(TStructForm* window) {
    // Tests check this for null before pressing a button on it, and some poll it with QTRY_VERIFY
    // because the box may appear only after the event loop runs.
    return VisibleBox(window, QStringLiteral("DiscardQuestion"));
  }
  // Counts every recorded caUpdateOrInsert request since the server was created or last cleared,
  // so callers ClearRequests first to count only their own writes.
  size_t Writes() const {
    size_t n = 0;
    for (const auto& r : server->Requests()) n += r.Action == caUpdateOrInsert ? 1 : 0;
    return n;
  }
  // Cuts the first 25 characters off each line longer than that, so the rest can be compared whole
  // with messages such as "[LOG] ..." in the stop/start test.
  std::vector<std::string> LogBodies() const {
    std::vector<std::string> out;
    for (const auto& l : ReadAllLines(AppLog()->CurrentFileName()))
      out.push_back(l.size() > 25 ? l.substr(25) : l);
    return out;
  }
};

// Types into a cell through the grid's own editor and confirms with Enter; true once the cell shows it.
bool TypeIntoCell(TTablePage* page, int row, int col, const QString& text) {
  // The editor is found among the visible QLineEdit children of the viewport. If none is visible,
  // nothing is typed and the wait below times out, giving false.
  const QModelIndex index = page->model()->index(row, col);
  page->setCurrentIndex(index);
  page->edit(index);
  for (auto* editor : page->viewport()->findChildren<QLineEdit*>()) {
    if (!editor->isVisible()) continue;
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
  }
  // The delegate stores the text once the event loop runs again.
  return QTest::qWaitFor([&] { return page->model()->data(index).toString() == text; }, 1000);
}

}  // namespace

// Each slot is an independent case: cases that need the program build their own TDemo and open a
// node window by name, and the first three drive the model, page and navigator directly without a
// window.
class StructFormTest : public QObject {
  Q_OBJECT

 private slots:
  // Row colours alternate from the first colour at row 0: with red and green, rows 0 to 3 are red,
  // green, red, green. SetColors swaps both at once.
  void modelFollowsTheTableAndDrawsRowsInRoleColours() {
    auto table = SmallTable(4);
    TMemTableModel model(*table, Qt::red, Qt::green);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 2);  // the record id stays hidden
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("SOURCE_SIZE"));
    QCOMPARE(model.data(model.index(3, 1)).toString(), QStringLiteral("30"));
    const QList<QColor> expected{Qt::red, Qt::green, Qt::red, Qt::green};
    for (int row = 0; row < 4; ++row) QCOMPARE(Background(model, row), expected[row]);
    model.SetColors(Qt::blue, Qt::yellow);
    QCOMPARE(Background(model, 0), QColor(Qt::blue));
    QCOMPARE(Background(model, 1), QColor(Qt::yellow));

    // Row operations of the table reach the model one by one; colours follow the new record numbers.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Inserting at record 1 pushes F1 to row 2. Row 2 is even, so it takes the first colour, blue,
    // which shows the colour follows the row and not the record.
    table->MoveTo(1);
    table->Insert();
    table->SetAsString(1, "NEW");
    table->Post();
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("NEW"));
    QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("F1"));
    QCOMPARE(Background(model, 2), QColor(Qt::blue));  // F1 is record 3 now
    // Append followed by Cancel adds and removes a row, so the count is unchanged and still no
    // reset is emitted.
    table->Append();
    table->Cancel();
    // Deleting F0 leaves NEW in row 0. The reset spy staying at 0 shows inserts and deletes came
    // as row signals.
    table->MoveTo(0);
    table->Delete();
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("NEW"));
    QCOMPARE(resets.count(), 0);

    // A batch under suspended updates arrives as one reset; so does a copy with other columns.
    table->DisableControls();
    for (int i = 0; i < 3; ++i) {
      table->Append();
      table->SetAsString(2, "7");
      table->Post();
    }
    table->EnableControls();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 7);
    // CopyFrom replaces both columns and rows. The copy has three fields and one record, so field
    // 3 ("c") lands in model column 2.
    TMemDataWithXML other;
    other.AddField({"A", TFieldType::ftString, 10, 0});
    other.AddField({"B", TFieldType::ftString, 10, 0});
    other.AddField({"C", TFieldType::ftString, 10, 0});
    other.Open();
    other.Append();
    other.SetAsString(3, "c");
    other.Post();
    table->CopyFrom(other);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("c"));
  }

  // setData goes through the table's own field conversion, and a value the integer column refuses
  // is reported through EditRejected instead of being stored.
  void editsGoThroughTheTableAndARejectedValueChangesNothing() {
    auto table = SmallTable(4);
    TMemTableModel model(*table, Qt::white, Qt::gray);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy rejected(&model, &TMemTableModel::EditRejected);

    // The message numbers rows from 1, so index row 2 is reported as "row 3". It names the table
    // and column and quotes the rejected text.
    QVERIFY(!model.setData(model.index(2, 1), QStringLiteral("12abc")));
    QCOMPARE(rejected.count(), 1);
    const QString message = rejected.at(0).at(0).toString();
    QVERIFY2(message.startsWith(QStringLiteral("MAPPING, row 3, column SOURCE_SIZE: ")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("12abc")), qPrintable(message));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("20"));
    // The table is back in browse with nothing logged, so the failed edit left no open edit
    // behind.
    QCOMPARE(table->State(), TDataSetState::dsBrowse);
    QCOMPARE(table->CountChange(), 0);

    // An accepted value is posted at once: the table returns to browse and one change is logged.
    QVERIFY(model.setData(model.index(2, 1), QStringLiteral("25")));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("25"));
    QCOMPARE(table->State(), TDataSetState::dsBrowse);
    QCOMPARE(table->CountChange(), 1);
    // An editor closed without a change records nothing.
    QVERIFY(model.setData(model.index(0, 0), QStringLiteral("F0")));
    QCOMPARE(table->CountChange(), 1);

    // A rejected value typed into a row the user is inserting keeps the new row (and what it holds).
    table->MoveTo(1);
    table->Insert();
    QVERIFY(!model.setData(model.index(1, 1), QStringLiteral("x")));
    QCOMPARE(table->State(), TDataSetState::dsInsert);
    QCOMPARE(model.rowCount(), 5);
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("5")));
    QCOMPARE(table->State(), TDataSetState::dsBrowse);
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("5"));
    QCOMPARE(table->CountChange(), 2);
  }

  // The page and the navigator both work on the table's cursor, so moving through either one must
  // show in the other and in RecNo.
  void gridAndNavigatorShareTheTableCursor() {
    TNodeTables tables;
    // TNodeTables owns the table; Add hands back a reference that stays valid while tables lives.
    TMemDataWithXML* table = &tables.Add("T", SmallTable(4));
    TTablePage page(*table, Qt::white, Qt::lightGray);
    TRecordNavigator navigator;
    navigator.Bind(&page);
    page.resize(800, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Column 1 (SOURCE_SIZE) is sized to 30 average character widths of the page's font.
    QCOMPARE(page.columnWidth(1), page.fontMetrics().averageCharWidth() * 30);
    // Inactive and active highlight colours match, so the current row looks the same when the grid
    // loses focus.
    QCOMPARE(page.palette().color(QPalette::Inactive, QPalette::Highlight),
             page.palette().color(QPalette::Active, QPalette::Highlight));
    auto enabled = [&](TRecordNavigator::TButton b) { return navigator.Action(b)->isEnabled(); };
    QCOMPARE(page.currentIndex().row(), 0);
    // On record 0, First is disabled and Next enabled. Post and Cancel are enabled only while an
    // insert or edit is open.
    QVERIFY(!enabled(TRecordNavigator::nbFirst) && enabled(TRecordNavigator::nbNext));
    QVERIFY(!enabled(TRecordNavigator::nbPost) && !enabled(TRecordNavigator::nbCancel));

    // The navigator moves the table to its last record (3), and the grid's current row follows.
    navigator.Action(TRecordNavigator::nbLast)->trigger();
    QCOMPARE(table->RecNo(), 3);
    QCOMPARE(page.currentIndex().row(), 3);
    QVERIFY(!enabled(TRecordNavigator::nbNext) && enabled(TRecordNavigator::nbPrior));

    // Clicking row 1 and then pressing Down moves the table itself, to record 1 and then 2, and
    // the current row stays selected.
    QTest::mouseClick(page.viewport(), Qt::LeftButton, {},
                      page.visualRect(page.model()->index(1, 0)).center());
    QCOMPARE(table->RecNo(), 1);
    QTest::keyClick(&page, Qt::Key_Down);
    QCOMPARE(table->RecNo(), 2);
    QCOMPARE(page.currentIndex().row(), 2);
    QVERIFY(page.selectionModel()->isSelected(page.currentIndex()));

    // Insert adds a row at the current position (row 2) and enables Post and Cancel; Cancel takes
    // it away again.
    navigator.Action(TRecordNavigator::nbInsert)->trigger();
    QCOMPARE(page.model()->rowCount(), 5);
    QCOMPARE(page.currentIndex().row(), 2);
    QVERIFY(enabled(TRecordNavigator::nbPost) && enabled(TRecordNavigator::nbCancel));
    navigator.Action(TRecordNavigator::nbCancel)->trigger();
    QCOMPARE(page.model()->rowCount(), 4);
    QCOMPARE(table->State(), TDataSetState::dsBrowse);
    // An untouched new row is dropped when the user moves off it in the grid.
    navigator.Action(TRecordNavigator::nbInsert)->trigger();
    // The editor opened for the new row is closed first, so the click below moves the cursor
    // rather than committing an empty edit. The click targets index 4 of five rows; once the
    // untouched row is dropped that record, F3, sits at row 3.
    page.DiscardEditor();
    QTest::mouseClick(page.viewport(), Qt::LeftButton, {},
                      page.visualRect(page.model()->index(4, 0)).center());
    QCOMPARE(page.model()->rowCount(), 4);
    QCOMPARE(table->RecNo(), 3);
    QCOMPARE(page.model()->data(page.model()->index(3, 0)).toString(), QStringLiteral("F3"));

    // A deleted row is an edit the user could lose, although this table's change log does not keep it.
    QVERIFY(!tables.HasEdits());
    navigator.Action(TRecordNavigator::nbDelete)->trigger();
    QCOMPARE(page.model()->rowCount(), 3);
    QCOMPARE(table->CountChange(), 0);
    QVERIFY(tables.HasEdits());
    tables.MarkSent();
    QVERIFY(!tables.HasEdits());
    // Unbinding disables every navigator action, whatever the previous table state.
    navigator.Bind(nullptr);
    for (QAction* a : navigator.Actions()) QVERIFY(!a->isEnabled());
  }

  // Opening a window fills in its name and server URL but loads nothing; the load button starts
  // the runner, which shows the wait panel and disables Save until it ends.
  void loadGivesPagesInStructureOrderAndASecondLoadReplacesThem() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QCOMPARE(window->CommonServerURL(), QString::fromStdString(demo.server->URL()));
    QCOMPARE(window->Title(), QStringLiteral("SLAVE_Kazan"));
    QCOMPARE(window->NameField()->text(), QStringLiteral("SLAVE_Kazan"));
    QCOMPARE(window->Pages()->count(), 0);  // nothing until the user asks

    window->LoadFromServerButton()->click();
    QVERIFY(window->Runner().Busy());
    QVERIFY(window->WaitPanel()->isVisible());
    QVERIFY(!window->SaveButton()->isEnabled());  // no second action while one runs
    QVERIFY(TDemo::Idle(window));
    const QStringList first = TDemo::Captions(window);
    QVERIFY2(first.size() >= 13, qPrintable(first.join(',')));
    int last = -1;
    // Each caption must occur in FullLoadTables at a strictly later position than the one before.
    // A caption that is missing gives at == size and fails, so pages keep structure order with no
    // gaps reordered or unknown names.
    for (const QString& caption : first) {
      const auto& order = FullLoadTables();
      const int at =
          static_cast<int>(std::find(order.begin(), order.end(), caption.toStdString()) - order.begin());
      QVERIFY2(at > last && at < static_cast<int>(order.size()), qPrintable(caption));
      last = at;
    }
    QVERIFY(window->Tables().CheckTables());
    QVERIFY(!window->WaitPanel()->isVisible());
    // After the load the first work tab is shown, the last page is current, and the navigator is
    // bound to that page.
    QCOMPARE(window->WorkTabs()->currentIndex(), 0);
    QCOMPARE(window->Pages()->currentIndex(), first.size() - 1);
    QCOMPARE(window->Navigator()->Page(), window->Page(first.size() - 1));
    QVERIFY2(window->StatusText().startsWith(QStringLiteral("%1 tables loaded").arg(first.size())),
             qPrintable(window->StatusText()));
    QVERIFY(window->SaveButton()->isEnabled());
    // Page colours come from the editor properties of the main form.
    QCOMPARE(window->Page(0)->Model()->MasterColor(), demo.form->EditorProperty()->MasterColor());

    // A second load replaces the pages: the same captions come back and Tables() holds exactly as
    // many tables as there are tabs, not twice as many.
    QVERIFY(TDemo::Load(window));
    QCOMPARE(TDemo::Captions(window), first);
    QCOMPARE(window->Tables().Count(), first.size());
  }

  void commonServerDownGivesNoPagesAndHidesThePanel() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QVERIFY(TDemo::Load(window));
    // The URL is changed after a successful load, so the test also shows that a failed reload
    // removes the earlier pages.
    window->SetCommonServerURL(QStringLiteral("http://127.0.0.1:1/soap/VYLCommonWS"));
    // Only log lines written after this count are scanned below, so lines from the first load are
    // ignored.
    const size_t before = demo.LogBodies().size();
    QVERIFY(TDemo::Load(window));
    QCOMPARE(window->Pages()->count(), 0);
    QCOMPARE(window->Tables().Count(), 0);
    QVERIFY(!window->WaitPanel()->isVisible());
    QVERIFY(window->StatusIsError());
    // All 15 table requests fail, each is reported as one log line containing GetCSAnswer, and the
    // status is marked as an error.
    QVERIFY2(window->StatusText().startsWith(QStringLiteral("0 tables loaded, 15 failed")),
             qPrintable(window->StatusText()));
    const auto log = demo.LogBodies();
    const auto failures =
        std::count_if(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(),
                      [](const std::string& l) { return l.find("GetCSAnswer") != std::string::npos; });
    QCOMPARE(failures, 15);
    QVERIFY(demo.errors.isEmpty());  // a load never opens a box
  }

  void loadFromFileDisablesOnlyTheContextEntry() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    // The context menu keeps the entries every node window has together; the snapshot entry follows them.
    QStringList entries;
    for (QAction* entry : window->PopupMenu()->actions()) entries << entry->text();
    QCOMPARE(entries, (QStringList{QStringLiteral("Load settings from file..."), QString(),
                                   QStringLiteral("Edit master server connection"),
                                   QStringLiteral("Edit slave servers settings"),
                                   QStringLiteral("Edit MS SQL connections"), QString(),
                                   QStringLiteral("Load settings from snapshot...")}));
    // ChooseFile replaces the file dialog: it records the role asked for and answers at once with
    // the demo settings file, so no dialog opens offscreen.
    QList<TStructForm::TFileRole> asked;
    const QString file = QString::fromStdString(demo.dir.File("demo/MASTER_Moscow.VYL"));
    window->ChooseFile = [&](TStructForm::TFileRole role, std::function<void(const QString&)> chosen) {
      asked << role;
      chosen(file);
    };
    QVERIFY(window->LoadFromFileEntry()->isEnabled());
    window->LoadFromFileEntry()->trigger();
    QVERIFY(TDemo::Idle(window));
    QCOMPARE(asked, QList<TStructForm::TFileRole>{TStructForm::TFileRole::frOpenSettings});
    const int pages = window->Pages()->count();
    QVERIFY(pages >= 13);
    QVERIFY(window->Tables().FindTable("INFO") != nullptr);
    // After a file load the context-menu entry is disabled while the toolbar button stays enabled.
    // Loading again through the button asks for a file again and gives the same page count.
    QVERIFY(!window->LoadFromFileEntry()->isEnabled());
    QVERIFY(window->LoadFromFileButton()->isEnabled());

    window->LoadFromFileButton()->click();
    QVERIFY(TDemo::Idle(window));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(window->Pages()->count(), pages);
    QVERIFY(!window->LoadFromFileEntry()->isEnabled());
    QCOMPARE(demo.server->Requests().size(), size_t{1});  // only the node list: the file needs no server
  }

  void cellEditedInTheGridIsWhatTheNodeStores() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QVERIFY(TDemo::Load(window));
    const int mapping = TDemo::PageOf(window, QStringLiteral("MAPPING"));
    QVERIFY(mapping >= 0);
    window->Pages()->setCurrentIndex(mapping);
    TTablePage* page = window->Page(mapping);
    // Model columns start at 0 while field numbers start at 1, hence the minus one. Row 2 of the
    // demo MAPPING table holds PHONE.
    const int column = page->Table().FieldIndex("SOURCE_FIELD") - 1;
    QCOMPARE(page->model()->data(page->model()->index(2, column)).toString(), QStringLiteral("PHONE"));
    QVERIFY(TypeIntoCell(page, 2, column, QStringLiteral("MOBILE_PHONE")));
    QCOMPARE(page->model()->data(page->model()->index(2, column)).toString(), QStringLiteral("MOBILE_PHONE"));
    QVERIFY(window->HasUnsentEdits());

    demo.server->ClearRequests();
    window->SaveButton()->click();
    QVERIFY(TDemo::Idle(window));
    // Save writes one packet per loaded table, not just the changed one, so the write count equals
    // the tab count.
    QCOMPARE(demo.Writes(), static_cast<size_t>(window->Pages()->count()));
    const auto stored = demo.server->StoredWrite(kKazanGUID, "sQEL_MAPPING");
    QVERIFY(stored.has_value());
    // The stored MAPPING packet holds the new quoted value and no longer the old one, so the edit
    // replaced the value rather than adding a row.
    QVERIFY(stored->find("\"MOBILE_PHONE\"") != std::string::npos);
    QVERIFY(stored->find("\"PHONE\"") == std::string::npos);
    QVERIFY(!window->HasUnsentEdits());
    QVERIFY2(!window->StatusIsError(), qPrintable(window->StatusText()));
    QCOMPARE(page->Table().RecNo(), 2);  // writing the packets does not move the user's place
    QCOMPARE(page->currentIndex().row(), 2);

    // A node that refuses a table: the window says so and the edit stays unsent.
    QVERIFY(TypeIntoCell(page, 1, column, QStringLiteral("FULL_NAME")));
    // A non-zero status with a message makes the node refuse the write. The window reports it in
    // the status bar naming MAPPING, and HasUnsentEdits stays true so the edit can be sent again.
    sim::TSimBehaviour refusing;
    refusing.StatusCode = 7;
    refusing.StatusMessage = "MAPPING is locked";
    demo.server->SetNodeBehaviour(kKazanGUID, refusing);
    window->SaveButton()->click();
    QVERIFY(TDemo::Idle(window));
    QVERIFY(window->StatusIsError());
    QVERIFY2(window->StatusText().contains(QStringLiteral("MAPPING")), qPrintable(window->StatusText()));
    QVERIFY(window->HasUnsentEdits());
    QVERIFY(demo.errors.isEmpty());  // told in the status bar, not in a box
  }

  void unsavedEditsAreOnlyDroppedWhenTheUserSaysYes() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QVERIFY(TDemo::Load(window));
    TTablePage* page = window->Page(0);
    // An edit made through the model alone is enough to mark the table as changed.
    QVERIFY(page->model()->setData(page->model()->index(0, 2), QStringLiteral("EDITED")));
    demo.server->ClearRequests();
    // The changed table's tab carries a mark drawn at the screen's pixel ratio, sharp at 200 %.
    auto* pages = window->findChild<QTabWidget*>(QStringLiteral("cxINFO_PC"));
    QVERIFY(pages != nullptr);
    const QIcon changed = pages->tabIcon(pages->indexOf(page));
    QVERIFY(!changed.isNull());
    // Asking for 16x16 at ratio 2.0 gives a 32x32 pixmap, so the icon supplies a high-resolution
    // image.
    QCOMPARE(changed.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
    // Undoing the only change takes the mark away (the tab is told once the step is done); redo brings both
    // back.
    page->Undo();
    QVERIFY(pages->tabIcon(pages->indexOf(page)).isNull());
    page->Redo();
    QVERIFY(!pages->tabIcon(pages->indexOf(page)).isNull());
    QCOMPARE(page->model()->data(page->model()->index(0, 2)).toString(), QStringLiteral("EDITED"));

    // With unsent edits, Load asks first; No is the default and no request has gone out before the
    // answer.
    window->LoadFromServerClick();
    QMessageBox* box = TDemo::Question(window);
    QVERIFY(box != nullptr);
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    QVERIFY(demo.server->Requests().empty());
    // No leaves the runner idle and the same page object with its edited value in place.
    box->button(QMessageBox::No)->click();
    QVERIFY(!window->Runner().Busy());
    QCOMPARE(window->Page(0), page);
    QCOMPARE(page->model()->data(page->model()->index(0, 2)).toString(), QStringLiteral("EDITED"));

    // Closing asks the same; No keeps the window.
    QPointer<TStructForm> alive(window);
    demo.form->SubWindowOf(window)->close();
    box = TDemo::Question(window);
    QVERIFY(box != nullptr);
    box->button(QMessageBox::No)->click();
    // The short wait lets any deferred close run, so a window that was going to be destroyed would
    // be gone by the check.
    QTest::qWait(50);
    QVERIFY(!alive.isNull());

    // Yes discards the edits and reloads from the server, so the edited value is replaced and
    // requests are sent.
    window->LoadFromServerClick();
    QTRY_VERIFY(TDemo::Question(window) != nullptr);
    TDemo::Question(window)->button(QMessageBox::Yes)->click();
    QVERIFY(TDemo::Idle(window));
    QVERIFY(!window->HasUnsentEdits());
    QVERIFY(window->Page(0)->model()->data(window->Page(0)->model()->index(0, 2)).toString() != "EDITED");
    QVERIFY(!demo.server->Requests().empty());

    // A deleted row is an edit too, though a settings table's change log does not keep it; Yes closes.
    window->Pages()->setCurrentIndex(0);
    // Deleting a row in the current grid makes the window count as edited again for the quit
    // question below.
    window->Navigator()->Action(TRecordNavigator::nbDelete)->trigger();
    // Quitting the program asks too, naming the window; No keeps everything.
    demo.form->close();
    QPointer<QMessageBox> quit = demo.form->findChild<QMessageBox*>(QStringLiteral("QuitQuestion"));
    QVERIFY(quit != nullptr && quit->isVisible());
    QVERIFY(quit->text().contains(QStringLiteral("SLAVE_Kazan")));
    QCOMPARE(quit->defaultButton(), quit->button(QMessageBox::No));
    quit->button(QMessageBox::No)->click();
    QTRY_VERIFY(quit.isNull());
    QVERIFY(demo.form->isVisible());
    QVERIFY(!alive.isNull());
    // Yes on the window's own question closes it; once it is destroyed its actions are removed
    // from the main toolbar.
    demo.form->SubWindowOf(window)->close();
    QTRY_VERIFY(TDemo::Question(window) != nullptr);
    TDemo::Question(window)->button(QMessageBox::Yes)->click();
    QTRY_VERIFY(alive.isNull());
    QTRY_VERIFY(demo.form->StructToolBar()->actions().isEmpty());
  }

  void cancelledLoadKeepsWhatArrived() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("MASTER_Moscow"));
    QVERIFY(window != nullptr);
    sim::TSimBehaviour slow;
    // Each request is delayed 200 ms so the load can be cancelled midway.
    slow.DelayMs = 200;
    demo.server->SetBehaviour(slow);
    demo.server->ClearRequests();
    window->LoadFromServerClick();
    // The caption counts down from 15 as tables are applied in structure order: below 15, INFO is in.
    QLabel* caption = window->WaitPanel()->findChild<QLabel*>();
    // Matches a count from 1 to 14 in the panel caption, that is, after at least one table was
    // applied. Because INFO comes first in structure order, it is already loaded at that point.
    const QRegularExpression counted(QStringLiteral("^please wait\\(([1-9]|1[0-4])\\) \\.\\.\\.  $"));
    QTRY_VERIFY(counted.match(caption->text()).hasMatch());
    QPushButton* cancel = window->WaitPanel()->findChild<QPushButton*>();
    QVERIFY(cancel != nullptr && cancel->isVisible());
    // Cancel keeps the tables already applied, from 1 to 14 pages, stops sending further requests,
    // and reports "cancelled" as an error status.
    cancel->click();
    QVERIFY(TDemo::Idle(window));
    QVERIFY2(window->Pages()->count() > 0 && window->Pages()->count() < 15, qPrintable(window->StatusText()));
    QVERIFY(demo.server->Requests().size() < 15);
    QCOMPARE(TDemo::Captions(window).first(), QStringLiteral("INFO"));
    QVERIFY(window->StatusIsError());
    QVERIFY2(window->StatusText().contains(QStringLiteral("cancelled")), qPrintable(window->StatusText()));
  }

  void closingDuringALoadCancelsItFirst() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("MASTER_Moscow"));
    QVERIFY(window != nullptr);
    sim::TSimBehaviour slow;
    // At 300 ms per request, the worker is still running when the close arrives.
    slow.DelayMs = 300;
    demo.server->SetBehaviour(slow);
    QPointer<TStructForm> alive(window);
    window->LoadFromServerClick();
    QTRY_VERIFY(!demo.server->Requests().empty());
    // A close during a load starts cancelling and defers destruction until the worker stops; the
    // window is then destroyed within 10 s and its toolbar actions removed.
    demo.form->SubWindowOf(window)->close();
    QVERIFY(!alive.isNull());  // not while its worker still runs
    QVERIFY(window->StatusText().startsWith(QStringLiteral("Cancelling")));
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 10000);
    QTRY_VERIFY(demo.form->StructToolBar()->actions().isEmpty());
  }

  void stopAndStartTellTheNodeAndTheUser() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    // The text of the name field, not the node name, is what the status and log messages use.
    window->NameField()->setText(QStringLiteral("Kazan shop"));
    demo.server->ClearRequests();
    // Stop sends one read of sQEL_STOP to this node's GUID with no DATASET in the packet. The
    // answer is shown in the status bar and logged at [LOG] level.
    window->StopAction()->trigger();
    QVERIFY(TDemo::Idle(window));
    const auto requests = demo.server->Requests();
    QCOMPARE(requests.size(), size_t{1});
    QCOMPARE(requests[0].StructureName, std::string("sQEL_STOP"));
    QCOMPARE(requests[0].Action, caRead);
    QCOMPARE(requests[0].FSGUID, kKazanGUID);
    QVERIFY(requests[0].Packet.find("DATASET") == std::string::npos);
    QCOMPARE(window->StatusText(), QStringLiteral("Stop: Kazan shop answer: message - Replication stopped"));
    QCOMPARE(demo.LogBodies().back(), std::string("[LOG] Kazan shop answer: message - Replication stopped"));

    // An answer that is no status goes to the error box; no answer at all only to the status bar and log.
    sim::TSimBehaviour garbage;
    // An answer that is not a status opens exactly one error box and marks the status as an error.
    garbage.Garbage = true;
    demo.server->SetNodeBehaviour(kKazanGUID, garbage);
    window->StartAction()->trigger();
    QVERIFY(TDemo::Idle(window));
    QCOMPARE(demo.errors.size(), 1);
    QVERIFY(window->StatusIsError());

    // With no server reachable, Start reports only in the status bar and a [WRN] log line; the
    // error count stays at 1.
    window->SetCommonServerURL(QStringLiteral("http://127.0.0.1:1/soap/VYLCommonWS"));
    window->StartAction()->trigger();
    QVERIFY(TDemo::Idle(window));
    QCOMPARE(window->StatusText(), QStringLiteral("Start: CS server not available"));
    QCOMPARE(demo.LogBodies().back(), std::string("[WRN] CS server not available"));
    QCOMPARE(demo.errors.size(), 1);
  }

  void exportGoesToTheTickedNodesOnly() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("MASTER_Moscow"));
    QVERIFY(window != nullptr);
    QVERIFY(TDemo::Load(window));
    demo.server->ClearRequests();

    // Export opens the node selection dialog with its Export button shown and Start hidden. The
    // grid fills with 3 nodes once the runner is idle.
    window->ExportButton()->click();
    TSelectGroupForm* dialog = window->ExportDialog();
    QVERIFY(dialog != nullptr);
    QVERIFY(dialog->ExportButton()->isVisibleTo(dialog) && !dialog->StartButton()->isVisibleTo(dialog));
    QTRY_VERIFY(!window->Runner().Busy() && dialog->Grid()->rowCount() == 3);
    // Exporting with the rows as the dialog first sets them closes the dialog without writing
    // anything.
    dialog->ExportButton()->click();
    QTRY_VERIFY(!window->Runner().Busy() && window->ExportDialog() == nullptr);
    QCOMPARE(demo.Writes(), size_t{0});

    window->ExportButton()->click();
    dialog = window->ExportDialog();
    QTRY_VERIFY(!window->Runner().Busy() && dialog->Grid()->rowCount() == 3);
    // Only rows whose name starts with SLAVE are ticked. Together they receive 10 writes, and the
    // dialog closes once the export has run.
    for (int row = 0; row < 3; ++row) {
      const QString name = dialog->Grid()->item(row, 0)->text();
      dialog->SetTicked(row, name.startsWith(QStringLiteral("SLAVE")));
    }
    dialog->ExportButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->ExportDialog() == nullptr && demo.Writes() == 10, 20000);
    QVERIFY(TDemo::Idle(window));
    // Samara received the list mapping, while Kazan did not receive sQEL_SLAVES, so only some
    // tables go to each ticked node.
    QVERIFY(demo.server->StoredWrite(kSamaraGUID, "sQEL_LIST_MAPPING").has_value());
    QVERIFY(!demo.server->StoredWrite(kKazanGUID, "sQEL_SLAVES").has_value());
    QVERIFY2(!window->StatusIsError() && window->StatusText().contains(QStringLiteral("exported")),
             qPrintable(window->StatusText()));
  }

  void pureMappingSaysWhetherAndWhereTheFileWasWritten() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("MASTER_Moscow"));
    QVERIFY(window != nullptr);
    QVERIFY(TDemo::Load(window));
    // One path in an existing folder and one in a folder that does not exist: the first must be
    // written, the second must fail.
    const struct {
      std::string path;
      bool written;
    } cases[] = {
        {demo.dir.File("pure_map.vyl"), true},
        {demo.dir.File("no-such-folder/pure_map.vyl"), false},
    };
    for (const auto& c : cases) {
      // The hook is replaced on each pass and captures c by reference, so it answers with the
      // current case's path. The QCOMPARE inside only leaves the lambda on failure.
      window->ChooseFile = [&](TStructForm::TFileRole role, std::function<void(const QString&)> chosen) {
        QCOMPARE(role, TStructForm::TFileRole::frSavePureMapping);
        chosen(QString::fromStdString(c.path));
      };
      window->PureMappingAction()->trigger();
      QVERIFY(TDemo::Idle(window));
      // The file exists exactly when the case expects it. The error flag is the opposite of that,
      // and the status names the path either way.
      QCOMPARE(std::filesystem::exists(c.path), c.written);
      QCOMPARE(window->StatusIsError(), !c.written);
      QVERIFY2(window->StatusText().contains(QString::fromStdString(c.path)),
               qPrintable(window->StatusText()));
    }
  }
};

}  // namespace qel

// QTEST_MAIN supplies main for the offscreen run. The moc include is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(qel::StructFormTest)
#include "StructFormTest.moc"
