// TQuitOnSignal: SIGTERM and SIGINT close the main window the way the user would (its unsent-edits question
// included), so a service manager or Ctrl+C ends the program with its normal shutdown and exit code 0.
// Create it on the UI thread, at most one at a time.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

namespace qel {

class TQuitOnSignal : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers at once; a signal that arrives before a window is set waits until the event loop
  // runs with one. When the pipe or the handlers cannot be set up the signals keep their default action.
  explicit TQuitOnSignal(QObject* parent = nullptr);
  // Gives the signals their default action back.
  ~TQuitOnSignal() override;
  TQuitOnSignal(const TQuitOnSignal&) = delete;
  TQuitOnSignal& operator=(const TQuitOnSignal&) = delete;

  // The window a signal closes; without one (or once it is gone) a signal quits the event loop.
  void SetWindow(QWidget* window);

 signals:
  // Emitted on the UI thread for each signal received, before the window is asked to close.
  void Received(int signalNumber);

 private:
  void ReadPipe();

  int FPipe[2] = {-1, -1};  // read end, write end
  QSocketNotifier* FNotifier = nullptr;
  QPointer<QWidget> FWindow;
};

}  // namespace qel
