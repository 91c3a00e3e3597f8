#include "app/ClientForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMessageBox>
#include <QScreen>

#include "logging/Log.h"
#include "protocol/QEL8Client.h"

namespace qel {

std::string IniPathFor(const std::string& appPath) {
  const auto slash = appPath.find_last_of('/');
  const auto dot = appPath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return appPath + ".ini";
  return appPath.substr(0, dot) + ".ini";
}

TClientForm::TClientForm(const std::string& appPath, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Replication manager"));
  FMdiArea = new QMdiArea(this);
  setCentralWidget(FMdiArea);

  std::string exePath = appPath;
  if (exePath.empty()) exePath = QCoreApplication::applicationFilePath().toStdString();
  const std::string folder = exePath.substr(0, exePath.find_last_of('/') + 1);

  InitLogIn("log_Client", folder + "Logs/");
  SetSingleLineLog(true);
  FClient = std::make_unique<TQEL8Client>();
  FIniPath = IniPathFor(exePath);
  try {
    if (FClient->Init(FIniPath) != 0) WriteLog(0, "Created  new ini-file", 0);
  } catch (const std::exception& e) {
    // The program must start even when its INI file cannot be written; the administrator sees why.
    WriteErrorLog(e, "Main form", "Read configuration");
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(e.what()),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }

  // Fixed border: the window takes the screen's work area and cannot be resized.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    setGeometry(area);
    setFixedSize(area.size());
  }
}

TClientForm::~TClientForm() {
  Shutdown();
}

void TClientForm::closeEvent(QCloseEvent* event) {
  Shutdown();
  event->accept();
}

void TClientForm::Shutdown() {
  if (FShutDown) return;
  FShutDown = true;
  FClient.reset();
  DoneLog();
}

}  // namespace qel
