// TMemTableModel: the grid model of one table page, a live view of an in-memory table (no copy of the cells):
// it listens to the table, draws rows in the master and slave colours (as tints over the palette's base, with
// text chosen to read on them), and edits through the table's
// Edit/Post/Cancel so the change log records every edit. UI thread only; the table must outlive the model.
#pragma once

#include <QAbstractTableModel>
#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "packets/MemDataWithXML.h"
#include "text/UserText.h"

namespace qel {

class TEditHistory;

class TMemTableModel : public QAbstractTableModel, private TTableListener {
  Q_OBJECT

 public:
  TMemTableModel(TMemDataWithXML& table, const QColor& master, const QColor& slave,
                 QObject* parent = nullptr);
  ~TMemTableModel() override;

  TMemDataWithXML& Table() const { return FTable; }
  // Odd record numbers (counted from 1) take master, even ones slave, each as a tint over the palette's base;
  // every visible row is repainted.
  void SetColors(const QColor& master, const QColor& slave);
  QColor MasterColor() const { return FMaster; }
  QColor SlaveColor() const { return FSlave; }
  // The palette the rows are tinted over and their text is chosen against (the application's until set);
  // every visible row is repainted.
  void SetPalette(const QPalette& palette);
  // The rules a typed value must pass besides its column's conversion: why col (counted with the record id)
  // cannot take text, or "".
  void SetCellCheck(std::function<TUserText(int col, std::string_view text, TValue& stored)> check) {
    FCheck = std::move(check);
  }
  // The table's history, whose marks the cells show: changed cells tinted with their old value as tool tip,
  // new rows tinted (nullptr: no marks).
  void SetHistory(const TEditHistory* history) { FHistory = history; }
  // True while setData works on the table: the cursor moves it makes are not the user's navigation.
  bool Applying() const { return FApplying; }
  // True between a row notification and its end: the table is in the middle of an operation and must not
  // be moved (a view's selection model reports current-row changes from inside a removal).
  bool Changing() const { return FChanging; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Stores the text through the table. A value the column rejects leaves the row as it was, returns false
  // and emits EditRejected; an unchanged text changes nothing and records nothing.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  // A value was refused (by its column or by the table); message says which cell and why.
  void EditRejected(const QString& message);
  // The table's cursor moved to row (-1: none), reported after any reset it happened in; a new row is
  // reported as soon as it is inserted, since it always becomes the current row.
  void CursorMoved(int row);
  // A row was removed; the table picks its new current row only after this, so a view follows later.
  void RowsGone();
  // Rows, values or the editing state may have changed: whoever shows the table's state looks again.
  void TableStateChanged();

 private:
  // TTableListener
  void TableAboutToBeReset() override;
  void TableReset() override;
  void RowAboutToBeInserted(int row) override;
  void RowInserted(int row) override;
  void RowAboutToBeRemoved(int row) override;
  void RowRemoved(int row) override;
  void RowChanged(int row) override;
  void CurrentRowChanged(int row) override;

  // The rows from first to the end changed parity, so their colours changed.
  void RecolourFrom(int first);
  QString CellPlace(int row, int col) const;

  TMemDataWithXML& FTable;
  std::function<TUserText(int, std::string_view, TValue&)> FCheck;
  const TEditHistory* FHistory = nullptr;
  // Works out the row brushes from the colours and the palette.
  void UpdateBrushes();
  // The background of a changed cell or a new row (a mark over its row colour), or nothing.
  std::optional<QColor> MarkColour(const QModelIndex& index) const;

  QColor FMaster;
  QColor FSlave;
  QColor FBase;
  QColor FText;
  QBrush FMasterBrush;
  QBrush FSlaveBrush;
  QBrush FMasterText;
  QBrush FSlaveText;
  int FResetDepth = 0;
  bool FCursorPending = false;
  bool FApplying = false;
  bool FChanging = false;
};

}  // namespace qel
