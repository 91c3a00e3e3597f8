// A table page as a database tool's grid: sort and filter as a view only, find, copy and paste through the
// clipboard, undo of every change, and the cell editor that takes one line.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QtTest>

#include "app/node/FilterHeader.h"
#include "app/node/FindBar.h"
#include "app/node/GridProxy.h"
#include "app/node/MemTableModel.h"
#include "app/node/TablePage.h"
#include "editor/EditHistory.h"
#include "editor/ValueRules.h"

namespace qel {
namespace {

// SOURCE_FIELD text and SOURCE_SIZE numbers whose text order differs from their number order.
std::unique_ptr<TMemDataWithXML> Mapping() {
  auto table = std::make_unique<TMemDataWithXML>();
  table->Name = "MAPPING";
  table->AddField({"SOURCE_FIELD", TFieldType::ftString, 20, 0});
  table->AddField({"SOURCE_SIZE", TFieldType::ftInteger, 0, 0});
  table->Open();
  const std::vector<std::pair<std::string, std::string>> rows{
      {"beta", "100"}, {"alpha", "9"}, {"", "20"}, {"gamma1", "3"}, {"Alpha2", ""}};
  for (const auto& [name, size] : rows) {
    table->Append();
    table->SetAsString(1, name);
    if (!size.empty()) table->SetAsString(2, size);
    table->Post();
  }
  table->MergeChangeLog();
  table->First();
  return table;
}

QStringList Column(const QAbstractItemModel* model, int column) {
  QStringList out;
  for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, column).data().toString();
  return out;
}

// Makes one cell current and the whole selection (the keyboard's modifier state left by an earlier key click
// must not turn this into a toggle).
void Focus(TTablePage& page, int row, int column) {
  page.selectionModel()->setCurrentIndex(page.model()->index(row, column),
                                         QItemSelectionModel::ClearAndSelect);
}

QStringList Cells(const TMemData& table) {
  QStringList out;
  for (int r = 0; r < table.RecordCount(); ++r)
    out << QString::fromStdString(table.CellText(r, 1) + "|" + table.CellText(r, 2));
  return out;
}

// SOURCE_FIELD of the rows a view shows, in its order; every row maps to its table row and back.
QStringList Shown(const TGridProxy& proxy) {
  QStringList out;
  for (int r = 0; r < proxy.rowCount(); ++r) {
    const QModelIndex cell = proxy.index(r, 0);
    const QModelIndex source = proxy.mapToSource(cell);
    if (proxy.mapFromSource(source) != cell) return {QStringLiteral("row %1 does not map back").arg(r)};
    out << cell.data().toString();
  }
  return out;
}

}  // namespace

class GridTest : public QObject {
  Q_OBJECT

