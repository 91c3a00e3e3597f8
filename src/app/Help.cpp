/*
 * Builds what the Help menu and about box show. ManualPath looks for the manual beside the program
 * first, then in the shared data folders. AboutDetails turns the version, library versions and
 * folder paths into an HTML table of name/value rows.
 */
#include "app/Help.h"

#include <curl/curl.h>
#include <sqlite3.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace qel {
namespace {

// Texts are looked up under the context "qel::Help", so the translation catalogue must carry them
// under that context.
QString Tr(const char* text) {
  return QCoreApplication::translate("qel::Help", text);
}

}  // namespace

QString ManualPath(const QString& appDir) {
  const QString relative = QStringLiteral("qel8manager/") + QLatin1String(kManualFile);
  const QString beside = QDir(appDir).filePath(QStringLiteral("../share/") + relative);
  // Example: appDir "/usr/bin" gives "/usr/bin/../share/qel8manager/manual.html", cleaned to
  // "/usr/share/qel8manager/manual.html". When locate finds nothing it returns "", which
  // AboutDetails shows as not installed.
  if (QFileInfo(beside).isFile()) return QDir::cleanPath(QFileInfo(beside).absoluteFilePath());
  return QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
}

QString AboutDetails(const TAboutFolders& folders) {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  QStringList rows;
  auto row = [&rows](const QString& name, const QString& value) {
    // Both cells are HTML-escaped, so a path holding < or & shows as written instead of being read
    // as markup.
    rows
        << QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(name.toHtmlEscaped(), value.toHtmlEscaped());
  };
  row(Tr("Version"), QStringLiteral(QEL_VERSION));
  row(Tr("Built"), QStringLiteral(QEL_BUILD_DATE));
  row(Tr("Qt"), QString::fromLatin1(qVersion()));
  // curl_version_info can return null here; the row then reads unknown.
  row(Tr("libcurl"), curl != nullptr ? QString::fromLatin1(curl->version) : Tr("unknown"));
  row(Tr("SQLite"), QString::fromLatin1(sqlite3_libversion()));
  row(Tr("Program folder"), folders.Program);
  row(Tr("Settings file"), folders.IniFile);
  row(Tr("Layout file"), folders.StateFile);
  row(Tr("Log folder"), folders.Logs);
  row(Tr("Snapshots folder"), folders.Snapshots);
  row(Tr("Manual"), folders.Manual.isEmpty() ? Tr("not installed") : folders.Manual);
  return QStringLiteral("<table cellspacing=\"2\">") + rows.join(QString()) + QStringLiteral("</table>");
}

}  // namespace qel
