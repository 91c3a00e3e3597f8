/*
 * Shows the tail of the application log in a text box, optionally narrowed by importance and by
 * text. FilterLogLines groups raw lines into entries, each a first line plus the continuation
 * lines after it, and keeps whole entries. LoadLogTail reads either the ready-made tail or, when a
 * filter is set, the last kLogSearchLines lines, filters them and replaces the box's content.
 * FormShow installs a refresh hook that turns a burst of log writes from any thread into one
 * queued reload; the destructor clears the hook.
 */
#include "app/LogForm.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Language.h"
#include "logging/Log.h"
#include "logging/LogFile.h"
#include "logging/LogTail.h"

namespace qel {
namespace {

// 2 error, 1 warning, 0 neither, -1 a line that continues the entry above it.
int Importance(const QString& line) {
  static const QRegularExpression stamp(
      QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}> "));
  const QRegularExpressionMatch match = stamp.match(line);
  const QStringView body =
      match.hasMatch() ? QStringView(line).mid(match.capturedLength()) : QStringView(line);
  // A stamped line with no bracket is an ordinary entry (0); a line with neither stamp nor bracket
  // continues the entry above (-1). An unstamped line that starts with a bracket is still read by
  // its tag and starts an entry.
  if (!body.startsWith(QLatin1Char('['))) return match.hasMatch() ? 0 : -1;
  // With SingleLineLog on, the word ERROR reaches the file masked in quotes and spaced out.
  for (const char* tag : {"[ERR", "[\"E R R O R\""}) {
    if (body.startsWith(QLatin1String(tag), Qt::CaseInsensitive)) return 2;
  }
  return body.startsWith(QLatin1String("[WRN"), Qt::CaseInsensitive) ||
                 body.startsWith(QLatin1String("[WARN"), Qt::CaseInsensitive)
             ? 1
             : 0;
}

}  // namespace

QStringList FilterLogLines(const QStringList& lines, TLogLevelFilter level, const QString& text) {
  // For example, with lfWarnings the threshold is 1: an entry opening with "[WRN" is kept, and one
  // opening with a plain stamped line is dropped.
  const int least = level == TLogLevelFilter::lfErrors ? 2 : level == TLogLevelFilter::lfWarnings ? 1 : 0;
  QStringList out;
  QStringList entry;
  int importance = 0;
  // An entry's importance comes only from its first line, while the text search matches any of its
  // lines.
  auto flush = [&] {
    if (entry.isEmpty() || importance < least) return;
    if (!text.isEmpty() && std::none_of(entry.cbegin(), entry.cend(), [&](const QString& l) {
          return l.contains(text, Qt::CaseInsensitive);
        }))
      return;
    out += entry;
  };
  for (const QString& line : lines) {
    const int own = Importance(line);
    // For example, with lfErrors, "[ERR x" followed by "  detail" becomes one kept entry of two
    // lines. A continuation line with nothing before it starts an entry of its own, at importance
    // 0 through the max below.
    if (own < 0 && !entry.isEmpty()) {
      entry << line;
      continue;
    }
    flush();
    entry = QStringList{line};
    importance = std::max(own, 0);
  }
  flush();
  return out;
}

TLogForm::TLogForm(QWidget* parent)
    : QWidget(parent),
      FLogMemo(new QPlainTextEdit(this)),
      FLevel(new QComboBox(this)),
      FFilter(new QLineEdit(this)) {
  setWindowTitle(tr("Event Log "));
  FLogMemo->setObjectName(QStringLiteral("LogMemo"));
  FLogMemo->setFont(QFont(QStringLiteral("Times New Roman"), 8));
  FLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FLogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FLevel->setObjectName(QStringLiteral("logLevel"));
  FLevel->addItem(tr("All entries"), static_cast<int>(TLogLevelFilter::lfAll));
  FLevel->addItem(tr("Warnings and errors"), static_cast<int>(TLogLevelFilter::lfWarnings));
  FLevel->addItem(tr("Errors"), static_cast<int>(TLogLevelFilter::lfErrors));
  FLevel->setToolTip(tr("Show only entries of this importance or more"));
  FFilter->setObjectName(QStringLiteral("logFilter"));
  FFilter->setPlaceholderText(tr("Search the log"));
  FFilter->setToolTip(
      tr("Show only the entries that hold this text (any letter case), among the last %1 lines of the log")
          .arg(kLogSearchLines));
  FFilter->setClearButtonEnabled(true);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(2, 2, 2, 0);
  bar->addWidget(FLevel);
  bar->addWidget(FFilter, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(bar);
  layout->addWidget(FLogMemo);
  connect(FLevel, &QComboBox::currentIndexChanged, this, &TLogForm::LoadLogTail);
  connect(FFilter, &QLineEdit::textChanged, this, &TLogForm::LoadLogTail);
}

void TLogForm::FocusFilter() {
  FFilter->setFocus(Qt::ShortcutFocusReason);
  FFilter->selectAll();
}

bool TLogForm::Filtered() const {
  // Index 0 is "All entries", so any other level or any search text counts as filtered.
  return FLevel->currentIndex() > 0 || !FFilter->text().isEmpty();
}

TLogForm::~TLogForm() {
  SetLogRefreshHook({});
}

void TLogForm::FormShow() {
  LoadLogTail();
  QPointer<TLogForm> self(this);
  // WriteLog may run on a worker; a burst of lines costs one reload, queued to this thread.
  SetLogRefreshHook([self, queued = FRefreshQueued]() {
    // exchange returns the old flag, so only the first write since the last reload posts a call.
    // The flag is cleared before the reload runs, so a write during the reload queues one more.
    // The QPointer skips the reload once the window is gone.
    if (queued->exchange(true)) return;
    QMetaObject::invokeMethod(
        qApp,
        [self, queued]() {
          queued->store(false);
          if (self) self->LoadLogTail();
        },
        Qt::QueuedConnection);
  });
}

void TLogForm::LoadLogTail() {
  std::optional<std::string> text;
  try {
    // With a filter set but no application log, text stays empty and the box keeps its old
    // content.
    if (!Filtered()) {
      text = qel::LoadLogTail();
    } else if (const auto log = AppLog()) {
      QStringList lines;
      for (const auto& line : ReadLastLines(LogTailPath(log->FileName()), kLogSearchLines))
        lines << QString::fromStdString(line);
      const QStringList shown =
          FilterLogLines(lines, static_cast<TLogLevelFilter>(FLevel->currentData().toInt()), FFilter->text());
      std::string joined;
      for (const QString& line : shown) joined += line.toStdString() + "\r\n";
      text = std::move(joined);
    }
  } catch (const std::exception& e) {
    // Only one message box is shown for a run of failures. A successful load resets the flag, so a
    // later failure shows again.
    if (!FErrorShown) {
      FErrorShown = true;
      auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), ShownError(e), QMessageBox::Ok, this);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
    }
    return;
  }
  FErrorShown = false;
  if (!text) return;
  QString shown = QString::fromStdString(*text);
  // Lines are joined with CRLF, and the box takes plain newlines.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The trailing empty line leaves the caret below the last entry.
  FLogMemo->setPlainText(shown);
  FLogMemo->moveCursor(QTextCursor::End);
  // Scrolls to the bottom so the newest entries stay in view.
  FLogMemo->verticalScrollBar()->setValue(FLogMemo->verticalScrollBar()->maximum());
}

}  // namespace qel