 private slots:
  void sortAndFilterAreAViewOnly() {
    auto table = Mapping();
    TTablePage page(*table, Qt::white, Qt::gray);
    const QStringList before = Cells(*table);
    QHeaderView* header = page.horizontalHeader();

    // Numbers as numbers (9 before 20 before 100), the empty cell first; then reversed; then table order.
    emit header->sectionClicked(1);
    QCOMPARE(Column(page.model(), 1), (QStringList{"", "3", "9", "20", "100"}));
    // Record numbers and row colours stay those of the table's rows.
    QCOMPARE(page.model()->headerData(0, Qt::Vertical).toInt(), 5);
    QCOMPARE(page.model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
    emit header->sectionClicked(1);
    QCOMPARE(Column(page.model(), 1), (QStringList{"100", "20", "9", "3", ""}));
    emit header->sectionClicked(1);
    QCOMPARE(Column(page.model(), 0), (QStringList{"beta", "alpha", "", "gamma1", "Alpha2"}));
    QCOMPARE(Cells(*table), before);

    struct TCase {
      int Column;
      QString Pattern;
      QStringList Shown;  // SOURCE_FIELD of the rows shown
    };
    const QList<TCase> cases{
        {0, "ALPHA", {"alpha", "Alpha2"}},  // contains, letter case aside
        {0, "a*a", {"alpha"}},              // wildcards match the whole cell
        {0, "?amma?", {"gamma1"}},
        {0, "empty", {""}},
        {0, "=beta", {"beta"}},
        {1, ">9", {"beta", ""}},          // 100 and 20: numbers, not text
        {1, "<=9", {"alpha", "gamma1"}},  // an empty cell is not less than anything
        {1, "<>20", {"beta", "alpha", "gamma1", "Alpha2"}},
    };
    for (const TCase& c : cases) {
      QCOMPARE(page.Proxy()->SetFilter(c.Column, c.Pattern), QString());
      QCOMPARE(Column(page.model(), 0), c.Shown);
      page.Proxy()->SetFilter(c.Column, {});
    }
    // A malformed pattern is refused and changes nothing.
    page.Proxy()->SetFilter(0, QStringLiteral("a"));
    const QString error = page.Proxy()->SetFilter(1, QStringLiteral("<abc"));
    QVERIFY2(error.startsWith(QStringLiteral("Filter of SOURCE_SIZE not applied: ")), qPrintable(error));
    QCOMPARE(page.ShownRows(), 4);
    // Typing into the filter row filters once typing settles; clearing shows every row again.
    page.ClearFilters();
    QCOMPARE(page.ShownRows(), 5);
    page.FilterHeader()->Field(0)->setText(QStringLiteral("gamma"));
    QTRY_COMPARE(page.ShownRows(), 1);
    table->MoveTo(3);
    page.ClearFilters();
    QTRY_COMPARE(page.ShownRows(), 5);
    QCOMPARE(table->RecNo(), 3);  // the current row is kept
    QCOMPARE(page.currentIndex().row(), 3);
    QCOMPARE(Cells(*table), before);
    QCOMPARE(table->CountChange(), 0);
  }

  // The view keeps an index of its own while sorted or filtered: rows the table gains, loses or replaces
  // must reach it in its own row numbers.
  void aSortedFilteredViewFollowsTheTablesRows() {
    // Texts sort by their bytes, also past a long common beginning.
    {
      auto names = Mapping();
      for (const char* name : {"SOURCE_FIELD_2", "SOURCE_FIELD_10"}) {
        names->Append();
        names->SetAsString(1, name);
        names->Post();
      }
      TTablePage sorted(*names, Qt::white, Qt::gray);
      sorted.Proxy()->sort(0);
      QCOMPARE(Shown(*sorted.Proxy()),
               (QStringList{"", "Alpha2", "SOURCE_FIELD_10", "SOURCE_FIELD_2", "alpha", "beta", "gamma1"}));
      sorted.Proxy()->sort(0, Qt::DescendingOrder);
      QCOMPARE(Shown(*sorted.Proxy()),
               (QStringList{"gamma1", "beta", "alpha", "SOURCE_FIELD_2", "SOURCE_FIELD_10", "Alpha2", ""}));
    }
    auto table = Mapping();
    TTablePage page(*table, Qt::white, Qt::gray);
    TGridProxy& proxy = *page.Proxy();
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.sort(1, Qt::AscendingOrder);
    QCOMPARE(proxy.SetFilter(0, QStringLiteral("a")), QString());
    QCOMPARE(Shown(proxy), (QStringList{"Alpha2", "gamma1", "alpha", "beta"}));
    QCOMPARE(proxy.IndexBytes(), 4 * sizeof(int32_t));

    // A deleted row leaves the view; record numbers follow the table.
    table->MoveTo(1);
    table->Delete();
    QCOMPARE(Shown(proxy), (QStringList{"Alpha2", "gamma1", "beta"}));
    QCOMPARE(proxy.headerData(0, Qt::Vertical).toInt(), 4);
    QCOMPARE(proxy.headerData(2, Qt::Vertical).toInt(), 1);

    // Without filters: an appended row comes last, an inserted one before the row it was inserted before.
    proxy.ClearFilters();
    QCOMPARE(Shown(proxy), (QStringList{"Alpha2", "gamma1", "", "beta"}));
    table->Append();
    table->SetAsString(1, "kappa");
    table->SetAsString(2, "1");
    table->Post();
    table->MoveTo(2);  // gamma1
    table->Insert();
    table->SetAsString(1, "iota");
    table->Post();
    QCOMPARE(Shown(proxy), (QStringList{"Alpha2", "iota", "gamma1", "", "beta", "kappa"}));

    // A new filter sorts again; so does a reset of the table (a paste, an undo of many rows), and filters.
    QCOMPARE(proxy.SetFilter(0, QStringLiteral("a")), QString());
    QCOMPARE(Shown(proxy), (QStringList{"iota", "Alpha2", "kappa", "gamma1", "beta"}));
    table->DisableControls();
    table->MoveTo(0);  // beta
    table->Edit();
    table->SetAsString(2, "0");
    table->Post();
    table->MoveTo(1);  // ""
    table->Edit();
    table->SetAsString(1, "xyz");
    table->Post();
    table->EnableControls();
    QCOMPARE(Shown(proxy), (QStringList{"iota", "Alpha2", "beta", "kappa", "gamma1"}));
    // Back in table order, the view holds no index at all.
    proxy.ClearFilters();
    proxy.sort(-1);
    QCOMPARE(Shown(proxy), (QStringList{"beta", "xyz", "iota", "gamma1", "Alpha2", "kappa"}));
    QCOMPARE(proxy.IndexBytes(), std::size_t{0});
  }

  void copyPasteAndUndoGoThroughTheTable() {
    auto table = Mapping();
    TEditHistory history(*table);
    TTablePage page(*table, Qt::white, Qt::gray, &history);
    QStringList failures;
    connect(&page, &TTablePage::Failed, this, [&](const QString& text) { failures << text; });
    const QStringList before = Cells(*table);

    // A range of two rows by two columns, copied as a spreadsheet takes it.
    page.selectionModel()->select(QItemSelection(page.model()->index(0, 0), page.model()->index(1, 1)),
                                  QItemSelectionModel::ClearAndSelect);
    page.CopySelection(true);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("SOURCE_FIELD\tSOURCE_SIZE\nbeta\t100\nalpha\t9\n"));
    QVERIFY(QApplication::clipboard()->mimeData()->html().contains(QStringLiteral("<th>SOURCE_SIZE</th>")));
    page.CopySelection(false);

    // Pasted back as new rows: one step of the history.
    Focus(page, 0, 0);
    page.Paste(true);
    QCOMPARE(table->RecordCount(), 7);
    QCOMPARE(Cells(*table).mid(5), (QStringList{"beta|100", "alpha|9"}));
    // A bad value anywhere refuses the whole paste.
    Focus(page, 0, 0);
    page.PasteText(QStringLiteral("x\t1\ny\tmany\n"), false);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.last().contains(QStringLiteral("row 2, column SOURCE_SIZE: \"many\" is refused")),
             qPrintable(failures.last()));
    // Into a selected range: from its top left cell, wherever the current cell is.
    page.setCurrentIndex(page.model()->index(2, 1));
    page.selectionModel()->select(QItemSelection(page.model()->index(1, 0), page.model()->index(2, 1)),
                                  QItemSelectionModel::ClearAndSelect);
    page.PasteText(QStringLiteral("P\t1\nQ\t2\n"), false);
    QCOMPARE(Cells(*table).mid(1, 2), (QStringList{"P|1", "Q|2"}));
    // One value over a selection fills each selected cell.
    page.selectionModel()->select(QItemSelection(page.model()->index(2, 1), page.model()->index(4, 1)),
                                  QItemSelectionModel::ClearAndSelect);
    page.PasteText(QStringLiteral("5"), false);
    QCOMPARE(Column(page.model(), 1).mid(2, 3), (QStringList{"5", "5", "5"}));
    // Keys: Ctrl+Z undoes the three pastes; Ctrl+Y redoes the last undone.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&page, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Cells(*table), before);
    QTest::keyClick(&page, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(table->RecordCount(), 7);
    page.Undo();
    QCOMPARE(Cells(*table), before);
    page.Undo();
    QCOMPARE(failures.last(), QStringLiteral("Nothing to undo since MAPPING was loaded or saved"));

    // A binary clipboard and a paste wider than the table change nothing.
    auto* binary = new QMimeData;
    binary->setData(QStringLiteral("application/octet-stream"), QByteArray("\x01\x02", 2));
    QApplication::clipboard()->setMimeData(binary);
    page.Paste(false);
    QCOMPARE(failures.last(), QStringLiteral("The clipboard holds no text: nothing was pasted"));
    Focus(page, 0, 1);
    page.PasteText(QStringLiteral("1\t2\t3"), false);
    QVERIFY(failures.last().startsWith(QStringLiteral("The paste is 3 columns wide")));
    QCOMPARE(Cells(*table), before);
  }

