// The node window's safety around writes: a snapshot of every target node before a write, the preview of what
// the write changes (with a colleague's changes since the load marked), and the way back: loading a snapshot,
// and comparing this window with another node, a settings file, a snapshot or a table folder.
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <map>
#include <mutex>

#include "app/JobRunner.h"
#include "app/StructForm.h"
#include "app/node/CompareForm.h"
#include "app/node/NodePickerForm.h"
#include "app/node/SnapshotListForm.h"
#include "app/node/TablePage.h"
#include "app/node/WritePreviewForm.h"
#include "editor/LoadSettings.h"
#include "editor/Snapshot.h"
#include "editor/WritePreview.h"
#include "logging/Log.h"
#include "protocol/IniFile.h"

namespace qel {
namespace {

// Turns a library string into the QString the status bar and dialogs take.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// Installs the default write preview and adds "Compare with..." and "Load settings from
// snapshot..." to the settings tool bar and the table pages' context menu. The compare and
// snapshot dialogs, like the preview, are kept in FSafetyDialog while open.
void TStructForm::SetUpSafety() {
  ShowPreview = [this](const QString& action, const QString& node, const TWritePreview& preview,
                       const TNodeTables& live, const TNodeTables& outgoing,
                       std::function<void(bool)> answer) {
    auto* dialog = new TWritePreviewForm(action, node, preview, live, outgoing, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    FSafetyDialog = dialog;
    // The answer runs once, when the dialog finishes: only Accepted means write; Cancel, Escape or
    // closing the dialog all count as sending nothing.
    connect(dialog, &QDialog::finished, this,
            [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    dialog->open();
  };

  FSettingsToolBar->addSeparator();
  auto* compareMenu = new QMenu(this);
  compareMenu->setObjectName(QStringLiteral("CompareMenu"));
  compareMenu->addAction(QStringLiteral("Another node..."), this,
                         [this] { CompareWith(TCompareSource::csNode); });
  compareMenu->addAction(QStringLiteral("Settings file..."), this,
                         [this] { CompareWith(TCompareSource::csFile); });
  compareMenu->addAction(QStringLiteral("Snapshot..."), this,
                         [this] { CompareWith(TCompareSource::csSnapshot); });
  compareMenu->addAction(QStringLiteral("Table folder..."), this,
                         [this] { CompareWith(TCompareSource::csFolder); });
  // The action carries its menu, and the tool button opens that menu on the first press, so the
  // four sources are one click away.
  FCompareAction = new QAction(QStringLiteral("Compare with..."), this);
  FCompareAction->setIconText(FCompareAction->text());
  FCompareAction->setToolTip(
      QStringLiteral("Compare this window's tables with another node, a settings file, a snapshot or a table "
                     "folder, and copy rows across"));
  FCompareAction->setMenu(compareMenu);
  FSettingsToolBar->addAction(FCompareAction);
  if (auto* button = qobject_cast<QToolButton*>(FSettingsToolBar->widgetForAction(FCompareAction)))
    button->setPopupMode(QToolButton::InstantPopup);

  FSnapshotAction = FSettingsToolBar->addAction(QStringLiteral("Load settings from snapshot..."));
  FSnapshotAction->setIconText(FSnapshotAction->text());
  FSnapshotAction->setToolTip(
      QStringLiteral("Load the settings this node held before one of the writes to it; \"Save settings on "
                     "server\" then sends them back"));
  connect(FSnapshotAction, &QAction::triggered, this, &TStructForm::LoadFromSnapshotClick);
  // QList::value gives nullptr past the end, and inserting before nullptr appends: the entry
  // becomes the menu's second, or its last when the menu holds fewer than two.
  FPopup->insertAction(FPopup->actions().value(1), FSnapshotAction);
}

TSnapshotSettings TStructForm::SnapshotSettings() const {
  return ReadSnapshotSettings(FClient != nullptr ? FClient->IniPath() : std::string());
}

// With no client or no INI path, previews are on. Otherwise [Safety] ConfirmWrites decides,
// default 1, any non-zero value meaning on. With 0, snapshots are still taken and their notes
// still kept, but AskBeforeWrite shows no preview.
bool TStructForm::ConfirmWrites() const {
  if (FClient == nullptr || FClient->IniPath().empty()) return true;
  return TIniFile(FClient->IniPath()).ReadInteger("Safety", "ConfirmWrites", 1) != 0;
}

// Keeps a copy of the tables as loaded from the node, replacing any earlier copy. A later preview
// compares it with the node's live tables to mark what someone else changed since the load.
void TStructForm::KeepLoaded() {
  FLoaded = std::make_unique<TNodeTables>();
  CopyTables(FTables, *FLoaded);
}

// Starts the guarded write. The shared guard outlives this call and is held by the job's finishing
// callback and by each question. The worker gets copies of the link, settings, target list and the
// names of the active outgoing tables; the guard itself is touched only on the UI thread.
void TStructForm::GuardWrite(const QString& action, const std::string& snapshotAction, TNodeList targets,
                             std::shared_ptr<TNodeTables> outgoing, std::function<void(QString)> go) {
  auto guard = std::make_shared<TWriteGuard>();
  guard->Action = action;
  // Only the snapshot action "export" marks the write as an export, which changes how the live
  // tables are prepared for the preview.
  guard->Exporting = snapshotAction == "export";
  guard->Targets = std::move(targets);
  guard->Outgoing = std::move(outgoing);
  guard->Go = std::move(go);
  std::vector<std::string> replacing;
  for (int i = 0; i < guard->Outgoing->Count(); ++i)
    if (guard->Outgoing->Table(i).Active()) replacing.push_back(guard->Outgoing->Table(i).Name);
  const TNodeLink link = MakeLink();
  const int parallel = FClient != nullptr ? FClient->ParallelReads() : 1;
  const TSnapshotSettings settings = SnapshotSettings();
  using TSnapshots = std::vector<std::shared_ptr<TSnapshotResult>>;
  TJobRunner* runner = FRunner;
  const TNodeList nodes = guard->Targets;
  FRunner->RunTyped<TSnapshots>(
      QStringLiteral("Snapshot before writing ..."), this,
      [link, parallel, settings, snapshotAction, nodes, replacing, runner]() {
        TSnapshots results;
        for (size_t i = 0; i < nodes.size(); ++i) {
          // A cancel stops the loop between two nodes. The list then holds fewer results than
          // there are targets, which the callback reads as nothing sent.
          if (link.Cancelled()) break;
          // Each target gets its own copy of the window's link with only the node replaced, so
          // every snapshot is read from this window's Common Server.
          TNodeLink target = link;
          target.Node = *nodes[i].second;
          runner->SetStep(Q("Snapshot of " + target.Node.FSName + " (" + std::to_string(i + 1) + " of " +
                            std::to_string(nodes.size()) + ") ..."));
          results.push_back(TakeSnapshot(target, parallel, settings, snapshotAction, replacing));
        }
        return results;
      },
      [this, guard](TJobResult<TSnapshots>& result) {
        // While the window waits to close after this job, the snapshots are not followed up: no
        // preview or question appears.
        if (FCloseAfterJob) return;
        // For example, three targets with a cancel after the second snapshot give two results: 2
        // != 3, so the status says the cancel came before every snapshot was taken.
        if (!result.Ok() || result.Get().size() != guard->Targets.size()) {
          ShowStatus(QStringLiteral("Nothing was sent: %1")
                         .arg(result.Ok() ? QStringLiteral("cancelled before every snapshot was taken")
                                          : Q(result.ErrorText())),
                     true);
          return;
        }
        guard->Snapshots = std::move(result.Get());
        // The walk over the targets starts at the first node; each step asks about one node and
        // then moves to the next.
        AskBeforeWrite(guard, 0);
      });
}

// Steps through the targets one at a time. A failed snapshot asks whether to write without one; a
// taken one shows the preview unless previews are off. Each accepted node appends its snapshot
// note to guard->Note. After the last node the write is confirmed, and Go receives the collected
// note. Any refusal drops every snapshot taken and ends the walk.
void TStructForm::AskBeforeWrite(std::shared_ptr<TWriteGuard> guard, size_t index) {
  if (index >= guard->Targets.size()) {
    // Last, once the user has seen what changes: a protected server wants the node's name typed.
    RefreshServerLabel();
    QStringList names;
    for (const auto& [name, node] : guard->Targets) names << Q(node->FSName);
    ConfirmWrite(this, FServerLabel, guard->Action, names, [this, guard](bool confirmed) {
      if (!confirmed) {
        DropSnapshots(*guard);
        ShowStatus(QStringLiteral("Not confirmed: nothing was sent"), false);
        return;
      }
      guard->Go(guard->Note);
    });
    return;
  }
  TSnapshotResult& snapshot = *guard->Snapshots[index];
  const QString node = Q(guard->Targets[index].second->FSName);
  // When previews are off, next runs at once, so the whole walk can happen inside one call chain,
  // one level per target.
  const auto next = [this, guard, index](const QString& added) {
    guard->Note += added;
    AskBeforeWrite(guard, index + 1);
  };
  if (!snapshot.Ok) {
    auto* box = new QMessageBox(
        QMessageBox::Warning, windowTitle(),
        QStringLiteral(
            "No snapshot of %1 could be taken before \"%2\":\n%3\n\nWithout one, what the node holds "
            "now cannot be restored from this program.\nWrite without a snapshot?")
            .arg(node, guard->Action, Q(snapshot.Reason)),
        QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("NoSnapshotQuestion"));
    // Enter and Escape both answer No, so a key press never writes without a snapshot.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    FQuestion = box;
    connect(box, &QMessageBox::finished, this, [this, guard, node, next](int answer) {
      if (answer != QMessageBox::Yes) {
        DropSnapshots(*guard);
        ShowStatus(QStringLiteral("Nothing was sent: no snapshot of %1").arg(node), true);
        return;
      }
      WriteLog(0, "[WRN] Writing to " + node.toStdString() + " without a snapshot, as the user chose");
      // A node written without a snapshot adds nothing to the note: there is no snapshot to point
      // to.
      next({});
    });
    box->open();
    return;
  }
  // For example: "; the previous settings of <node> are in snapshot <time>", appended once for
  // each node whose snapshot was taken.
  const QString stored =
      QStringLiteral("; the previous settings of %1 are in snapshot %2").arg(node, Q(snapshot.Info.Time));
  if (!ConfirmWrites()) {
    next(stored);
    return;
  }
  // What this window loaded tells a colleague's changes apart, but only on its own node.
  const bool own = ServiceData && guard->Targets[index].second->FSGUID == ServiceData->FSGUID;
  if (guard->Exporting) KeepMappingVersionRows(snapshot.Live);
  const TWritePreview preview =
      PreviewWrite(own && FLoaded ? FLoaded.get() : nullptr, snapshot.Live, *guard->Outgoing);
  ShowPreview(guard->Action, node, preview, snapshot.Live, *guard->Outgoing,
              [this, guard, node, next, stored](bool write) {
                if (!write) {
                  DropSnapshots(*guard);
                  ShowStatus(QStringLiteral("Nothing was sent to %1: the preview was cancelled").arg(node),
                             false);
                  return;
                }
                next(stored);
              });
}

// Only snapshots that were taken are dropped; a failed one has nothing stored.
void TStructForm::DropSnapshots(const TWriteGuard& guard) {
  for (const auto& snapshot : guard.Snapshots)
    if (snapshot->Ok) DropSnapshot(snapshot->Info);
}

// Lists the snapshots kept for this window's node under the snapshot root. chosen runs only when
// the dialog is accepted with a folder chosen; an empty choice does nothing.
void TStructForm::ChooseSnapshot(std::function<void(const QString&)> chosen) {
  if (!ServiceData) {
    ShowStatus(QStringLiteral("This window has no node: it has no snapshots"), true);
    return;
  }
  auto* dialog = new TSnapshotListForm(ListSnapshots(SnapshotSettings().Root, ServiceData->FSGUID), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  FSafetyDialog = dialog;
  connect(dialog, &QDialog::accepted, this, [dialog, chosen = std::move(chosen)] {
    const QString folder = dialog->ChosenFolder();
    if (!folder.isEmpty()) chosen(folder);
  });
  dialog->open();
}

void TStructForm::LoadFromSnapshotClick() {
  if (FRunner->Busy()) {
    ShowStatus(QStringLiteral("Another action of this window is running: wait for it or cancel it"), true);
    return;
  }
  ChooseSnapshot([this](const QString& folder) {
    ConfirmDiscard(QStringLiteral("load the snapshot"), [this, folder] { StartFolderLoad(folder); });
  });
}

// The runner is checked again because the snapshot list and the discard question do not block, and
// another action may have started while they were open.
void TStructForm::StartFolderLoad(const QString& folder) {
  if (FRunner->Busy()) {
    ShowStatus(QStringLiteral("Another action of this window is running: wait for it or cancel it"), true);
    return;
  }
  // The pages are cleared before the job starts, so a failed load leaves the window with no
  // tables.
  ClearPages();
  ShowStatus({}, false);
  const std::string path = folder.toStdString();
  FRunner->RunTyped<TLoadReport>(
      QStringLiteral("Loading the snapshot ..."), this, [path] { return LoadTableFolder(path); },
      [this, folder](TJobResult<TLoadReport>& result) {
        if (FCloseAfterJob) return;
        if (!result.Ok()) {
          ShowStatus(QStringLiteral("Loading failed: %1").arg(Q(result.ErrorText())), true);
          return;
        }
        TLoadReport& report = result.Get();
        for (TLoadedTable& loaded : report.Tables) AddPage(loaded.Name, std::move(loaded.Table));
        // A snapshot is not what the node holds now: there is no load to tell a colleague's changes by.
        FLoaded.reset();
        FWork->setCurrentWidget(FSettingsTab);
        if (FPages->count() > 0) FPages->setCurrentIndex(0);
        // Any table that failed or came back damaged shows the outcome as an error and leaves out
        // the hint to send the settings back.
        const bool bad = !report.Failed.empty() || !report.Damaged.empty();
        ShowStatus(QStringLiteral("%1 from snapshot %2%3")
                       .arg(Q(report.Summary()), folder,
                            bad ? QString() : QStringLiteral("; \"Save settings on server\" sends it back")),
                   bad);
      });
}

// Every source ends in LoadForCompare with a loader that runs on the worker. The window must hold
// at least one table, since the compare copies rows into these tables.
void TStructForm::CompareWith(TCompareSource source) {
  if (FRunner->Busy()) {
    ShowStatus(QStringLiteral("Another action of this window is running: wait for it or cancel it"), true);
    return;
  }
  if (FTables.Count() == 0) {
    ShowStatus(QStringLiteral("Nothing to compare: no table is loaded"), true);
    return;
  }
  switch (source) {
    case TCompareSource::csNode: {
      if (FClient == nullptr) {
        // Without a client no other node can be reached; CanExchange is left to tell the user so.
        CanExchange();
        return;
      }
      QStringList urls;
      for (const auto& url : FClient->CSURLs()) urls << Q(url);
      auto* dialog = new TNodePickerForm(*FClient, urls, *FRunner, this);
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      FSafetyDialog = dialog;
      connect(dialog, &QDialog::accepted, this, [this, dialog] {
        TNodeLink link = MakeLink();
        link.URL = dialog->ChosenURL().toStdString();
        link.Node = dialog->ChosenNode();
        const int parallel = FClient->ParallelReads();
        const QString label = Q(link.Node.FSName) + QStringLiteral(" on ") + Q(link.URL);
        // The picker's own job may still be ending: the load starts after it.
        QTimer::singleShot(0, this, [this, link, parallel, label] {
          LoadForCompare(label, [link, parallel] { return LoadFromNode(link, parallel); });
        });
      });
      dialog->open();
      return;
    }
    case TCompareSource::csFile:
      ChooseFile(TFileRole::frCompareFile, [this](const QString& path) {
        const std::string file = path.toStdString();
        // The cancel flag is fetched here on the UI thread; the loader reads it on the worker, and
        // file loads run one at a time under FileLoadMutex.
        const std::atomic<bool>* cancel = FRunner->CancelFlag();
        LoadForCompare(path, [file, cancel] {
          const std::lock_guard<std::mutex> lock(FileLoadMutex());
          return LoadFromFile(file, {}, cancel);
        });
      });
      return;
    case TCompareSource::csFolder:
      ChooseFile(TFileRole::frTableFolder, [this](const QString& path) {
        const std::string folder = path.toStdString();
        LoadForCompare(path, [folder] { return LoadTableFolder(folder); });
      });
      return;
    case TCompareSource::csSnapshot:
      ChooseSnapshot([this](const QString& folder) {
        const std::string path = folder.toStdString();
        LoadForCompare(QStringLiteral("snapshot ") + folder, [path] { return LoadTableFolder(path); });
      });
      return;
  }
}

// Settles the grids first, so the compare sees what they show. It then reads the other side on the
// worker and opens the compare dialog over this window's own tables, which it can copy rows into.
// The other side's tables go to the dialog with it.
void TStructForm::LoadForCompare(const QString& label, std::function<TLoadReport()> load) {
  if (FRunner->Busy()) {
    ShowStatus(QStringLiteral("Another action of this window is running: wait for it or cancel it"), true);
    return;
  }
  try {
    SettleEdits();
  } catch (const std::exception& e) {
    ShowStatus(QStringLiteral("Nothing to compare: %1").arg(Q(e.what())), true);
    return;
  }
  FRunner->RunTyped<TLoadReport>(
      QStringLiteral("Reading %1 ...").arg(label), this, std::move(load),
      [this, label](TJobResult<TLoadReport>& result) {
        if (FCloseAfterJob) return;
        if (!result.Ok()) {
          ShowStatus(QStringLiteral("Cannot compare with %1: %2").arg(label, Q(result.ErrorText())), true);
          return;
        }
        TLoadReport& report = result.Get();
        if (report.Tables.empty()) {
          ShowStatus(QStringLiteral("Cannot compare with %1: nothing could be read (see the log)").arg(label),
                     true);
          return;
        }
        // A damaged table or a cancelled read refuses the whole compare. Tables that failed to
        // read do not, provided at least one table was read.
        if (!report.Damaged.empty() || report.Cancelled) {
          ShowStatus(QStringLiteral("Cannot compare with %1: %2").arg(label, Q(report.Summary())), true);
          return;
        }
        auto other = std::make_unique<TNodeTables>();
        for (TLoadedTable& t : report.Tables) other->Add(t.Name, std::move(t.Table));
        auto* dialog = new TCompareForm(FTables, std::move(other), Title(), label, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        FSafetyDialog = dialog;
        connect(dialog, &QDialog::finished, this, [this, dialog, label] {
          const int copied = dialog->CopiedRows();
          // The status changes only when rows were copied. For example, 3 rows from a settings
          // file give "3 rows copied from <path>; ...", and the rows stay unsent until they are
          // saved.
          if (copied > 0)
            ShowStatus(QStringLiteral("%1 rows copied from %2; \"Save settings on server\" sends them")
                           .arg(copied)
                           .arg(label),
                       false);
        });
        dialog->open();
      });
}

}  // namespace qel
