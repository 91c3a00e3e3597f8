/*
 * Lets the user pick a node of one of the registered Common Servers for a compare. Choosing a
 * server in the combo box, or pressing Reload, calls LoadNodes. LoadNodes clears the list and runs
 * TQEL8Client::LoadList as a job on the shared runner. The done-callback then fills FNodes and the
 * list widget on the UI thread and emits Loaded. Only one fetch runs at a time: FWantedURL records
 * the latest request, and a finishing fetch restarts for it when it differs. FLoading, FNodes and
 * FListedURL together decide which buttons are enabled and what ChosenURL and ChosenNode return.
 */
#include "app/node/NodePickerForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "app/JobRunner.h"
#include "protocol/QEL8Client.h"

namespace qel {

TNodePickerForm::TNodePickerForm(TQEL8Client& client, const QStringList& urls, TJobRunner& runner,
                                 QWidget* parent)
    : QDialog(parent),
      FClient(client),
      FRunner(runner),
      FRunnerAlive(&runner),
      FServers(new QComboBox(this)),
      FReload(new QPushButton(tr("&Reload"), this)),
      FNodeList(new QListWidget(this)),
      FStatus(new QLabel(this)),
      FCompare(new QPushButton(tr("C&ompare"), this)),
      FCancel(new QPushButton(tr("Cancel"), this)) {
  setObjectName(QStringLiteral("NodePickerForm"));
  setWindowTitle(tr("Compare with another node"));
  setModal(true);

  FServers->setObjectName(QStringLiteral("CommonServers"));
  // The items are added before the signal is connected, so adding them does not start a fetch; the
  // LoadNodes call at the end of the constructor starts the first one.
  FServers->addItems(urls);
  FServers->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FServers->setMinimumContentsLength(30);
  FReload->setObjectName(QStringLiteral("BtnReload"));
  FReload->setAutoDefault(false);
  FNodeList->setObjectName(QStringLiteral("Nodes"));
  FNodeList->setSelectionMode(QAbstractItemView::SingleSelection);
  FStatus->setObjectName(QStringLiteral("PickerStatus"));
  FStatus->setWordWrap(true);
  FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FCompare->setObjectName(QStringLiteral("BtnCompare"));
  FCompare->setDefault(true);  // comparing only reads the other node
  FCancel->setObjectName(QStringLiteral("BtnCancel"));
  FCancel->setAutoDefault(false);

  auto* serverRow = new QHBoxLayout;
  serverRow->addWidget(new QLabel(tr("Common Server:"), this));
  serverRow->addWidget(FServers, 1);
  serverRow->addWidget(FReload);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FCompare);
  buttons->addWidget(FCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(serverRow);
  layout->addWidget(FNodeList, 1);
  layout->addWidget(FStatus);
  layout->addLayout(buttons);
  resize(520, 420);

  // Every change of the server text refetches; LoadNodes itself copes with a fetch that is already
  // under way.
  connect(FServers, &QComboBox::currentTextChanged, this, &TNodePickerForm::LoadNodes);
  connect(FReload, &QPushButton::clicked, this, [this] { LoadNodes(FServers->currentText()); });
  connect(FNodeList, &QListWidget::currentRowChanged, this, &TNodePickerForm::UpdateButtons);
  // A double-click accepts just like Compare; the clicked item is by then the current row that
  // ChosenNode reads.
  connect(FNodeList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(FCompare, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &TNodePickerForm::reject);

  // This runs before any fetch: with FNodes empty, Compare starts disabled.
  UpdateButtons();
  if (urls.isEmpty())
    SetStatus(tr("No Common Server is registered."));
  else
    LoadNodes(FServers->currentText());
}

TNodePickerForm::~TNodePickerForm() {
  // The fetch holds nothing of this dialog; it only has to stop keeping the runner busy.
  if (FLoading && FRunnerAlive) FRunner.Cancel();
}

QString TNodePickerForm::ChosenURL() const {
  // FListedURL is returned only while the current row indexes FNodes, e.g. three nodes and row -1
  // give "". It names the server whose list is shown, not the combo box text, which may already
  // point at a server still loading.
  return FNodeList->currentRow() >= 0 && FNodeList->currentRow() < static_cast<int>(FNodes.size())
             ? FListedURL
             : QString();
}

TQEL_ServiceData TNodePickerForm::ChosenNode() const {
  const int row = FNodeList->currentRow();
  // Out-of-range rows and entries without a record both yield a default-constructed
  // TQEL_ServiceData.
  if (row < 0 || row >= static_cast<int>(FNodes.size()) || FNodes[static_cast<size_t>(row)].second == nullptr)
    return {};
  return *FNodes[static_cast<size_t>(row)].second;
}

QString TNodePickerForm::StatusText() const {
  return FStatus->text();
}

void TNodePickerForm::SetStatus(const QString& text) {
  FStatus->setText(text);
  // An empty text hides the label, so no blank status line is shown once nodes are listed.
  FStatus->setVisible(!text.isEmpty());
}

void TNodePickerForm::UpdateButtons() {
  const int row = FNodeList->currentRow();
  FCompare->setEnabled(row >= 0 && row < static_cast<int>(FNodes.size()));
  // Reload stays off while a fetch runs and while no server is selected.
  FReload->setEnabled(!FLoading && !FServers->currentText().isEmpty());
}

void TNodePickerForm::LoadNodes(const QString& url) {
  FWantedURL = url;
  // The old entries are removed first, so neither the list nor ChosenURL and ChosenNode can refer
  // to the previous server while the new one loads.
  FNodeList->clear();
  FNodes.clear();
  FListedURL.clear();
  UpdateButtons();
  if (url.isEmpty()) return;
  // A request made while a fetch runs only leaves its URL in FWantedURL; the done-callback
  // compares that with its own url and calls LoadNodes again.
  if (FLoading) {
    // One fetch at a time; the one under way starts this one when it ends.
    SetStatus(tr("Loading the nodes of %1...").arg(url));
    return;
  }
  // These shared buffers let the worker lambda and the done-callback exchange results without the
  // worker touching the dialog.
  auto nodes = std::make_shared<TNodeList>();
  // Starts at 1 because only 0 counts as success, so a job that never assigns result reads as a
  // failure.
  auto result = std::make_shared<int32_t>(1);
  auto failure = std::make_shared<std::string>();
  TQEL8Client* client = &FClient;
  // The runner's cancel flag is passed to LoadList, so FRunner.Cancel from reject or the
  // destructor can stop the fetch.
  const std::atomic<bool>* cancel = FRunner.CancelFlag();
  const std::string address = url.toStdString();
  const bool started = FRunner.Run(
      tr("Loading the nodes of %1").arg(url), this,
      [client, address, nodes, result, failure, cancel] {
        std::unique_ptr<TServerAnswer> answer;
        *result = client->LoadList(address, answer, *nodes, cancel, failure.get());
      },
      [this, url, nodes, result, failure] {
        FLoading = false;
        // A newer server was asked for while this fetch ran, so this result is dropped and the
        // wanted server is fetched instead.
        if (FWantedURL != url) {
          LoadNodes(FWantedURL);
          return;
        }
        if (*result == 0) {
          // The nodes are sorted before the move, so list rows and FNodes indexes match one to
          // one; ChosenNode relies on that.
          SortNodeList(*nodes);
          FNodes = std::move(*nodes);
          FListedURL = url;
          for (const auto& [name, record] : FNodes) {
            auto* item = new QListWidgetItem(QString::fromStdString(name), FNodeList);
            if (record != nullptr) item->setToolTip(QString::fromStdString(record->FSGUID));
          }
          SetStatus(FNodes.empty() ? tr("%1 lists no node.").arg(url) : QString());
        } else if (FRunnerAlive && FRunner.Cancelled()) {
          SetStatus(tr("Loading the node list was cancelled."));
        } else {
          // When LoadList gives no message with its failure, the status line points the user to
          // the log.
          SetStatus(failure->empty() ? tr("The node list of %1 could not be read (see the log).").arg(url)
                                     : tr("The node list of %1 could not be loaded: %2")
                                           .arg(url, QString::fromStdString(*failure)));
        }
        UpdateButtons();
        emit Loaded();
      });
  // When Run refuses the job, FLoading stays false and the list stays empty until the user presses
  // Reload.
  if (!started) {
    SetStatus(
        tr("Another action is still running; the node list was not loaded. Try \"Reload\" "
           "when it has finished."));
    UpdateButtons();
    return;
  }
  // Set only after Run accepted the job, so it pairs with the reset at the start of the
  // done-callback.
  FLoading = true;
  SetStatus(tr("Loading the nodes of %1...").arg(url));
  UpdateButtons();
}

void TNodePickerForm::reject() {
  // The fetch is cancelled before the dialog closes, so the shared runner is free for the window's
  // next action.
  if (FLoading && FRunnerAlive) FRunner.Cancel();
  QDialog::reject();
}

}  // namespace qel
