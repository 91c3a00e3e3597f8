/*
 * Runs background actions one at a time and shows their progress. Run marks the runner busy, shows
 * the panel, starts a 250 ms ticker and queues the work on a one-thread pool. When the work ends,
 * a call posted back to the UI thread clears the busy state, hides the panel and calls done.
 * SetStep and the ticker refresh the caption; Cancel only raises the shared flag, which the work
 * has to poll.
 */
#include "app/JobRunner.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>

#include "logging/Log.h"

namespace qel {

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {}

void TElidedLabel::SetFullText(const QString& text) {
  setText(text);
  setToolTip(text);
}

// Six average characters wide, so a long caption never widens the panel; the text is cut at paint
// time instead.
QSize TElidedLabel::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 6, QLabel::minimumSizeHint().height()};
}

QSize TElidedLabel::sizeHint() const {
  return minimumSizeHint();
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  // Eliding only when painting keeps text() and the tooltip whole.
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

TJobRunner::TJobRunner(QWidget* panelParent, QObject* parent)
    : QObject(parent), FPool(new QThreadPool(this)), FPanel(new QWidget(panelParent)) {
  // One worker: requests of one action go out one after another, and no two actions overlap.
  FPool->setMaxThreadCount(1);
  auto* layout = new QHBoxLayout(FPanel);
  layout->setContentsMargins(4, 0, 4, 0);
  FLabel = new TElidedLabel(FPanel);
  FCancelButton = new QPushButton(tr("Cancel"), FPanel);
  layout->addWidget(FLabel, 1);
  layout->addWidget(FCancelButton);
  FPanel->hide();
  FTicker = new QTimer(this);
  FTicker->setInterval(250);
  connect(FTicker, &QTimer::timeout, this, &TJobRunner::UpdatePanel);
  connect(FCancelButton, &QPushButton::clicked, this, &TJobRunner::Cancel);
}

TJobRunner::~TJobRunner() {
  FCancel = true;
  // Raising the flag first lets cooperating work stop early; waitForDone then blocks until the
  // worker has returned.
  FPool->waitForDone();
}

bool TJobRunner::Run(const QString& what, QObject* context, std::function<void()> work,
                     std::function<void()> done) {
  // FBusy is cleared only by the posted completion on the UI thread, so a second Run made before
  // that is refused.
  if (FBusy) return false;
  FBusy = true;
  FCancel = false;
  FWhat = what;
  FStep.clear();
  FElapsed.start();
  FCancelButton->setEnabled(true);
  UpdatePanel();
  if (!FPanelHidden) FPanel->show();
  FTicker->start();
  emit BusyChanged(true);
  QPointer<QObject> guard(context);
  // The QPointers let the completion detect deletion. done is skipped if context is gone, and the
  // whole completion is skipped if the runner is gone.
  QPointer<TJobRunner> self(this);
  FPool->start([work = std::move(work), done = std::move(done), guard, self]() mutable {
    try {
      work();
    } catch (...) {
      // The work logs what it expects; anything else must still not take the program down.
      WriteErrorLog(std::current_exception(), "Replication manager", "Background action");
    }
    QMetaObject::invokeMethod(
        self.data() != nullptr ? static_cast<QObject*>(self.data()) : QCoreApplication::instance(),
        [done = std::move(done), guard, self]() {
          if (!self) return;
          self->FBusy = false;
          self->FTicker->stop();
          self->FPanel->hide();
          if (guard && done) done();
          // What the action wrote without WriteLog (or nothing at all) still reaches the viewer now.
          RequestLogRefresh();
          emit self->BusyChanged(false);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void TJobRunner::SetStep(const QString& step) {
  QMetaObject::invokeMethod(
      this,
      [this, step]() {
        if (!FBusy) return;  // a late step of an action that has ended
        // A new step text restarts the seconds count; repeating the same step keeps it running.
        if (step != FStep) FElapsed.start();
        FStep = step;
        UpdatePanel();
      },
      Qt::QueuedConnection);
}

void TJobRunner::Cancel() {
  FCancel = true;
  // The button stays disabled after one press and is enabled again by the next Run.
  FCancelButton->setEnabled(false);
  UpdatePanel();
}

void TJobRunner::WaitForIdle() {
  FPool->waitForDone();
}

void TJobRunner::UpdatePanel() {
  if (FPlainCaption) {
    QString text = FStep.isEmpty() ? FWhat : FStep;
    if (FCancel) text += tr(" cancelling…");
    FLabel->SetFullText(text);
    emit StatusChanged(text);
    return;
  }
  QString text = FStep.isEmpty() ? FWhat : FStep;
  // Seconds are truncated. Example: step "Reading" after 3.4 s shows "Reading — 3 s".
  text += tr(" — %1 s").arg(FElapsed.isValid() ? FElapsed.elapsed() / 1000 : 0);
  if (FCancel) text += tr(", cancelling…");
  FLabel->SetFullText(text);
  emit StatusChanged(text);
}

}  // namespace qel
