// TInstallTab: what the node window's Install tab does: fills its fields from the tables when entered (or
// goes back to Settings when a table it needs is missing), "Generate..." for the connection string, and
// "Install" over the session's tables, all or nothing, followed by "Save settings?" and, once every table
// reached the node, "Start server?". UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "app/node/NodeWindowParts.h"

class QTabWidget;

namespace qel {

class TInstallPage;

class TInstallTab : public QObject {
  Q_OBJECT

 public:
  // Runs a guarded save of every table after an install; afterFullSave runs once every table was taken.
  using TSaveFn = std::function<void(std::function<void()> afterFullSave)>;
  // work: the window's page control holding page and settings (the tab to go back to).
  TInstallTab(const TNodeWindowParts& parts, QTabWidget* work, QWidget* settings, TSaveFn save,
              std::function<void()> start, QObject* parent);

  TInstallPage* Page() const { return FPage; }

  void Entered();
  void GenerateClick();
  void InstallClick();

 private:
  // A Yes/No question with No as the default; yes runs on Yes.
  void Ask(const QString& name, const QString& title, const QString& text, std::function<void()> yes);

  TNodeWindowParts FParts;
  QTabWidget* FWork;
  QWidget* FSettings;
  TInstallPage* FPage;
  TSaveFn FSave;
  std::function<void()> FStart;
};

}  // namespace qel
