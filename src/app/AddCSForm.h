// TAddCSForm: the dialog "Add Common Server": host, port (digits only) and the SSL box give a Common Server
// URL that is registered in the client and its INI file. UI thread only.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qel {

class TQEL8Client;

class TAddCSForm : public QDialog {
  Q_OBJECT

 public:
  TAddCSForm(TQEL8Client& client, QWidget* parent = nullptr);

  QLineEdit* HostEdit() const { return FHost; }
  QLineEdit* PortEdit() const { return FPort; }
  QCheckBox* SslBox() const { return FSsl; }
  QPushButton* AddButton() const { return FAdd; }

 signals:
  // A URL was registered; the browser must be rebuilt.
  void Registered(const QString& url);
  // The dialog wants to show a message (the window decides how).
  void Message(const QString& text);

 private:
  void AddClick();

  TQEL8Client& FClient;
  QLineEdit* FHost;
  QLineEdit* FPort;
  QCheckBox* FSsl;
  QPushButton* FAdd;
};

}  // namespace qel
