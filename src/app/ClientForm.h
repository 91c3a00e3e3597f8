// TClientForm: the main window, "Replication manager": owns the shared log, the Common Server client and the
// MDI area that holds every child window. UI thread only.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

class QMdiArea;

namespace qel {

class TQEL8Client;

class TClientForm : public QMainWindow {
  Q_OBJECT

 public:
  // appPath: the executable path the INI file and the Logs folder are derived from (the running executable
  // when empty). Never fails: a log or INI file that cannot be used leaves the program without them.
  explicit TClientForm(const std::string& appPath = {}, QWidget* parent = nullptr);
  ~TClientForm() override;

  TQEL8Client& Client() { return *FClient; }
  QMdiArea* MdiArea() const { return FMdiArea; }
  const std::string& IniPath() const { return FIniPath; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Shutdown();

  QMdiArea* FMdiArea = nullptr;
  std::unique_ptr<TQEL8Client> FClient;
  std::string FIniPath;
  bool FShutDown = false;
};

// The INI path of an executable: its path with the extension replaced by ".ini".
std::string IniPathFor(const std::string& appPath);

}  // namespace qel
