// The preview shown before a write: exactly the rows and columns that change, colleagues' changes marked,
// unchanged tables folded away, and no way to write by pressing Enter. Offscreen, over tables built here.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "app/node/DiffModel.h"
#include "app/node/WritePreviewForm.h"

namespace qel {
namespace {

using TRows = std::vector<std::vector<std::string>>;

std::unique_ptr<TMemDataWithXML> Table(const std::vector<std::string>& columns, const TRows& rows) {
  auto table = std::make_unique<TMemDataWithXML>();
  for (const auto& column : columns) table->AddField({column, TFieldType::ftString, 40, 0});
  table->Open();
  for (const auto& row : rows) {
    table->Append();
    for (size_t c = 0; c < row.size(); ++c) table->SetAsString(static_cast<int>(c) + 1, row[c]);
    table->Post();
  }
  table->MergeChangeLog();
  return table;
}

const std::vector<std::string> kMapping = {"GUID", "SOURCE_FIELD", "DEST_FIELD"};
const std::vector<std::string> kInfo = {"PARAMETR", "ID", "VALUE"};
const std::vector<std::string> kConnections = {"GUID", "NAME", "PASS"};

// The grid's rows as "kind|cell|cell...", with "!" after the kind of a row marked as changed on the node.
QStringList GridRows(const TDiffModel& model) {
  QStringList rows;
  for (int r = 0; r < model.rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c) cells << model.index(r, c).data().toString();
    if (model.index(r, 0).data(TDiffModel::ConflictRole).toBool()) cells[0] += QLatin1Char('!');
    rows << cells.join(QLatin1Char('|'));
  }
  return rows;
}

QStringList Headers(const TDiffModel& model) {
  QStringList names;
  for (int c = 0; c < model.columnCount(); ++c) names << model.headerData(c, Qt::Horizontal).toString();
  return names;
}

// What the window loaded, what the node holds now (a colleague changed B and added D since), and what the
// window sends (A and F edited, E added, D unknown to it); INFO is sent unchanged and comes first.
struct TNodeState {
  TNodeTables loaded, live, outgoing;
  TNodeState() {
    const TRows info = {{"VERSION", "1", "8"}, {"NAME", "1", "Kazan"}};
    const TRows connections = {{"G", "conn", "scrambled-old"}};
    loaded.Add("INFO", Table(kInfo, info));
    loaded.Add("MAPPING",
               Table(kMapping, {{"A", "a", "x"}, {"B", "b", "y"}, {"C", "c", "z"}, {"F", "f", "w"}}));
    loaded.Add("DB_CONNECTIONS", Table(kConnections, connections));
    live.Add("INFO", Table(kInfo, info));
    live.Add(
        "MAPPING",
        Table(kMapping,
              {{"A", "a", "x"}, {"B", "colleague", "y"}, {"C", "c", "z"}, {"F", "f", "w"}, {"D", "d", "v"}}));
    live.Add("DB_CONNECTIONS", Table(kConnections, connections));
    outgoing.Add("INFO", Table(kInfo, info));
    outgoing.Add(
        "MAPPING",
        Table(kMapping,
              {{"A", "mine", "x"}, {"B", "b", "y"}, {"C", "c", "z"}, {"F", "f", "w2"}, {"E", "e", "u"}}));
    outgoing.Add("DB_CONNECTIONS", Table(kConnections, {{"G", "conn", "scrambled-new"}}));
  }
};

class WritePreviewFormTest : public QObject {
  Q_OBJECT

