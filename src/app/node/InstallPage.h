// TInstallPage: the node window's "Install" tab (tsInstaller): the role, name, master server and database
// connection fields of an installation, the read-only GUIDs, "Generate..." and "Install". It only shows and
// collects the field texts; the window runs the installation. UI thread only.
#pragma once

#include <QWidget>

#include "editor/Install.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qel {

class TInstallPage : public QWidget {
  Q_OBJECT

 public:
  explicit TInstallPage(QWidget* parent = nullptr);

  // Every field's text; the password in the clear (for the installation only).
  TInstallFields Fields() const;
  // Shows the texts; the role list shows fields.Self when it is one of its items.
  void SetFields(const TInstallFields& fields);

  QLineEdit* ServerNameField() const { return FServerName; }  // edtSRVNAME
  QLineEdit* SelfGuidField() const { return FSelfGUID; }      // edtSelfGUID
  QLineEdit* ConnectionField() const { return FConnection; }  // edtConnection

 signals:
  void GenerateClicked();
  void InstallClicked();

 private:
  // CB_SELFChange: MASTER names its master connection after itself, so the master Name field is off and the
  // Master GUID becomes the Self GUID.
  void RoleChanged();
  QLineEdit* AddEdit(QWidget* parent, const char* name, const QString& text = {});

  QComboBox* FRole;
  QLineEdit* FServerName;
  QLineEdit* FTransactCount;
  QLineEdit* FMasterName;
  QLineEdit* FHost;
  QLineEdit* FPort;
  QLineEdit* FProtocol;
  QLineEdit* FAttempts;
  QLineEdit* FTimeUpdate;
  QLineEdit* FMasterTransact;
  QLineEdit* FSlaveTransact;
  QLineEdit* FConnectionName;
  QLineEdit* FUser;
  QLineEdit* FPassword;
  QLineEdit* FPoolRead;
  QLineEdit* FPoolWrite;
  QLineEdit* FConnection;
  QPushButton* FGenerate;
  QLineEdit* FSelfGUID;
  QLineEdit* FMasterGUID;
  QLineEdit* FConnectGUID;
  QPushButton* FInstall;
};

}  // namespace qel
