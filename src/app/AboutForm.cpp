/*
 * Builds the about box: a fixed-size dialog with the version line, a rich-text details label kept
 * hidden until SetDetails gives it text, and an Ok button that accepts the dialog.
 */
#include "app/AboutForm.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qel {

QString AboutText() {
  return QStringLiteral("QEL8 manager  v ") + QStringLiteral(QEL_VERSION);
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(tr("About"));
  auto* label = new QLabel(AboutText(), this);
  label->setObjectName(QStringLiteral("VersionLabel"));
  FDetails = new QLabel(this);
  FDetails->setObjectName(QStringLiteral("DetailsLabel"));
  FDetails->setTextFormat(Qt::RichText);
  FDetails->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  FDetails->hide();
  auto* ok = new QPushButton(tr("&Ok"), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(FDetails);
  layout->addWidget(ok, 0, Qt::AlignCenter);
  // The dialog takes the layout's own size, so showing or hiding the details grows or shrinks it
  // to fit.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qel

namespace qel {

void TAboutForm::SetDetails(const QString& details) {
  FDetails->setText(details);
  // Empty details hide the label again.
  FDetails->setVisible(!details.isEmpty());
}

}  // namespace qel
