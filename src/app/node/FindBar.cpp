/*
 * Searches every cell that the page's model shows by its display text and collects the matches as
 * (row, column) pairs in row-major order. Go then finds the match just after or just before the
 * page's current cell by binary search and moves the current cell there. The matches are reused
 * until FStale is set, which happens on an edit of the text or an option, a change of page, or any
 * reset, layout change, insert, removal or data change in the page's model. Escape and the close
 * button hide the bar and hand the focus back to the page.
 */
#include "app/node/FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "app/node/GridProxy.h"
#include "app/node/TablePage.h"

namespace qel {

TFindBar::TFindBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FindBar"));
  FText = new QLineEdit(this);
  FText->setPlaceholderText(tr("Find in this table"));
  FText->setClearButtonEnabled(true);
  FCase = new QCheckBox(tr("Match &case"), this);
  FWhole = new QCheckBox(tr("&Whole cell"), this);
  FPrevious = new QToolButton(this);
  FPrevious->setArrowType(Qt::UpArrow);
  FPrevious->setToolTip(tr("Previous match (Shift+Enter, Shift+F3)"));
  FNext = new QToolButton(this);
  FNext->setArrowType(Qt::DownArrow);
  FNext->setToolTip(tr("Next match (Enter, F3)"));
  FCount = new QLabel(this);
  // Room for the widest count is reserved up front, so the row does not shift as the counts
  // change.
  FCount->setMinimumWidth(fontMetrics().horizontalAdvance(tr("000000 of 000000")));
  auto* close = new QToolButton(this);
  close->setText(QStringLiteral("x"));
  close->setToolTip(tr("Close the find bar (Esc)"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 2, 0);
  row->addWidget(new QLabel(tr("Find:"), this));
  row->addWidget(FText, 1);
  row->addWidget(FPrevious);
  row->addWidget(FNext);
  row->addWidget(FCase);
  row->addWidget(FWhole);
  row->addWidget(FCount);
  row->addWidget(close);
  // The outdated "n of m" is cleared together with the matches it counted.
  const auto stale = [this] {
    FStale = true;
    FCount->clear();
  };
  connect(FText, &QLineEdit::textChanged, this, stale);
  connect(FCase, &QCheckBox::toggled, this, stale);
  connect(FWhole, &QCheckBox::toggled, this, stale);
  connect(FText, &QLineEdit::returnPressed, this, &TFindBar::FindNext);
  connect(FNext, &QToolButton::clicked, this, &TFindBar::FindNext);
  connect(FPrevious, &QToolButton::clicked, this, &TFindBar::FindPrevious);
  connect(close, &QToolButton::clicked, this, [this] {
    hide();
    if (FPage) FPage->setFocus();
  });
  hide();
}

void TFindBar::SetPage(TTablePage* page) {
  if (FPage == page) return;
  // Drops every connection from the previous page's model, so that model no longer marks the
  // matches stale.
  if (FPage) disconnect(FPage->model(), nullptr, this, nullptr);
  FPage = page;
  FStale = true;
  FCount->clear();
  if (!page) return;
  // Any change of what the page shows makes the matches stale.
  connect(page->model(), &QAbstractItemModel::modelReset, this, [this] { FStale = true; });
  connect(page->model(), &QAbstractItemModel::layoutChanged, this, [this] { FStale = true; });
  connect(page->model(), &QAbstractItemModel::rowsInserted, this, [this] { FStale = true; });
  connect(page->model(), &QAbstractItemModel::rowsRemoved, this, [this] { FStale = true; });
  connect(page->model(), &QAbstractItemModel::dataChanged, this, [this] { FStale = true; });
}

void TFindBar::Open() {
  show();
  FText->setFocus();
  FText->selectAll();
}

QString TFindBar::Outcome() const {
  return FCount->text();
}

void TFindBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    if (FPage) FPage->setFocus();
    return;
  }
  // F3 steps forward and Shift+F3 steps back; Shift+Enter steps back too. Plain Enter reaches
  // FindNext through returnPressed.
  if (event->key() == Qt::Key_F3 || ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                                     event->modifiers() & Qt::ShiftModifier)) {
    Go(!(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  QWidget::keyPressEvent(event);
}

void TFindBar::Search() {
  FMatches.clear();
  FStale = false;
  // With no page or no text the result is no matches and FStale is false, so Go shows an empty
  // count until something changes.
  if (!FPage || FText->text().isEmpty()) return;
  const QString wanted = FText->text();
  const Qt::CaseSensitivity sensitivity = FCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const bool whole = FWhole->isChecked();
  const QAbstractItemModel* model = FPage->model();
  const int rows = model->rowCount();
  const int columns = model->columnCount();
  // Scanning rows outer and columns inner leaves FMatches sorted as pairs, which the upper_bound
  // and lower_bound calls in Go rely on.
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const QString cell = model->index(r, c).data(Qt::DisplayRole).toString();
      if (whole ? cell.compare(wanted, sensitivity) == 0 : cell.contains(wanted, sensitivity))
        FMatches.emplace_back(r, c);
    }
  }
}

void TFindBar::FindNext() {
  Go(true);
}

void TFindBar::FindPrevious() {
  Go(false);
}

void TFindBar::Go(bool forward) {
  if (!FPage) return;
  if (FStale) Search();
  if (FMatches.empty()) {
    FCount->setText(FText->text().isEmpty() ? QString() : tr("No match"));
    return;
  }
  const QModelIndex current = FPage->currentIndex();
  // With no current cell, (-1, column count) sorts before every match, so forward starts at the
  // first match and backward wraps to the last.
  const std::pair<int, int> here = current.isValid() ? std::pair{current.row(), current.column()}
                                                     : std::pair{-1, FPage->model()->columnCount()};
  std::size_t at;
  if (forward) {
    // This finds the first match strictly after the current cell and wraps to the first match past
    // the end. Example: matches (0,2), (3,1), (5,0) with the current cell at (3,1) pick index 2,
    // that is (5,0), shown as "3 of 3".
    const auto it = std::upper_bound(FMatches.begin(), FMatches.end(), here);
    at = it == FMatches.end() ? 0 : static_cast<std::size_t>(it - FMatches.begin());
  } else {
    const auto it = std::lower_bound(FMatches.begin(), FMatches.end(), here);
    // This takes the match just before the first one not before the current cell, wrapping to the
    // last. Example: with the same matches and current cell (3,1), lower_bound gives index 1, so
    // at is 0 and the target is (0,2).
    at = it == FMatches.begin() ? FMatches.size() - 1 : static_cast<std::size_t>(it - FMatches.begin()) - 1;
  }
  const QModelIndex target = FPage->model()->index(FMatches[at].first, FMatches[at].second);
  FPage->setCurrentIndex(target);
  FPage->scrollTo(target);
  FCount->setText(tr("%1 of %2").arg(at + 1).arg(FMatches.size()));
}

}  // namespace qel
