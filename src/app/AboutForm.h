// TAboutForm: the about box with the program's four-part version. UI thread only.
#pragma once

#include <QDialog>

namespace qel {

// "QEL8 manager  v " + major.minor.release.build of this build.
QString AboutText();

class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* parent = nullptr);
};

}  // namespace qel
