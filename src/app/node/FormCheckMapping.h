// TFormCheckMapping: the mapping check's report window, "Check mapping...": the report as read-only text with
// both scroll bars above an "Ok!" button that closes it. Frees itself when closed. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace qel {

class TFormCheckMapping : public QDialog {
  Q_OBJECT

 public:
  // parent: the window whose top-level window the report is centred on.
  explicit TFormCheckMapping(QWidget* parent = nullptr);

  // Shows report (lines ending with CR LF, as the check writes them) from its first line.
  void SetReport(const std::string& report);
  QPlainTextEdit* MemoErrorList() const { return FMemo; }
  QPushButton* BtnOk() const { return FOk; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* FMemo;
  QPushButton* FOk;
  bool FPlaced = false;
};

}  // namespace qel
