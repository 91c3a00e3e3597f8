// TSafetyActions: the node window's ways back and across: "Load settings from snapshot..." (the node's
// snapshots, newest first) and "Compare with..." another node, a settings file, a snapshot or a table folder,
// whose dialog copies rows into the session's tables. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/node/NodeWindowParts.h"
#include "editor/LoadSettings.h"

class QAction;
class QDialog;
class QMenu;
class QToolBar;

namespace qel {

class TSafetyActions : public QObject {
  Q_OBJECT

 public:
  // What "Compare with..." compares the window's tables with.
  enum class TSource { csNode, csFile, csSnapshot, csFolder };
  // What a file dialog is asked for.
  enum class TFileKind { fkSettingsFile, fkTableFolder };
  using TChooseFn = std::function<void(TFileKind, std::function<void(const QString&)>)>;

  // Adds "Compare with..." and "Load settings from snapshot..." to toolBar and the snapshot entry to popup
  // before its second entry. choose asks for a file or folder; loadFolder loads a snapshot folder into the
  // window; title names the window's side of a compare.
  TSafetyActions(const TNodeWindowParts& parts, QToolBar* toolBar, QMenu* popup, TChooseFn choose,
                 std::function<void(const QString&)> loadFolder, std::function<QString()> title,
                 QObject* parent);

  QAction* CompareAction() const { return FCompareAction; }
  QAction* SnapshotAction() const { return FSnapshotAction; }
  // The dialog open now (compare, snapshot list, node picker), or nullptr.
  QDialog* Dialog() const { return FDialog; }
  // Lets the window's own dialogs (the write preview) count as the open one.
  void SetDialog(QDialog* dialog) { FDialog = dialog; }

  void LoadFromSnapshotClick();
  void CompareWith(TSource source);

 private:
  // Lists the node's snapshots, newest first, and calls back with the folder the user chose.
  void ChooseSnapshot(std::function<void(const QString&)> chosen);
  // Reads the other side of a compare as a job and opens the compare window over it.
  void LoadForCompare(const QString& label, std::function<TLoadReport()> load);

  TNodeWindowParts FParts;
  TChooseFn FChoose;
  std::function<void(const QString&)> FLoadFolder;
  std::function<QString()> FTitle;
  QAction* FCompareAction = nullptr;
  QAction* FSnapshotAction = nullptr;
  QPointer<QDialog> FDialog;
};

}  // namespace qel
