// The application shell against the stand-in Common Server, offscreen.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include "CsSim.h"
#include "app/AboutForm.h"
#include "app/AddCSForm.h"
#include "app/ClientForm.h"
#include "app/EditorPropertyForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/LogForm.h"
#include "app/SelectGroupForm.h"
#include "app/node/StructForm.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "protocol/IniFile.h"
#include "protocol/QEL8Client.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// Same GUID scheme, "{GUID-" + name + "}". An empty list gives a server with no nodes.
sim::TSimConfig Nodes(const std::vector<std::string>& names) {
  sim::TSimConfig config;
  for (size_t i = 0; i < names.size(); ++i) {
    sim::TSimNode node;
    node.Name = names[i];
    node.GUID = "{GUID-" + names[i] + "}";
    config.Nodes.push_back(node);
  }
  return config;
}

// One program with its own folder, INI file and log, and the Common Servers given.
struct TShell {
  // Writes the URLs as url1, url2 and so on in the given order, so Server(i) is urls[i]. An empty
  // vector leaves [CS] without keys.
  explicit TShell(const std::vector<std::string>& urls) {
    std::string ini = "[CS]\n";
    for (size_t i = 0; i < urls.size(); ++i) ini += "url" + std::to_string(i + 1) + "=" + urls[i] + "\n";
    ini += "[CONNECTION]\nConnectTimeout=5000\nReceiveTimeout=5000\nSendTimeout=5000\n";
    test::WriteBytes(dir.File("qel8manager.ini"), ini);
    form = std::make_unique<TClientForm>(dir.File("qel8manager"));
    // Messages are collected instead of shown, so tests can compare them and no box blocks the
    // run.
    form->ShowMessage = [this](const QString& text) { messages << text; };
    form->show();
  }
  ~TShell() {
    form->close();
    form.reset();
  }
  QTreeWidget* Tree() const { return form->ListStructForm()->StructTree(); }
  QTreeWidgetItem* Server(int i) const { return Tree()->topLevelItem(i); }
  // Scrolls first so the item's rectangle is on screen. Clicking the centre of an off-screen
  // rectangle would miss the item.
  static void Click(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
  bool Idle() const { return !form->Jobs().Busy(); }
  // Drops the first 25 characters of lines longer than 25 and keeps shorter lines whole, so bodies
  // compare without that leading part.
  std::vector<std::string> LogBodies() const {
    std::vector<std::string> out;
    for (const auto& l : ReadAllLines(AppLog()->CurrentFileName()))
      out.push_back(l.size() > 25 ? l.substr(25) : l);
    return out;
  }
  // The text of each node-window button, in toolbar order.
  QStringList NodeButtons() const {
    QStringList out;
    for (QAction* a : form->StructToolBar()->actions()) out << a->text();
    return out;
  }
  // Expands the first Common Server and opens "Group settings" on it with every row ticked; nullptr when the
  // rows never arrive.
  TSelectGroupForm* OpenGroupDialogAllTicked(int rows) {
    Click(Tree(), Server(0));
    if (!QTest::qWaitFor([&] { return Idle() && Server(0)->childCount() == rows; })) return nullptr;
    form->GroupSettingsClick();
    TSelectGroupForm* dialog = form->SelectGroupForm();
    if (!QTest::qWaitFor([&] { return Idle() && dialog->Grid()->rowCount() == rows; })) return nullptr;
    for (int row = 0; row < rows; ++row) dialog->SetTicked(row, true);
    return dialog;
  }
  // Only sub-windows whose widget is a TStructForm count, in the MDI area's list order.
  QList<TStructForm*> NodeWindows() const {
    QList<TStructForm*> out;
    for (QMdiSubWindow* sub : form->MdiArea()->subWindowList()) {
      if (auto* f = qobject_cast<TStructForm*>(sub->widget())) out << f;
    }
    return out;
  }

  test::TTempDir dir;
  std::unique_ptr<TClientForm> form;
  QStringList messages;
};

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void registersAndDeletesCommonServers() {
    // No servers at start. The dialog registers through the form's client.
    TShell shell({});
    TAddCSForm dialog(shell.form->Client());
    QObject::connect(&dialog, &TAddCSForm::Message, [&](const QString& t) { shell.messages << t; });
    QTest::keyClicks(dialog.HostEdit(), "srv");
    // The port field rejects the letter: "8a0" leaves "80", Backspace makes it "8", and the next
    // "0" gives "80" again.
    QTest::keyClicks(dialog.PortEdit(), "8a0");
    QTest::keyClick(dialog.PortEdit(), Qt::Key_Backspace);
    QTest::keyClicks(dialog.PortEdit(), "0");
    QCOMPARE(dialog.PortEdit()->text(), QStringLiteral("80"));
    dialog.AddButton()->click();
    dialog.SslBox()->setChecked(true);
    dialog.AddButton()->click();
    dialog.AddButton()->click();
    QCOMPARE(shell.messages, QStringList{"Common Server https://srv:80/soap/VYLCommonWS already used!"});
    QCOMPARE(shell.form->Client().CSURLs(),
             (TArrayOfURL{"http://srv:80/soap/VYLCommonWS", "https://srv:80/soap/VYLCommonWS"}));

    // Delete: nothing selected, then a placeholder item: nothing happens.
    shell.form->ListStructForm()->Init();
    shell.Tree()->setCurrentItem(nullptr);
    shell.form->DeleteCommonServerClick();
    // NoUpdate makes the placeholder child current without selecting it.
    shell.Tree()->setCurrentItem(shell.Server(0)->child(0), 0, QItemSelectionModel::NoUpdate);
    shell.form->DeleteCommonServerClick();
    // Neither delete call removed anything: both servers remain.
    QCOMPARE(shell.Tree()->topLevelItemCount(), 2);

    // A key added by hand, then a deletion in the middle: the next key must not replace url3.
    TIniFile(shell.form->IniPath()).WriteString("CS", "url3", "http://third:1/soap/VYLCommonWS");
    // Selecting the server expands it, and its name cannot be resolved: wait until that load gave up.
    shell.Tree()->setCurrentItem(shell.Server(1));
    QTRY_VERIFY_WITH_TIMEOUT(shell.Idle(), 15000);
    // Deletes the https server, url2. url3 was written only to the INI, so the tree is left with
    // the one http server.
    shell.form->DeleteCommonServerClick();
    QCOMPARE(shell.Tree()->topLevelItemCount(), 1);
    TAddCSForm second(shell.form->Client());
    QTest::keyClicks(second.HostEdit(), "new");
    QTest::keyClicks(second.PortEdit(), "9");
    second.AddButton()->click();
    // The new key is url4, one past the highest key present, so the hand-written url3 survives and
    // url2 stays unused.
    const TIniFile reread(shell.form->IniPath());
    QCOMPARE(reread.ReadSection("CS"), (std::vector<std::string>{"url1", "url3", "url4"}));
    QCOMPARE(reread.ReadString("CS", "url3", ""), std::string("http://third:1/soap/VYLCommonWS"));
    QCOMPARE(reread.ReadString("CS", "url4", ""), std::string("http://new:9/soap/VYLCommonWS"));
    // The client's list holds only URLs it registered, so the hand-added url3 is absent.
    QCOMPARE(shell.form->Client().CSURLs(),
             (TArrayOfURL{"http://srv:80/soap/VYLCommonWS", "http://new:9/soap/VYLCommonWS"}));
    const auto log = shell.LogBodies();
    QVERIFY(std::find(log.begin(), log.end(),
                      "[LOG] Common Server is removed, url = https://srv:80/soap/VYLCommonWS") != log.end());
  }

