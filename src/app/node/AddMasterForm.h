// TAddMasterForm: "Edit master server": the fields of a MASTER_CONNECTIONS row, and "test", which asks the
// master at Host:Port for its greeting on a worker while a panel with Cancel shows the wait. UI thread only.
#pragma once

#include "app/node/ConnectionDialog.h"
#include "editor/ConnectionRows.h"
#include "editor/MasterProbe.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qel {

class TJobRunner;

class TAddMasterForm : public TConnectionDialog {
  Q_OBJECT

 public:
  explicit TAddMasterForm(QWidget* parent = nullptr);

  void SetFields(const TMasterConnectionFields& fields);
  TMasterConnectionFields Fields() const;

  // "test": Host trimmed in its field, Port read as a whole number (else its conversion error is shown),
  // a port outside MasterProbePorts answered at once, otherwise the test runs as a job and its message is
  // shown.
  void btnTestClick();

  TJobRunner& Runner() const { return *FRunner; }
  QPushButton* TestButton() const { return FTest; }
  QLineEdit* HostField() const { return FHost; }
  QLineEdit* PortField() const { return FPort; }
  QCheckBox* ActiveBox() const { return FActive; }

 public slots:
  // While the test runs, closing the dialog cancels the test and closes once it has stopped.
  void reject() override;

 protected:
  QString Check() override;

 private:
  QLineEdit* FName;
  QLineEdit* FHost;
  QLineEdit* FPort;
  QLineEdit* FProtocol;
  QLineEdit* FAttempts;
  QLineEdit* FTimeUpdate;
  QCheckBox* FActive;
  QPushButton* FTest;
  TJobRunner* FRunner;
  bool FCloseAfterTest = false;
};

}  // namespace qel
