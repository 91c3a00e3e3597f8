#include <QApplication>

#include "app/ClientForm.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QEL8 manager"));
  QApplication::setApplicationVersion(QStringLiteral(QEL_VERSION));
  qel::TClientForm form;
  form.show();
  return QApplication::exec();
}
