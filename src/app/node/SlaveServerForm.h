// TSlaveServerForm: "Edit Slave": the fields of a SLAVES row. UI thread only.
#pragma once

#include "app/node/ConnectionDialog.h"
#include "editor/ConnectionRows.h"

class QCheckBox;
class QLineEdit;

namespace qel {

class TSlaveServerForm : public TConnectionDialog {
  Q_OBJECT

 public:
  explicit TSlaveServerForm(QWidget* parent = nullptr);

  void SetFields(const TSlaveFields& fields);
  TSlaveFields Fields() const;
  QCheckBox* ActiveBox() const { return FActive; }

 protected:
  QString Check() override;

 private:
  QLineEdit* FName;
  QLineEdit* FGuid;
  QLineEdit* FMasterGuid;
  QCheckBox* FActive;
};

}  // namespace qel
