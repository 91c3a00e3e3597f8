/*
 * Lays out the list of tables and one table's diff side by side: a splitter with the list on the
 * left and, on the right, a caption row above a grid bound to a TDiffModel the view creates and
 * owns. The constructor wires every part; AddBesideDetail adds widgets to the caption row, and
 * FitList divides the splitter once the list has been filled.
 */
#include "app/node/DiffView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qel {

// FDetailRow is created without a parent and gets one only when rightLayout adds it below.
TDiffView::TDiffView(TDiffModel::TStyle style, const TNames& names, QWidget* parent)
    : QWidget(parent),
      FList(new QTreeWidget(this)),
      FDetail(new QLabel(this)),
      FGrid(new QTableView(this)),
      FModel(new TDiffModel(style, this)),
      FSplit(new QSplitter(Qt::Horizontal, this)),
      FDetailRow(new QHBoxLayout) {
  FList->setObjectName(names.List);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setUniformRowHeights(true);
  // With stretching off, header()->length() in FitList measures the columns' own widths, not a
  // last column stretched to fill the list.
  FList->header()->setStretchLastSection(false);
  // The list keeps its selection visible while the grid has the focus, as the grid does.
  QPalette colours = FList->palette();
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  FList->setPalette(colours);

  FDetail->setObjectName(names.Detail);
  FDetail->setWordWrap(true);
  FGrid->setObjectName(names.Grid);
  FGrid->setModel(FModel);
  SetUpDiffGrid(*FGrid);

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  FDetailRow->addWidget(FDetail, 1);
  rightLayout->addLayout(FDetailRow);
  rightLayout->addWidget(FGrid, 1);
  FSplit->addWidget(FList);
  FSplit->addWidget(right);
  // When the splitter grows, the right pane with the grid takes the extra width, not the list.
  FSplit->setStretchFactor(1, 1);
  // Neither pane can be dragged down to zero width and vanish.
  FSplit->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FSplit);
}

void TDiffView::AddBesideDetail(QWidget* widget) {
  FDetailRow->addWidget(widget, 0, Qt::AlignTop);
}

void TDiffView::FitList(int minListWidth, int width) {
  // The vertical scroll bar's width is reserved so its appearance never forces sideways scrolling.
  // Example: header 300, frame 1 and scroll bar 16 give 300 + 2 + 16 + 4 = 322 pixels.
  const int listWidth = FList->header()->length() + 2 * FList->frameWidth() +
                        FList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  const int listShare = std::max(listWidth, minListWidth);
  // Example: listWidth 322, minListWidth 200 and width 1000 give sizes 322 and 678.
  FSplit->setSizes({listShare, width - listShare});
}

}  // namespace qel
