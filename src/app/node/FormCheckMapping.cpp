#include "app/node/FormCheckMapping.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qel {

TFormCheckMapping::TFormCheckMapping(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormCheckMapping"));
  setWindowTitle(QStringLiteral("Check mapping..."));
  setAttribute(Qt::WA_DeleteOnClose);

  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName(QStringLiteral("MemoErrorList"));
  FMemo->setReadOnly(true);
  // Read-only, yet an administrator selects and copies findings with the keyboard as with the mouse.
  FMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font = FMemo->font();
  font.setPixelSize(13);
  FMemo->setFont(font);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("BottomPanel"));
  FOk = new QPushButton(QStringLiteral("Ok!"), bottom);
  FOk->setObjectName(QStringLiteral("BtnOk"));
  // Closing the report writes nothing anywhere, so Enter may close it.
  FOk->setDefault(true);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout(bottom);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  buttons->addWidget(FOk);
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->setSpacing(6);
  layout->addWidget(FMemo, 1);
  layout->addWidget(bottom);
  resize(624, 432);
}

void TFormCheckMapping::SetReport(const std::string& report) {
  // The check ends lines with CR LF; the text area wants LF alone (a stray CR would show as a glyph).
  QString text = QString::fromStdString(report);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  FMemo->setPlainText(text);
  FMemo->moveCursor(QTextCursor::Start);
}

void TFormCheckMapping::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FPlaced || parentWidget() == nullptr) return;
  FPlaced = true;
  const QWidget* main = parentWidget()->window();
  QRect frame = frameGeometry();
  frame.moveCenter(main->frameGeometry().center());
  move(frame.topLeft());
}

}  // namespace qel
