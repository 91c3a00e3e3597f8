/*
 * Shows one in-memory table to Qt views as a flat grid without its first column, and turns the
 * table's listener notifications into Qt model signals. Reads go straight to the table. Edits in
 * setData pass the optional cell check, then go through the table's Edit, SetValue or SetAsString,
 * and Post, with a Cancel if they fail. Row brushes come from the master and slave colours tinted
 * over the palette and are rebuilt by UpdateBrushes; MarkColour lays edit-history marks over them.
 * Nested table resets are counted so only the outermost one resets the model, and cursor moves
 * seen during a reset are reported after it ends.
 */
#include "app/node/MemTableModel.h"

#include <QGuiApplication>
#include <exception>

#include "app/Language.h"
#include "app/Palette.h"
#include "editor/EditHistory.h"
#include "packets/FieldValue.h"

namespace qel {
namespace {

// Column 0 of the table is its hidden record id; the grid starts at column 1.
constexpr int kFirstShown = 1;

// Byte-valued columns travel back to the node unchanged; editing them as text would alter their bytes.
bool EditableType(TFieldType type) {
  return type != TFieldType::ftBlob && type != TFieldType::ftGraphic;
}

// Marks over the row colours: changed cells and new rows stay told apart from the rows as they were loaded.
const QColor kEditedTint(255, 190, 0);
// Violet rather than green or blue: the row colours of masters and slaves are a light blue and a light green.
const QColor kNewRowTint(150, 80, 220);

// Blends 40% of tint into base, channel by channel. Example: a white base with kEditedTint gives
// about (255, 229, 153), since green is 0.6·1 + 0.4·0.745 ≈ 0.898.
QColor Mix(const QColor& base, const QColor& tint) {
  constexpr double kShare = 0.4;
  return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - kShare) + tint.redF() * kShare),
                          static_cast<float>(base.greenF() * (1 - kShare) + tint.greenF() * kShare),
                          static_cast<float>(base.blueF() * (1 - kShare) + tint.blueF() * kShare));
}

}  // namespace

TMemTableModel::TMemTableModel(TMemDataWithXML& table, const QColor& master, const QColor& slave,
                               QObject* parent)
    : QAbstractTableModel(parent), FTable(table), FMaster(master), FSlave(slave) {
  // Starts from the application palette until SetPalette supplies another.
  const QPalette palette = QGuiApplication::palette();
  FBase = palette.color(QPalette::Base);
  FText = palette.color(QPalette::Text);
  UpdateBrushes();
  // Registered only after the brushes exist. The destructor unregisters, so the table never calls
  // back into a destroyed model.
  FTable.AddListener(this);
}

TMemTableModel::~TMemTableModel() {
  FTable.RemoveListener(this);
}

void TMemTableModel::SetColors(const QColor& master, const QColor& slave) {
  FMaster = master;
  FSlave = slave;
  UpdateBrushes();
}

void TMemTableModel::SetPalette(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  // An unchanged palette skips the rebuild and the repaint.
  if (base == FBase && text == FText) return;
  FBase = base;
  FText = text;
  UpdateBrushes();
}

std::optional<QColor> TMemTableModel::MarkColour(const QModelIndex& index) const {
  if (FHistory == nullptr) return std::nullopt;
  // The mark is mixed over the row's own master or slave colour, so a marked row keeps its
  // alternating shade. A new row takes priority over a changed cell.
  const QColor row = (index.row() % 2 == 0 ? FMasterBrush : FSlaveBrush).color();
  if (FHistory->IsNewRow(index.row())) return Mix(row, kNewRowTint);
  // The history is keyed by table column, hence the kFirstShown offset.
  if (FHistory->Original(index.row(), index.column() + kFirstShown) != nullptr) return Mix(row, kEditedTint);
  return std::nullopt;
}

