// The compare window's counts, its grid of both sides' rows and the copying into the window's tables; the
// snapshot list; picking another node from a Common Server's list. Offscreen.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "CsSim.h"
#include "app/JobRunner.h"
#include "app/node/CompareForm.h"
#include "app/node/DiffModel.h"
#include "app/node/NodePickerForm.h"
#include "app/node/SnapshotListForm.h"
#include "protocol/QEL8Client.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Builds an open in-memory table with one string column per name, except that the last column
// takes type, and fills it row by row through Append, SetAsString with 1-based field numbers, and
// Post. The change log is merged at the end, and the tests rely on this when they expect
// HasEdits() to be false before any copy.
std::unique_ptr<TMemDataWithXML> Table(const std::vector<std::string>& columns, const TRows& rows,
                                       TFieldType type = TFieldType::ftString) {
  auto table = std::make_unique<TMemDataWithXML>();
  for (size_t c = 0; c < columns.size(); ++c)
    table->AddField({columns[c], c + 1 == columns.size() ? type : TFieldType::ftString, 40, 0});
  table->Open();
  for (const auto& row : rows) {
    table->Append();
    for (size_t c = 0; c < row.size(); ++c) table->SetAsString(static_cast<int>(c) + 1, row[c]);
    table->Post();
  }
  table->MergeChangeLog();
  return table;
}

// c runs from 1 up to, but not including, FieldCount(). For a two-column MAPPING table this yields
// two cells per row, as the comparisons show, so FieldCount() is one more than the number of
// columns added.
TRows Cells(const TMemData& table) {
  TRows rows;
  for (int r = 0; r < table.RecordCount(); ++r) {
    rows.emplace_back();
    for (int c = 1; c < table.FieldCount(); ++c) rows.back().push_back(table.CellText(r, c));
  }
  return rows;
}

// Joins each model row's display texts with '|'. For example, status, key and cell give
// "Changed|B|b → b2".
QStringList GridRows(const TDiffModel& model) {
  QStringList rows;
  for (int r = 0; r < model.rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c) cells << model.index(r, c).data().toString();
    rows << cells.join(QLatin1Char('|'));
  }
  return rows;
}

// Each table's line in the list: "name +only-in-other -only-here ~changed".
QStringList Counts(const TCompareForm& form) {
  QStringList lines;
  const QTreeWidget* list = form.TableList();
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    lines << QStringLiteral("%1 +%2 -%3 ~%4").arg(item->text(0), item->text(1), item->text(2), item->text(3));
  }
  return lines;
}

