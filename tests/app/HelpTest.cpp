// The Help menu: the manual built from the README (F1), the folders in use, and the about box's details.
#include <curl/curl.h>
#include <sqlite3.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QtTest>

#include "app/AboutForm.h"
#include "app/ClientForm.h"
#include "app/Help.h"
#include "support/TempDir.h"

namespace qel {

class HelpTest : public QObject {
  Q_OBJECT

 private slots:
  void manualIsFoundBesideTheProgramAndInstalled() {
    // The build tree keeps it where an installed /usr/bin finds it: ../share/qel8manager/.
    const QString built = ManualPath(QCoreApplication::applicationDirPath());
    QVERIFY2(!built.isEmpty(), "the manual is built with the program");
    QFile file(built);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains("<title>QEL8 manager</title>"));
    QVERIFY(html.contains("cs-sim"));  // the README's text, not an empty page

    test::TTempDir dir;
    QDir(QString::fromStdString(dir.Path())).mkpath("usr/bin");
    // The bin folder exists but the manual does not, so the path is empty.
    QCOMPARE(ManualPath(QString::fromStdString(dir.File("usr/bin"))), QString());
    QDir(QString::fromStdString(dir.Path())).mkpath("usr/share/qel8manager");
    test::WriteBytes(dir.File("usr/share/qel8manager/manual.html"), "<html></html>");
    QCOMPARE(ManualPath(QString::fromStdString(dir.File("usr/bin"))),
             QString::fromStdString(dir.File("usr/share/qel8manager/manual.html")));
  }

  void helpMenuOpensTheManualAndTheFolders() {
    test::TTempDir dir;
    TClientForm form(dir.File("qel8manager"));
    QStringList opened, messages;
    // The form's OpenPath and ShowMessage hooks are replaced so nothing outside opens. The lambdas
    // record each request instead.
    form.OpenPath = [&](const QString& path) { opened << path; };
    form.ShowMessage = [&](const QString& text) { messages << text; };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QMenu* help = form.menuBar()->findChild<QMenu*>("HelpMenu");
    QVERIFY(help != nullptr);
    QStringList entries;
    for (QAction* a : help->actions()) {
      if (!a->isSeparator()) entries << QString(a->text()).remove(QLatin1Char('&'));  // accelerators aside
    }
    QCOMPARE(entries, (QStringList{"Manual", "Open log folder", "Open snapshots folder", "Show settings file",
                                   "About"}));

    // F1 only reaches the form once its window is active, which offscreen needs an explicit
    // activation.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F1);
    QCOMPARE(opened, QStringList{ManualPath(QCoreApplication::applicationDirPath())});

    opened.clear();
    form.findChild<QAction*>("OpenLogFolderAction")->trigger();
    form.findChild<QAction*>("ShowSettingsFileAction")->trigger();
    // The log folder is given with its trailing slash. The settings entry opens the program's
    // folder as a cleaned path, which has no trailing slash.
    QCOMPARE(opened, (QStringList{QString::fromStdString(dir.File("Logs/")),
                                  QDir::cleanPath(QString::fromStdString(dir.Path()))}));
    QVERIFY(QDir(opened.first()).exists());

    // Before the first snapshot the folder does not exist: the program says where it will be.
    opened.clear();
    // Before the folder exists, nothing is opened and exactly one message names the path it will
    // have.
    form.findChild<QAction*>("OpenSnapshotsFolderAction")->trigger();
    QVERIFY(opened.isEmpty());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QString::fromStdString(dir.File("Snapshots/"))),
             qPrintable(messages.first()));
    QDir().mkpath(QString::fromStdString(dir.File("Snapshots")));
    form.findChild<QAction*>("OpenSnapshotsFolderAction")->trigger();
    QCOMPARE(opened, QStringList{QString::fromStdString(dir.File("Snapshots/"))});
    form.close();
  }

  void aboutNamesVersionsAndFolders() {
    // Five of the six entries must appear verbatim in the details. The sixth is empty, and the
    // text must contain "not installed".
    const QString details = AboutDetails({"/opt/q", "/opt/q/qel8manager.ini", "/opt/q/qel8manager.state",
                                          "/var/log/q/", "/var/q/Snapshots/", ""});
    QVERIFY(details.contains(QStringLiteral(QEL_VERSION)));
    QVERIFY(details.contains(QString::fromLatin1(qVersion())));
    QVERIFY(details.contains(QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version)));
    QVERIFY(details.contains(QString::fromLatin1(sqlite3_libversion())));
    for (const char* folder : {"/opt/q/qel8manager.ini", "/opt/q/qel8manager.state", "/var/log/q/",
                               "/var/q/Snapshots/", "not installed"})
      QVERIFY2(details.contains(folder), folder);
    // A date in the form of four, two and two digits must appear somewhere in the details.
    QVERIFY(QRegularExpression(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")).match(details).hasMatch());

    TAboutForm about;
    about.SetDetails(details);
    auto* label = about.findChild<QLabel*>("DetailsLabel");
    QVERIFY(label != nullptr && !label->isHidden());
    // SetDetails fills only DetailsLabel; VersionLabel keeps AboutText().
    QCOMPARE(about.findChild<QLabel*>("VersionLabel")->text(), AboutText());  // the version line as it was
  }
};

}  // namespace qel

QTEST_MAIN(qel::HelpTest)
#include "HelpTest.moc"
