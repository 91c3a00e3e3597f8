// TFilterHeader: a grid's column header with a row of filter fields under the column names, each as wide as
// its column and following it when columns are resized or scrolled. UI thread only.
#pragma once

#include <QHeaderView>
#include <QList>

class QLineEdit;
class QTableView;
class QTimer;

namespace qel {

class TFilterHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit TFilterHeader(QTableView* parent);

  // One filter field per column, emptied.
  void SetColumns(int count);
  QLineEdit* Field(int column) const { return FFields.value(column); }
  // Empties every field; each change is reported once typing would have settled.
  void ClearFields();
  QSize sizeHint() const override;

 signals:
  // A field's text settled (typing paused or Enter pressed).
  void FilterEdited(int column, const QString& text);

 protected:
  void updateGeometries() override;

 private:
  void PlaceFields();

  QList<QLineEdit*> FFields;
};

}  // namespace qel
