// TAddCSForm: the dialog "Add Common Server": host, port (digits only) and the SSL box give a Common Server
// URL that is registered in the client and its INI file. An empty host or a port outside 1 to 65535 is
// refused with a message inside the dialog. UI thread only.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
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
  QPushButton* CancelButton() const { return FCancel; }
  // Why the last "Add CS" was refused ("" when it was not).
  QString Problem() const;

 signals:
  // A URL was registered; the browser must be rebuilt.
  void Registered(const QString& url);
  // The dialog wants to show a message (the window decides how).
  void Message(const QString& text);

 private:
  void AddClick();
  void ShowProblem(const QString& text, QLineEdit* field);

  TQEL8Client& FClient;
  QLineEdit* FHost;
  QLineEdit* FPort;
  QCheckBox* FSsl;
  QPushButton* FAdd;
  QPushButton* FCancel;
  QLabel* FProblem;
};

// Why host and port cannot form a usable Common Server URL; "" when they can. An empty port is accepted (the
// scheme's default port is used).
QString AddressProblem(const QString& host, const QString& port);

}  // namespace qel
