// TListStructForm: the node browser ("QEL nodes"): Common Servers by URL, their nodes loaded afresh on every
// expansion (off the UI thread, through the shared job runner). UI thread only.
#pragma once

#include <QWidget>

#include "protocol/ServiceData.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qel {

class TQEL8Client;
class TJobRunner;

inline constexpr const char* NotFoundText = "Not found QEL8 structures";

class TListStructForm : public QWidget {
  Q_OBJECT

 public:
  TListStructForm(TQEL8Client* client, TJobRunner& jobs, QWidget* parent = nullptr);

  // Rebuilds the tree from the client's URL list; every Common Server collapsed with one placeholder.
  void Init();
  QTreeWidget* StructTree() const { return FTree; }
  // The node record of an item (nullptr for Common Server, placeholder and "Not found" items).
  static TServiceDataPtr RecordOf(const QTreeWidgetItem* item);

 signals:
  // A click or double click on any item: the main window opens the node window of the selected item.
  void ItemClicked();
  // A node list was applied to a Common Server item (for tests and the status bar).
  void ListLoaded(const QString& url);

 private:
  void Expanding(QTreeWidgetItem* item);
  void ApplyList(QTreeWidgetItem* item, int32_t result, TNodeList nodes, const QString& error);
  void SelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);

  TQEL8Client* FClient;
  TJobRunner& FJobs;
  QTreeWidget* FTree;
  bool FApplying = false;   // expanding an item to show its new list must not load it again
  quint64 FGeneration = 0;  // bumped by Init: a list that arrives for an older tree is dropped
};

}  // namespace qel
