// TListStructForm: the node browser ("QEL nodes"): Common Servers by URL, their nodes loaded afresh on every
// expansion (off the UI thread, through the shared job runner). Each Common Server item shows whether its
// list is loading, waiting for the runner, loaded or failed (and why), and its environment label as a badge
// in front of the URL (the item's text stays the URL). Arrow keys move through the tree without expanding or
// loading anything; Right, "+" or a click expands (and loads) a server, Return opens a node. A node item
// shows its role (MASTER, SLAVE) once a node window has loaded it: the node list does not carry it. UI thread
// only.
#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QWidget>

#include "app/ServerLabel.h"
#include "protocol/ServiceData.h"

class QAction;
class QItemSelection;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace qel {

class TQEL8Client;
class TJobRunner;

inline constexpr const char* NotFoundText = "Not found QEL8 structures";
// The only item of a tree without Common Servers; it is not a server and cannot be selected.
inline constexpr const char* NoServerHintText = "No Common Server \u2014 use Add CS";
// The start of the row that replaces the nodes of a Common Server whose list failed.
inline constexpr const char* NotLoadedPrefix = "Not loaded: ";

class TListStructForm : public QWidget {
  Q_OBJECT

 public:
  // What a Common Server item says about its node list.
  enum class TServerState { ssNotLoaded, ssWaiting, ssLoading, ssLoaded, ssEmpty, ssFailed };

  TListStructForm(TQEL8Client* client, TJobRunner& jobs, QWidget* parent = nullptr);

  // Rebuilds the tree from the client's URL list: every Common Server collapsed with one placeholder, or the
  // hint item when there is none. A list still loading for the old tree is cancelled and dropped.
  void Init();
  QTreeWidget* StructTree() const { return FTree; }
  // The item the user sees selected: the current item when it is selected and its branch is open; nullptr
  // otherwise (a current item without highlight is never acted on).
  QTreeWidgetItem* SelectedItem() const;
  // The node record of an item (nullptr for Common Server, placeholder, status and hint items).
  static TServiceDataPtr RecordOf(const QTreeWidgetItem* item);
  // The state of a Common Server item (ssNotLoaded for any other item).
  static TServerState StateOf(const QTreeWidgetItem* server);
  // Why the last node list of a Common Server item could not be loaded; "" unless its state is ssFailed.
  static QString FailureOf(const QTreeWidgetItem* server);
  // The environment label a Common Server item shows (an unlabelled one for any other item).
  static TServerLabel LabelOf(const QTreeWidgetItem* server);
  // Reads the label of the Common Server url from the INI file again and shows it.
  void RefreshLabel(const QString& url);
  // Remembers the role of the node guid of the Common Server url (as its INFO table says) and shows it on the
  // node's item, now and whenever the list is loaded again. An empty role forgets it.
  void SetNodeRole(const QString& url, const QString& guid, const QString& role);
  // The role shown for a node item ("" when not known, or for any other item).
  QString RoleOf(const QTreeWidgetItem* node) const;
  // Opens "Label and protection" for the Common Server item server (nothing for any other item).
  void EditLabel(QTreeWidgetItem* server);
  // The context menu of Common Server items and its "Label and protection..." and "Fleet check..." entries.
  QMenu* ServerMenu() const { return FServerMenu; }
  QAction* LabelAction() const { return FLabelAction; }
  QAction* FleetAction() const { return FFleetAction; }

 signals:
  // A click or double click on any item, or Return on it: the main window opens the node window of the
  // selected item.
  void ItemClicked();
  // A node list (or its failure) was applied to a Common Server item (for tests and the status bar).
  void ListLoaded(const QString& url);
  // The label or protection of url was changed: windows that show it read it again.
  void LabelChanged(const QString& url);
  // "Fleet check..." was chosen on the Common Server url: the main window checks its nodes.
  void FleetCheckRequested(const QString& url);

 private:
  void Expanding(QTreeWidgetItem* item);
  void Collapsed(QTreeWidgetItem* item);
  void StartLoad(QTreeWidgetItem* item);
  void StartNextPending();
  void ApplyList(QTreeWidgetItem* item, int32_t result, TNodeList nodes, const QString& error);
  void SetServerState(QTreeWidgetItem* server, TServerState state, const QString& failure = {});
  void ShowServerMenu(const QPoint& position);
  // Swaps the children of server without the swap counting as the user expanding or collapsing it.
  void ReplaceChildren(QTreeWidgetItem* server, const QList<QTreeWidgetItem*>& children);
  void SelectionChanged(const QItemSelection& selected);
  QTreeWidgetItem* ServerItemOf(const QString& url) const;
  bool LoadingNow(const QString& url) const;
  void ShowRole(QTreeWidgetItem* node, const QString& url);
  // Return on an item: a node opens, a server opens or closes.
  void ReturnPressed();

  TQEL8Client* FClient;
  TJobRunner& FJobs;
  QTreeWidget* FTree;
  QMenu* FServerMenu;
  QAction* FLabelAction;
  QAction* FFleetAction;
  QPersistentModelIndex FMenuServer;  // the Common Server the context menu was opened on
  bool FApplying = false;             // expanding an item to show its new children must not load it again
  quint64 FGeneration = 0;            // bumped by Init: a list that arrives for an older tree is dropped
  // The list being loaded by the runner (FLoadRunning), of which tree generation, for which URL.
  bool FLoadRunning = false;
  quint64 FLoadingGeneration = 0;
  QString FLoadingUrl;
  QStringList FPending;  // expanded Common Servers waiting for the runner, first come first served
  QPersistentModelIndex FSelectedTop;  // the branch of the last selection, collapsed when another is chosen
  QHash<QString, QString> FRoles;      // by Common Server URL and node GUID
};

}  // namespace qel
