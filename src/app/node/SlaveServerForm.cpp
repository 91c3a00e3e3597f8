/*
 * Edits one SLAVES row. The line edits and check box map to TSlaveFields through SetFields and
 * Fields, and Check validates the current values through CheckSlave.
 */
#include "app/node/SlaveServerForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <string>

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TSlaveServerForm::TSlaveServerForm(QWidget* parent)
    : TConnectionDialog(tr("Edit Slave"), tr("Slave server:"), parent) {
  setObjectName(QStringLiteral("SlaveServerForm"));
  FName = AddField(tr("Name:"), "EdtName");
  FGuid = AddField(tr("Server GUID:"), "cxServerGUID");
  FMasterGuid = AddField(tr("Master  GUID:"), "edtMasterGUID");
  FActive = AddCheckBox(tr("Active Server"), "CbActiveServer");
  // The form starts from a default-constructed TSlaveFields, so a new form shows the empty texts
  // and Active state that this default gives.
  SetFields({});
  FixSize(420);
}

void TSlaveServerForm::SetFields(const TSlaveFields& f) {
  FName->setText(Q(f.Name));
  FGuid->setText(Q(f.GUID));
  FMasterGuid->setText(Q(f.MasterGUID));
  FActive->setChecked(f.Active);
}

TSlaveFields TSlaveServerForm::Fields() const {
  TSlaveFields f;
  f.Name = FName->text().toStdString();
  f.GUID = FGuid->text().toStdString();
  f.MasterGUID = FMasterGuid->text().toStdString();
  f.Active = FActive->isChecked();
  return f;
}

QString TSlaveServerForm::Check() {
  return Q(CheckSlave(Fields()));
}

}  // namespace qel
