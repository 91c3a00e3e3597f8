// TLogForm: the log viewer, the last lines of the current log file, reloaded after every WriteLog, every
// error record and the end of every action. UI thread only; the refresh hook it installs may fire on any
// thread and is forwarded as a queued call.
#pragma once

#include <QWidget>
#include <atomic>
#include <memory>

class QLineEdit;
class QPlainTextEdit;

namespace qel {

class TLogForm : public QWidget {
  Q_OBJECT

 public:
  explicit TLogForm(QWidget* parent = nullptr);
  ~TLogForm() override;

  // The show handler: loads the tail and registers for refreshes.
  void FormShow();
  QPlainTextEdit* LogMemo() const { return FLogMemo; }
  // The filter box: only lines containing its text (any letter case) are shown.
  QLineEdit* FilterEdit() const { return FFilter; }
  // Puts the keyboard focus in the filter box, its text selected.
  void FocusFilter();

 public slots:
  // Reloads the tail now (what the refresh message does).
  void LoadLogTail();

 private:
  void ShowFiltered();

  QPlainTextEdit* FLogMemo;
  QLineEdit* FFilter;
  QString FTail;  // the last tail read, unfiltered
  // Shared with the hook, which may outlive this window by one call on a worker thread.
  std::shared_ptr<std::atomic<bool>> FRefreshQueued = std::make_shared<std::atomic<bool>>(false);
  bool FErrorShown = false;
};

}  // namespace qel
