/*
 * Checks that the main window starts in three setups: a fresh folder, where it writes a log and
 * creates an INI beside the program; an INI path it cannot write; and a location where neither the
 * Logs folder nor the INI can be made. Each test builds a TClientForm from a program path, shows
 * it, waits until it is exposed, then inspects the window, the global AppLog() and the files left
 * behind.
 */
#include <QMdiArea>
#include <QtTest>
#include <filesystem>

#include "app/ClientForm.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "protocol/IniFile.h"
#include "protocol/QEL8Client.h"
#include "support/TempDir.h"

namespace qel {

class ClientFormTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithLogAndNewIni() {
    test::TTempDir dir;
    const std::string exe = dir.File("qel8manager");
    std::string logFile;
    {
      TClientForm form(exe);
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QCOMPARE(form.windowTitle(), QStringLiteral("Replication manager"));
      QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
      QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
      QCOMPARE(form.minimumSize(), form.maximumSize());  // fixed border
      QVERIFY(form.MdiArea() != nullptr);
      QCOMPARE(form.IniPath(), dir.File("qel8manager.ini"));
      QVERIFY(AppLog() != nullptr);
      // The name is taken while the log is still open, because AppLog() returns null once the
      // window has closed.
      logFile = AppLog()->CurrentFileName();
      QVERIFY(form.close());
      QVERIFY(AppLog() == nullptr);  // closing the window ends the log
    }
    // Only the prefix (the program folder's Logs/log_Client_) and the ".01.txt" ending are fixed;
    // the part between them is not checked.
    QVERIFY(logFile.rfind(dir.Path() + "Logs/log_Client_", 0) == 0);
    QVERIFY(logFile.size() > 7 && logFile.substr(logFile.size() - 7) == ".01.txt");
    std::vector<std::string> bodies;
    // The first 25 characters of every line are cut off, so only the bracketed level and the
    // message are compared.
    for (const auto& l : ReadAllLines(logFile)) bodies.push_back(l.substr(25));
    QCOMPARE(bodies.size(), size_t{4});
    // Start Application is expected twice, then the failed INI load and the new INI, in that
    // order.
    QCOMPARE(bodies[0], std::string("[NOTE] Start Application"));
    QCOMPARE(bodies[1], std::string("[NOTE] Start Application"));
    QCOMPARE(bodies[2], std::string("[\"E R R O R\"] load INI file"));
    QCOMPARE(bodies[3], std::string("[LOG] Created  new ini-file"));
    QVERIFY(!TIniFile(dir.File("qel8manager.ini")).ReadString("Cl_TYPE", "i_Guid", "").empty());
  }

  void startsWithUnwritableIni() {
    test::TTempDir dir;
    // The INI path is a folder: nothing can be written there, yet the window opens and logs why.
    std::filesystem::create_directory(dir.File("qel8manager.ini"));
    TClientForm form(dir.File("qel8manager"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const auto lines = ReadAllLines(AppLog()->CurrentFileName());
    QVERIFY(lines.back().find("[ERR]  > Module: Main form > Action: Read configuration") !=
            std::string::npos);
    QVERIFY(!form.Client().IGUID().empty());
    form.close();
  }

  void startsWhereNothingCanBeWritten() {
    // Neither the Logs folder nor the INI file can be created, beside the program or in the user's folders:
    // the program still starts and runs.
    qputenv("XDG_CONFIG_HOME", "/dev/null/config");
    qputenv("XDG_STATE_HOME", "/dev/null/state");
    TClientForm form("/nonexistent-qel8-folder/sub/qel8manager");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(AppLog() != nullptr);
    // The log object exists even though its file could not be opened.
    QVERIFY(!AppLog()->IsOpen());
    QVERIFY(form.Client().CSURLs().empty());
    // Writing while the log file is not open must not stop the test.
    WriteLog(0, "dropped", 0);
    QVERIFY(form.close());
  }
};

}  // namespace qel

QTEST_MAIN(qel::ClientFormTest)
#include "ClientFormTest.moc"
