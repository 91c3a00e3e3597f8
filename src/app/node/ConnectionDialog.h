// TConnectionDialog: what the node window's three connection dialogs share: a white dialog with one group of
// fields, "Save" that closes it only when its own check and the storing of the values pass, "Cancel" and
// the close box that leave everything as it was, and its messages as non-blocking boxes. UI thread only.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>

class QCheckBox;
class QFormLayout;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace qel {

class TConnectionDialog : public QDialog {
  Q_OBJECT

 public:
  // Run by "Save" once the dialog's own check passed, to store the values: "" when they were stored, else
  // the message to show (the dialog then stays open with its values).
  std::function<QString()> Commit;

  QPushButton* SaveButton() const { return FSave; }
  QPushButton* CancelButton() const { return FCancel; }
  // The message box the dialog shows now, or nullptr.
  QMessageBox* Message() const { return FMessage; }
  // Shows text in a message box of this dialog without blocking.
  void Say(const QString& text, QMessageBox::Icon icon = QMessageBox::Information);

 protected:
  TConnectionDialog(const QString& caption, const QString& group, QWidget* parent);
  // The dialog's own check before "Save" may close it: "" when it passes, else the message to show.
  virtual QString Check() = 0;
  // The group's field rows.
  QFormLayout* Form() const { return FForm; }
  // The button row: extra buttons go before "Save".
  QHBoxLayout* ButtonRow() const { return FButtons; }
  // The cell of the button row, for a panel that takes its place while the dialog waits.
  QGridLayout* BottomGrid() const { return FBottom; }
  QWidget* ButtonBar() const { return FButtonBar; }
  // A text field named name in a row captioned caption.
  QLineEdit* AddField(const QString& caption, const char* name);
  QCheckBox* AddCheckBox(const QString& caption, const char* name);
  // Fixes the size to what the fields need (at least minWidth wide); called once the fields are in place.
  void FixSize(int minWidth);
  void showEvent(QShowEvent* event) override;

 private:
  void SaveClick();

  QFormLayout* FForm;
  QHBoxLayout* FButtons;
  QGridLayout* FBottom;
  QWidget* FButtonBar;
  QPushButton* FSave;
  QPushButton* FCancel;
  QPointer<QMessageBox> FMessage;
  bool FCentred = false;
};

}  // namespace qel
