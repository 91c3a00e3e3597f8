// TAddSQLForm: "Edit connect": the fields of a DB_CONNECTIONS row with its password in plain text (masked),
// and "Generate...", which opens the connection-string editor on the Connection field. UI thread only.
#pragma once

#include "app/node/ConnectionDialog.h"
#include "editor/ConnectionRows.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qel {

class TAddSQLForm : public TConnectionDialog {
  Q_OBJECT

 public:
  explicit TAddSQLForm(QWidget* parent = nullptr);

  void SetFields(const TDBConnectionFields& fields);
  TDBConnectionFields Fields() const;

  // "Generate...": with an empty Name only its message; otherwise the connection-string editor, whose
  // confirmed new string (without its password) replaces the Connection field.
  void btnEditClick();

  QPushButton* GenerateButton() const { return FGenerate; }
  QLineEdit* PasswordField() const { return FPassword; }
  QLineEdit* ConnectionField() const { return FConnection; }

 protected:
  // A password typed into Connection is taken out first (and said so); then the dialog's own check.
  QString Check() override;

 private:
  QLineEdit* FName;
  QLineEdit* FUser;
  QLineEdit* FPassword;
  QLineEdit* FConnection;
  QLineEdit* FPoolRead;
  QLineEdit* FPoolWrite;
  QCheckBox* FActive;
  QPushButton* FGenerate;
};

}  // namespace qel