void TMemTableModel::UpdateBrushes() {
  const QColor master = TintOver(FBase, FMaster);
  const QColor slave = TintOver(FBase, FSlave);
  FMasterBrush = QBrush(master);
  FSlaveBrush = QBrush(slave);
  FMasterText = QBrush(ReadableTextOn(master, FText));
  FSlaveText = QBrush(ReadableTextOn(slave, FText));
  // An empty model has no valid index to give, so no repaint is sent.
  if (rowCount() > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                     {Qt::BackgroundRole, Qt::ForegroundRole});
}

int TMemTableModel::rowCount(const QModelIndex& parent) const {
  // Zero during a reset, so views never read the table between beginResetModel and endResetModel.
  if (parent.isValid() || FResetDepth > 0) return 0;
  return FTable.RecordCount();
}

int TMemTableModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || FResetDepth > 0) return 0;
  // One less than the table's field count because the record id column is hidden.
  return FTable.FieldCount() - kFirstShown;
}

QVariant TMemTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      try {
        return QString::fromStdString(FTable.CellText(index.row(), index.column() + kFirstShown));
      } catch (const std::exception&) {
        return {};  // a value that cannot be shown is drawn empty rather than taking the grid down
      }
    case Qt::BackgroundRole:
      // Record numbers count from 1: row 0 is record 1, an odd one.
      if (const auto mark = MarkColour(index)) return QBrush(*mark);
      return index.row() % 2 == 0 ? FMasterBrush : FSlaveBrush;
    case Qt::ForegroundRole:
      if (const auto mark = MarkColour(index)) return QBrush(ReadableTextOn(*mark, FText));
      return index.row() % 2 == 0 ? FMasterText : FSlaveText;
    case Qt::ToolTipRole: {
      if (FHistory == nullptr) return {};
      if (FHistory->IsNewRow(index.row())) return tr("New row, not yet saved");
      const TValue* old = FHistory->Original(index.row(), index.column() + kFirstShown);
      if (old == nullptr) return {};
      QString text;
      try {
        // The old value is turned into text with its column's field description, so it reads the
        // way the cell would show it.
        text = QString::fromStdString(ValueToText(FTable.Field(index.column() + kFirstShown), *old));
      } catch (const std::exception&) {
        text = QStringLiteral("?");
      }
      return tr("Changed, not yet saved; was: %1").arg(text.isEmpty() ? tr("(empty)") : text);
    }
    default:
      return {};
  }
}

QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row headers count from 1, matching record numbers.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= columnCount()) return {};
  return QString::fromStdString(FTable.Field(section + kFirstShown).Name);
}

Qt::ItemFlags TMemTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  // Editable only when the table allows changes and the column type is neither blob nor graphic.
  if (FTable.CanModify() && index.column() < columnCount() &&
      EditableType(FTable.Field(index.column() + kFirstShown).DataType)) {
    result |= Qt::ItemIsEditable;
  }
  return result;
}

QString TMemTableModel::CellPlace(int row, int col) const {
  // row is shown counting from 1. col is a table column, counted with the record id.
  return tr("%1, row %2, column %3")
      .arg(QString::fromStdString(FTable.Name))
      .arg(row + 1)
      .arg(QString::fromStdString(FTable.Field(col).Name));
}

