// TAboutForm: the about box with the program's four-part version and, below it, its build, libraries and
// folders. UI thread only.
#pragma once

#include <QDialog>

class QLabel;

namespace qel {

// "QEL8 manager  v " + major.minor.release.build of this build.
QString AboutText();

class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* parent = nullptr);
  // Shows details (rich text: build, libraries, folders) under the version line; the text can be selected.
  void SetDetails(const QString& details);

 private:
  QLabel* FDetails;
};

}  // namespace qel
