// TLogForm: the log viewer, the last lines of the current log file, reloaded after every WriteLog, every
// error record and the end of every action; a level filter and a search box narrow it to the entries wanted.
// UI thread only; the refresh hook it installs may fire on any thread and is forwarded as a queued call.
#pragma once

#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace qel {

// How important an entry must be for the viewer to show it.
enum class TLogLevelFilter { lfAll, lfWarnings, lfErrors };

// Lines the viewer searches while a filter is set: far more than it shows unfiltered, so that an entry some
// time back can still be found.
inline constexpr int kLogSearchLines = 5000;

// The entries of lines (a line with a time stamp or a tag, and the lines without either that follow it) that
// are at least as important as level and hold text in any letter case ("" holds in every entry), whole and in
// order. An entry's importance comes from its tag: "[ERR", "[ERROR" (masked or not) an error, "[WRN" or
// "[WARN" a warning, anything else neither.
QStringList FilterLogLines(const QStringList& lines, TLogLevelFilter level, const QString& text);

class TLogForm : public QWidget {
  Q_OBJECT

 public:
  explicit TLogForm(QWidget* parent = nullptr);
  ~TLogForm() override;

  // The show handler: loads the tail and registers for refreshes.
  void FormShow();
  QPlainTextEdit* LogMemo() const { return FLogMemo; }
  // The level filter ("logLevel") and the search box ("logFilter").
  QComboBox* LevelBox() const { return FLevel; }
  QLineEdit* FilterField() const { return FFilter; }
  // Puts the keyboard in the search box with its text selected.
  void FocusFilter();

 public slots:
  // Reloads the tail now (what the refresh message does).
  void LoadLogTail();

 private:
  bool Filtered() const;

  QPlainTextEdit* FLogMemo;
  QComboBox* FLevel;
  QLineEdit* FFilter;
  // Shared with the hook, which may outlive this window by one call on a worker thread.
  std::shared_ptr<std::atomic<bool>> FRefreshQueued = std::make_shared<std::atomic<bool>>(false);
  bool FErrorShown = false;
};

}  // namespace qel
