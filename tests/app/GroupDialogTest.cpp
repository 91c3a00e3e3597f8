// The group dialog's outcomes, cancel and keys, and the log viewer's refreshes, against the stand-in Common
// Server, offscreen.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <thread>

#include "CsSim.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/LogForm.h"
#include "app/SelectGroupForm.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "support/TempDir.h"

namespace qel {
namespace {

constexpr const char* kNodes[] = {"MASTER_Moscow", "SLAVE_Kazan", "SLAVE_Samara", "SLAVE_Ufa"};

// Each node's GUID is built from its name, so a test can set one node's behaviour by name alone:
// "SLAVE_Kazan" gives "{GUID-SLAVE_Kazan}".
std::string GuidOf(const std::string& name) {
  return "{GUID-" + name + "}";
}

// Takes the first count names of kNodes in order, so count must stay within 0 to 4. The tests read
// outcome rows by position: with 4 nodes, row 2 is SLAVE_Samara.
sim::TSimConfig Nodes(int count) {
  sim::TSimConfig config;
  for (int i = 0; i < count; ++i) {
    sim::TSimNode node;
    node.Name = kNodes[i];
    node.GUID = GuidOf(kNodes[i]);
    config.Nodes.push_back(node);
  }
  return config;
}

// Only DelayMs is set; the other fields keep their defaults. The delay holds a node's request open
// long enough to see its "…ing" state and to cancel while it is pending.
sim::TSimBehaviour Slow(int ms) {
  sim::TSimBehaviour b;
  b.DelayMs = ms;
  return b;
}

// The program in a folder of its own, with one Common Server, and the group dialog open on it.
struct TProgram {
  explicit TProgram(const std::string& url) {
    // The INI beside the program path names the given URL as the only Common Server.
    // ReceiveTimeout is 10000 ms, above the 3000 and 4000 ms delays used below.
    test::WriteBytes(dir.File("qel8manager.ini"), "[CS]\nurl1=" + url +
                                                      "\n[CONNECTION]\nConnectTimeout=5000\n"
                                                      "ReceiveTimeout=10000\nSendTimeout=5000\n");
    form = std::make_unique<TClientForm>(dir.File("qel8manager"));
    // Messages are swallowed so that no modal box blocks the offscreen run.
    form->ShowMessage = [](const QString&) {};
    form->show();
  }
  // The form is closed and freed here, before the member destructors remove dir, which is declared
  // first.
  ~TProgram() {
    form->close();
    form.reset();
  }
  // Tests wait on the job runner going quiet rather than on fixed sleeps.
  bool Idle() const { return !form->Jobs().Busy(); }
  // Expands the Common Server, opens "Group settings" and ticks every row; nullptr when the rows never come.
  TSelectGroupForm* OpenAllTicked(int rows) {
    QTreeWidget* tree = form->ListStructForm()->StructTree();
    QTreeWidgetItem* server = tree->topLevelItem(0);
    // Clicking the server item expands it, and expanding starts a job that loads its nodes. Both
    // waits need the job to have ended and the expected row count to have arrived.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(server).center());
    if (!QTest::qWaitFor([&] { return Idle() && server->childCount() == rows; })) return nullptr;
    form->GroupSettingsClick();
    TSelectGroupForm* dialog = form->SelectGroupForm();
    if (!QTest::qWaitFor([&] { return Idle() && dialog->Grid()->rowCount() == rows; })) return nullptr;
    for (int row = 0; row < rows; ++row) dialog->SetTicked(row, true);
    return dialog;
  }
  // Cuts the first 25 characters off each line of the current log file. A line of 25 characters or
  // fewer is kept whole.
  std::vector<std::string> LogBodies() const {
    std::vector<std::string> out;
    for (const auto& l : ReadAllLines(AppLog()->CurrentFileName()))
      out.push_back(l.size() > 25 ? l.substr(25) : l);
    return out;
  }
  // The whole body must match exactly; a substring does not count.
  bool Logged(const std::string& body) const {
    const auto log = LogBodies();
    return std::find(log.begin(), log.end(), body) != log.end();
  }
  QString Viewer() const { return form->LogForm()->LogMemo()->toPlainText(); }

