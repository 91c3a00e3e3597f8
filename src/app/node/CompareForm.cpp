/*
 * Compares the window's tables with another side's, table by table, and copies the other side's
 * rows into the window's tables. The constructor builds FDiffs once from both sides, plus one list
 * item per diff that stores its index, and later steps find the shown table through that index.
 * Picking a table fills the shared diff model and grid through ShowCurrent. The copy buttons hand
 * the selected diff rows, or the whole table, to CopyRowsHere; the item, headline and grid are
 * then redrawn from the diff, and the outcome goes to the status line.
 */
#include "app/node/CompareForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/ScreenFit.h"
#include "app/node/DiffModel.h"
#include "app/node/DiffView.h"
#include "editor/MergeRows.h"

namespace qel {
namespace {

// Column order of the table list; the values double as column indexes for texts, alignment and
// tooltips.
enum TListColumn { lcTable, lcOnlyOther, lcOnlyHere, lcChanged };

// Treats a table that exists but is not active like an absent one.
const TMemData* Held(const TMemData* table) {
  return table != nullptr && table->Active() ? table : nullptr;
}

// Example: 1 gives "1 row", 3 gives "3 rows".
QString Rows(int n) {
  return n == 1 ? QCoreApplication::translate("qel::TCompareForm", "1 row")
                : QCoreApplication::translate("qel::TCompareForm", "%1 rows").arg(n);
}

QString NothingChosenText() {
  return QCoreApplication::translate("qel::TCompareForm",
                                     "The selected rows are the same on both sides: nothing to copy.");
}

}  // namespace

TCompareForm::TCompareForm(TNodeTables& window, std::unique_ptr<TNodeTables> other, const QString& thisLabel,
                           const QString& otherLabel, QWidget* parent)
    : QDialog(parent),
      FWindow(window),
      FOther(other != nullptr ? std::move(other) : std::make_unique<TNodeTables>()),
      FThisLabel(thisLabel),
      FOtherLabel(otherLabel),
      FHeadline(new QLabel(this)),
      FView(new TDiffView(
          TDiffModel::TStyle::dsCompare,
          {QStringLiteral("CompareTables"), QStringLiteral("CompareDetail"), QStringLiteral("CompareRows")},
          this)),
      FList(FView->List()),
      FDetail(FView->Detail()),
      FGrid(FView->Grid()),
      FModel(FView->Model()),
      FOnlyDifferences(new QCheckBox(tr("Only differences"), this)),
      FStatus(new QLabel(this)),
      FCopySelected(new QPushButton(tr("Copy selected rows here"), this)),
      FCopyTable(new QPushButton(tr("Copy whole table here"), this)),
      FClose(new QPushButton(tr("Close"), this)) {
  setObjectName(QStringLiteral("CompareForm"));
  setWindowTitle(tr("Compare with %1").arg(otherLabel));
  setModal(true);
  FDiffs = DiffNodeTables(FWindow, *FOther);

  FHeadline->setObjectName(QStringLiteral("CompareHeadline"));
  FHeadline->setWordWrap(true);
  FHeadline->setTextInteractionFlags(Qt::TextSelectableByMouse);

  FList->setColumnCount(4);
  FList->setHeaderLabels({tr("Table"), tr("Only in other"), tr("Only here"), tr("Changed")});
  FList->headerItem()->setToolTip(lcOnlyOther, tr("Rows only %1 holds").arg(otherLabel));
  FList->headerItem()->setToolTip(lcOnlyHere, tr("Rows only this window holds"));
  FList->headerItem()->setToolTip(lcChanged, tr("Rows both hold (same key) with different values"));
  FList->setRootIsDecorated(false);
  for (size_t i = 0; i < FDiffs.size(); ++i) {
    auto* item = new QTreeWidgetItem(FList);
    // Each item keeps its FDiffs index in its user data, which CurrentIndex reads back; the item's
    // texts come from UpdateItem.
    item->setData(lcTable, Qt::UserRole, static_cast<int>(i));
    for (const int c : {lcOnlyOther, lcOnlyHere, lcChanged}) item->setTextAlignment(c, Qt::AlignRight);
    UpdateItem(static_cast<int>(i));
  }
  for (int c = 0; c < FList->columnCount(); ++c) FList->resizeColumnToContents(c);

  FOnlyDifferences->setObjectName(QStringLiteral("OnlyDifferences"));
  FOnlyDifferences->setChecked(true);
  FView->AddBesideDetail(FOnlyDifferences);
  FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);

