/*
 * Runs a write guard's steps for the node window. Run starts one background job that takes every
 * target's snapshot and, if all were taken, prepares the previews; when the job finishes on the UI
 * thread, it calls Ask with index 0. Ask handles one target at a time and moves on to the next
 * index only after that target's answer is yes, then asks the protected server's confirmation,
 * which leads to Send. A refusal at any step calls Abandon and shows a status, which ends the
 * chain. Send settles pending edits, sends in a second job and passes the report to the session.
 */
#include "app/node/GuardedWrite.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>
#include <string>

#include "app/JobRunner.h"
#include "app/Language.h"
#include "editor/NodeSession.h"
#include "logging/Log.h"

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A write's name as the node actions give it (English, as the log keeps it), in the interface's language.
QString Shown(const std::string& caption) {
  // If there is no translation in the "qel::editor" context, Qt returns the English caption
  // unchanged.
  return QCoreApplication::translate("qel::editor", caption.c_str());
}

}  // namespace

TGuardedWrite::TGuardedWrite(const TNodeWindowParts& parts, TPreviewFn preview, TConfirmFn confirm,
                             std::function<std::function<void(int, const std::string&)>()> progress,
                             QObject* parent)
    : QObject(parent),
      FParts(parts),
      FPreview(std::move(preview)),
      FConfirm(std::move(confirm)),
      FProgress(std::move(progress)) {}

void TGuardedWrite::Run(std::shared_ptr<TWriteGuard> guard, std::function<void()> afterFullSave) {
  TNodeSession& session = FParts.Session();
  // These values are read from the session here, on the UI thread, so the job captures copies of
  // them rather than the session itself; only loaded stays a pointer into the session.
  const TNodeLink link = session.Link(FParts.Runner->CancelFlag());
  const int parallel = session.ParallelReads();
  const TSnapshotSettings settings = session.SnapshotSettings();
  TJobRunner* runner = FParts.Runner;
  // What the window loaded tells a colleague's changes apart, but only on its own node. The job reads it and
  // the outgoing tables while the window lets nobody change them.
  const TServiceDataPtr& own = session.Node();
  const TNodeTables* loaded = own ? session.Loaded() : nullptr;
  const std::string ownGUID = own ? own->FSGUID : std::string();
  const bool confirmWrites = session.ConfirmWrites();
  // Translated once here and captured, so the job only passes the text to SetStep.
  const QString comparing = tr("Comparing with what the node holds ...");
  runner->RunTyped<bool>(
      tr("Snapshot before writing ..."), this,
      [guard, link, parallel, settings, runner, loaded, ownGUID, confirmWrites, comparing] {
        const bool taken = guard->TakeSnapshots(
            link, parallel, settings, [runner](size_t i, size_t count, const std::string& name) {
              // i counts from zero, so the second of three tables reads "(2 of 3)".
              runner->SetStep(tr("Snapshot of %1 (%2 of %3) ...").arg(Q(name)).arg(i + 1).arg(count));
            });
        // A false result means the snapshots stopped before finishing, so no previews are prepared
        // for them.
        if (taken) {
          runner->SetStep(comparing);
          guard->PreparePreviews(confirmWrites, loaded, ownGUID, runner->CancelFlag());
        }
        return taken;
      },
      [this, guard, afterFullSave](TJobResult<bool>& result) {
        // While the window is closing, the result is dropped: no status is shown and no question
        // is asked.
        if (FParts.Closing()) return;
        // A job that failed shows its error; a job that returned false shows the cancellation
        // text.
        if (!result.Ok() || !result.Get()) {
          FParts.ShowStatus(tr("Nothing was sent: %1")
                                .arg(result.Ok() ? tr("cancelled before every snapshot was taken")
                                                 : ShownError(result.ErrorPtr())),
                            true);
          return;
        }
        Ask(guard, 0, afterFullSave);
      });
}

