// TStructFormUi: the node window's widgets and their layout, built once by the window, which wires them to
// its actions (what a Designer form's Ui class is to its widget); and the window's file dialog. UI thread
// only.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QWidget;

namespace qel {

class TFindBar;
class TRecordNavigator;

// What the node window's file dialog is asked for.
enum class TNodeFileRole { frOpenSettings, frSavePureMapping, frCompareFile, frTableFolder };

struct TStructFormUi {
  // The top strip: Stop and Start, the node's name, the Common Server's label.
  QToolBar* TopToolBar = nullptr;
  QAction* Stop = nullptr;
  QAction* Start = nullptr;
  QLabel* Title = nullptr;
  QLabel* TitleBadge = nullptr;
  // "Settings" (and, added by the window, "Install").
  QTabWidget* Work = nullptr;
  QWidget* SettingsTab = nullptr;
  QToolBar* SettingsToolBar = nullptr;
  TRecordNavigator* Navigator = nullptr;
  QAction* CheckMapping = nullptr;
  QAction* PureMapping = nullptr;
  TFindBar* FindBar = nullptr;
  QAction* Find = nullptr;       // Ctrl+F: the find bar over the page
  QAction* NextPage = nullptr;   // Ctrl+PgDn
  QAction* PriorPage = nullptr;  // Ctrl+PgUp
  QTabWidget* Pages = nullptr;
  QMenu* Popup = nullptr;
  QAction* LoadFromFileEntry = nullptr;
  QPushButton* LoadFromFile = nullptr;
  QPushButton* LoadFromServer = nullptr;
  QPushButton* Save = nullptr;
  QPushButton* Export = nullptr;
  // The status bar: the label badge, the Common Server's URL and the last outcome.
  QStatusBar* Status = nullptr;
  QLabel* StatusBadge = nullptr;
  QLabel* URL = nullptr;
  QLabel* Message = nullptr;
  QLabel* Rows = nullptr;  // rows shown of the page's table

  // Creates every widget above as a child of window and lays the window out; connects nothing.
  void Build(QWidget* window);
  // Gives the job runner's wait panel the node window's look.
  static void StyleWaitPanel(QWidget* panel);
};

// Opens a non-blocking file dialog for role over parent; chosen runs with the path, never on cancel.
void OpenNodeFileDialog(QWidget* parent, TNodeFileRole role, std::function<void(const QString&)> chosen);

}  // namespace qel
