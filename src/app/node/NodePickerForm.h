// TNodePickerForm: picks the node a window is compared with: one of the registered Common Servers and one of
// its nodes, the node list fetched off the UI thread through the shared job runner. UI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "protocol/ServiceData.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace qel {

class TJobRunner;
class TQEL8Client;

class TNodePickerForm : public QDialog {
  Q_OBJECT

 public:
  // urls: the registered Common Servers; the first one's nodes are fetched at once. client and runner must
  // outlive the dialog.
  TNodePickerForm(TQEL8Client& client, const QStringList& urls, TJobRunner& runner,
                  QWidget* parent = nullptr);
  ~TNodePickerForm() override;

  // The Common Server of the chosen node ("" when none is chosen).
  QString ChosenURL() const;
  // The chosen node's record (empty when none is chosen).
  TQEL_ServiceData ChosenNode() const;
  // Why the list is empty or what is being waited for ("" once nodes are listed).
  QString StatusText() const;

  QComboBox* ServerBox() const { return FServers; }
  QListWidget* NodeList() const { return FNodeList; }
  QPushButton* CompareButton() const { return FCompare; }
  QPushButton* CancelButton() const { return FCancel; }

  // Fetches the node list of url (again), replacing what is listed.
  void LoadNodes(const QString& url);

 signals:
  // A node list fetch ended (with nodes, none, or a failure shown in the status line).
  void Loaded();

 public slots:
  // Also abandons a node list still being fetched.
  void reject() override;

 private:
  void SetStatus(const QString& text);
  void UpdateButtons();

  TQEL8Client& FClient;
  TJobRunner& FRunner;
  QPointer<TJobRunner> FRunnerAlive;
  QComboBox* FServers;
  QPushButton* FReload;
  QListWidget* FNodeList;
  QLabel* FStatus;
  QPushButton* FCompare;
  QPushButton* FCancel;
  TNodeList FNodes;    // the listed nodes, in list order
  QString FListedURL;  // whose nodes FNodes are
  QString FWantedURL;  // the server whose nodes should be listed
  bool FLoading = false;
};

}  // namespace qel