  test::TTempDir dir;
  std::unique_ptr<TClientForm> form;
};

QStringList Lines(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

}  // namespace

class GroupDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void mixedOutcomeIsListedInTheDialogAndTheLog() {
    sim::TCsSim server(Nodes(4));
    sim::TSimBehaviour broken;
    broken.HttpStatus = 500;
    server.SetNodeBehaviour(GuidOf("SLAVE_Kazan"), broken);
    server.SetNodeBehaviour(GuidOf("SLAVE_Samara"), Slow(3000));
    server.Start();
    TProgram program(server.URL());
    TSelectGroupForm* dialog = program.OpenAllTicked(4);
    QVERIFY(dialog != nullptr);
    server.ClearRequests();
    dialog->StartButton()->click();

    // Samara's request is at the server: the list and the progress text say so while its answer is awaited.
    QTRY_COMPARE(server.Requests().size(), size_t{3});
    QTRY_COMPARE(dialog->OutcomeList()->item(2)->text(), QStringLiteral("SLAVE_Samara: starting…"));
    auto* progress = dialog->findChild<QLabel*>(QStringLiteral("ProgressLabel"));
    // The progress text gives the node's place in the run as "3 of 4" and the seconds spent
    // waiting so far.
    QTRY_VERIFY2(QRegularExpression(QStringLiteral("^Starting SLAVE_Samara \\(3 of 4\\) — \\d+ s$"))
                     .match(progress->text())
                     .hasMatch(),
                 qPrintable(progress->text()));
    QCOMPARE(progress->toolTip(), progress->text());
    // Cancel sends no further node, but Samara's request is already out, so its answer is still
    // awaited.
    dialog->CancelButton()->click();
    QVERIFY(dialog->SummaryText().contains(QStringLiteral("waiting for the answer of SLAVE_Samara")));

    // The 10000 ms limit covers Samara's 3000 ms delay.
    QTRY_VERIFY_WITH_TIMEOUT(program.Idle(), 10000);
    QVERIFY(dialog->isVisible());
    QCOMPARE(Lines(dialog->OutcomeList()),
             (QStringList{"MASTER_Moscow: started", "SLAVE_Kazan: failed — HTTP status 500",
                          "SLAVE_Samara: started", "SLAVE_Ufa: not sent (cancelled)"}));
    QCOMPARE(dialog->SummaryText(), QStringLiteral("2 started, 1 failed, 1 not sent"));
    // Still 3 requests: Ufa was never sent after the cancel.
    QCOMPARE(server.Requests().size(), size_t{3});

    // The Part's error record stays as it is; the line after it names the node.
    const auto log = program.LogBodies();
    // rfind with position 0 works as a starts-with test on the error record.
    const auto record = std::find_if(log.begin(), log.end(), [](const std::string& l) {
      return l.rfind("[ERR]  > Module: GroupForm > Action: \"Get CS Answer\" > Class: ETransport", 0) == 0;
    });
    QVERIFY(record != log.end() && record + 1 != log.end());
    QCOMPARE(*(record + 1), std::string("[ERR] Start of SLAVE_Kazan failed: HTTP status 500"));
    QCOMPARE(log.back(), std::string("[WRN] Start cancelled: not sent to SLAVE_Ufa"));
  }

  void closingDuringAnActionCancelsTheRestAndSaysSo() {
    sim::TCsSim server(Nodes(3));
    server.SetNodeBehaviour(GuidOf("SLAVE_Kazan"), Slow(4000));
    server.Start();
    TProgram program(server.URL());
    TSelectGroupForm* dialog = program.OpenAllTicked(3);
    QVERIFY(dialog != nullptr);
    server.ClearRequests();
    dialog->StopButton()->click();
    QTRY_COMPARE(server.Requests().size(), size_t{2});
    QTRY_COMPARE(dialog->OutcomeList()->item(1)->text(), QStringLiteral("SLAVE_Kazan: stopping…"));

    // The window's close button: no further node, Kazan's answer still awaited, the dialog stays.
    dialog->close();
    QVERIFY(dialog->isVisible());
    QVERIFY(!program.Idle());
    QVERIFY(dialog->SummaryText().contains(QStringLiteral("waiting for the answer of SLAVE_Kazan")));
    // Esc: stop waiting.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The 3000 ms limit is shorter than Kazan's 4000 ms delay, so passing shows the wait was
    // dropped rather than finished.
    QTRY_VERIFY_WITH_TIMEOUT(program.Idle(), 3000);
    QVERIFY(dialog->isVisible());
    QCOMPARE(Lines(dialog->OutcomeList()),
             (QStringList{
                 "MASTER_Moscow: stopped",
                 "SLAVE_Kazan: no answer (cancelled while waiting; the node may have received the request)",
                 "SLAVE_Samara: not sent (cancelled)"}));
    QCOMPARE(dialog->SummaryText(), QStringLiteral("1 stopped, 1 without answer (cancelled), 1 not sent"));
    QCOMPARE(server.Requests().size(), size_t{2});
    QCOMPARE(
        program.LogBodies().back(),
        std::string("[WRN] Stop cancelled: no answer awaited from SLAVE_Kazan; not sent to SLAVE_Samara"));
    QTRY_VERIFY(program.Viewer().contains(QStringLiteral("[WRN] Stop cancelled")));

    // With nothing running, Esc closes the dialog as before.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
  }