  void browserListsMastersFirstAndReloadsOnEveryExpansion() {
    // The names come back unordered, and the browser must list A-Master first.
    sim::TCsSim server(Nodes({"b-slave", "A-Master", "c"}));
    server.Start();
    sim::TCsSim empty(Nodes({}));
    empty.Start();
    TShell shell({server.URL(), empty.URL()});
    QTreeWidget* tree = shell.Tree();
    // Before expansion each server has one child with empty text, a placeholder.
    QCOMPARE(shell.Server(0)->childCount(), 1);
    QCOMPARE(shell.Server(0)->child(0)->text(0), QString());

    TShell::Click(tree, shell.Server(0));
    QTRY_VERIFY(shell.Idle() && shell.Server(0)->child(0)->text(0) == "A-Master");
    QCOMPARE(shell.Server(0)->child(1)->text(0), QStringLiteral("b-slave"));
    QCOMPARE(shell.Server(0)->child(2)->text(0), QStringLiteral("c"));
    // Collapsing and expanding again fetches the list once more, so the server sees two requests.
    shell.Server(0)->setExpanded(false);
    shell.Server(0)->setExpanded(true);
    QTRY_VERIFY(shell.Idle());
    QCOMPARE(server.Requests().size(), size_t{2});

    TShell::Click(tree, shell.Server(1));
    // A server without nodes shows one row carrying NotFoundText.
    QTRY_VERIFY(shell.Idle() && shell.Server(1)->childCount() == 1 &&
                shell.Server(1)->child(0)->text(0) == QString::fromLatin1(NotFoundText));
    // Its cross is drawn at the screen's pixel ratio, sharp at 200 %.
    QCOMPARE(shell.Server(1)->child(0)->icon(0).pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
    QVERIFY(!shell.Server(0)->isExpanded());  // one Common Server open at a time
    // Clicking that row opens no window and adds no toolbar button.
    TShell::Click(tree, shell.Server(1)->child(0));
    QVERIFY(shell.NodeWindows().isEmpty());
    QVERIFY(shell.NodeButtons().isEmpty());

    // A dead Common Server gets one row that says it was not loaded, and no node.
    shell.form->Client().AddCSURL("http://127.0.0.1:1/soap/VYLCommonWS");
    shell.form->ListStructForm()->Init();
    TShell::Click(tree, shell.Server(2));
    QTRY_VERIFY(shell.Idle());
    QCOMPARE(shell.Server(2)->childCount(), 1);
    QVERIFY(shell.Server(2)->child(0)->text(0).startsWith(QString::fromLatin1(NotLoadedPrefix)));
    // The row has no node record, so there is nothing to open from it.
    QVERIFY(!TListStructForm::RecordOf(shell.Server(2)->child(0)));
  }

  void nodeWindowsAndTheirButtons() {
    sim::TCsSim server(Nodes({"MASTER_1", "slave"}));
    server.Start();
    TShell shell({server.URL()});
    TShell::Click(shell.Tree(), shell.Server(0));
    QTRY_VERIFY(shell.Idle() && shell.Server(0)->child(0)->text(0) == "MASTER_1");
    QTreeWidgetItem* master = shell.Server(0)->child(0);
    // Clicking master, slave and master again opens two windows, not three: the second click on
    // master reactivates its window. The buttons keep the order in which the windows opened.
    TShell::Click(shell.Tree(), master);
    TShell::Click(shell.Tree(), shell.Server(0)->child(1));
    TShell::Click(shell.Tree(), master);
    QCOMPARE(shell.NodeButtons(), (QStringList{"MASTER_1", "slave"}));
    QCOMPARE(shell.NodeWindows().size(), 2);
    QCOMPARE(shell.form->MdiArea()->activeSubWindow()->widget(), shell.NodeWindows().at(0));
    TStructForm* window = shell.NodeWindows().at(0);
    QCOMPARE(window->GuidField()->text(), QStringLiteral("{GUID-MASTER_1}"));
    // The button's tooltip is the node's GUID.
    QCOMPARE(shell.form->StructToolBar()->actions().at(0)->toolTip(), QStringLiteral("{GUID-MASTER_1}"));
    // Holds a second reference to the window's record so its use count can be checked after the
    // tree is rebuilt.
    const TServiceDataPtr record = window->ServiceData;

    // The record outlives the rebuilt tree.
    shell.form->ListStructForm()->Init();
    QCOMPARE(window->ServiceData->FSName, std::string("MASTER_1"));
    // Both the window and this local still hold the record.
    QVERIFY(record.use_count() >= 2);

    shell.form->SubWindowOf(window)->close();
    // Closing the sub-window removes its button after event processing, hence the wait.
    QTRY_COMPARE(shell.NodeButtons(), QStringList{"slave"});
    QCOMPARE(shell.NodeWindows().size(), 1);
  }

  void groupDialogTicksAndStartsTickedNodesOnly() {
    sim::TCsSim server(Nodes({"A", "B", "C"}));
    server.Start();
    TShell shell({server.URL()});
    TShell::Click(shell.Tree(), shell.Server(0));
    QTRY_VERIFY(shell.Idle() && shell.Server(0)->childCount() == 3);

    // With a node selected, Group settings refuses with a message, since it acts on a Common
    // Server.
    shell.Tree()->setCurrentItem(shell.Server(0)->child(0));
    shell.form->GroupSettingsClick();
    QCOMPARE(shell.messages, QStringList{"Please, Select Common server!"});
    shell.Tree()->setCurrentItem(shell.Server(0));
    shell.form->GroupSettingsClick();
    TSelectGroupForm* dialog = shell.form->SelectGroupForm();
    QTRY_VERIFY(shell.Idle() && dialog->Grid()->rowCount() == 3);
    QVERIFY(dialog->isVisible());

    QTableWidget* grid = dialog->Grid();
    // Column 1 holds the tick boxes, and its centre is the click target.
    auto tickCell = [&](int row) { return grid->visualRect(grid->model()->index(row, 1)).center(); };
    // Only the plain left click on row 0 ticks. The shift click, the right click and the click on
    // column 0 of row 2 leave their rows as they were.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, tickCell(0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, tickCell(1));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, tickCell(1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(2, 0)).center());
    QCOMPARE(dialog->GetChecedList(), std::vector<std::string>{"A"});
    // Through the window system, as a real double click arrives: press, release, press, double click,
    // release.
    QTest::mouseDClick(dialog->windowHandle(), Qt::LeftButton, {},
                       grid->viewport()->mapTo(dialog, tickCell(2)));
    QCOMPARE(dialog->GetChecedList(), (std::vector<std::string>{"A", "C"}));
    // A single click on C unticks it again, so Start sends A alone.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, tickCell(2));

    server.ClearRequests();
    dialog->StartButton()->click();
    QTRY_VERIFY(shell.Idle());
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), size_t{1});
    // One sQEL_START request, for A's GUID.
    QCOMPARE(requests[0].StructureName, std::string("sQEL_START"));
    QCOMPARE(requests[0].FSGUID, std::string("{GUID-A}"));
    QCOMPARE(shell.LogBodies().back(), std::string("[LOG] A answer: message - Replication started"));

