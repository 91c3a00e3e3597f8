#include "app/StructForm.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QVBoxLayout>

namespace qel {

TStructForm::TStructForm(QWidget* parent)
    : QWidget(parent),
      FTitle(new QLabel(this)),
      FName(new QLineEdit(this)),
      FGuid(new QLineEdit(this)),
      FStatus(new QStatusBar(this)) {
  setWindowTitle(QStringLiteral("Replication node"));
  setAttribute(Qt::WA_DeleteOnClose);
  FTitle->setObjectName(QStringLiteral("TitlePanel"));
  FTitle->setAlignment(Qt::AlignCenter);
  QFont bold = FTitle->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  FTitle->setFont(bold);
  FTitle->setFrameShape(QFrame::Panel);
  FTitle->setFrameShadow(QFrame::Raised);
  FTitle->setMinimumHeight(32);
  FName->setReadOnly(true);
  FGuid->setReadOnly(true);
  auto* fields = new QFormLayout;
  fields->addRow(tr("Name:"), FName);
  fields->addRow(tr("GUID:"), FGuid);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FTitle);
  layout->addLayout(fields);
  layout->addStretch(1);
  layout->addWidget(FStatus);
  resize(640, 420);
}

void TStructForm::SetTitle(const QString& text) {
  FTitle->setText(text);
}

QString TStructForm::Title() const {
  return FTitle->text();
}

void TStructForm::closeEvent(QCloseEvent* event) {
  emit Closed(Title());
  event->accept();
}

}  // namespace qel