 private slots:
  void ListsExactlyTheChangedRowsAndMarksColleaguesChanges() {
    TNodeState state;
    const TWritePreview preview = PreviewWrite(&state.loaded, state.live, state.outgoing);
    TWritePreviewForm form(QStringLiteral("Save settings on server"), QStringLiteral("SLAVE_Kazan"), preview,
                           state.live, state.outgoing);
    QAbstractItemModelTester tester(form.RowModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(form.SummaryText(),
             QStringLiteral("Save settings on server: 2 tables change on SLAVE_Kazan (2 rows "
                            "changed by someone else since you loaded it)"));

    // Changed tables in write order with their counts; the unchanged one folded into a closed group.
    QTreeWidget* list = form.TableList();
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("MAPPING"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("+1 \u22121 ~3"));
    QVERIFY(!list->topLevelItem(0)->icon(0).isNull());
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("DB_CONNECTIONS"));
    QVERIFY(list->topLevelItem(1)->icon(0).isNull());
    QTreeWidgetItem* group = list->topLevelItem(2);
    QCOMPARE(group->text(0), QStringLiteral("Unchanged (1)"));
    QVERIFY(!group->isExpanded());
    QCOMPARE(group->childCount(), 1);
    QCOMPARE(group->child(0)->text(0), QStringLiteral("INFO"));

    // The first changed table is shown on open, its first row current: key first, then changed columns.
    QCOMPARE(form.CurrentTable(), QStringLiteral("MAPPING"));
    const TDiffModel& rows = *form.RowModel();
    QCOMPARE(Headers(rows), (QStringList{"Kind", "GUID", "SOURCE_FIELD", "DEST_FIELD"}));
    QCOMPARE(GridRows(rows), (QStringList{"Changed|A|a \u2192 mine|x", "Changed!|B|colleague \u2192 b|y",
                                          "Changed|F|f|w \u2192 w2", "Added|E|e|u", "Removed!|D|d|v"}));
    QCOMPARE(form.RowGrid()->currentIndex().row(), 0);
    // Only the edited cells count as changed; a marked row says why on its kind cell.
    int changedCells = 0;
    for (int r = 0; r < rows.rowCount(); ++r)
      for (int c = 0; c < rows.columnCount(); ++c)
        changedCells += rows.index(r, c).data(TDiffModel::ChangedRole).toBool() ? 1 : 0;
    QCOMPARE(changedCells, 3);
    QCOMPARE(rows.index(1, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral(
                 "Changed on the node since this window loaded it \u2014 writing replaces that change"));
    QVERIFY(rows.index(1, 0).data(Qt::DecorationRole).isValid());
    QVERIFY(!rows.index(0, 0).data(Qt::DecorationRole).isValid());
    QCOMPARE(rows.index(0, 2).data(Qt::ToolTipRole).toString(),
             QStringLiteral("on the node: a / sent: mine"));

    // A scrambled password never shows, not even in a tooltip, yet its change does.
    QVERIFY(form.SelectTable(QStringLiteral("DB_CONNECTIONS")));
    QCOMPARE(GridRows(rows), QStringList{"Changed|G|*** \u2192 ***|conn"});
    QCOMPARE(rows.index(0, 2).data(Qt::ToolTipRole).toString(),
             QStringLiteral("on the node: *** / sent: ***"));

    QVERIFY(form.SelectTable(QStringLiteral("INFO")));
    QCOMPARE(rows.rowCount(), 0);
    QCOMPARE(form.DetailText(), QStringLiteral("INFO: nothing changes."));

    const QString shots = qEnvironmentVariable("QEL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
      QVERIFY(form.SelectTable(QStringLiteral("MAPPING")));
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QVERIFY(form.grab().save(QDir(shots).filePath(QStringLiteral("write-preview.png"))));
    }
  }

  void SendingWhatTheNodeHoldsChangesNothing() {
    TNodeState state;
    const TWritePreview preview = PreviewWrite(&state.loaded, state.live, state.live);
    TWritePreviewForm form(QStringLiteral("Save settings on server"), QStringLiteral("SLAVE_Kazan"), preview,
                           state.live, state.live);
    QCOMPARE(form.SummaryText(), QStringLiteral("Nothing changes on SLAVE_Kazan"));
    QCOMPARE(form.TableList()->topLevelItemCount(), 1);
    QCOMPARE(form.TableList()->topLevelItem(0)->text(0), QStringLiteral("Unchanged (3)"));
    QCOMPARE(form.RowModel()->rowCount(), 0);
  }

  // Enter and Escape never write, wherever the focus is; only "Write" does.
  void OnlyWriteWrites_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter on open") << "" << int(Qt::Key_Return) << int(QDialog::Rejected);
    QTest::newRow("Enter in the list") << "list" << int(Qt::Key_Return) << int(QDialog::Rejected);
    QTest::newRow("Enter in the grid") << "grid" << int(Qt::Key_Enter) << int(QDialog::Rejected);
    QTest::newRow("Escape") << "grid" << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("click Write") << "write" << 0 << int(QDialog::Accepted);
  }
  void OnlyWriteWrites() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, result);
    TNodeState state;
    const TWritePreview preview = PreviewWrite(&state.loaded, state.live, state.outgoing);
    TWritePreviewForm form(QStringLiteral("Save settings on server"), QStringLiteral("SLAVE_Kazan"), preview,
                           state.live, state.outgoing);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QVERIFY(form.CancelButton()->isDefault());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.CancelButton()));
    // Tab walks from the list to the grid (not through the grid's cells).
    form.TableList()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.RowGrid()));

    if (focus == QStringLiteral("write")) {
      QTest::mouseClick(form.WriteButton(), Qt::LeftButton);
    } else {
      QWidget* target = focus == QStringLiteral("list")   ? static_cast<QWidget*>(form.TableList())
                        : focus == QStringLiteral("grid") ? static_cast<QWidget*>(form.RowGrid())
                                                          : static_cast<QWidget*>(form.CancelButton());
      target->setFocus();
      QTest::keyClick(target, static_cast<Qt::Key>(key));
    }
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), result);
  }
};

}  // namespace
}  // namespace qel

QTEST_MAIN(qel::WritePreviewFormTest)
#include "WritePreviewFormTest.moc"
