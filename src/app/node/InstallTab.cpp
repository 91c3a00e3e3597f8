/*
 * Runs the Install tab's actions over the node session. Entering the tab settles pending edits,
 * lets the session work on the fields, and goes back to the settings page on any failure. Generate
 * opens the connection-string editor on the page's connection field. Install settles edits, runs
 * the session's install and reports the result. It then chains two questions, save and then start,
 * asking each only after the step before it has gone through. The page is created here with the
 * window as parent, and its two signals drive the click handlers.
 */
#include "app/node/InstallTab.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <exception>
#include <string>

#include "app/Language.h"
#include "app/node/ConnectionStringForm.h"
#include "app/node/InstallPage.h"
#include "editor/NodeSession.h"
#include "logging/Log.h"

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TInstallTab::TInstallTab(const TNodeWindowParts& parts, QTabWidget* work, QWidget* settings, TSaveFn save,
                         std::function<void()> start, QObject* parent)
    : QObject(parent),
      FParts(parts),
      FWork(work),
      FSettings(settings),
      FPage(new TInstallPage(parts.Window)),
      FSave(std::move(save)),
      FStart(std::move(start)) {
  connect(FPage, &TInstallPage::InstallClicked, this, &TInstallTab::InstallClick);
  connect(FPage, &TInstallPage::GenerateClicked, this, &TInstallTab::GenerateClick);
  // Runs on every switch to the page, so the fields are refreshed on each visit, not just once.
  connect(FWork, &QTabWidget::currentChanged, this, [this](int index) {
    if (FWork->widget(index) == FPage) Entered();
  });
}

void TInstallTab::Entered() {
  // The page's current texts are handed to the session, and SetFields later shows whatever fields
  // holds after that call.
  TInstallFields fields = FPage->Fields();
  const QString cannot = tr("The Install tab cannot read the tables");
  bool entered = false;
  try {
    // Open edits elsewhere are settled first, so the session reads tables that include them. If
    // they cannot be settled, the user is sent back to Settings.
    if (const QString failure = FParts.SettleEdits(); !failure.isEmpty()) {
      FParts.ShowStatus(QStringLiteral("%1: %2").arg(cannot, failure), true);
      FWork->setCurrentWidget(FSettings);
      return;
    }
    entered = FParts.Session().EnterInstall(fields);
  } catch (const std::exception& e) {
    FParts.ShowStatus(QStringLiteral("%1: %2").arg(cannot, ShownError(e)), true);
    FWork->setCurrentWidget(FSettings);
    return;
  }
  // A plain false gets its own status text, separate from the exception case. Every failure path
  // returns before SetFields, so the page keeps its texts.
  if (!entered) {
    FParts.ShowStatus(tr("Error occurred. Please, load settings"), true);
    FWork->setCurrentWidget(FSettings);
    return;
  }
  FPage->SetFields(fields);
}

void TInstallTab::GenerateClick() {
  try {
    // An empty connection name stops here, before the editor opens.
    if (FPage->Fields().ConnectionName.empty()) {
      FParts.ShowError(tr("Check field - \"connection name\""));
      return;
    }
    // The QPointer becomes null if the line edit is destroyed, so a callback that runs after the
    // page is gone writes nothing.
    QPointer<QLineEdit> field = FPage->ConnectionField();
    EditConnectionString(FParts.Window, field->text(), [field](const QString& text) {
      if (field != nullptr) field->setText(text);
    });
  } catch (const std::exception& e) {
    WriteErrorLog(e, "Viewer Structure", "Edit SQL connection");
    FParts.ShowError(ShownError(e));
  }
}

void TInstallTab::InstallClick() {
  // A click while the window is busy does nothing, not even a message.
  if (FParts.Busy()) return;
  TInstallFields fields = FPage->Fields();
  TInstallResult result;
  // The install runs only when the pending edits settled. A settle failure and an install
  // exception share one message, shown both in the status bar and in an error box.
  QString failure = FParts.SettleEdits();
  if (failure.isEmpty()) {
    try {
      result = FParts.Session().Install(fields);
    } catch (const std::exception& e) {
      failure = ShownError(e);
    }
  }
  if (!failure.isEmpty()) {
    const QString text = tr("Nothing was installed: %1").arg(failure);
    FParts.ShowStatus(text, true);
    FParts.ShowError(text);
    return;
  }
  if (!result.Ok) {
    FParts.ShowStatus(ShownText(result.ShownMessage), true);
    FParts.ShowError(ShownText(result.ShownMessage));
    return;
  }
  // The new SQL GUID, and the connection string without a password item the installation took out.
  FPage->SetFields(fields);
  QString status = tr("Installed as %1 in this window's tables, not saved yet").arg(Q(fields.Self));
  if (result.PasswordRemoved) status += QStringLiteral(". %1").arg(ShownText(result.ShownNotice));
  FParts.ShowStatus(status, false);
  // The start question is asked only from FSave's callback, which runs after a full save.
  // Answering No to either question ends the chain.
  Ask(QStringLiteral("InstallSaveQuestion"), tr("Instal successfully"), tr("Save settings?"), [this] {
    // Starting a node that holds only part of its new settings would run it on a mix of old and new.
    FSave([this] {
      Ask(QStringLiteral("InstallStartQuestion"), tr("Save settings successfully"), tr("Start server?"),
          FStart);
    });
  });
}

void TInstallTab::Ask(const QString& name, const QString& title, const QString& text,
                      std::function<void()> yes) {
  // Shown with open() rather than exec(), so this returns at once and yes runs later from
  // finished.
  auto* box =
      new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, FParts.Window);
  box->setObjectName(name);
  // Enter must not write to the node.
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  // The box deletes itself when closed, so nothing here needs to keep hold of it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  // yes is moved into the lambda because the lambda outlives this call. Escape answers No and runs
  // nothing.
  connect(box, &QMessageBox::finished, this, [yes = std::move(yes)](int answer) {
    if (answer == QMessageBox::Yes) yes();
  });
  box->open();
}

}  // namespace qel