bool TMemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
      !(flags(index) & Qt::ItemIsEditable)) {
    return false;
  }
  const int col = index.column() + kFirstShown;
  // The persistent index follows the target if settling the pending row removes a row above it. It
  // becomes invalid if the target row itself is removed.
  const QPersistentModelIndex target(index);
  const std::string text = value.toString().toStdString();
  // Set for the whole body so that listeners can tell the cursor moves made here from the user's.
  FApplying = true;
  bool began = false;
  bool stored = false;
  QString failure;
  try {
    // A pending row elsewhere is settled first, as moving off it would: kept when typed into, else dropped
    // (which may remove a new row and shift the target).
    if (FTable.Editing() && FTable.RecNo() != target.row()) FTable.PostOrCancelPendingRow();
    // If the settle removed the target row, nothing is stored, no message is sent, and the call
    // returns false.
    if (target.isValid()) {
      const int row = target.row();
      TValue checked;
      // The check runs even for an unchanged text, but the equality test below accepts an
      // unchanged text before the check's verdict is looked at.
      const TUserText refused = FCheck ? FCheck(col, text, checked) : TUserText();
      if (FTable.CellText(row, col) == text) {
        stored = true;  // nothing to record: an editor closed without a change
      } else if (!refused.Empty()) {
        failure = tr("\"%1\" refused: %2").arg(value.toString(), ShownText(refused));
      } else {
        if (FTable.RecNo() != row) FTable.MoveTo(row);
        // began records that this call opened the edit, so a failure cancels only an edit this
        // call started.
        if (FTable.State() == TDataSetState::dsBrowse) {
          FTable.Edit();
          began = true;
        }
        // With a check, the value it converted and filled in is stored. Without one, the table
        // converts the text itself.
        if (FCheck)
          FTable.SetValue(col, std::move(checked));
        else
          FTable.SetAsString(col, text);
        FTable.Post();
        stored = true;
      }
    }
  } catch (const std::exception& e) {
    failure = ShownError(e);
  } catch (...) {
    failure = tr("internal application error");
  }
  if (!stored && began) {
    try {
      FTable.Cancel();
    } catch (...) {
      // The row is already reported as refused; a failing cancel handler must not hide that.
    }
  }
  FApplying = false;
  if (!failure.isEmpty()) {
    // Uses the persistent index when it still exists, because the row may have shifted from
    // index.row().
    const int row = target.isValid() ? target.row() : index.row();
    emit EditRejected(QStringLiteral("%1: %2").arg(CellPlace(row, col), failure));
  }
  // Sent on every call, refusals included, since the editing state may have changed.
  emit TableStateChanged();
  return stored && failure.isEmpty();
}

void TMemTableModel::TableAboutToBeReset() {
  // Only the outermost of nested resets begins the model reset; inner ones just raise the count.
  if (FResetDepth++ == 0) beginResetModel();
}

void TMemTableModel::TableReset() {
  // A reset end with no matching start is ignored.
  if (FResetDepth == 0) return;
  if (--FResetDepth > 0) return;
  endResetModel();
  // A cursor move seen during the reset is reported once, with the table's current record.
  if (FCursorPending) {
    FCursorPending = false;
    emit CursorMoved(FTable.RecNo());
  }
  emit TableStateChanged();
}

void TMemTableModel::RowAboutToBeInserted(int row) {
  FChanging = true;
  beginInsertRows({}, row, row);
}

void TMemTableModel::RowInserted(int row) {
  endInsertRows();
  FChanging = false;
  // Every row below the new one shifted by one and changed parity, so those rows are repainted.
  RecolourFrom(row + 1);
  // An insert before the current row keeps the cursor's number, so the table reports no move.
  emit CursorMoved(row);
  emit TableStateChanged();
}

void TMemTableModel::RowAboutToBeRemoved(int row) {
  FChanging = true;
  beginRemoveRows({}, row, row);
}

void TMemTableModel::RowRemoved(int row) {
  endRemoveRows();
  FChanging = false;
  // The next row now takes the removed row's place, so rows from here down changed parity.
  RecolourFrom(row);
  emit RowsGone();
  emit TableStateChanged();
}

void TMemTableModel::RowChanged(int row) {
  // Ignored during a reset and for rows outside the grid.
  if (FResetDepth > 0 || row < 0 || row >= rowCount() || columnCount() == 0) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  emit TableStateChanged();
}

void TMemTableModel::CurrentRowChanged(int row) {
  if (FResetDepth > 0) {
    FCursorPending = true;
    return;
  }
  emit CursorMoved(row);
  emit TableStateChanged();
}

void TMemTableModel::RecolourFrom(int first) {
  if (first >= rowCount() || columnCount() == 0) return;
  // Repaints only the colour roles, from first to the last row.
  emit dataChanged(index(first, 0), index(rowCount() - 1, columnCount() - 1),
                   {Qt::BackgroundRole, Qt::ForegroundRole});
}

}  // namespace qel
