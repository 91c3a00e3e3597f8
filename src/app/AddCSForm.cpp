#include "app/AddCSForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QKeyEvent>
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

TAddCSForm::TAddCSForm(TQEL8Client& client, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      FClient(client),
      FHost(new QLineEdit(this)),
      FPort(new QLineEdit(this)),
      FSsl(new QCheckBox(QStringLiteral("Use connection with SSL"), this)),
      FAdd(new QPushButton(QStringLiteral("Add CS"), this)) {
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
  layout->addWidget(FAdd, 0, Qt::AlignRight);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(FAdd, &QPushButton::clicked, this, &TAddCSForm::AddClick);
}

void TAddCSForm::AddClick() {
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
