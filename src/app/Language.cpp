#include "app/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/ClientForm.h"
#include "logging/DataFolders.h"
#include "protocol/IniFile.h"

namespace qel {
namespace {

// QCoreApplication::translate may be called from any thread, so jobs may word their texts too.
std::string TranslatePattern(const char* context, const char* pattern) {
  return QCoreApplication::translate(context, pattern).toStdString();
}

}  // namespace

QString UiLanguageFor(const std::string& iniPath, const QLocale& system) {
  std::string chosen;
  try {
    chosen = TIniFile(iniPath).ReadString("Language", "Ui", "");
  } catch (...) {
    // An INI that cannot be read must not keep the program from starting; the locale decides.
  }
  const QString value = QString::fromStdString(chosen).trimmed().toLower();
  if (value == QLatin1String(kLanguageRussian) || value == QLatin1String(kLanguageEnglish)) return value;
  return system.language() == QLocale::Russian ? QString::fromLatin1(kLanguageRussian)
                                               : QString::fromLatin1(kLanguageEnglish);
}

QStringList TranslationFolders() {
  const QString exeFolder = QCoreApplication::applicationDirPath();
  return {exeFolder + QStringLiteral("/translations"),
          QDir::cleanPath(exeFolder + QStringLiteral("/../share/qel8manager/translations"))};
}

bool InstallTranslation(const QString& language) {
  SetTextTranslator(&TranslatePattern);
  if (language == QLatin1String(kLanguageEnglish)) return true;
  auto* app = QCoreApplication::instance();
  bool found = false;
  for (const QString& folder : TranslationFolders()) {
    auto* own = new QTranslator(app);
    if (own->load(QStringLiteral("qel8manager_") + language, folder)) {
      QCoreApplication::installTranslator(own);
      found = true;
      break;
    }
    delete own;
  }
  if (!found) return false;
  // Qt's own texts (Yes, No, Cancel, the file dialog) come from the system's Qt catalogues when installed.
  auto* qt = new QTranslator(app);
  if (qt->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  return true;
}

QString ShownText(const TUserText& text) {
  return QString::fromStdString(text.Shown());
}

QString ShownError(const std::exception& error) {
  return ShownText(UserTextOf(error));
}

QString ShownError(const std::exception_ptr& error) {
  return ShownText(UserTextOf(error));
}

std::string ClientIniPathFor(const std::string& exePath) {
  const std::string folder = exePath.substr(0, exePath.find_last_of('/') + 1);
  const TDataFolders folders = DataFoldersFor(folder);
  return folders.Config == folder ? IniPathFor(exePath) : folders.Config + "qel8manager.ini";
}

}  // namespace qel
