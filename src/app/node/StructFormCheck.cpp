// The node window's mapping check.
#include <QAction>
#include <exception>

#include "app/JobRunner.h"
#include "app/StructForm.h"
#include "app/node/FormCheckMapping.h"
#include "editor/MappingCheck.h"

namespace qel {

void TStructForm::SetUpMappingCheck() {
  FCheckMappingAction->setObjectName(QStringLiteral("btnCheckMApping"));
  FCheckMappingAction->setToolTip(
      QStringLiteral("Check the loaded tables for the gaps that keep the node from replicating"));
  connect(FCheckMappingAction, &QAction::triggered, this, &TStructForm::CheckMappingClick);
}

void TStructForm::CheckMappingClick() {
  // A running save or export reads these tables on its worker.
  if (FRunner->Busy()) {
    ShowStatus(QStringLiteral("Another action of this window is running: wait for it or cancel it"), true);
    return;
  }
  const auto failed = [this](const std::exception& e) {
    ShowStatus(QStringLiteral("Mapping not checked: %1").arg(QString::fromStdString(e.what())), true);
  };
  try {
    // The check reads what the grids show, a row being typed into included.
    SettleEdits();
  } catch (const std::exception& e) {
    failed(e);
    return;
  }
  TMappingReport report;
  try {
    report = CheckMapping(FTables);
  } catch (const std::exception& e) {
    // INFO that cannot be read ends the check: its error is shown in place of the report.
    failed(e);
    ShowError(QString::fromStdString(e.what()));
    return;
  }
  ShowStatus(report.HasError ? QStringLiteral("Mapping checked: the report holds errors")
                             : QStringLiteral("Mapping checked"),
             report.HasError);
  auto* form = new TFormCheckMapping(this);
  form->SetReport(report.Text);
  form->open();
}

}  // namespace qel
