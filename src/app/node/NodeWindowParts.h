// TNodeWindowParts: what the node window hands the parts it is built of (the connection editors, the Install
// tab, compare and snapshots): its session, its job runner, and its ways to settle the grids and to tell the
// user. The parts hold this, never the window. UI thread only.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qel {

class TJobRunner;
class TNodeSession;
struct TLoadReport;

// report's status-bar summary (TLoadReport::Summary) in the interface's language; word for word the same in
// English.
QString LoadSummaryText(const TLoadReport& report);

struct TNodeWindowParts {
  // The window's session, its node and Common Server brought up to date with the window's.
  std::function<TNodeSession&()> Session;
  TJobRunner* Runner = nullptr;
  QWidget* Window = nullptr;  // the parent of the parts' dialogs
  // The status bar's outcome line; error shows it as a failure.
  std::function<void(const QString& text, bool error)> ShowStatus;
  // An error the user must see (a message box).
  std::function<void(const QString& text)> ShowError;
  // Closes every open grid editor and stores or drops the pending rows; "" when done, else why a row could
  // not be stored (nothing is shown: the caller says what did not happen).
  std::function<QString()> SettleEdits;
  // Whether an exchange can start: nothing else runs and there is a client; says why not in the status bar.
  std::function<bool()> CanExchange;
  // Whether the window closes once its running job has stopped: a finished job then shows nothing.
  std::function<bool()> Closing;

  // Whether another action of the window is running; says so in the status bar when it is.
  bool Busy() const;
};

}  // namespace qel