  void returnStartsNothing() {
    sim::TCsSim server(Nodes(2));
    server.Start();
    TProgram program(server.URL());
    TSelectGroupForm* dialog = program.OpenAllTicked(2);
    QVERIFY(dialog != nullptr);
    // With no default or auto-default button, Return and Enter have no button to trigger.
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
      QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->text()));
    server.ClearRequests();
    // Return and keypad Enter go both to the dialog and to the focused widget, with the focus in
    // turn on Start, Stop and the grid.
    for (QWidget* focus :
         std::initializer_list<QWidget*>{dialog->StartButton(), dialog->StopButton(), dialog->Grid()}) {
      focus->setFocus();
      QTest::keyClick(dialog, Qt::Key_Return);
      QTest::keyClick(dialog, Qt::Key_Enter, Qt::KeypadModifier);
      QTest::keyClick(focus, Qt::Key_Return);
    }
    // Gives any job started by a key 200 ms to reach the server before checking that nothing was
    // sent.
    QTest::qWait(200);
    QVERIFY(program.Idle());
    QVERIFY(server.Requests().empty());
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->OutcomeList()->isHidden());
  }

  void serverDownShowsWhyAndTheViewerShowsTheErrorsAtOnce() {
    sim::TCsSim server(Nodes(2));
    server.Start();
    TProgram program(server.URL());
    TSelectGroupForm* dialog = program.OpenAllTicked(2);
    QVERIFY(dialog != nullptr);
    // The server stops after the grid has been listed, so both Stop requests meet a refused
    // connection.
    server.Stop();
    dialog->StopButton()->click();
    QTRY_VERIFY(program.Idle());
    QCOMPARE(Lines(dialog->OutcomeList()), (QStringList{"MASTER_Moscow: failed — connection refused",
                                                        "SLAVE_Kazan: failed — connection refused"}));
    QCOMPARE(dialog->SummaryText(), QStringLiteral("2 failed"));
    QVERIFY(program.Logged("[ERR] Stop of SLAVE_Kazan failed: connection refused"));
    QTRY_VERIFY(
        program.Viewer().contains(QStringLiteral("[ERR] Stop of SLAVE_Kazan failed: connection refused")));

    // Opened again on the dead server: the reason instead of a silently empty grid.
    dialog->PrepareList(QString::fromStdString(server.URL()));
    QTRY_VERIFY(program.Idle());
    QCOMPARE(dialog->Grid()->rowCount(), 0);
    QVERIFY2(dialog->SummaryText().startsWith(QStringLiteral("The node list of %1 could not be loaded: ")
                                                  .arg(QString::fromStdString(server.URL()))),
             qPrintable(dialog->SummaryText()));
    QVERIFY2(dialog->SummaryText().contains(QStringLiteral("refused")), qPrintable(dialog->SummaryText()));
  }

  void viewerRefreshesAfterErrorRecordsAndWhenAnActionEnds() {
    // Port 1 on the local machine is used with nothing expected to answer there. Only the log
    // viewer is under test.
    TProgram program("http://127.0.0.1:1/soap/VYLCommonWS");
    QTRY_VERIFY(program.Viewer().contains(QStringLiteral("[NOTE] Start Application")));

    // An error record written on a worker, with no other line after it.
    std::thread worker([] { WriteErrorLog(std::runtime_error("first failure"), "Test", "Worker"); });
    worker.join();
    QTRY_VERIFY(program.Viewer().contains(QStringLiteral("first failure")));

    // A line that reached the file without WriteLog shows once the action that wrote it ends.
    QVERIFY(program.form->Jobs().Run(
        QStringLiteral("Writing"), program.form.get(),
        [] { AppLog()->WriteStringInfo(3, "[LOG] written around the viewer", true); }, {}));
    QTRY_VERIFY(program.Idle());
    QTRY_VERIFY(program.Viewer().contains(QStringLiteral("[LOG] written around the viewer")));
  }
};

}  // namespace qel

QTEST_MAIN(qel::GroupDialogTest)
#include "GroupDialogTest.moc"
