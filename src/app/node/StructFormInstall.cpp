// The node window's Install tab.
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/StructForm.h"

namespace qel {
namespace {

const QString kLater = QStringLiteral("Not available yet: comes with a later version of the node window");

}  // namespace

QWidget* TStructForm::BuildInstallTab() {
  auto* tab = new QWidget(this);
  tab->setObjectName(QStringLiteral("tsInstaller"));
  FSrvName = new QLineEdit(tab);
  FSrvName->setObjectName(QStringLiteral("edtSRVNAME"));
  FSelfGuid = new QLineEdit(tab);
  FSelfGuid->setObjectName(QStringLiteral("edtSelfGUID"));
  FSelfGuid->setReadOnly(true);
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("2. Set server name:"), FSrvName);
  auto* information = new QGroupBox(QStringLiteral("Information:"), tab);
  auto* infoFields = new QFormLayout(information);
  infoFields->addRow(QStringLiteral("Self GUID:"), FSelfGuid);
  auto* later = new QLabel(kLater, tab);
  later->setEnabled(false);
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(fields);
  layout->addWidget(information);
  layout->addWidget(later);
  layout->addStretch(1);
  return tab;
}

}  // namespace qel