  void theColumnsRulesGuardTypingAndPaste() {
    auto table = Mapping();
    TEditHistory history(*table);
    TTablePage page(*table, Qt::white, Qt::gray, &history);
    auto rules = std::make_shared<const TValueRules>(TValueRules::Of(*table));
    page.SetCellCheck([rules](int col, std::string_view text, TValue& stored) {
      return rules->RefusalText(col, text, &stored);
    });
    QStringList failures;
    connect(&page, &TTablePage::Failed, this, [&](const QString& text) { failures << text; });
    QSignalSpy rejected(page.Model(), &TMemTableModel::EditRejected);
    const QStringList before = Cells(*table);

    // Typed: longer than the column's 20 characters.
    QVERIFY(!page.model()->setData(page.model()->index(0, 0), QString(25, QLatin1Char('x'))));
    QCOMPARE(rejected.count(), 1);
    QVERIFY2(rejected.at(0).at(0).toString().contains(QStringLiteral("is longer than 20 characters")),
             qPrintable(rejected.at(0).at(0).toString()));
    // Pasted: two spreadsheet lines quoted into one cell hold a line break.
    Focus(page, 0, 0);
    page.PasteText(QStringLiteral("\"one\ntwo\"\t5\n"), false);
    QVERIFY2(
        failures.last().contains(QStringLiteral("row 1, column SOURCE_FIELD: \"one\\ntwo\" holds a control")),
        qPrintable(failures.last()));
    QCOMPARE(Cells(*table), before);
    QVERIFY(!history.CanUndo());
  }

