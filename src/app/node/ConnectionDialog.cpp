/*
 * Builds the frame the connection dialogs share: a white window with one group box, whose form
 * layout subclasses fill through AddField and AddCheckBox, and a button row below it. "Save" runs
 * the subclass's Check and then the optional Commit, and closes only when both return an empty
 * message. Say shows messages in non-modal boxes that delete themselves.
 */
#include "app/node/ConnectionDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/Palette.h"

namespace qel {

TConnectionDialog::TConnectionDialog(const QString& caption, const QString& group, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  // Asks only for a title bar and a close box, so the dialog has no minimise or maximise button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  // The window stays white on a dark desktop too, so its text must not be the desktop's light text.
  white.setColor(QPalette::WindowText, ReadableTextOn(Qt::white, white.color(QPalette::WindowText)));
  setPalette(white);
  setAutoFillBackground(true);

  auto* box = new QGroupBox(group, this);
  FForm = new QFormLayout(box);
  FForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  FButtonBar = new QWidget(this);
  FButtons = new QHBoxLayout(FButtonBar);
  FButtons->setContentsMargins(0, 0, 0, 0);
  FButtons->addStretch(1);
  FSave = new QPushButton(tr("&Save"), FButtonBar);
  FSave->setObjectName(QStringLiteral("btnSave"));
  FCancel = new QPushButton(tr("Cancel"), FButtonBar);
  FCancel->setObjectName(QStringLiteral("btnCancel"));
  // Enter saves into the window's table (nothing goes to the node from here); no other button is default.
  FSave->setDefault(true);
  FCancel->setAutoDefault(false);
  FButtons->addWidget(FSave);
  FButtons->addWidget(FCancel);
  FBottom = new QGridLayout;
  // The button bar sits in cell 0,0 of its own grid, so another widget can be placed in that same
  // cell.
  FBottom->addWidget(FButtonBar, 0, 0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addLayout(FBottom);

  connect(FSave, &QPushButton::clicked, this, &TConnectionDialog::SaveClick);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* TConnectionDialog::AddField(const QString& caption, const char* name) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(name));
  FForm->addRow(caption, edit);
  return edit;
}

QCheckBox* TConnectionDialog::AddCheckBox(const QString& caption, const char* name) {
  auto* check = new QCheckBox(caption, this);
  check->setObjectName(QString::fromLatin1(name));
  FForm->addRow(QString(), check);
  return check;
}

void TConnectionDialog::FixSize(int minWidth) {
  const QSize hint = sizeHint();
  // The width is the larger of the hint and minWidth, the height is the hint's: a 350x200 hint
  // with minWidth 480 gives 480x200.
  setFixedSize(std::max(hint.width(), minWidth), hint.height());
}

void TConnectionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show centres the dialog; a later show keeps its position.
  if (FCentred) return;
  FCentred = true;
  // Centred on the desktop, not on the node window.
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void TConnectionDialog::Say(const QString& text, QMessageBox::Icon icon) {
  auto* box = new QMessageBox(icon, windowTitle(), text, QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("ConnectionMessage"));
  // open() returns at once; once the box closes it deletes itself and the QPointer FMessage reads
  // null. A later Say points FMessage at the newer box.
  box->setAttribute(Qt::WA_DeleteOnClose);
  FMessage = box;
  box->open();
}

void TConnectionDialog::SaveClick() {
  // A failed Check keeps the dialog open without calling Commit.
  const QString problem = Check();
  if (!problem.isEmpty()) {
    Say(problem);
    return;
  }
  // When Commit is unset, nothing is stored before accept().
  if (Commit) {
    const QString failed = Commit();
    if (!failed.isEmpty()) {
      Say(failed, QMessageBox::Critical);
      return;
    }
  }
  accept();
}

}  // namespace qel
