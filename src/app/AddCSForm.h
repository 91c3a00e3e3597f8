// TAddCSForm: the dialog "Add Common Server": host, port (digits only), path and the SSL box give a Common
// Server URL that is registered in the client and its INI file, with its environment label and protection. A
// URL pasted into the host field is taken apart into the fields; an empty host, a host that is no name or
// address, a port outside 1 to 65535 or a bad path is refused with a message inside the dialog. "Test"
// fetches the node list of the address before anything is saved. TServerLabelForm changes the label and
// protection of a server already registered. UI thread only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <vector>

#include "protocol/ServerLabels.h"

class QCheckBox;
class QLabel;
class QWidget;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qel {

class TQEL8Client;
class TJobRunner;

// A colour offered first, with the label it suggests.
struct TLabelPreset {
  QString Name;   // "Production"
  QString Label;  // "PROD"
  QColor Colour;
};
// Production red first.
const std::vector<TLabelPreset>& LabelPresets();

// The label, colour and protection fields of one Common Server, with a preview of its badge.
class TServerLabelFields : public QWidget {
  Q_OBJECT

 public:
  explicit TServerLabelFields(QWidget* parent = nullptr);

  // What the fields hold, cleaned as the INI file keeps it.
  TServerLabelSettings Settings() const;
  void SetSettings(const TServerLabelSettings& settings);
  // An invalid colour means none.
  void SetColour(const QColor& colour);
  QColor Colour() const { return FColour; }
  // Applies a preset: its colour, and its label when the label field is empty.
  void ApplyPreset(const TLabelPreset& preset);

  QLineEdit* LabelEdit() const { return FLabel; }
  QToolButton* ColourButton() const { return FColourButton; }
  QCheckBox* ProtectedBox() const { return FProtected; }
  QLabel* Preview() const { return FPreview; }

 private:
  void ChooseOtherColour();
  void UpdatePreview();

  QLineEdit* FLabel;
  QToolButton* FColourButton;
  QCheckBox* FProtected;
  QLabel* FPreview;
  QColor FColour;
};

// "Label and protection": the fields of TServerLabelFields for a registered Common Server, stored on OK. A
// failure to store them is shown inside the dialog, which then stays open.
class TServerLabelForm : public QDialog {
  Q_OBJECT

 public:
  TServerLabelForm(TQEL8Client& client, const QString& url, QWidget* parent = nullptr);

  TServerLabelFields* Fields() const { return FFields; }
  QPushButton* OkButton() const { return FOk; }
  // Why the last OK was refused ("" when it was not).
  QString Problem() const;

 signals:
  // The label or protection of url was stored.
  void Saved(const QString& url);

 private:
  void OkClick();

  TQEL8Client& FClient;
  QString FUrl;
  TServerLabelFields* FFields;
  QPushButton* FOk;
  QLabel* FProblem;
};

class TAddCSForm : public QDialog {
  Q_OBJECT

 public:
  TAddCSForm(TQEL8Client& client, QWidget* parent = nullptr);

  QLineEdit* HostEdit() const { return FHost; }
  QLineEdit* PortEdit() const { return FPort; }
  QLineEdit* PathEdit() const { return FPath; }
  QCheckBox* SslBox() const { return FSsl; }
  QPushButton* AddButton() const { return FAdd; }
  QPushButton* TestButton() const { return FTest; }
  // What the last "Test" found ("" before the first and while one runs).
  QString TestOutcome() const;
  TJobRunner& Runner() const { return *FRunner; }
  QPushButton* CancelButton() const { return FCancel; }
  TServerLabelFields* LabelFields() const { return FFields; }
  // Why the last "Add CS" was refused ("" when it was not).
  QString Problem() const;

 signals:
  // A URL was registered; the browser must be rebuilt.
  void Registered(const QString& url);
  // The dialog wants to show a message (the window decides how).
  void Message(const QString& text);
  // A "Test" ended; its outcome is TestOutcome().
  void Tested();

 private:
  void AddClick();
  void TestClick();
  // Takes a URL pasted into the host field apart into the fields.
  void HostChanged(const QString& text);
  // Takes a URL in the host field apart into the fields (nothing for any other text).
  void SplitHost();
  // The URL the fields make, or "" after showing why they cannot make one.
  QString CheckedURL();
  void ShowProblem(const QString& text, QLineEdit* field);

  TQEL8Client& FClient;
  QLineEdit* FHost;
  QLineEdit* FPort;
  QLineEdit* FPath;
  QCheckBox* FSsl;
  TServerLabelFields* FFields;
  QPushButton* FAdd;
  QPushButton* FTest;
  QPushButton* FCancel;
  QLabel* FProblem;
  QLabel* FOutcome;
  TJobRunner* FRunner;
  bool FSplitting = false;
  qsizetype FHostLength = 0;  // the host field's length before its last change
};

// Why host and port cannot form a usable Common Server URL; "" when they can. An empty port is accepted (the
// scheme's default port is used).
QString AddressProblem(const QString& host, const QString& port);

}  // namespace qel