  void changedCellsAndNewRowsAreMarkedAndCanBeReverted() {
    auto table = Mapping();
    TEditHistory history(*table);
    TTablePage page(*table, Qt::white, Qt::gray, &history);
    const auto background = [&](int row, int col) {
      return page.model()->index(row, col).data(Qt::BackgroundRole).value<QBrush>().color();
    };
    QVERIFY(page.model()->setData(page.model()->index(1, 1), QStringLiteral("10")));
    QVERIFY(background(1, 1) != background(1, 0));
    QCOMPARE(background(1, 0), QColor(Qt::gray));
    QCOMPARE(page.model()->index(1, 1).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Changed, not yet saved; was: 9"));
    Focus(page, 0, 0);
    page.PasteText(QStringLiteral("new\t1\n"), true);
    QVERIFY(background(5, 0) != QColor(Qt::gray) && background(5, 0) != QColor(Qt::white));
    // Revert cell and revert table from the current cell.
    Focus(page, 1, 1);
    page.Revert(true);
    QCOMPARE(QString::fromStdString(table->CellText(1, 2)), QStringLiteral("9"));
    QCOMPARE(background(1, 1), QColor(Qt::gray));
    page.RevertTable();
    QCOMPARE(table->RecordCount(), 5);
  }

  // Rows pasted into a filtered view are shown when the filters match them; the message says when none is.
  void rowsPastedIntoAFilteredViewShowWhenTheyMatch() {
    auto table = Mapping();
    TTablePage page(*table, Qt::white, Qt::gray);
    QStringList done;
    connect(&page, &TTablePage::Done, this, [&](const QString& text) { done << text; });
    QCOMPARE(page.Proxy()->SetFilter(0, QStringLiteral("alpha")), QString());
    QCOMPARE(page.ShownRows(), 2);
    Focus(page, 0, 0);
    page.PasteText(QStringLiteral("alpha3\t1\nzeta\t2\n"), true);
    QCOMPARE(table->RecordCount(), 7);
    QCOMPARE(Column(page.model(), 0), (QStringList{"alpha", "Alpha2", "alpha3"}));
    QCOMPARE(done.last(),
             QStringLiteral("2 rows added: the filters hide 1 of them (Clear filters shows every row)"));
    page.PasteText(QStringLiteral("zeta2\t3\n"), true);
    QCOMPARE(page.ShownRows(), 3);
    QCOMPARE(done.last(),
             QStringLiteral("1 row added: the filters hide them (Clear filters shows every row)"));
    // Record numbers that gain a digit widen the row header.
    const int narrow = page.verticalHeader()->minimumWidth();
    page.PasteText(QStringLiteral("x\t1\ny\t2\n"), true);
    QCOMPARE(table->RecordCount(), 10);
    QVERIFY(page.verticalHeader()->minimumWidth() > narrow);
  }

  void findMovesThroughTheMatchesAndWraps() {
    auto table = Mapping();
    TTablePage page(*table, Qt::white, Qt::gray);
    TFindBar bar;
    bar.SetPage(&page);
    bar.TextField()->setText(QStringLiteral("alpha"));
    Focus(page, 0, 0);
    bar.FindNext();
    QCOMPARE(bar.Outcome(), QStringLiteral("1 of 2"));
    QCOMPARE(table->RecNo(), 1);
    bar.FindNext();
    QCOMPARE(bar.Outcome(), QStringLiteral("2 of 2"));
    QCOMPARE(table->RecNo(), 4);
    bar.FindNext();  // wraps to the first
    QCOMPARE(table->RecNo(), 1);
    bar.FindPrevious();  // and back to the last
    QCOMPARE(table->RecNo(), 4);
    bar.MatchCase()->setChecked(true);
    bar.FindNext();
    QCOMPARE(bar.Outcome(), QStringLiteral("1 of 1"));
    QCOMPARE(table->RecNo(), 1);
    bar.MatchCase()->setChecked(false);
    bar.WholeCell()->setChecked(true);
    bar.FindNext();
    QCOMPARE(bar.Outcome(), QStringLiteral("1 of 1"));
    bar.TextField()->setText(QStringLiteral("zzz"));
    bar.FindNext();
    QCOMPARE(bar.Outcome(), QStringLiteral("No match"));
    // It searches what the page shows, in the order it shows it.
    page.Proxy()->SetFilter(1, QStringLiteral(">5"));
    bar.WholeCell()->setChecked(false);
    bar.TextField()->setText(QStringLiteral("a"));
    bar.FindNext();
    QCOMPARE(bar.Outcome(), QStringLiteral("1 of 2"));
  }

  // A remembered width and place win over the default width, now and after a reload; the rest keeps it.
  void rememberedColumnsWinOverTheDefaultWidth() {
    auto table = Mapping();
    TTablePage page(*table, Qt::white, Qt::gray);
    QHeaderView* header = page.horizontalHeader();
    const int standard = header->sectionSize(0);
    QCOMPARE(header->sectionSize(1), standard);

    page.SetRememberedColumns({{{"SOURCE_SIZE", 77}, {"GONE", 500}, {"SOURCE_FIELD", 0}}});
    QCOMPARE(header->sectionSize(1), 77);
    QCOMPARE(header->sectionSize(0), header->minimumSectionSize());  // a zero width still leaves a column
    QCOMPARE(header->visualIndex(1), 0);
    QCOMPARE(
        page.ColumnLayout().Columns,
        (QList<QPair<QString, int>>{{"SOURCE_SIZE", 77}, {"SOURCE_FIELD", header->minimumSectionSize()}}));
    page.SetGridWidths();  // what a reload does
    QCOMPARE(header->sectionSize(1), 77);
    QCOMPARE(header->visualIndex(1), 0);

    page.SetRememberedColumns({{{"SOURCE_FIELD", 1000000}}});
    QVERIFY(header->sectionSize(0) <= 4000);
    QCOMPARE(header->sectionSize(1), standard);
    page.SetRememberedColumns({});
    QCOMPARE(header->sectionSize(0), standard);
    QCOMPARE(header->visualIndex(1), 1);
  }

  void aCellEditorTakesOneLine() {
    auto table = Mapping();
    TTablePage page(*table, Qt::white, Qt::gray);
    page.resize(600, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QStringList failures;
    connect(&page, &TTablePage::Failed, this, [&](const QString& text) { failures << text; });
    const QModelIndex cell = page.model()->index(1, 0);
    page.setCurrentIndex(cell);
    page.edit(cell);
    QLineEdit* editor = nullptr;
    for (auto* e : page.viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    QVERIFY(editor != nullptr);
    editor->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("first\tsecond\nthird"));
    editor->paste();
    QCOMPARE(editor->text(), QStringLiteral("first"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(QString::fromStdString(table->CellText(1, 1)), QStringLiteral("first"));
    QCOMPARE(failures.size(), 1);
  }
};

}  // namespace qel

QTEST_MAIN(qel::GridTest)
#include "GridTest.moc"
