// The node window's Install tab: filling it when entered, "Generate...", and "Install" with the save and
// start it offers afterwards.
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <exception>
#include <string>
#include <vector>

#include "app/JobRunner.h"
#include "app/StructForm.h"
#include "app/node/ConnectionStringForm.h"
#include "app/node/InstallPage.h"
#include "editor/ConnectionString.h"
#include "editor/Install.h"
#include "editor/SaveSettings.h"
#include "logging/Log.h"
#include "store/ScramblePassword.h"

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

QWidget* TStructForm::BuildInstallTab() {
  FInstallPage = new TInstallPage(this);
  FSrvName = FInstallPage->ServerNameField();
  FSelfGuid = FInstallPage->SelfGuidField();
  connect(FInstallPage, &TInstallPage::InstallClicked, this, &TStructForm::InstallClick);
  connect(FInstallPage, &TInstallPage::GenerateClicked, this, &TStructForm::InstallGenerateClick);
  // The constructor makes the page control before its tabs, so the tab change can be followed from here.
  if (FWork != nullptr) {
    connect(FWork, &QTabWidget::currentChanged, this, [this](int index) {
      if (FWork->widget(index) == FInstallPage) InstallTabEntered();
    });
  }
  return FInstallPage;
}

void TStructForm::InstallTabEntered() {
  TInstallFields fields = FInstallPage->Fields();
  bool entered = false;
  try {
    // The walks move the cursors of the tables, which stores what a grid cell still holds.
    SettleEdits();
    entered = EnterInstallTab(FTables, fields);
  } catch (const std::exception& e) {
    ShowStatus(QStringLiteral("The Install tab cannot read the tables: %1").arg(Q(e.what())), true);
    FWork->setCurrentWidget(FSettingsTab);
    return;
  }
  if (!entered) {
    ShowStatus(QStringLiteral("Error occurred. Please, load settings"), true);
    FWork->setCurrentWidget(FSettingsTab);
    return;
  }
  FInstallPage->SetFields(fields);
}

void TStructForm::InstallGenerateClick() {
  try {
    if (FInstallPage->Fields().ConnectionName.empty()) {
      ShowError(QStringLiteral("Check field - \"connection name\""));
      return;
    }
    QPointer<QLineEdit> field = FInstallPage->ConnectionField();
    EditConnectionString(this, field->text(), [field](const QString& text) {
      if (field != nullptr) field->setText(text);
    });
  } catch (const std::exception& e) {
    WriteErrorLog(e, "Viewer Structure", "Edit SQL connection");
    ShowError(Q(e.what()));
  }
}

void TStructForm::InstallClick() {
  if (FRunner->Busy()) {
    ShowStatus(QStringLiteral("Another action of this window is running: wait for it or cancel it"), true);
    return;
  }
  TInstallFields fields = FInstallPage->Fields();
  try {
    SettleEdits();
  } catch (const std::exception& e) {
    const QString text = QStringLiteral("Nothing was installed: %1").arg(Q(e.what()));
    ShowStatus(text, true);
    ShowError(text);
    return;
  }
  const TScrambleKey key =
      FClient != nullptr ? TScrambleKey::FromIniFile(FClient->IniPath()) : TScrambleKey::Default();
  const TInstallResult result = InstallNode(FTables, fields, key);
  if (!result.Ok) {
    // The password typed into the connection string leaves the screen too; a second Install goes through.
    if (result.Field == TInstallField::ifConnection && result.Value.empty())
      FInstallPage->ConnectionField()->setText(Q(RemovePassword(fields.Connection)));
    ShowStatus(Q(result.Message), true);
    ShowError(Q(result.Message));
    return;
  }
  // The new SQL GUID.
  FInstallPage->SetFields(fields);
  ShowStatus(QStringLiteral("Installed as %1 in this window's tables, not saved yet").arg(Q(fields.Self)),
             false);
  AskInstallQuestion(QStringLiteral("InstallSaveQuestion"), QStringLiteral("Instal successfully"),
                     QStringLiteral("Save settings?"), [this] { SaveAfterInstall(); });
}

void TStructForm::SaveAfterInstall() {
  // Starting a node that holds only part of its new settings would run it on a mix of old and new.
  SaveTables([this] { AskStartAfterInstall(); }, "install");
}

void TStructForm::AskStartAfterInstall() {
  AskInstallQuestion(QStringLiteral("InstallStartQuestion"), QStringLiteral("Save settings successfully"),
                     QStringLiteral("Start server?"), [this] { SendStartStop(true); });
}

void TStructForm::AskInstallQuestion(const QString& name, const QString& title, const QString& text,
                                     std::function<void()> yes) {
  auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
  box->setObjectName(name);
  // Enter must not write to the node.
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [yes = std::move(yes)](int answer) {
    if (answer == QMessageBox::Yes) yes();
  });
  box->open();
}

}  // namespace qel
