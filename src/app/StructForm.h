// TStructForm: the window of one node (caption "Replication node"): title panel, name and GUID fields and a
// status bar that the main window fills, and the node record it shares with the browser item. UI thread only.
#pragma once

#include <QWidget>

#include "protocol/ServiceData.h"

class QLabel;
class QLineEdit;
class QStatusBar;

namespace qel {

class TStructForm : public QWidget {
  Q_OBJECT

 public:
  explicit TStructForm(QWidget* parent = nullptr);

  void SetTitle(const QString& text);
  QString Title() const;
  QLineEdit* NameField() const { return FName; }
  QLineEdit* GuidField() const { return FGuid; }
  QStatusBar* StatusBar() const { return FStatus; }
  TServiceDataPtr ServiceData;

 signals:
  // Emitted when the window closes, with the text of its title panel.
  void Closed(const QString& title);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* FTitle;
  QLineEdit* FName;
  QLineEdit* FGuid;
  QStatusBar* FStatus;
};

}  // namespace qel
