#include "app/LogForm.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "logging/Log.h"
#include "logging/LogTail.h"

namespace qel {

TLogForm::TLogForm(QWidget* parent)
    : QWidget(parent), FLogMemo(new QPlainTextEdit(this)), FFilter(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Event Log "));
  FLogMemo->setObjectName(QStringLiteral("LogMemo"));
  FLogMemo->setFont(QFont(QStringLiteral("Times New Roman"), 8));
  FLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FLogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FFilter->setObjectName(QStringLiteral("LogFilter"));
  FFilter->setClearButtonEnabled(true);
  FFilter->setPlaceholderText(
      tr("Show only lines containing\u2026 (%1)")
          .arg(QKeySequence(Qt::CTRL | Qt::Key_L).toString(QKeySequence::NativeText)));
  connect(FFilter, &QLineEdit::textChanged, this, &TLogForm::ShowFiltered);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FFilter);
  layout->addWidget(FLogMemo);
}

void TLogForm::FocusFilter() {
  FFilter->setFocus(Qt::ShortcutFocusReason);
  FFilter->selectAll();
}

void TLogForm::ShowFiltered() {
  const QString filter = FFilter->text();
  if (filter.isEmpty()) {
    FLogMemo->setPlainText(FTail);
  } else {
    QStringList kept;
    for (const QString& line : FTail.split(QLatin1Char('\n'))) {
      if (line.contains(filter, Qt::CaseInsensitive)) kept << line;
    }
    FLogMemo->setPlainText(kept.join(QLatin1Char('\n')));
  }
  FLogMemo->moveCursor(QTextCursor::End);
  FLogMemo->verticalScrollBar()->setValue(FLogMemo->verticalScrollBar()->maximum());
}

TLogForm::~TLogForm() {
  SetLogRefreshHook({});
}

void TLogForm::FormShow() {
  LoadLogTail();
  QPointer<TLogForm> self(this);
  // WriteLog may run on a worker; a burst of lines costs one reload, queued to this thread.
  SetLogRefreshHook([self, queued = FRefreshQueued]() {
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
    text = qel::LoadLogTail();
  } catch (const std::exception& e) {
    if (!FErrorShown) {
      FErrorShown = true;
      auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), QString::fromStdString(e.what()),
                                  QMessageBox::Ok, this);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
    }
    return;
  }
  FErrorShown = false;
  if (!text) return;
  QString shown = QString::fromStdString(*text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The trailing empty line leaves the caret below the last entry.
  FTail = shown;
  ShowFiltered();
}

}  // namespace qel
