/*
 * Adds the node window's compare and snapshot actions and runs what they start. "Compare with..."
 * opens a menu whose entries call CompareWith with a source. Each source first gets its target
 * (node picker, file or folder chooser, snapshot list) and then hands LoadForCompare a loader.
 * LoadForCompare runs that loader as a typed job on the window's runner. If the read is complete,
 * it opens a TCompareForm over the session's tables and the loaded ones. Every dialog opened here
 * is deleted on close and tracked through FDialog.
 */
#include "app/node/SafetyActions.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <string>

#include "app/JobRunner.h"
#include "app/Language.h"
#include "app/node/CompareForm.h"
#include "app/node/NodePickerForm.h"
#include "app/node/SnapshotListForm.h"
#include "editor/NodeSession.h"
#include "protocol/QEL8Client.h"

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TSafetyActions::TSafetyActions(const TNodeWindowParts& parts, QToolBar* toolBar, QMenu* popup,
                               TChooseFn choose, std::function<void(const QString&)> loadFolder,
                               std::function<QString()> title, QObject* parent)
    : QObject(parent),
      FParts(parts),
      FChoose(std::move(choose)),
      FLoadFolder(std::move(loadFolder)),
      FTitle(std::move(title)) {
  toolBar->addSeparator();
  // The menu, like the compare action, is parented to the window rather than to this object.
  auto* compareMenu = new QMenu(FParts.Window);
  compareMenu->setObjectName(QStringLiteral("CompareMenu"));
  compareMenu->addAction(tr("Another node..."), this, [this] { CompareWith(TSource::csNode); });
  compareMenu->addAction(tr("Settings file..."), this, [this] { CompareWith(TSource::csFile); });
  compareMenu->addAction(tr("Snapshot..."), this, [this] { CompareWith(TSource::csSnapshot); });
  compareMenu->addAction(tr("Table folder..."), this, [this] { CompareWith(TSource::csFolder); });
  FCompareAction = new QAction(tr("Compare with..."), FParts.Window);
  FCompareAction->setIconText(FCompareAction->text());
  FCompareAction->setToolTip(
      tr("Compare this window's tables with another node, a settings file, a snapshot or a table "
         "folder, and copy rows across"));
  FCompareAction->setMenu(compareMenu);
  toolBar->addAction(FCompareAction);
  // InstantPopup makes a click on the tool button open the menu at once; no handler is connected
  // to the compare action itself.
  if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(FCompareAction)))
    button->setPopupMode(QToolButton::InstantPopup);

  FSnapshotAction = toolBar->addAction(tr("Load settings from snapshot..."));
  FSnapshotAction->setIconText(FSnapshotAction->text());
  FSnapshotAction->setToolTip(
      tr("Load the settings this node held before one of the writes to it; \"Save settings on "
         "server\" then sends them back"));
  connect(FSnapshotAction, &QAction::triggered, this, &TSafetyActions::LoadFromSnapshotClick);
  // After the entries every node window has, set apart like them.
  popup->addSeparator();
  popup->addAction(FSnapshotAction);
}

