/*
 * A dialog for editing one master connection. SetFields fills the fields and Fields reads them
 * back, and Check validates them through CheckMasterConnection. "test" trims the host, parses and
 * checks the port, and then probes the master as a job on the dialog's own runner, which has that
 * job's cancel flag. Closing the dialog while a probe runs cancels the probe and defers the close
 * until its result arrives.
 */
#include "app/node/AddMasterForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <string>

#include "app/JobRunner.h"
#include "app/Language.h"
#include "codec/ConvertError.h"
#include "editor/HostPort.h"

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TAddMasterForm::TAddMasterForm(QWidget* parent)
    : TConnectionDialog(tr("Edit master server"), tr("Master server:"), parent) {
  setObjectName(QStringLiteral("AddMasterForm"));
  FName = AddField(tr("Name:"), "edtName");
  FHost = AddField(tr("Host:"), "edtHost");
  FPort = AddField(tr("Port:"), "edtPort");
  FProtocol = AddField(tr("Protocol:"), "edtProtocol");
  FAttempts = AddField(tr("attempts count:"), "edtCountAttempts");
  FTimeUpdate = AddField(tr("Time update(s):"), "edtTimeUpdate");
  FActive = AddCheckBox(tr("Active Server"), "CbActiveServer");
  // Only digits get in, typed or pasted.
  auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  // One validator, parented to the dialog, serves all three numeric fields.
  for (QLineEdit* field : {FPort, FAttempts, FTimeUpdate}) field->setValidator(digits);

  FTest = new QPushButton(tr("&test"), this);
  FTest->setObjectName(QStringLiteral("btnTest"));
  FTest->setAutoDefault(false);
  FTest->setToolTip(tr("Ask the master at Host:Port for its greeting"));
  ButtonRow()->insertWidget(0, FTest);
  connect(FTest, &QPushButton::clicked, this, &TAddMasterForm::btnTestClick);

  FRunner = new TJobRunner(this, this);
  // The panel takes the place of the buttons while the test waits.
  BottomGrid()->addWidget(FRunner->Panel(), 0, 0);
  // While a probe runs the button bar is hidden, so Save and Cancel cannot be clicked mid-test;
  // the runner's panel shows in the same grid cell instead.
  connect(FRunner, &TJobRunner::BusyChanged, this, [this] { ButtonBar()->setVisible(!FRunner->Busy()); });

  // Starts from a default-constructed TMasterConnectionFields, so a new dialog opens on its
  // defaults.
  SetFields({});
  FixSize(340);
}

void TAddMasterForm::SetFields(const TMasterConnectionFields& f) {
  FName->setText(Q(f.Name));
  FHost->setText(Q(f.Host));
  FPort->setText(Q(f.Port));
  FProtocol->setText(Q(f.Protocol));
  FAttempts->setText(Q(f.AttemptsCount));
  FTimeUpdate->setText(Q(f.TimeUpdate));
  FActive->setChecked(f.Active);
}

TMasterConnectionFields TAddMasterForm::Fields() const {
  TMasterConnectionFields f;
  f.Name = FName->text().toStdString();
  f.Host = FHost->text().toStdString();
  f.Port = FPort->text().toStdString();
  f.Protocol = FProtocol->text().toStdString();
  f.AttemptsCount = FAttempts->text().toStdString();
  f.TimeUpdate = FTimeUpdate->text().toStdString();
  f.Active = FActive->isChecked();
  return f;
}

QString TAddMasterForm::Check() {
  return Q(CheckMasterConnection(Fields()));
}

void TAddMasterForm::btnTestClick() {
  if (FRunner->Busy()) return;
  // The trimmed host is written back, so the field shows exactly what gets probed.
  const QString host = Q(std::string(TrimWhiteSpace(FHost->text().toStdString())));
  FHost->setText(host);
  int port = 0;
  try {
    port = ParsePortNumber(FPort->text().toStdString());
  } catch (const EConvertError& e) {
    Say(ShownError(e), QMessageBox::Critical);
    return;
  }
  // A port that parses but is not in MasterProbePorts gets the invalid-port message without
  // starting a job.
  if (!MasterProbePorts.Contains(port)) {
    Say(Q(ProbeMessage(TProbeOutcome::poInvalidPort)));
    return;
  }
  const std::string target = host.toStdString();
  const std::atomic<bool>* cancel = FRunner->CancelFlag();
  FRunner->RunTyped<TProbeOutcome>(
      tr("Testing %1:%2").arg(host).arg(port), this,
      [target, port, cancel] { return ProbeMaster(target, port, cancel); },
      [this](TJobResult<TProbeOutcome>& result) {
        // reject() during a probe sets this flag, so the finished job closes the dialog instead of
        // showing a message.
        if (FCloseAfterTest) {
          QDialog::reject();
          return;
        }
        // A job that raised is reported as not available; a cancelled probe shows nothing.
        const TProbeOutcome outcome = result.Ok() ? result.Get() : TProbeOutcome::poNotAvailable;
        if (outcome == TProbeOutcome::poCancelled) return;
        Say(Q(ProbeMessage(outcome)));
      });
}

// Esc or the close button while busy only requests cancellation; the dialog closes once the job
// ends.
void TAddMasterForm::reject() {
  if (FRunner->Busy()) {
    FCloseAfterTest = true;
    FRunner->Cancel();
    return;
  }
  QDialog::reject();
}

}  // namespace qel
