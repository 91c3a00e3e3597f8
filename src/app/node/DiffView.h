// TDiffView: the list of tables beside a grid of one table's diff, as the compare window and the write
// preview both show them: the list on the left (its selection visible also without focus), on the right a
// caption over a grid of a TDiffModel. The owner fills the list, shows a table through Model(), words the
// caption and sets the grid's selection mode. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include "app/node/DiffModel.h"

class QHBoxLayout;
class QLabel;
class QSplitter;
class QTableView;
class QTreeWidget;

namespace qel {

class TDiffView : public QWidget {
  Q_OBJECT

 public:
  // The object names of the parts (tests look them up).
  struct TNames {
    QString List;
    QString Detail;
    QString Grid;
  };

  // style: how the grid words and orders rows (TDiffModel::TStyle); names: the parts' object names.
  TDiffView(TDiffModel::TStyle style, const TNames& names, QWidget* parent = nullptr);

  // The parts; they live as long as the view.
  QTreeWidget* List() const { return FList; }
  QLabel* Detail() const { return FDetail; }
  QTableView* Grid() const { return FGrid; }
  TDiffModel* Model() const { return FModel; }

  // Puts widget on the caption's line, after the caption and at its top.
  void AddBesideDetail(QWidget* widget);
  // Gives the list the width its filled columns need (at least minListWidth) and the grid the rest of
  // width, so nothing in the list needs scrolling sideways. Call once the list is filled.
  void FitList(int minListWidth, int width);

 private:
  QTreeWidget* FList;
  QLabel* FDetail;
  QTableView* FGrid;
  TDiffModel* FModel;
  QSplitter* FSplit;
  QHBoxLayout* FDetailRow;
};

}  // namespace qel