void TGuardedWrite::Ask(std::shared_ptr<TWriteGuard> guard, size_t index,
                        std::function<void()> afterFullSave) {
  // An index past the last target means every target has agreed, so the final question lists all
  // target names.
  if (index >= guard->Targets().size()) {
    // Last, once the user has seen what changes: a protected server wants the node's name typed.
    QStringList names;
    for (const std::string& name : guard->TargetNames()) names << Q(name);
    FConfirm(Q(guard->Caption()), names, [this, guard, afterFullSave](bool confirmed) {
      if (!confirmed) {
        guard->Abandon();
        FParts.ShowStatus(tr("Not confirmed: nothing was sent"), false);
        return;
      }
      Send(guard, afterFullSave);
    });
    return;
  }
  TNodeSession& session = FParts.Session();
  const QString node = Q(guard->TargetName(index));
  // Records this target's agreement, then continues with the next index. Each dialog's callback
  // calls this, so the chain moves forward one answer at a time.
  const auto next = [this, guard, index, afterFullSave] {
    guard->Agree(index);
    Ask(guard, index + 1, afterFullSave);
  };
  // StepOf chooses what this target needs; tsAgreed goes on without asking anything.
  switch (guard->StepOf(index, session.ConfirmWrites())) {
    case TTargetStep::tsAgreed:
      next();
      return;
    case TTargetStep::tsAskWithoutSnapshot: {
      // No is both the default and the escape button, so Enter or Esc refuses. The box opens
      // without blocking and deletes itself once it is closed.
      auto* box = new QMessageBox(
          QMessageBox::Warning, FParts.Window->windowTitle(),
          tr("No snapshot of %1 could be taken before \"%2\":\n%3\n\nWithout one, what the node holds "
             "now cannot be restored from this program.\nWrite without a snapshot?")
              .arg(node, Shown(guard->Caption()), ShownText(guard->Snapshot(index).ShownReason)),
          QMessageBox::Yes | QMessageBox::No, FParts.Window);
      box->setObjectName(QStringLiteral("NoSnapshotQuestion"));
      box->setDefaultButton(QMessageBox::No);
      box->setEscapeButton(QMessageBox::No);
      box->setAttribute(Qt::WA_DeleteOnClose);
      connect(box, &QMessageBox::finished, this, [this, guard, node, next](int answer) {
        if (answer != QMessageBox::Yes) {
          guard->Abandon();
          FParts.ShowStatus(tr("Nothing was sent: no snapshot of %1").arg(node), true);
          return;
        }
        // The log keeps in English that the user chose to write without a snapshot.
        WriteLog(0, "[WRN] Writing to " + node.toStdString() + " without a snapshot, as the user chose");
        next();
      });
      box->open();
      return;
    }
    case TTargetStep::tsPreview: {
      // Prepared by the snapshot job when it could be (see Run).
      const TServiceDataPtr& own = session.Node();
      // The same loaded tables and GUID as in Run are used, so changes are compared only on the
      // window's own node.
      const TWritePreview preview =
          guard->Preview(index, own ? session.Loaded() : nullptr, own ? own->FSGUID : std::string());
      FPreview(Shown(guard->Caption()), node, preview, guard->Snapshot(index).Live, guard->Outgoing(),
               [this, guard, node, next](bool write) {
                 if (!write) {
                   guard->Abandon();
                   FParts.ShowStatus(tr("Nothing was sent to %1: the preview was cancelled").arg(node),
                                     false);
                   return;
                 }
                 next();
               });
      return;
    }
  }
}

void TGuardedWrite::Send(std::shared_ptr<TWriteGuard> guard, std::function<void()> afterFullSave) {
  // SettleEdits returns a non-empty reason when pending edits cannot be settled; in that case
  // nothing is sent.
  if (const QString failure = FParts.SettleEdits(); !failure.isEmpty()) {
    FParts.ShowStatus(tr("Nothing was sent: %1").arg(failure), true);
    return;
  }
  TNodeSession& session = FParts.Session();
  const TNodeLink link = session.Link(FParts.Runner->CancelFlag());
  // FProgress is called here to get the progress callback that this send's job will use.
  const auto progress = FProgress();
  const QString failure = guard->Exporting() ? tr("Export failed") : tr("Saving failed");
  // The job only reads the tables, and the window lets nobody change them while it runs. The panel has no
  // caption until the first table is through ("<table> commit (n) ...").
  FParts.Runner->RunTyped<TSaveReport>(
      QString(), this, [guard, link, progress] { return TNodeSession::Send(*guard, link, progress); },
      [this, guard, failure, afterFullSave](TJobResult<TSaveReport>& result) {
        if (!result.Ok()) {
          FParts.ShowStatus(QStringLiteral("%1: %2").arg(failure, ShownError(result.ErrorPtr())), true);
          return;
        }
        // An export that returns no outcomes only reports that there was nothing to export, and
        // SendDone is not called.
        if (guard->Exporting() && result.Get().Outcomes.empty()) {
          FParts.ShowStatus(tr("Nothing to export: no mapping table is loaded"), true);
          return;
        }
        const TSendOutcome outcome = FParts.Session().SendDone(*guard, std::move(result.Get()));
        FParts.ShowStatus(ShownText(outcome.Shown), outcome.Failed);
        // afterFullSave runs only when the outcome did not fail and a callback was given.
        if (!outcome.Failed && afterFullSave) afterFullSave();
      });
}

}  // namespace qel