  FStatus->setObjectName(QStringLiteral("CompareStatus"));
  FStatus->setWordWrap(true);
  FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

  FCopySelected->setObjectName(QStringLiteral("BtnCopySelected"));
  FCopySelected->setToolTip(
      tr("Make the selected rows of this window's table what the other side holds: a row only the other side "
         "has is added here, a changed row takes its values, and a row only this window has is deleted here. "
         "Nothing is sent until \"Save settings on server\"."));
  FCopyTable->setObjectName(QStringLiteral("BtnCopyTable"));
  FCopyTable->setToolTip(tr(
      "Make this window's table equal to the other side's: its extra rows are added here, changed rows take "
      "its values, and rows only this window has are deleted here. Nothing is sent until \"Save settings on "
      "server\"."));
  FClose->setObjectName(QStringLiteral("BtnClose"));
  // Enter closes (harmless); copying always takes a deliberate click.
  FCopySelected->setAutoDefault(false);
  FCopyTable->setAutoDefault(false);
  FClose->setDefault(true);

  FView->FitList(240, 1060);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FCopySelected);
  buttons->addWidget(FCopyTable);
  buttons->addStretch(1);
  buttons->addWidget(FClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FHeadline);
  layout->addWidget(FView, 1);
  layout->addWidget(FStatus);
  layout->addLayout(buttons);
  setTabOrder(FList, FOnlyDifferences);
  setTabOrder(FOnlyDifferences, FGrid);
  resize(FitToScreen(this, QSize(1060, 600)));

  // A newly picked table clears the last copy's status and shows its grid with row 0 current.
  connect(FList, &QTreeWidget::currentItemChanged, this, [this] {
    SetStatus({}, false);
    ShowCurrent(0);
  });
  connect(FOnlyDifferences, &QCheckBox::toggled, this, [this] {
    // Remembers which diff row is current, refills the grid with or without equal rows, then makes
    // the grid row of that same diff row current again; when no grid row maps to it, the grid
    // keeps the row 0 that ShowCurrent chose.
    const QModelIndex current = FGrid->currentIndex();
    const int diffRow = current.isValid() ? FModel->DiffRow(current.row()) : -1;
    ShowCurrent(0);
    const int row = FModel->GridRow(diffRow);
    if (row >= 0)
      FGrid->selectionModel()->setCurrentIndex(
          FModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
  // Each change of the grid selection re-decides whether the copy buttons are enabled.
  connect(FGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TCompareForm::UpdateButtons);
  connect(FCopySelected, &QPushButton::clicked, this, &TCompareForm::CopySelectedClick);
  connect(FCopyTable, &QPushButton::clicked, this, &TCompareForm::CopyTableClick);
  connect(FClose, &QPushButton::clicked, this, &QDialog::accept);

  UpdateHeadline();
  // Starts on the first table that differs, else on the first table; setCurrentItem fires the
  // handler above. With no tables, ShowCurrent runs directly so that the detail line says so.
  QTreeWidgetItem* first = FList->topLevelItem(0);
  for (int i = 0; i < FList->topLevelItemCount(); ++i) {
    if (!FDiffs[static_cast<size_t>(i)].Equal()) {
      first = FList->topLevelItem(i);
      break;
    }
  }
  if (first != nullptr)
    FList->setCurrentItem(first);
  else
    ShowCurrent();
}

TCompareForm::~TCompareForm() {
  // The model points into the diffs and both sides' tables; let it forget them before they go.
  FModel->Clear();
}

// Returns the window's table even when it is inactive: UpdateButtons and Copy need to know that
// the page exists, while ShowCurrent passes it through Held.
TMemDataWithXML* TCompareForm::WindowTable(const std::string& name) const {
  return FWindow.FindTable(name);
}

const TMemData* TCompareForm::OtherTable(const std::string& name) const {
  return Held(FOther->FindTable(name));
}

int TCompareForm::CurrentIndex() const {
  const QTreeWidgetItem* item = FList->currentItem();
  if (item == nullptr) return -1;
  const int index = item->data(lcTable, Qt::UserRole).toInt();
  // A stored index outside FDiffs counts as no current table.
  return index >= 0 && static_cast<size_t>(index) < FDiffs.size() ? index : -1;
}

const TTableDiff* TCompareForm::CurrentDiff() const {
  const int index = CurrentIndex();
  return index >= 0 ? &FDiffs[static_cast<size_t>(index)] : nullptr;
}

QString TCompareForm::CurrentTable() const {
  const TTableDiff* diff = CurrentDiff();
  return diff != nullptr ? QString::fromStdString(diff->Name) : QString();
}

// Matches the text of the table column exactly; making the item current runs the
// currentItemChanged handler.
bool TCompareForm::SelectTable(const QString& name) {
  for (int i = 0; i < FList->topLevelItemCount(); ++i) {
    if (FList->topLevelItem(i)->text(lcTable) == name) {
      FList->setCurrentItem(FList->topLevelItem(i));
      return true;
    }
  }
  return false;
}

QString TCompareForm::StatusText() const {
  return FStatus->text();
}

void TCompareForm::SetStatus(const QString& text, bool error) {
  FStatus->setText(text);
  FStatus->setStyleSheet(error ? QStringLiteral("color: #a00000;") : QString());
}

void TCompareForm::UpdateHeadline() {
  // Example: 5 diffs of which 2 are not equal give "2 of 5 tables differ."; with all 5 equal the
  // text is "All 5 tables are equal.".
  const int differ = static_cast<int>(
      std::count_if(FDiffs.begin(), FDiffs.end(), [](const TTableDiff& d) { return !d.Equal(); }));
  const QString outcome = FDiffs.empty() ? tr("Neither side holds any table.")
                          : differ == 0  ? tr("All %1 tables are equal.").arg(FDiffs.size())
                                         : tr("%1 of %2 tables differ.").arg(differ).arg(FDiffs.size());
  FHeadline->setText(tr("Here: %1\nOther: %2\n%3").arg(FThisLabel, FOtherLabel, outcome));
}

void TCompareForm::UpdateItem(int index) {
  QTreeWidgetItem* item = FList->topLevelItem(index);
  if (item == nullptr) return;
  const TTableDiff& diff = FDiffs[static_cast<size_t>(index)];
  item->setText(lcTable, QString::fromStdString(diff.Name));
  // Added counts the rows only the other side holds and Removed the rows only here, matching the
  // column captions.
  item->setText(lcOnlyOther, QString::number(diff.Added));
  item->setText(lcOnlyHere, QString::number(diff.Removed));
  item->setText(lcChanged, QString::number(diff.ChangedRows));
  // The first case that holds wins, so a table missing on one side gets that tip whatever the
  // other flags say.
  const QString tip = diff.MissingBefore  ? tr("Only the other side holds this table")
                      : diff.MissingAfter ? tr("Only this window holds this table")
                      : diff.Equal()      ? tr("Both sides hold the same rows")
                                          : QString();
  // Equal tables are drawn in the disabled text colour; an empty QBrush gives tables that differ
  // the normal colour.
  const QBrush ink = diff.Equal() ? palette().brush(QPalette::Disabled, QPalette::Text) : QBrush();
  for (int c = 0; c < FList->columnCount(); ++c) {
    item->setToolTip(c, tip);
    item->setForeground(c, ink);
  }
}

void TCompareForm::ShowCurrent(int keepRow) {
  const int index = CurrentIndex();
  // Without a current table the grid is emptied, and the detail line has text only when neither
  // side holds any table.
  if (index < 0) {
    FModel->Clear();
    FDetail->setText(FDiffs.empty() ? tr("Neither side holds any table.") : QString());
    UpdateButtons();
    return;
  }
  const TTableDiff& diff = FDiffs[static_cast<size_t>(index)];
  // The window side also goes through Held; the last argument asks for equal rows too when "Only
  // differences" is off.
  FModel->Show(&diff, Held(WindowTable(diff.Name)), OtherTable(diff.Name), nullptr,
               !FOnlyDifferences->isChecked());
  const QString name = QString::fromStdString(diff.Name);
  QString detail = diff.Equal() ? tr("%1: both sides hold the same rows.").arg(name)
                                : tr("%1: %2 only in other, %3 only here, %4 changed.")
                                      .arg(name)
                                      .arg(diff.Added)
                                      .arg(diff.Removed)
                                      .arg(diff.ChangedRows);
  if (diff.MissingBefore) detail += tr(" This window has no %1 table.").arg(name);
  if (diff.MissingAfter) detail += tr(" The other side has no %1 table.").arg(name);
  FDetail->setText(detail);
  FitDiffColumns(*FGrid);
  const int rows = FModel->rowCount();
  // keepRow is clamped to the last row: keepRow 7 on a 4-row grid selects row 3, while -1 leaves
  // the selection as it is.
  if (keepRow >= 0 && rows > 0) {
    const QModelIndex target = FModel->index(std::min(keepRow, rows - 1), 0);
    FGrid->selectionModel()->setCurrentIndex(target,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FGrid->scrollTo(target);
  }
  UpdateButtons();
}

std::vector<int> TCompareForm::SelectedDiffRows() const {
  std::vector<int> rows;
  // A row both sides hold alike maps to -1.
  for (const QModelIndex& row : FGrid->selectionModel()->selectedRows())
    rows.push_back(FModel->DiffRow(row.row()));
  return rows;
}

void TCompareForm::UpdateButtons() {
  const TTableDiff* diff = CurrentDiff();
  // page: the window holds a table of this name at all, active or not.
  const bool page = diff != nullptr && WindowTable(diff->Name) != nullptr;
  FCopySelected->setEnabled(CanCopyChosenRows(page, SelectedDiffRows()));
  FCopyTable->setEnabled(diff != nullptr && CanCopyWholeTable(page, *diff));
}

void TCompareForm::CopySelectedClick() {
  const int index = CurrentIndex();
  if (index < 0) return;
  // When the selection yields no rows to copy, the status says so and no copy runs.
  const std::vector<int> rows = ChosenDiffRows(SelectedDiffRows());
  if (rows.empty()) {
    SetStatus(NothingChosenText(), false);
    return;
  }
  Copy(index, rows);
}

void TCompareForm::CopyTableClick() {
  const int index = CurrentIndex();
  if (index < 0) return;
  Copy(index, std::nullopt);
}

void TCompareForm::Copy(int index, const std::optional<std::vector<int>>& rows) {
  TTableDiff& diff = FDiffs[static_cast<size_t>(index)];
  const QString name = QString::fromStdString(diff.Name);
  TMemDataWithXML* mine = WindowTable(diff.Name);
  // Without a window page of this name, the other side's rows have nowhere to go.
  if (mine == nullptr) {
    SetStatus(tr("This window has no %1 page: its rows cannot be copied here.").arg(name), true);
    return;
  }
  int keepRow = -1;
  // keepRow becomes the smallest selected grid row, else the current row, so the refilled grid
  // lands near where the user was.
  for (const QModelIndex& row : FGrid->selectionModel()->selectedRows())
    keepRow = keepRow < 0 ? row.row() : std::min(keepRow, row.row());
  if (keepRow < 0 && FGrid->currentIndex().isValid()) keepRow = FGrid->currentIndex().row();

  // The grid reads rows of both tables; they move while rows are copied.
  FModel->Clear();
  const TCopyResult result = CopyRowsHere(*mine, OtherTable(diff.Name), diff, rows);
  // Applied rows count even when the copy stopped partway.
  FCopied += result.Applied;
  // CopyRowsHere received diff by reference; the item, the headline and the grid are redrawn from
  // it.
  UpdateItem(index);
  UpdateHeadline();
  ShowCurrent(keepRow);

  // Stale, nothing-chosen and refused outcomes return before the signal; only stopped and copied
  // reach it.
  switch (result.Outcome) {
    case TCopyOutcome::coStale:
      SetStatus(
          tr("%1 changed in the window meanwhile: nothing was copied; choose the rows again.").arg(name),
          true);
      return;
    case TCopyOutcome::coNothingChosen:
      SetStatus(NothingChosenText(), false);
      return;
    case TCopyOutcome::coRefused:
      SetStatus(tr("%1: nothing was copied: %2").arg(name, QString::fromStdString(result.Failure)), true);
      return;
    case TCopyOutcome::coStopped:
      // Example: a stop after three rows reads "(3 rows copied before it)", and the signal below
      // still reports those 3.
      SetStatus(tr("%1: copying stopped at a value this window refuses (%2 copied before it): %3")
                    .arg(name, Rows(result.Applied), QString::fromStdString(result.Failure)),
                true);
      break;
    case TCopyOutcome::coCopied: {
      QString text =
          tr("%1 of %2 copied here; \"Save settings on server\" sends them.").arg(Rows(result.Applied), name);
      // Columns the window's table lacks are listed after the success text, joined by commas.
      if (!result.LackingColumns.empty()) {
        QStringList lacking;
        for (const std::string& column : result.LackingColumns) lacking << QString::fromStdString(column);
        text += tr(" This window's %1 has no column %2: those values were not copied.")
                    .arg(name, lacking.join(QStringLiteral(", ")));
      }
      SetStatus(text, false);
      break;
    }
  }
  // Emitted only when rows really changed.
  if (result.Applied > 0) emit RowsCopied(name, result.Applied);
}

}  // namespace qel
