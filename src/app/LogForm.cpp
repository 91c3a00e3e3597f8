#include "app/LogForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include "logging/Log.h"
#include "logging/LogTail.h"

namespace qel {

TLogForm::TLogForm(QWidget* parent) : QWidget(parent), FLogMemo(new QPlainTextEdit(this)) {
  setWindowTitle(tr("Event Log "));
  FLogMemo->setObjectName(QStringLiteral("LogMemo"));
  FLogMemo->setFont(QFont(QStringLiteral("Times New Roman"), 8));
  FLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FLogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FLogMemo);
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
  FLogMemo->setPlainText(shown);
  FLogMemo->moveCursor(QTextCursor::End);
  FLogMemo->verticalScrollBar()->setValue(FLogMemo->verticalScrollBar()->maximum());
}

}  // namespace qel
