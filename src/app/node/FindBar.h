// TFindBar: the find bar over a node window's table page (Ctrl+F): text, match case, whole cell, next and
// previous (wrapping), and "n of m" over the cells the page shows, in the order it shows them. UI thread
// only.
#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace qel {

class TTablePage;

class TFindBar : public QWidget {
  Q_OBJECT

 public:
  explicit TFindBar(QWidget* parent = nullptr);

  // The page searched (nullptr: none); the bar searches again when it changes.
  void SetPage(TTablePage* page);
  // Shows the bar with its text selected and the focus in it.
  void Open();
  QLineEdit* TextField() const { return FText; }
  QCheckBox* MatchCase() const { return FCase; }
  QCheckBox* WholeCell() const { return FWhole; }
  // The last outcome ("3 of 12", "No match").
  QString Outcome() const;
  // Moves the page's current cell to the next (previous) match after the current cell, wrapping.
  void FindNext();
  void FindPrevious();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The matching cells in view order, searched again when the text, an option or the page changed.
  void Search();
  void Go(bool forward);

  QLineEdit* FText;
  QCheckBox* FCase;
  QCheckBox* FWhole;
  QToolButton* FPrevious;
  QToolButton* FNext;
  QLabel* FCount;
  QPointer<TTablePage> FPage;
  std::vector<std::pair<int, int>> FMatches;  // (view row, column)
  bool FStale = true;
};

}  // namespace qel