void TSafetyActions::ChooseSnapshot(std::function<void(const QString&)> chosen) {
  const TServiceDataPtr& node = FParts.Session().Node();
  // Snapshots are listed by the node's FSGUID, so a window without a node has none to show.
  if (!node) {
    FParts.ShowStatus(tr("This window has no node: it has no snapshots"), true);
    return;
  }
  auto* dialog = new TSnapshotListForm(
      ListSnapshots(FParts.Session().SnapshotSettings().Root, node->FSGUID, FParts.Session().URL()),
      FParts.Window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  FDialog = dialog;
  // open() does not block, so the choice arrives in this slot; an accept with an empty folder
  // calls nothing.
  connect(dialog, &QDialog::accepted, this, [dialog, chosen = std::move(chosen)] {
    const QString folder = dialog->ChosenFolder();
    if (!folder.isEmpty()) chosen(folder);
  });
  dialog->open();
}

void TSafetyActions::LoadFromSnapshotClick() {
  // Busy itself tells the user in the status bar which action is running.
  if (FParts.Busy()) return;
  ChooseSnapshot(FLoadFolder);
}

void TSafetyActions::CompareWith(TSource source) {
  if (FParts.Busy()) return;
  TNodeSession& session = FParts.Session();
  // This is checked before any dialog opens, so the user never picks a source for a compare that
  // cannot run.
  if (session.Tables().Count() == 0) {
    FParts.ShowStatus(tr("Nothing to compare: no table is loaded"), true);
    return;
  }
  switch (source) {
    case TSource::csNode: {
      // Only the node source asks CanExchange, which also ensures that session.Client() has a
      // client to dereference below.
      if (!FParts.CanExchange()) return;
      QStringList urls;
      for (const auto& url : session.Client()->CSURLs()) urls << Q(url);
      auto* dialog = new TNodePickerForm(*session.Client(), urls, *FParts.Runner, FParts.Window);
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      FDialog = dialog;
      connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The link starts from the session's own link and then takes the picked server and node;
        // it carries the runner's cancel flag for the fetch.
        TNodeLink link = FParts.Session().Link(FParts.Runner->CancelFlag());
        link.URL = dialog->ChosenURL().toStdString();
        link.Node = dialog->ChosenNode();
        const int parallel = FParts.Session().ParallelReads();
        const QString label = Q(link.Node.FSName) + tr(" on ") + Q(link.URL);
        // The picker's own job may still be ending: the load starts after it.
        QTimer::singleShot(0, this, [this, link, parallel, label] {
          LoadForCompare(label, [link, parallel] {
            return TNodeSession::Fetch(TLoadSource::lsNode, link, parallel, {});
          });
        });
      });
      dialog->open();
      return;
    }
    case TSource::csFile:
      FChoose(TFileKind::fkSettingsFile, [this](const QString& path) {
        // A settings file is read with the session's link and a parallel count of 1.
        TNodeLink link = FParts.Session().Link(FParts.Runner->CancelFlag());
        const std::string file = path.toStdString();
        LoadForCompare(path,
                       [link, file] { return TNodeSession::Fetch(TLoadSource::lsFile, link, 1, file); });
      });
      return;
    case TSource::csFolder:
      FChoose(TFileKind::fkTableFolder, [this](const QString& path) {
        const std::string folder = path.toStdString();
        // A table folder is read with an empty link.
        LoadForCompare(path, [folder] { return TNodeSession::Fetch(TLoadSource::lsFolder, {}, 1, folder); });
      });
      return;
    case TSource::csSnapshot:
      ChooseSnapshot([this](const QString& folder) {
        const std::string path = folder.toStdString();
        // A snapshot is a table folder and is read the same way as a chosen folder; only the label
        // differs.
        LoadForCompare(tr("snapshot ") + folder,
                       [path] { return TNodeSession::Fetch(TLoadSource::lsFolder, {}, 1, path); });
      });
      return;
  }
}

void TSafetyActions::LoadForCompare(const QString& label, std::function<TLoadReport()> load) {
  // Busy is checked again because this can run later than CompareWith, after a dialog or a
  // deferred call.
  if (FParts.Busy()) return;
  // Pending grid edits are settled first; if a row cannot be stored, nothing is read.
  if (const QString failure = FParts.SettleEdits(); !failure.isEmpty()) {
    FParts.ShowStatus(tr("Nothing to compare: %1").arg(failure), true);
    return;
  }
  FParts.Runner->RunTyped<TLoadReport>(
      tr("Reading %1 ...").arg(label), this, std::move(load), [this, label](TJobResult<TLoadReport>& result) {
        // A window that is closing shows nothing for the finished read.
        if (FParts.Closing()) return;
        if (!result.Ok()) {
          FParts.ShowStatus(tr("Cannot compare with %1: %2").arg(label, ShownError(result.ErrorPtr())), true);
          return;
        }
        TLoadReport& report = result.Get();
        // A read that produced no table at all is refused, and the user is pointed to the log.
        if (report.Tables.empty()) {
          FParts.ShowStatus(tr("Cannot compare with %1: nothing could be read (see the log)").arg(label),
                            true);
          return;
        }
        // Partial reads are refused as well; the summary says how many tables were unreadable or
        // never asked for.
        if (!report.Damaged.empty() || report.Cancelled) {
          FParts.ShowStatus(tr("Cannot compare with %1: %2").arg(label, LoadSummaryText(report)), true);
          return;
        }
        auto other = std::make_unique<TNodeTables>();
        // Each table is moved out of the report into a TNodeTables, which is then handed to the
        // compare form.
        for (TLoadedTable& t : report.Tables) other->Add(t.Name, std::move(t.Table));
        auto* dialog =
            new TCompareForm(FParts.Session().Tables(), std::move(other), FTitle(), label, FParts.Window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        FDialog = dialog;
        // finished fires on accept and on reject alike; a status line is shown only when rows were
        // copied.
        connect(dialog, &QDialog::finished, this, [this, dialog, label] {
          const int copied = dialog->CopiedRows();
          if (copied > 0)
            FParts.ShowStatus(
                tr("%1 rows copied from %2; \"Save settings on server\" sends them").arg(copied).arg(label),
                false);
        });
        dialog->open();
      });
}

}  // namespace qel
