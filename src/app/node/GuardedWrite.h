// TGuardedWrite: the node window's side of a write guard: the snapshots of every target as one job, then per
// target what the guard's step needs ("Write without a snapshot?" with No as the default, or the preview),
// last the protected server's question; the send goes as one more job only when every answer agreed, and a
// write called off keeps none of its snapshots. UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/node/NodeWindowParts.h"
#include "editor/WriteGuard.h"

namespace qel {

class TGuardedWrite : public QObject {
  Q_OBJECT

 public:
  // Shows a preview and calls answer(true) to write, answer(false) to send nothing.
  using TPreviewFn = std::function<void(const QString& action, const QString& node,
                                        const TWritePreview& preview, const TNodeTables& live,
                                        const TNodeTables& outgoing, std::function<void(bool)> answer)>;
  // Asks a protected server's confirmation of action on nodes; done(true) once confirmed.
  using TConfirmFn =
      std::function<void(const QString& action, const QStringList& nodes, std::function<void(bool)> done)>;

  TGuardedWrite(const TNodeWindowParts& parts, TPreviewFn preview, TConfirmFn confirm,
                std::function<std::function<void(int, const std::string&)>()> progress, QObject* parent);

  // Runs guard through its steps and sends; afterFullSave runs once every table was taken.
  void Run(std::shared_ptr<TWriteGuard> guard, std::function<void()> afterFullSave);

 private:
  void Ask(std::shared_ptr<TWriteGuard> guard, size_t index, std::function<void()> afterFullSave);
  void Send(std::shared_ptr<TWriteGuard> guard, std::function<void()> afterFullSave);

  TNodeWindowParts FParts;
  TPreviewFn FPreview;
  TConfirmFn FConfirm;
  std::function<std::function<void(int, const std::string&)>()> FProgress;
};

}  // namespace qel
