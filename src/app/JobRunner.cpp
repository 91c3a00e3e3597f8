#include "app/JobRunner.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include "logging/Log.h"

namespace qel {

TJobRunner::TJobRunner(QWidget* panelParent, QObject* parent)
    : QObject(parent), FPool(new QThreadPool(this)), FPanel(new QWidget(panelParent)) {
  // One worker: requests of one action go out one after another, and no two actions overlap.
  FPool->setMaxThreadCount(1);
  auto* layout = new QHBoxLayout(FPanel);
  layout->setContentsMargins(4, 0, 4, 0);
  FLabel = new QLabel(FPanel);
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
  FPool->waitForDone();
}

bool TJobRunner::Run(const QString& what, QObject* context, std::function<void()> work,
                     std::function<void()> done) {
  if (FBusy) return false;
  FBusy = true;
  FCancel = false;
  FWhat = what;
  FStep.clear();
  FElapsed.start();
  FCancelButton->setEnabled(true);
  UpdatePanel();
  FPanel->show();
  FTicker->start();
  emit BusyChanged(true);
  QPointer<QObject> guard(context);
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
        FStep = step;
        UpdatePanel();
      },
      Qt::QueuedConnection);
}

void TJobRunner::Cancel() {
  FCancel = true;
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
    FLabel->setText(text);
    emit StatusChanged(text);
    return;
  }
  QString text = FWhat;
  if (!FStep.isEmpty()) text += QStringLiteral(" — ") + FStep;
  text += QStringLiteral(" (%1 s)").arg(FElapsed.isValid() ? FElapsed.elapsed() / 1000 : 0);
  if (FCancel) text += tr(", cancelling…");
  FLabel->setText(text);
  emit StatusChanged(text);
}

}  // namespace qel
