/*
 * Builds the "Edit connect" dialog on TConnectionDialog's field group: name, SQL user, masked
 * password, a connection string with "Generate..." beside it, two pool fields and an Active box.
 * SetFields and Fields copy a TDBConnectionFields row into and out of the widgets, Check runs when
 * "Save" is pressed, and btnEditClick hands the Connection text to the connection-string editor.
 */
#include "app/node/AddSQLForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <exception>
#include <string>

#include "app/Language.h"
#include "app/node/ConnectionStringForm.h"
#include "editor/ConnectionString.h"
#include "logging/Log.h"

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TAddSQLForm::TAddSQLForm(QWidget* parent)
    : TConnectionDialog(tr("Edit connect"), tr("Connection data:"), parent) {
  setObjectName(QStringLiteral("AddSQLForm"));
  FName = AddField(tr("Name:"), "edtUDLName");
  FUser = AddField(tr("SQL User:"), "edtUserName");
  FPassword = AddField(tr("SQL Password:"), "edtUserPassword");
  FPassword->setEchoMode(QLineEdit::Password);
  FPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

  FConnection = new QLineEdit(this);
  FConnection->setObjectName(QStringLiteral("edtConnection"));
  FGenerate = new QPushButton(tr("&Generate..."), this);
  FGenerate->setObjectName(QStringLiteral("btnEdit"));
  FGenerate->setAutoDefault(false);
  // The connection field and its button share one form row, with the field taking all the spare
  // width (stretch 1).
  auto* connectionRow = new QHBoxLayout;
  connectionRow->addWidget(FConnection, 1);
  connectionRow->addWidget(FGenerate);
  Form()->addRow(tr("Connection:"), connectionRow);

  FPoolRead = AddField(tr("Pool(read):"), "edtPoolRead");
  FPoolWrite = AddField(tr("Pool(write):"), "edtPoolWrite");
  FActive = AddCheckBox(tr("Active"), "CbActiveServer");
  connect(FGenerate, &QPushButton::clicked, this, &TAddSQLForm::btnEditClick);

  // Starts from a default-constructed row; FixSize comes last because it measures the size hint of
  // the finished form.
  SetFields({});
  FixSize(480);
}

void TAddSQLForm::SetFields(const TDBConnectionFields& f) {
  FName->setText(Q(f.Name));
  FUser->setText(Q(f.User));
  FPassword->setText(Q(f.Password));
  FConnection->setText(Q(f.ConStr));
  // Scrolls a long connection string back to its beginning.
  FConnection->setCursorPosition(0);
  FPoolRead->setText(Q(f.PoolRead));
  FPoolWrite->setText(Q(f.PoolWrite));
  FActive->setChecked(f.Active);
}

TDBConnectionFields TAddSQLForm::Fields() const {
  TDBConnectionFields f;
  f.Name = FName->text().toStdString();
  f.User = FUser->text().toStdString();
  f.Password = FPassword->text().toStdString();
  f.ConStr = FConnection->text().toStdString();
  f.PoolRead = FPoolRead->text().toStdString();
  f.PoolWrite = FPoolWrite->text().toStdString();
  f.Active = FActive->isChecked();
  return f;
}

QString TAddSQLForm::Check() {
  // CON_STR is stored and sent in the clear.
  const std::string typed = FConnection->text().toStdString();
  const std::string stripped = RemovePassword(typed);
  // When the stripped text differs, the field is rewritten and Save is refused with this message,
  // so the user sees the change and has to press Save again; only then does the shared check on
  // all fields run.
  if (stripped != typed) {
    FConnection->setText(Q(stripped));
    return tr(
        "The password was taken out of \"Connection:\": it belongs in \"SQL Password:\", "
        "which is stored scrambled.");
  }
  return Q(CheckDBConnection(Fields()));
}

void TAddSQLForm::btnEditClick() {
  try {
    if (FName->text().isEmpty()) {
      Say(Q(std::string(SQLNameMissingText)));
      return;
    }
    // Held through QPointer so that, if the field has been destroyed when the callback runs, the
    // pointer reads null and the text is dropped.
    QPointer<QLineEdit> field = FConnection;
    EditConnectionString(this, FConnection->text(), [field](const QString& text) {
      if (field != nullptr) field->setText(text);
    });
  } catch (const std::exception& e) {
    WriteErrorLog(e, "uEditSQLServer", "Edit SQL connection");
    Say(ShownError(e), QMessageBox::Critical);
  }
}

}  // namespace qel
