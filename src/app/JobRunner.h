// TJobRunner: runs one network action at a time on a worker thread while the window keeps painting, and shows
// what it waits for in a progress panel with a Cancel button. UI thread only (the work itself runs on the
// worker and must not touch widgets).
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "editor/NodeExchange.h"

class QPushButton;
class QThreadPool;
class QTimer;

namespace qel {

// A one-line label that elides its text in the middle to fit its width (a long URL keeps its host and its
// end) and carries the full text in its tooltip. text() stays the full text. UI thread only.
class TElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TElidedLabel(QWidget* parent = nullptr);
  // Sets the text and the tooltip.
  void SetFullText(const QString& text);
  // Small, so a long text never widens the window or panel it sits in.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// What a job handed back: its value, or the exception it raised (of any type).
template <class T>
class TJobResult {
 public:
  static TJobResult Value(T value) {
    TJobResult r;
    r.FValue.emplace(std::move(value));
    return r;
  }
  static TJobResult Error(std::exception_ptr error) {
    TJobResult r;
    r.FError = std::move(error);
    return r;
  }
  bool Ok() const { return FValue.has_value(); }
  // The value; only when Ok.
  T& Get() { return *FValue; }
  std::exception_ptr ErrorPtr() const { return FError; }
  // The error's text ("internal application error" for one that is not a std::exception); "" when Ok.
  std::string ErrorText() const { return qel::ErrorText(FError); }

 private:
  std::optional<T> FValue;
  std::exception_ptr FError;
};

class TJobRunner : public QObject {
  Q_OBJECT

 public:
  // The panel is created as a child of panelParent; the caller places it.
  TJobRunner(QWidget* panelParent, QObject* parent = nullptr);
  ~TJobRunner() override;

  // Work runs on the worker thread; done runs afterwards on the UI thread, only while context still exists.
  // Returns false (and runs nothing) while another action is running.
  bool Run(const QString& what, QObject* context, std::function<void()> work, std::function<void()> done);

  // As Run, but the work's value or exception (of any type) reaches done as a TJobResult; nothing is
  // logged here, done decides. The value is moved to the UI thread whole.
  template <class T>
  bool RunTyped(const QString& what, QObject* context, std::function<T()> work,
                std::function<void(TJobResult<T>&)> done) {
    auto result = std::make_shared<TJobResult<T>>();
    return Run(
        what, context,
        [work = std::move(work), result]() {
          try {
            *result = TJobResult<T>::Value(work());
          } catch (...) {
            *result = TJobResult<T>::Error(std::current_exception());
          }
        },
        [done = std::move(done), result]() {
          if (done) done(*result);
        });
  }
  // When set, the panel shows only the step text (a window that words its own progress captions).
  void SetPlainCaption(bool plain) { FPlainCaption = plain; }
  // When set, the panel stays hidden (a window that shows its own progress and Cancel button).
  void SetPanelHidden(bool hidden) { FPanelHidden = hidden; }

  bool Busy() const { return FBusy; }
  QWidget* Panel() const { return FPanel; }
  // The flag the work and the transport check; set by Cancel.
  const std::atomic<bool>* CancelFlag() const { return &FCancel; }
  bool Cancelled() const { return FCancel.load(); }
  // Changes the panel's text while the action runs: the step, when set, replaces the action's own text and
  // its seconds count from here ("Starting SLAVE_Kazan (3 of 4) — 2 s"). Any thread.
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
  TElidedLabel* FLabel;
  QPushButton* FCancelButton;
  QTimer* FTicker;
  QElapsedTimer FElapsed;  // since the action or, once a step is set, since that step
  QString FWhat;
  QString FStep;
  bool FBusy = false;
  bool FPlainCaption = false;
  bool FPanelHidden = false;
  std::atomic<bool> FCancel{false};
};

}  // namespace qel
