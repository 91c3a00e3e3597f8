#include "app/AddCSForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "protocol/CommonServerRegistry.h"
#include "protocol/ServiceTypes.h"

namespace qel {
namespace {

// Lets through the digits 0 to 9 and backspace only; every other typed key is swallowed.
class TDigitsOnly : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      const bool typed = !text.isEmpty() && text.at(0).isPrint();
      if (key->key() == Qt::Key_Backspace) return false;
      if (typed && !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))) {
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

QString AddressProblem(const QString& host, const QString& port) {
  if (host.trimmed().isEmpty()) return QObject::tr("Enter the host name or IP address of the Common Server.");
  if (port.isEmpty()) return {};
  // Pasted text passes the key filter: anything but digits is as wrong as a number out of range.
  bool digits = true;
  for (const QChar c : port) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  QString significant = port;
  while (significant.size() > 1 && significant.startsWith(QLatin1Char('0'))) significant.remove(0, 1);
  const uint value = digits && significant.size() <= 5 ? significant.toUInt() : 0;
  if (value < 1 || value > 65535) return QObject::tr("The port must be a number from 1 to 65535.");
  return {};
}

TAddCSForm::TAddCSForm(TQEL8Client& client, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      FClient(client),
      FHost(new QLineEdit(this)),
      FPort(new QLineEdit(this)),
      FSsl(new QCheckBox(QStringLiteral("Use connection with SSL"), this)),
      FAdd(new QPushButton(QStringLiteral("Add CS"), this)),
      FCancel(new QPushButton(tr("Cancel"), this)),
      FProblem(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Add Common Server"));
  FHost->setObjectName(QStringLiteral("edtHost"));
  FPort->setObjectName(QStringLiteral("edtPort"));
  FPort->installEventFilter(new TDigitsOnly(FPort));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Host or IP:"), FHost);
  form->addRow(QStringLiteral("Port:"), FPort);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(FSsl);
  FProblem->setObjectName(QStringLiteral("lblProblem"));
  FProblem->setWordWrap(true);
  QPalette warning = FProblem->palette();
  warning.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
  FProblem->setPalette(warning);
  FProblem->hide();
  layout->addWidget(FProblem);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FAdd);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // No default button: Return in the host field would otherwise register a server before its port is typed.
  // Return moves on to the port; Return in the port field, the last one, means "Add CS".
  FAdd->setAutoDefault(false);
  FCancel->setAutoDefault(false);
  connect(FHost, &QLineEdit::returnPressed, FPort, [this] { FPort->setFocus(); });
  connect(FPort, &QLineEdit::returnPressed, this, &TAddCSForm::AddClick);
  connect(FAdd, &QPushButton::clicked, this, &TAddCSForm::AddClick);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (QLineEdit* field : {FHost, FPort}) connect(field, &QLineEdit::textEdited, FProblem, &QWidget::hide);
}

QString TAddCSForm::Problem() const {
  return FProblem->isHidden() ? QString() : FProblem->text();
}

void TAddCSForm::ShowProblem(const QString& text, QLineEdit* field) {
  FProblem->setText(text);
  FProblem->show();
  field->setFocus();
  field->selectAll();
}

void TAddCSForm::AddClick() {
  if (const QString problem = AddressProblem(FHost->text(), FPort->text()); !problem.isEmpty()) {
    ShowProblem(problem, FHost->text().trimmed().isEmpty() ? FHost : FPort);
    return;
  }
  FProblem->hide();
  const std::string url =
      CommonServerURL(FHost->text().toStdString(), FPort->text().toStdString(), FSsl->isChecked());
  TRegisterResult result;
  try {
    result = AddCommonServer(FClient, url);
  } catch (const std::exception& e) {
    emit Message(QString::fromStdString(e.what()));  // the INI file cannot be written: nothing was registered
    return;
  }
  if (result == TRegisterResult::rrDuplicate) {
    emit Message(QStringLiteral("Common Server %1 already used!").arg(QString::fromStdString(url)));
    return;
  }
  emit Registered(QString::fromStdString(url));
  accept();
}

}  // namespace qel