// Makes the row current and the only one selected, as a click would; column 0 is enough because
// the Rows flag selects the whole row.
void SelectGridRow(TCompareForm& form, int row) {
  form.RowGrid()->selectionModel()->setCurrentIndex(
      form.RowModel()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

const std::vector<std::string> kMapping = {"GUID", "SOURCE_FIELD"};
const std::vector<std::string> kInfo = {"PARAMETR", "ID", "VALUE"};
const std::vector<std::string> kList = {"GROUP_GUID", "SERVER_GUID", "FLAG"};
const std::vector<std::string> kServers = {"GUID", "NAME"};

// Two sides differing in one row of each of three tables, matched by each table's own key; SERVERS equal.
struct TSides {
  // The window's tables are held by value and the form edits them through a reference. The other
  // side is a unique_ptr because the form takes it over by std::move.
  TNodeTables window;
  std::unique_ptr<TNodeTables> other = std::make_unique<TNodeTables>();
  TSides() {
    window.Add("SERVERS", Table(kServers, {{"S1", "Kazan"}}));
    window.Add("MAPPING", Table(kMapping, {{"A", "a"}, {"B", "b"}, {"C", "c"}}));
    window.Add("INFO", Table(kInfo, {{"VERSION", "1", "8"}, {"NAME", "1", "Kazan"}}));
    window.Add("LIST_GROUPS", Table(kList, {{"g1", "s1", "x"}, {"g1", "s2", "y"}}));
    other->Add("SERVERS", Table(kServers, {{"S1", "Kazan"}}));
    // The same three keys come in another order, and only B's value differs, which gives MAPPING
    // exactly one change (~1).
    other->Add("MAPPING", Table(kMapping, {{"C", "c"}, {"B", "b2"}, {"A", "a"}}));
    // NAME appears twice here with different IDs, yet the counts expect one added row and no
    // change, so ("NAME","2") is a new row rather than a change.
    other->Add("INFO", Table(kInfo, {{"NAME", "1", "Kazan"}, {"VERSION", "1", "8"}, {"NAME", "2", "Ufa"}}));
    // The other side lacks (g1,s2), which gives LIST_GROUPS one row only here (-1).
    other->Add("LIST_GROUPS", Table(kList, {{"g1", "s1", "x"}}));
  }
};

class CompareFormTest : public QObject {
  Q_OBJECT

 private slots:
  void CountsAndCopyingMakeTablesEqual() {
    TSides sides;
    TNodeTables& window = sides.window;
    // After this move, sides.other is empty; only the form owns the other side.
    TCompareForm form(window, std::move(sides.other), QStringLiteral("SLAVE_Kazan"),
                      QStringLiteral("SLAVE_Ufa"));
    // Checks the row model's consistency on every change, and reports any breach as a test
    // failure.
    QAbstractItemModelTester tester(form.RowModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Records each RowsCopied emission; arguments 0 and 1 are the table name and the number of
    // rows copied.
    QSignalSpy copied(&form, &TCompareForm::RowsCopied);

    // Only SERVERS is equal, so the headline expects 3 of 4 tables to differ.
    QCOMPARE(Counts(form),
             (QStringList{"SERVERS +0 -0 ~0", "MAPPING +0 -0 ~1", "INFO +1 -0 ~0", "LIST_GROUPS +0 -1 ~0"}));
    QVERIFY(form.findChild<QLabel*>(QStringLiteral("CompareHeadline"))
                ->text()
                .endsWith(QStringLiteral("3 of 4 tables differ.")));

    // The first differing table is shown, its changed cell as here → other; a reordered table is no change.
    QCOMPARE(form.CurrentTable(), QStringLiteral("MAPPING"));
    const TDiffModel& grid = *form.RowModel();
    // Each changed cell shows this side's value, the arrow U+2192, and then the other side's
    // value.
    QCOMPARE(GridRows(grid), QStringList{"Changed|B|b \u2192 b2"});
    QCOMPARE(grid.index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("here: b / other: b2"));
    // Unticking the box also shows equal rows, and the current row moves with its row (from 0 to
    // 1).
    form.OnlyDifferencesBox()->setChecked(false);
    QCOMPARE(GridRows(grid), (QStringList{"Equal|A|a", "Changed|B|b \u2192 b2", "Equal|C|c"}));
    QCOMPARE(form.RowGrid()->currentIndex().row(), 1);  // the row looked at stays the current one

    // Equal rows alone copy nothing (an empty choice must not become "every row").
    SelectGridRow(form, 0);
    // Only an equal row is selected, so the button is off.
    QVERIFY(!form.CopySelectedButton()->isEnabled());
    // The slot is called directly to prove that even a forced click copies nothing.
    form.CopySelectedClick();
    QCOMPARE(Cells(*window.FindTable("MAPPING")), (TRows{{"A", "a"}, {"B", "b"}, {"C", "c"}}));
    QVERIFY(!window.HasEdits());

    SelectGridRow(form, 1);
    QVERIFY(form.CopySelectedButton()->isEnabled());
    QTest::mouseClick(form.CopySelectedButton(), Qt::LeftButton);
    QCOMPARE(Cells(*window.FindTable("MAPPING")), (TRows{{"A", "a"}, {"B", "b2"}, {"C", "c"}}));
    QVERIFY(window.HasEdits());
    // Item 1 is MAPPING; its changed column falls to 0 once B takes the other side's value.
    QCOMPARE(form.TableList()->topLevelItem(1)->text(3), QStringLiteral("0"));
    QCOMPARE(GridRows(grid), (QStringList{"Equal|A|a", "Equal|B|b2", "Equal|C|c"}));
    QCOMPARE(form.RowGrid()->currentIndex().row(), 1);
    // CopiedRows adds up over the form's life: 1 here, then 3 after INFO adds one row and
    // LIST_GROUPS deletes one.
    QCOMPARE(form.CopiedRows(), 1);
    QCOMPARE(copied.count(), 1);
    QCOMPARE(copied.at(0).at(0).toString(), QStringLiteral("MAPPING"));
    QCOMPARE(copied.at(0).at(1).toInt(), 1);
    // Turning the box back on makes later tables show only their differing rows.
    form.OnlyDifferencesBox()->setChecked(true);

    // Whole tables: a row only the other side has is added, a row only this window has is deleted.
    QVERIFY(form.SelectTable(QStringLiteral("INFO")));
    QCOMPARE(GridRows(grid), QStringList{"Only in other|NAME|2|Ufa"});
    // The missing row is appended after the existing ones, which keep their order.
    QTest::mouseClick(form.CopyTableButton(), Qt::LeftButton);
    QCOMPARE(Cells(*window.FindTable("INFO")),
             (TRows{{"VERSION", "1", "8"}, {"NAME", "1", "Kazan"}, {"NAME", "2", "Ufa"}}));
    QVERIFY(form.SelectTable(QStringLiteral("LIST_GROUPS")));
    QCOMPARE(GridRows(grid), QStringList{"Only here|g1|s2|y"});
    QTest::mouseClick(form.CopyTableButton(), Qt::LeftButton);
    QCOMPARE(Cells(*window.FindTable("LIST_GROUPS")), (TRows{{"g1", "s1", "x"}}));
    // With only differences shown, an equalised table leaves an empty grid, so Copy table turns
    // off.
    QCOMPARE(grid.rowCount(), 0);
    QVERIFY(!form.CopyTableButton()->isEnabled());

    QCOMPARE(Counts(form),
             (QStringList{"SERVERS +0 -0 ~0", "MAPPING +0 -0 ~0", "INFO +0 -0 ~0", "LIST_GROUPS +0 -0 ~0"}));
    QCOMPARE(form.CopiedRows(), 3);
    QVERIFY(form.findChild<QLabel*>(QStringLiteral("CompareHeadline"))
                ->text()
                .endsWith(QStringLiteral("All 4 tables are equal.")));
  }

  // A value the window's column refuses refuses the whole copy, with table, row, column, value and rule.
  void RefusedValueIsReportedNotFatal() {
    TNodeTables window;
    // The last column takes the type argument, so SIZE here is an integer column, while the other
    // side's SIZE is a string.
    window.Add("LIMITS", Table({"GUID", "SIZE"}, {{"A", "1"}, {"B", "2"}}, TFieldType::ftInteger));
    auto other = std::make_unique<TNodeTables>();
    other->Add("LIMITS", Table({"GUID", "SIZE"}, {{"A", "5"}, {"B", "lots"}}));
    TCompareForm form(window, std::move(other), QStringLiteral("here"), QStringLiteral("there"));
    // Row A's 5 would fit the column, yet the copy is refused as a whole because row B holds
    // "lots".
    QTest::mouseClick(form.CopyTableButton(), Qt::LeftButton);

    const TMemDataWithXML& limits = *window.FindTable("LIMITS");
    QCOMPARE(Cells(limits), (TRows{{"A", "1"}, {"B", "2"}}));
    // The refused copy leaves the table in browse state, not half-way through an edit.
    QCOMPARE(limits.State(), TDataSetState::dsBrowse);
    QCOMPARE(form.CopiedRows(), 0);
    // The status names the table, then the rule's message with the 1-based row and the column.
    QCOMPARE(form.StatusText(),
             QStringLiteral("LIMITS: nothing was copied: LIMITS, row 2, column SIZE: \"lots\" is "
                            "not a valid integer value"));
    QCOMPARE(GridRows(*form.RowModel()), (QStringList{"Changed|A|1 \u2192 5", "Changed|B|2 \u2192 lots"}));

    // A screenshot is taken only when QEL_SCREENSHOT_DIR is set; otherwise this part is skipped.
    const QString shots = qEnvironmentVariable("QEL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
      TSides sides;
      TCompareForm shown(sides.window, std::move(sides.other),
                         QStringLiteral("SLAVE_Kazan on http://cs1:8080/"),
                         QStringLiteral("SLAVE_Ufa on http://cs1:8080/"));
      shown.OnlyDifferencesBox()->setChecked(false);
      shown.show();
      QVERIFY(QTest::qWaitForWindowExposed(&shown));
      // grab() renders the shown form into a pixmap, which is saved as compare.png in that folder.
      QVERIFY(shown.grab().save(QDir(shots).filePath(QStringLiteral("compare.png"))));
    }
  }

  // A page the node did not hold has no columns: copying into it gives it the other side's.
  void PageWithoutDataTakesTheOtherSidesTable() {
    TNodeTables window;
    // This table has no fields, so both rows of the other side count as only in other (+2).
    window.Add("MAPPING", std::make_unique<TMemDataWithXML>());
    auto other = std::make_unique<TNodeTables>();
    other->Add("MAPPING", Table(kMapping, {{"A", "a"}, {"B", "b"}}));
    TCompareForm form(window, std::move(other), QStringLiteral("here"), QStringLiteral("snapshot"));
    QCOMPARE(Counts(form), QStringList{"MAPPING +2 -0 ~0"});
    QTest::mouseClick(form.CopyTableButton(), Qt::LeftButton);
    QCOMPARE(Cells(*window.FindTable("MAPPING")), (TRows{{"A", "a"}, {"B", "b"}}));
    QVERIFY(window.HasEdits());
    QCOMPARE(Counts(form), QStringList{"MAPPING +0 -0 ~0"});
  }

  void SnapshotListLoadsTheChosenOne() {
    // With an empty list, the list is hidden, a note explains why, and Load is off. isVisibleTo
    // checks this relative to the form, which has not been shown.
    TSnapshotListForm none({});
    QVERIFY(!none.List()->isVisibleTo(&none));
    QCOMPARE(none.EmptyNote()->text(),
             QStringLiteral("No snapshots of this node yet (they are taken before every write)"));
    QVERIFY(!none.LoadButton()->isEnabled());

    TSnapshotInfo newer, older;
    newer.Folder = "/snap/SLAVE_Kazan_{G}/2024-05-01_12-30-05_2";
    newer.Time = "2024-05-01_12-30-05_2";
    newer.Action = "Save settings on server";
    // The LIST_GROUPS entry has a count of -1. Column 3 expects 12, which is INFO's 2 plus
    // MAPPING's 10, so that entry adds nothing to the sum.
    newer.Tables = {{"INFO", 2}, {"MAPPING", 10}, {"LIST_GROUPS", -1}};
    older.Folder = "/snap/SLAVE_Kazan_{G}/2024-04-30_09-00-00";
    older.Time = "2024-04-30_09-00-00";
    older.Action = "Export mapping";
    older.Tables = {{"INFO", 2}};
    TSnapshotListForm form({newer, older});
    const QTreeWidgetItem* first = form.List()->topLevelItem(0);
    // The Time's underscores become a space between date and time, the time's dashes become
    // colons, and the trailing "_2" becomes "(2)".
    QCOMPARE(first->text(0), QStringLiteral("2024-05-01 12:30:05 (2)"));
    QCOMPARE(first->text(2), QStringLiteral("2"));
    QCOMPARE(first->text(3), QStringLiteral("12"));
    QCOMPARE(form.List()->currentItem(), first);

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Down moves to the second item, and Return accepts the dialog with that snapshot's folder.
    QTest::keyClick(form.List(), Qt::Key_Down);
    QTest::keyClick(form.List(), Qt::Key_Return);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.ChosenFolder(), QString::fromStdString(older.Folder));
  }

  void PickerListsTheNodesOfTheChosenServer() {
    sim::TSimConfig config;
    for (const char* name : {"SLAVE_Ufa", "MASTER_Moscow"}) {
      sim::TSimNode node;
      node.Name = name;
      // Each GUID is built from the node name, so the picked node can be checked by its FSGUID.
      node.GUID = std::string("{GUID-") + name + "}";
      config.Nodes.push_back(node);
    }
    sim::TCsSim good(config);
    good.Start();
    sim::TSimConfig failing;
    // Every request to this server is answered with HTTP status 500.
    failing.Behaviour.HttpStatus = 500;
    sim::TCsSim bad(failing);
    bad.Start();
    test::TTempDir dir;
    // The client's INI lists the good server as url1 and the failing one as url2, with each
    // timeout set to 5000.
    test::WriteBytes(dir.File("client.ini"),
                     "[CS]\nurl1=" + good.URL() + "\nurl2=" + bad.URL() +
                         "\n[CONNECTION]\nConnectTimeout=5000\nReceiveTimeout=5000\nSendTimeout=5000\n");
    TQEL8Client client;
    // Init returns 0 here, which the test expects for a readable INI.
    QCOMPARE(client.Init(dir.File("client.ini")), 0);
    QWidget panel;
    TJobRunner runner(&panel);

    const QStringList urls{QString::fromStdString(good.URL()), QString::fromStdString(bad.URL())};
    // The picker starts loading the first URL's nodes itself and emits Loaded when done; each wait
    // allows up to 10000 ms.
    TNodePickerForm picker(client, urls, runner);
    QSignalSpy loaded(&picker, &TNodePickerForm::Loaded);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(picker.NodeList()->count(), 2);
    // The config lists SLAVE_Ufa first, yet the master comes first in the list.
    QCOMPARE(picker.NodeList()->item(0)->text(), QStringLiteral("MASTER_Moscow"));  // masters first
    // Until a node is picked, Compare is off and ChosenURL() is empty.
    QVERIFY(!picker.CompareButton()->isEnabled());
    QCOMPARE(picker.ChosenURL(), QString());

    // Row 1 is SLAVE_Ufa, so the choice gives the first URL and that node's GUID.
    picker.NodeList()->setCurrentRow(1);
    QVERIFY(picker.CompareButton()->isEnabled());
    QCOMPARE(picker.ChosenURL(), urls[0]);
    QCOMPARE(picker.ChosenNode().FSGUID, std::string("{GUID-SLAVE_Ufa}"));

    // A server that fails says why, and nothing can be chosen from it.
    picker.ServerBox()->setCurrentIndex(1);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(picker.NodeList()->count(), 0);
    QVERIFY(!picker.CompareButton()->isEnabled());
    QVERIFY2(picker.StatusText().startsWith(QStringLiteral("The node list of %1 could not").arg(urls[1])),
             qPrintable(picker.StatusText()));
    QVERIFY2(picker.StatusText().contains(QStringLiteral("500")), qPrintable(picker.StatusText()));
  }
};

}  // namespace
}  // namespace qel

QTEST_MAIN(qel::CompareFormTest)
#include "CompareFormTest.moc"
