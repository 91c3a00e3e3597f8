// The installed program: settings and logs in the XDG folders when its own folder is read-only, and a clean
// quit on SIGTERM and SIGINT.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ClientForm.h"
#include "app/QuitOnSignal.h"
#include "editor/Snapshot.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "protocol/IniFile.h"
#include "support/TempDir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Refuses the first close, as the main window does while its unsent-edits question is open.
class TRefusesOnce : public QWidget {
 public:
  int closeEvents = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (++closeEvents == 1)
      event->ignore();
    else
      event->accept();
  }
};

// The log lines without their time stamps.
QStringList Bodies(const std::string& file) {
  QStringList out;
  for (const auto& line : ReadAllLines(file)) out << QString::fromStdString(line.substr(line.find("> ") + 2));
  return out;
}

std::string OnlyFileIn(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec || it == fs::directory_iterator()) return {};
  const std::string first = it->path().string();
  return ++it == fs::directory_iterator() ? first : std::string();
}

}  // namespace

class GoodCitizenTest : public QObject {
  Q_OBJECT

 private slots:
  void signalClosesTheWindowAsTheUserWould() {
    TQuitOnSignal quit;
    TRefusesOnce window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    quit.SetWindow(&window);
    QSignalSpy received(&quit, &TQuitOnSignal::Received);
    // Refused: the window stays, and the next signal asks again.
    ::raise(SIGTERM);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toInt(), SIGTERM);
    QCOMPARE(window.closeEvents, 1);
    QVERIFY(window.isVisible());
    ::raise(SIGINT);
    QTRY_COMPARE(received.count(), 2);
    QCOMPARE(received.at(1).at(0).toInt(), SIGINT);
    QCOMPARE(window.closeEvents, 2);
    QVERIFY(!window.isVisible());
  }

  void snapshotsFollowTheFallbackLogFolder() {
    test::TTempDir dir;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    const auto restore = qScopeGuard([&] {
      qputenv("XDG_CONFIG_HOME", oldConfig);
      qputenv("XDG_STATE_HOME", oldState);
    });
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("cfg")));
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir.File("state")));
    // A program folder that does not exist takes no files either.
    TClientForm form(dir.File("gone/qel8manager"));
    QCOMPARE(form.IniPath(), dir.File("cfg/qel8manager/qel8manager.ini"));
    QVERIFY(AppLog() != nullptr);
    QCOMPARE(fs::path(AppLog()->CurrentFileName()).parent_path().string(),
             dir.File("state/qel8manager/Logs"));
    QCOMPARE(ReadSnapshotSettings(form.IniPath()).Root, dir.File("state/qel8manager/Snapshots"));
    form.close();
    QVERIFY(!fs::exists(dir.File("gone")));
  }

  void installedProgramUsesXdgFoldersAndQuitsCleanly_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << int{SIGTERM} << QStringLiteral("SIGTERM");
    QTest::newRow("SIGINT") << int{SIGINT} << QStringLiteral("SIGINT");
  }

  // A copy of the built program in a folder it cannot write, started as an ordinary user would start it.
  void installedProgramUsesXdgFoldersAndQuitsCleanly() {
    QFETCH(int, signalNumber);
    QFETCH(QString, name);
    const std::string built = QCoreApplication::applicationDirPath().toStdString() + "/qel8manager";
    QVERIFY2(fs::exists(built), "qel8manager is built beside the test programs; build it first");

    test::TTempDir dir;
    const std::string prog = dir.File("prog");
    const std::string home = dir.File("home");
    fs::create_directory(prog);
    fs::create_directory(home);
    fs::copy_file(built, prog + "/qel8manager");
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(prog.c_str(), 0555);
    // Root writes into read-only folders, so as root the program runs as "nobody", who owns the home.
    const bool root = ::geteuid() == 0;
    if (root) QCOMPARE(::chown(home.c_str(), 65534, 65534), 0);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home + "/cfg"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(home + "/state"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString exe = QString::fromStdString(prog + "/qel8manager");
    if (root) {
      program.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), exe});
    } else {
      program.start(exe, {});
    }
    QVERIFY(program.waitForStarted());

    // As a service manager would: signal as soon as the program says it started.
    const std::string logs = home + "/state/qel8manager/Logs";
    std::string log;
    QVERIFY(QTest::qWaitFor(
        [&] {
          log = OnlyFileIn(logs);
          return !log.empty() && !Bodies(log).isEmpty();
        },
        20000));
    QCOMPARE(Bodies(log).first(), QStringLiteral("[NOTE] Start Application"));
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    const std::string ini = home + "/cfg/qel8manager/qel8manager.ini";
    QVERIFY(!TIniFile(ini).ReadString("Cl_TYPE", "i_Guid", "").empty());
    const QStringList bodies = Bodies(log);
    QVERIFY2(
        bodies.contains(QStringLiteral("[LOG] Program folder %1 is not writable: settings in %2, logs in %3")
                            .arg(QString::fromStdString(prog), QString::fromStdString(ini),
                                 QString::fromStdString(logs))),
        qPrintable(bodies.join('\n')));
    QCOMPARE(bodies.last(), QStringLiteral("[LOG] %1 received: closing the main window").arg(name));
    // Nothing beside the program; the made folders are private.
    QCOMPARE(OnlyFileIn(prog), prog + "/qel8manager");
    for (const std::string& made : {home + "/cfg", home + "/cfg/qel8manager", logs}) {
      struct stat st {};
      QCOMPARE(::stat(made.c_str(), &st), 0);
      QCOMPARE(st.st_mode & 0777, 0700u);
    }
  }
};

}  // namespace qel

QTEST_MAIN(qel::GoodCitizenTest)
#include "GoodCitizenTest.moc"