    // Select all ticks every row, then Invert clears them all, leaving nothing ticked.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() == "Select all") b->click();
    }
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() == "Invert") b->click();
    }
    QVERIFY(dialog->GetChecedList().empty());
  }

  void failingNodeIsLoggedAndTheOthersStillGetRequests() {
    sim::TCsSim server(Nodes({"A", "B", "C"}));
    sim::TSimBehaviour broken;
    // B answers with HTTP 500, while A and C answer normally.
    broken.HttpStatus = 500;
    server.SetNodeBehaviour("{GUID-B}", broken);
    server.Start();
    TShell shell({server.URL()});
    TSelectGroupForm* dialog = shell.OpenGroupDialogAllTicked(3);
    QVERIFY(dialog != nullptr);
    server.ClearRequests();
    dialog->StopButton()->click();
    QTRY_VERIFY(shell.Idle());
    const auto requests = server.Requests();
    // The failure does not stop the run: C is still asked, third in order.
    QCOMPARE(requests.size(), size_t{3});
    QCOMPARE(requests[2].FSGUID, std::string("{GUID-C}"));
    const auto log = shell.LogBodies();
    // The last four log lines are A's answer, the exception entry, the summary error for B, then
    // C's answer.
    const std::vector<std::string> tail(log.end() - 4, log.end());
    QCOMPARE(tail[0], std::string("[LOG] A answer: message - Replication stopped"));
    QVERIFY(tail[1].rfind("[ERR]  > Module: GroupForm > Action: \"Get CS Answer\" > Class: ETransport", 0) ==
            0);
    QCOMPARE(tail[2], std::string("[ERR] Stop of B failed: HTTP status 500"));
    QCOMPARE(tail[3], std::string("[LOG] C answer: message - Replication stopped"));
  }

  void groupActionCanBeCancelledBetweenNodes() {
    sim::TCsSim server(Nodes({"A", "B", "C"}));
    server.Start();
    TShell shell({server.URL()});
    TSelectGroupForm* dialog = shell.OpenGroupDialogAllTicked(3);
    QVERIFY(dialog != nullptr);
    sim::TSimBehaviour slow;
    // Each answer waits 400 ms, so the run is still busy right after the click.
    slow.DelayMs = 400;
    server.SetBehaviour(slow);
    server.ClearRequests();
    dialog->StartButton()->click();
    QVERIFY(shell.form->Jobs().Busy());
    QVERIFY(!dialog->StartButton()->isEnabled());  // no second action while one runs
    // The server list must not change under the action: every way to add or delete a server waits.
    int serverListActions = 0;
    for (QAction* a : shell.form->findChildren<QAction*>()) {
      if (!a->text().contains(QStringLiteral(" CS")) && !a->text().contains(QStringLiteral("Common Server")))
        continue;
      // Four actions mention " CS" or "Common Server", and each must stay disabled while the run
      // lasts.
      ++serverListActions;
      QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    }
    QCOMPARE(serverListActions, 4);
    QTRY_VERIFY(server.Requests().size() == 1);
    // Cancels after the first request. The runner stops between nodes, so fewer than three
    // requests are sent.
    shell.form->Jobs().Cancel();
    QTRY_VERIFY(shell.Idle());
    QVERIFY(server.Requests().size() < 3);
    // Once idle, the " CS" actions are enabled again.
    for (QAction* a : shell.form->findChildren<QAction*>()) {
      if (a->text().contains(QStringLiteral(" CS"))) QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    }
  }

  void exportModeReturnsTickedNodesOfTheFreshList() {
    sim::TCsSim server(Nodes({"slave-1", "MASTER", "slave-2"}));
    server.Start();
    TShell shell({server.URL()});
    // The last argument, true, puts the dialog into export mode: Export shows and Start is hidden.
    TSelectGroupForm dialog(&shell.form->Client(), shell.form->Jobs(), shell.form->ListStructForm(), true);
    QVERIFY(!dialog.StartButton()->isVisibleTo(&dialog));
    QVERIFY(dialog.ExportButton()->isVisibleTo(&dialog));
    dialog.PrepareList(QString::fromStdString(server.URL()));
    QTRY_VERIFY(shell.Idle() && dialog.Grid()->rowCount() == 3);
    dialog.ExportButton()->click();
    // Export with nothing ticked still accepts the dialog, with an empty result.
    QTRY_VERIFY(shell.Idle() && dialog.result() == QDialog::Accepted);
    QVERIFY(dialog.GetSelectFSList().empty());  // nothing ticked

    dialog.PrepareList(QString::fromStdString(server.URL()));
    QTRY_VERIFY(shell.Idle() && dialog.Grid()->rowCount() == 3);
    for (int row = 0; row < 3; ++row) dialog.SetTicked(row, true);
    // slave-2 is gone by the time the list is fetched anew.
    server.SetNodeListPacket(
        "<P><DATAOUT><DATASET><DATAPACKET><ROWDATA><ROW FS_NAME=\"slave-1\" FS_GUID=\"{S1}\"/>"
        "<ROW FS_NAME=\"MASTER\" FS_GUID=\"{M}\"/></ROWDATA></DATAPACKET></DATASET></DATAOUT></P>");
    // Export fetches the list again and keeps only the ticked nodes still present, with GUIDs from
    // the fresh packet. So slave-2 drops out and MASTER's GUID is "{M}".
    dialog.ExportButton()->click();
    QTRY_VERIFY(shell.Idle());
    const TNodeList selected = dialog.GetSelectFSList();
    QCOMPARE(selected.size(), size_t{2});
    // MASTER comes before slave-1 although the packet lists slave-1 first.
    QCOMPARE(selected[0].first, std::string("MASTER"));
    QCOMPARE(selected[0].second->FSGUID, std::string("{M}"));
    QCOMPARE(selected[1].first, std::string("slave-1"));
  }

  void viewerShowsTheTailOfALongLog() {
    TShell shell({});
    // Level 4 is written with the "[LOG]" tag, as the expected lines show.
    for (int i = 0; i < 10000; ++i) WriteLog(4, "entry " + std::to_string(i), 0);
    QPlainTextEdit* memo = shell.form->LogForm()->LogMemo();
    QTRY_VERIFY(memo->toPlainText().contains("[LOG] entry 9999\n"));
    const QStringList lines = memo->toPlainText().split('\n');
    // The viewer shows entries 9899 through 9999, which is 101 lines. The trailing newline adds an
    // empty last piece to the split.
    QCOMPARE(lines.size(), 102);  // 101 lines and the empty one below them
    QVERIFY(lines.first().endsWith("[LOG] entry 9899"));
    QCOMPARE(lines.last(), QString());
  }

  void colorsAndAbout() {
    // The INI colour keeps red in the low byte, green in the next and blue in the third. So
    // 192|(220<<8)|(192<<16) is RGB(192, 220, 192), and 0x000000FF is pure red.
    QCOMPARE(DecodeIniColor(192 | (220 << 8) | (192 << 16)), QColor(192, 220, 192));
    QCOMPARE(DecodeIniColor(0x000000FF), QColor(255, 0, 0));
    // Here a high byte of 0xFF selects a system colour indexed by the low byte: 0xFF00001C gives
    // SystemColor(28).
    QCOMPARE(DecodeIniColor(static_cast<int32_t>(0xFF00001Cu)), SystemColor(28));
    test::TTempDir dir;
    // Master is written in hex with a $ prefix: $0000FF00 puts 255 in the green byte, giving (0,
    // 255, 0). Slave is decimal: -16777188 is 0xFF00001C as a 32-bit value, so system colour 28
    // again.
    test::WriteBytes(dir.File("c.ini"), "[Color]\nMaster=$0000FF00\nSlave=-16777188\n");
    TEditorPropertyFrom colors;
    colors.LoadColors(dir.File("c.ini"));
    QCOMPARE(colors.MasterColor(), QColor(0, 255, 0));
    QCOMPARE(colors.SlaveColor(), SystemColor(28));
    // A missing file resets the slave colour to (192, 220, 192), the value the first case decodes.
    colors.LoadColors(dir.File("missing.ini"));
    QCOMPARE(colors.SlaveColor(), QColor(192, 220, 192));
    QCOMPARE(AboutText(), QStringLiteral("QEL8 manager  v 8.0.0.1"));
  }
};

}  // namespace qel

// QTEST_MAIN creates the application and runs each private slot in declaration order.
QTEST_MAIN(qel::ShellTest)
#include "ShellTest.moc"
