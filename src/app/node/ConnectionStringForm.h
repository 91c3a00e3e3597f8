// TConnectionStringForm: the connection-string editor of the database connections ("Generate..."): either a
// data link file (*.udl), giving "File Name=<path>", or a connection string put together in a small builder
// (provider, server, database, log-on, further properties) or typed as raw text. It never asks for a
// password: that belongs in the SQL password field. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace qel {

// The connection-string editor flow: opens the editor (window-modal, without blocking) on current; done
// runs with the confirmed string, its password items removed, only when the user confirmed a string that
// differs from current. The editor deletes itself when closed.
void EditConnectionString(QWidget* parent, const QString& current, std::function<void(const QString&)> done);

class TConnectionStringForm : public QDialog {
  Q_OBJECT

 public:
  // Opens on current: a "File Name=" string on the data link file, anything else in the builder.
  explicit TConnectionStringForm(const QString& current, QWidget* parent = nullptr);

  // The string the user confirmed (meaningful once accepted): "File Name=<path>" or the raw text, trimmed.
  QString Result() const { return FResult; }

  // Replaces the file dialog of "Browse..." (tests): called with a function that takes the chosen path.
  std::function<void(std::function<void(const QString&)>)> ChooseFile;

  QRadioButton* FileModeButton() const { return FFileMode; }
  QRadioButton* StringModeButton() const { return FStringMode; }
  QLineEdit* FilePathEdit() const { return FFilePath; }
  QLabel* FilePreview() const { return FPreview; }
  QComboBox* ProviderBox() const { return FProvider; }
  QLineEdit* ServerEdit() const { return FServer; }
  QLineEdit* DatabaseEdit() const { return FDatabase; }
  QRadioButton* IntegratedButton() const { return FIntegrated; }
  QRadioButton* UserNameButton() const { return FUserLogon; }
  QLineEdit* UserEdit() const { return FUser; }
  QTableWidget* PropertiesTable() const { return FProperties; }
  QLineEdit* RawEdit() const { return FRaw; }
  QPushButton* OkButton() const { return FOk; }

 private:
  void ModeChanged();
  void ShowFilePreview();
  // The builder was changed: the raw text follows it.
  void BuilderChanged();
  // The raw text was typed into: the builder follows it.
  void RawChanged();
  void AddPropertyRow(const QString& key, const QString& value);
  void OkClick();

  QString FResult;
  bool FSyncing = false;
  QRadioButton* FFileMode;
  QRadioButton* FStringMode;
  QLineEdit* FFilePath;
  QPushButton* FBrowse;
  QLabel* FPreview;
  QWidget* FFileBox;
  QWidget* FStringBox;
  QComboBox* FProvider;
  QLineEdit* FServer;
  QLineEdit* FDatabase;
  QRadioButton* FIntegrated;
  QRadioButton* FUserLogon;
  QLineEdit* FUser;
  QTableWidget* FProperties;
  QLineEdit* FRaw;
  QPushButton* FOk;
};

}  // namespace qel
