// TJobRunner: runs one network action at a time on a worker thread while the window keeps painting, and shows
// what it waits for in a progress panel with a Cancel button. UI thread only (the work itself runs on the
// worker and must not touch widgets).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QThreadPool;
class QTimer;

namespace qel {

class TJobRunner : public QObject {
  Q_OBJECT

 public:
  // The panel is created as a child of panelParent; the caller places it.
  TJobRunner(QWidget* panelParent, QObject* parent = nullptr);
  ~TJobRunner() override;

  // Work runs on the worker thread; done runs afterwards on the UI thread, only while context still exists.
  // Returns false (and runs nothing) while another action is running.
  bool Run(const QString& what, QObject* context, std::function<void()> work, std::function<void()> done);

  bool Busy() const { return FBusy; }
  QWidget* Panel() const { return FPanel; }
  // The flag the work and the transport check; set by Cancel.
  const std::atomic<bool>* CancelFlag() const { return &FCancel; }
  bool Cancelled() const { return FCancel.load(); }
  // Changes the panel's text while the action runs; any thread.
  void SetStep(const QString& step);
  void Cancel();
  // Blocks until the running action (if any) has finished its work; for shutdown and tests.
  void WaitForIdle();

 signals:
  void BusyChanged(bool busy);
  // What the panel says, for other windows (a modal dialog) that show the same progress.
  void StatusChanged(const QString& text);

 private:
  void UpdatePanel();

  QThreadPool* FPool;
  QWidget* FPanel;
  QLabel* FLabel;
  QPushButton* FCancelButton;
  QTimer* FTicker;
  QElapsedTimer FElapsed;
  QString FWhat;
  QString FStep;
  bool FBusy = false;
  std::atomic<bool> FCancel{false};
};

}  // namespace qel
