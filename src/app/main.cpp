#include <QApplication>
#include <QIcon>

#include "app/ClientForm.h"
#include "app/Language.h"
#include "app/QuitOnSignal.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QEL8 manager"));
  QApplication::setApplicationVersion(QStringLiteral(QEL_VERSION));
  // Lets the desktop match the window to its menu entry and show the installed icon in the task bar.
  QGuiApplication::setDesktopFileName(QStringLiteral("qel8manager"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("qel8manager")));
  // Before the first widget: every caption is translated as it is built. A missing catalogue leaves English.
  qel::InstallTranslation(
      qel::UiLanguageFor(qel::ClientIniPathFor(QCoreApplication::applicationFilePath().toStdString())));
  // Before the window exists: a signal during start-up then waits for the event loop instead of killing the
  // program half-way through writing its INI file.
  qel::TQuitOnSignal quitOnSignal;
  qel::TClientForm form;
  quitOnSignal.SetWindow(&form);
  form.show();
  return QApplication::exec();
}
