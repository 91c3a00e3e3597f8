// The node browser, the main window's server actions and layout, and the "Add Common Server" dialog,
// offscreen against the stand-in Common Server.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <functional>

#include "CsSim.h"
#include "DemoProgram.h"
#include "app/AddCSForm.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/SelectGroupForm.h"
#include "app/node/StructForm.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "protocol/IniFile.h"
#include "protocol/QEL8Client.h"
#include "protocol/ServerLabels.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using TState = TListStructForm::TServerState;

// A URL on which nothing listens: the port of a stand-in that was started and stopped again.
std::string DeadURL() {
  // Starting binds a port and yields a URL; stopping releases it, so requests to that URL find no
  // listener.
  sim::TCsSim gone(test::NamedNodes({}));
  gone.Start();
  const std::string url = gone.URL();
  gone.Stop();
  return url;
}

// One program with its own folder, INI file and log, and the Common Servers given.
struct TProgram {
  // For urls {u1, u2} and 400 ms this writes "[CS]" with url1=u1 and url2=u2, then "[CONNECTION]"
  // with ReceiveTimeout=400. An empty list writes no [CS] section at all, which the empty-tree
  // tests check.
  explicit TProgram(const std::vector<std::string>& urls, int receiveTimeoutMs = 5000) {
    std::string ini;
    if (!urls.empty()) ini += "[CS]\n";
    for (size_t i = 0; i < urls.size(); ++i) ini += "url" + std::to_string(i + 1) + "=" + urls[i] + "\n";
    ini += "[CONNECTION]\nConnectTimeout=5000\nReceiveTimeout=" + std::to_string(receiveTimeoutMs) +
           "\nSendTimeout=5000\n";
    test::WriteBytes(dir.File("qel8manager.ini"), ini);
    form = std::make_unique<TClientForm>(dir.File("qel8manager"));
    // Message boxes are collected here instead of blocking, so a test proves that no box appeared
    // by finding messages empty.
    form->ShowMessage = [this](const QString& text) { messages << text; };
    form->show();
    form->activateWindow();
  }
  // Closes the window before destroying it, so the form's close handling runs on a live form;
  // members go in reverse order, so the form is gone before dir.
  ~TProgram() {
    form->close();
    form.reset();
  }
  TListStructForm* Browser() const { return form->ListStructForm(); }
  QTreeWidget* Tree() const { return Browser()->StructTree(); }
  QTreeWidgetItem* Server(int i) const { return Tree()->topLevelItem(i); }
  // Scrolling first puts the item inside the viewport, so the centre of its visual rectangle is a
  // point a real click can hit and the tree's own selection and expansion handling runs.
  void Click(QTreeWidgetItem* item) const {
    Tree()->scrollToItem(item);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(item).center());
  }
  // Loads run as jobs on the form's runner, so tests poll this with QTRY instead of waiting a
  // fixed time.
  bool Idle() const { return !form->Jobs().Busy(); }
  QStringList Children(int server) const {
    QStringList out;
    for (int i = 0; i < Server(server)->childCount(); ++i) out << Server(server)->child(i)->text(0);
    return out;
  }
  // Cuts a 25-character prefix from each line so tests compare bodies such as "[LOG] ..."; lines
  // of 25 characters or fewer are kept whole.
  std::vector<std::string> LogBodies() const {
    std::vector<std::string> out;
    for (const auto& l : ReadAllLines(AppLog()->CurrentFileName()))
      out.push_back(l.size() > 25 ? l.substr(25) : l);
    return out;
  }
  // Callers call trigger() on the result without checking, so the text must match an existing
  // action exactly.
  QAction* ToolButton(const QString& text) const {
    for (QAction* a : form->findChildren<QAction*>()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }
  // Counts only subwindows holding a TStructForm, so the browser and any other MDI children are
  // not counted.
  int NodeWindows() const {
    int n = 0;
    for (QMdiSubWindow* sub : form->MdiArea()->subWindowList())
      n += qobject_cast<TStructForm*>(sub->widget()) ? 1 : 0;
    return n;
  }

  test::TTempDir dir;
  std::unique_ptr<TClientForm> form;
  QStringList messages;
};

}  // namespace

class BrowserTest : public QObject {
  Q_OBJECT

 private slots:
  // kind selects the failure in the switch below; the empty reason of the last row matches any
  // failure, since every string contains "".
  void failedListIsLabelledWithItsReason_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");  // a part of the failure text the user must be able to read
    QTest::newRow("refused") << 0 << "Connection to ";
    QTest::newRow("time-out") << 1 << "Receive time-out after 400 ms";
    QTest::newRow("HTTP status") << 2 << "HTTP error 503";
    QTest::newRow("SOAP fault") << 3 << "Node registry is offline";
    QTest::newRow("undecodable answer") << 4 << "";
  }
  void failedListIsLabelledWithItsReason() {
    QFETCH(int, kind);
    QFETCH(QString, reason);
    auto server = std::make_unique<sim::TCsSim>(test::NamedNodes({"MASTER_A", "slave_B"}));
    server->Start();
    const QString url = QString::fromStdString(server->URL());
    // A 400 ms receive time-out, so the 1500 ms delay of kind 1 exceeds it and yields "Receive
    // time-out after 400 ms".
    TProgram program({server->URL()}, 400);
    QTreeWidgetItem* item = program.Server(0);
    QCOMPARE(item->toolTip(0), url);
    QCOMPARE(program.Tree()->toolTip(), QStringLiteral("List of structures"));
    program.Click(item);
    // A first load must succeed, so the failure afterwards has real nodes to replace.
    QTRY_VERIFY(program.Idle() && program.Children(0) == (QStringList{"MASTER_A", "slave_B"}));

    sim::TSimBehaviour broken;
    switch (kind) {
      case 0:
        server->Stop();
        break;
      case 1:
        broken.DelayMs = 1500;
        break;
      case 2:
        broken.HttpStatus = 503;
        break;
      case 3:
        broken.Fault = "Node registry is offline";
        break;
      default:
        broken.Garbage = true;
        break;
    }
    // Kind 0 fails by stopping the server, so only the other kinds need a behaviour.
    if (kind != 0) server->SetBehaviour(broken);
    // The spy starts before the re-expansion, so it counts exactly the one ListLoaded of this
    // load.
    QSignalSpy applied(program.Browser(), &TListStructForm::ListLoaded);
    // Collapsing and expanding again starts a fresh load of the node list.
    item->setExpanded(false);
    item->setExpanded(true);
    QTRY_VERIFY_WITH_TIMEOUT(program.Idle() && applied.size() == 1, 10000);

    // The stale nodes are gone; one row says why, and it opens nothing.
    QCOMPARE(item->childCount(), 1);
    QTreeWidgetItem* row = item->child(0);
    QVERIFY(row->text(0).startsWith(QString::fromLatin1(NotLoadedPrefix)));
    QVERIFY2(!row->text(0).contains(url), qPrintable(row->text(0)));  // the branch names the server already
    // The row carries no node record, which is why clicking it further down opens no node window.
    QVERIFY(!TListStructForm::RecordOf(row));
    QCOMPARE(TListStructForm::StateOf(item), TState::ssFailed);
    const QString failure = TListStructForm::FailureOf(item);
    QVERIFY(!failure.isEmpty());
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    // The server's tooltip is its URL, a line break, then "Node list not loaded: " and the failure
    // text.
    QCOMPARE(item->toolTip(0), url + "\nNode list not loaded: " + failure);
    QCOMPARE(row->toolTip(0), failure);
    program.Click(row);
    QCOMPARE(program.NodeWindows(), 0);

    // The client's lines stay; one more gives the reason.
    const auto log = program.LogBodies();
    // Searching from the end finds the latest Finish line, that of this load. On a reverse
    // iterator finish - 1 is the next line in file order, so the check before rules out Finish
    // being the last line.
    const auto finish =
        std::find(log.rbegin(), log.rend(), "[LOG] Finish \"Get QEL8 services list\", code - 1");
    QVERIFY(finish != log.rend());
    QVERIFY(finish != log.rbegin());
    const std::string expected = "[LOG] Node list of " + url.toStdString() + " not loaded: ";
    QVERIFY2((finish - 1)->rfind(expected, 0) == 0, (finish - 1)->c_str());

    // A stopped server is not restarted, so recovery is checked only for the other kinds.
    if (kind == 0) return;
    // The server is back: the next expansion shows its nodes and nothing of the failure.
    server->SetBehaviour({});
    item->setExpanded(false);
    item->setExpanded(true);
    QTRY_VERIFY_WITH_TIMEOUT(program.Idle() && program.Children(0) == (QStringList{"MASTER_A", "slave_B"}),
                             10000);
    QCOMPARE(TListStructForm::StateOf(item), TState::ssLoaded);
    QCOMPARE(item->toolTip(0), url);
  }

  void serverActionsNeedAVisibleSelection() {
    sim::TCsSim first(test::NamedNodes({"A"}));
    sim::TCsSim second(test::NamedNodes({"B"}));
    first.Start();
    second.Start();
    TProgram program({first.URL(), second.URL()});
    QVERIFY(QTest::qWaitForWindowActive(program.form.get()));

    // A current item without highlight, as Qt leaves one after focus changes or removed rows.
    program.Tree()->setCurrentItem(program.Server(1), 0, QItemSelectionModel::NoUpdate);
    QVERIFY(program.Browser()->SelectedItem() == nullptr);
    program.ToolButton("Delete CS")->trigger();
    program.ToolButton("Group settings")->trigger();
    QCOMPARE(program.Tree()->topLevelItemCount(), 2);
    QVERIFY(program.messages.isEmpty());
    QVERIFY(!program.form->SelectGroupForm()->isVisible());
    // No request reached either server: the actions neither expanded nor loaded anything.
    QVERIFY(first.Requests().empty() && second.Requests().empty());  // nothing expanded or loaded either

    // A node selected in a branch the user closed is not visible either.
    program.Click(program.Server(0));
    QTRY_VERIFY(program.Idle() && program.Children(0) == QStringList{"A"});
    program.Click(program.Server(0)->child(0));
    QCOMPARE(program.NodeWindows(), 1);
    // Collapsing hides the selected node, so Group settings again finds no visible selection.
    program.Server(0)->setExpanded(false);
    program.ToolButton("Group settings")->trigger();
    QVERIFY(program.messages.isEmpty());
    QVERIFY(!program.form->SelectGroupForm()->isVisible());

    // The selected server goes; the rebuilt tree leaves the other one closed and asks its server nothing.
    program.Click(program.Server(1));
    QTRY_VERIFY(program.Idle() && program.Children(1) == QStringList{"B"});
    // Cleared here, so any request to first after the deletion shows up in the check further down.
    first.ClearRequests();
    program.ToolButton("Delete CS")->trigger();
    // Server 1 was selected, so the second URL is the one removed from the client's list.
    QCOMPARE(program.form->Client().CSURLs(), TArrayOfURL{first.URL()});
    QCOMPARE(program.Tree()->topLevelItemCount(), 1);
    // Focus coming back gives Qt's tree a current item of its own choice, without highlight.
    program.Tree()->clearFocus();
    program.Tree()->setFocus(Qt::TabFocusReason);
    // Gives a load triggered by the focus change time to send its request before the test checks
    // that none arrived.
    QTest::qWait(300);
    QVERIFY(program.Idle());
    QVERIFY(first.Requests().empty());
    QVERIFY(!program.Server(0)->isExpanded());
    QCOMPARE(TListStructForm::StateOf(program.Server(0)), TState::ssNotLoaded);
    // An unloaded, collapsed server keeps a single child with empty text.
    QCOMPARE(program.Children(0), QStringList{QString()});
    QVERIFY(program.Browser()->SelectedItem() == nullptr);
    program.ToolButton("Delete CS")->trigger();
    QCOMPARE(program.Tree()->topLevelItemCount(), 1);
  }

  void slowServerKeepsTheOthersUsable() {
    sim::TCsSim slow(test::NamedNodes({"S"}));
    sim::TSimBehaviour late;
    // 4000 ms of delay under a 10000 ms receive time-out: the request stays pending rather than
    // failing while the test goes on.
    late.DelayMs = 4000;
    slow.SetBehaviour(late);
    slow.Start();
    sim::TCsSim fast(test::NamedNodes({"F1", "F2"}));
    fast.Start();
    TProgram program({slow.URL(), fast.URL()}, 10000);

    program.Click(program.Server(0));
    // Waiting until the server has the request fixes the point at which the state must read
    // ssLoading.
    QTRY_VERIFY(slow.Requests().size() == 1);
    QCOMPARE(TListStructForm::StateOf(program.Server(0)), TState::ssLoading);
    QVERIFY(program.Children(0).at(0).startsWith("Loading"));
    QVERIFY(program.Tree()->isEnabled());
    QVERIFY(!program.ToolButton("Delete CS")->isEnabled());  // the server list stays as the job found it

    // Choosing the other server closes the slow one and gives up its load instead of waiting behind it.
    program.Click(program.Server(1));
    // The 3000 ms limit is shorter than the slow server's 4000 ms delay, so passing shows the fast
    // load did not wait behind it.
    QTRY_VERIFY_WITH_TIMEOUT(program.Idle() && program.Children(1) == (QStringList{"F1", "F2"}), 3000);
    QVERIFY(!program.Server(0)->isExpanded());
    QCOMPARE(TListStructForm::StateOf(program.Server(0)), TState::ssNotLoaded);
    QCOMPARE(program.Children(0), QStringList{QString()});
    QVERIFY(program.ToolButton("Delete CS")->isEnabled());

    // Another action holds the runner: an expanded server waits its turn and says so, then loads.
    std::atomic<bool> release{false};
    // The job spins until release is set, holding the runner; release is captured by reference and
    // lives until the Idle wait below, after the job has ended.
    QVERIFY(program.form->Jobs().Run("other action", program.form.get(),
                                     [&release] {
                                       while (!release.load()) QThread::msleep(5);
                                     },
                                     {}));
    fast.ClearRequests();
    program.Server(1)->setExpanded(false);
    program.Server(1)->setExpanded(true);
    // With the runner held, the expansion is queued and the server reads ssWaiting.
    QCOMPARE(TListStructForm::StateOf(program.Server(1)), TState::ssWaiting);
    QCOMPARE(program.Children(1), (QStringList{"F1", "F2"}));  // the last list stays usable meanwhile
    QVERIFY(program.Server(1)->toolTip(0).startsWith(QString::fromStdString(fast.URL()) + "\nWaiting"));
    // Closed again before its turn: it leaves the queue.
    program.Server(1)->setExpanded(false);
    // Leaving the queue restores ssLoaded, since the last list was kept.
    QCOMPARE(TListStructForm::StateOf(program.Server(1)), TState::ssLoaded);
    program.Server(1)->setExpanded(true);
    // Expanded again while the runner is still held, so no request may reach the fast server yet.
    QTest::qWait(100);
    QVERIFY(fast.Requests().empty());
    release = true;
    // Exactly one request after release shows the dropped wait did not also run alongside the new
    // one.
    QTRY_VERIFY(program.Idle() && fast.Requests().size() == 1);
    QTRY_COMPARE(TListStructForm::StateOf(program.Server(1)), TState::ssLoaded);
  }

  void emptyTreeShowsAHintThatIsNotAServer() {
    TProgram program({});
    QCOMPARE(program.Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* hint = program.Server(0);
    QCOMPARE(hint->text(0), QString::fromUtf8("No Common Server \u2014 use Add CS"));
    QCOMPARE(hint->childCount(), 0);
    // Clicking the hint selects nothing, so the actions below have no server to act on.
    program.Click(hint);
    QVERIFY(!hint->isSelected());
    QVERIFY(program.Browser()->SelectedItem() == nullptr);
    program.ToolButton("Delete CS")->trigger();
    program.ToolButton("Group settings")->trigger();
    QVERIFY(program.messages.isEmpty());
    QCOMPARE(program.NodeWindows(), 0);
    // TProgram wrote no [CS] section for an empty list, and nothing since has added one.
    QVERIFY(TIniFile(program.form->IniPath()).ReadSection("CS").empty());

    // Registering a server replaces the hint; deleting the last one brings it back.
    const std::string url = DeadURL();
    TAddCSForm dialog(program.form->Client());
    // Connected so that registration rebuilds the tree, which replaces the hint.
    QObject::connect(&dialog, &TAddCSForm::Registered, program.Browser(), &TListStructForm::Init);
    dialog.HostEdit()->setText("127.0.0.1");
    dialog.PortEdit()->setText(QString::fromStdString(url.substr(17, url.find('/', 17) - 17)));
    dialog.AddButton()->click();
    QCOMPARE(program.Tree()->topLevelItemCount(), 1);
    // The registered URL equals the one the port came from, host, port and path included.
    QCOMPARE(program.Server(0)->text(0), QString::fromStdString(url));
    program.Tree()->setCurrentItem(program.Server(0));
    // Making the server current may start a load against the dead URL, which must finish before
    // deleting.
    QTRY_VERIFY(program.Idle());
    program.ToolButton("Delete CS")->trigger();
    QCOMPARE(program.Server(0)->text(0), QString::fromUtf8(NoServerHintText));
  }

  // Ports from 1 to 65535 are taken as typed, leading zeros included; an empty port is accepted
  // and leaves nothing between the colon and the path.
  void addCSRefusesAddressesThatCannotWork_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("url");  // empty: refused
    QTest::newRow("empty host") << ""
                                << "80"
                                << "";
    QTest::newRow("blank host") << "  "
                                << "80"
                                << "";
    QTest::newRow("port 0") << "srv"
                            << "0"
                            << "";
    QTest::newRow("port 65536") << "srv"
                                << "65536"
                                << "";
    QTest::newRow("port 127001") << "srv"
                                 << "127001"
                                 << "";
    QTest::newRow("pasted letters") << "srv"
                                    << "8o"
                                    << "";
    QTest::newRow("port 1") << "srv"
                            << "1"
                            << "http://srv:1/soap/VYLCommonWS";
    QTest::newRow("port 65535") << "srv"
                                << "65535"
                                << "http://srv:65535/soap/VYLCommonWS";
    QTest::newRow("leading zeros") << "srv"
                                   << "00080"
                                   << "http://srv:00080/soap/VYLCommonWS";
    QTest::newRow("no port") << "srv"
                             << ""
                             << "http://srv:/soap/VYLCommonWS";
  }
  void addCSRefusesAddressesThatCannotWork() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, url);
    TProgram program({});
    TAddCSForm dialog(program.form->Client());
    QSignalSpy registered(&dialog, &TAddCSForm::Registered);
    dialog.HostEdit()->setText(host);
    dialog.PortEdit()->setText(port);  // as pasted: the key filter does not see it
    dialog.AddButton()->click();
    if (url.isEmpty()) {
      QVERIFY(!dialog.Problem().isEmpty());
      QVERIFY(registered.isEmpty());
      QVERIFY(program.form->Client().CSURLs().empty());
      QVERIFY(TIniFile(program.form->IniPath()).ReadSection("CS").empty());
      QVERIFY(program.messages.isEmpty());  // said inside the dialog, not in a box
    } else {
      QCOMPARE(dialog.Problem(), QString());
      QCOMPARE(registered.size(), 1);
      QCOMPARE(program.form->Client().CSURLs(), TArrayOfURL{url.toStdString()});
    }
  }

  // The same dialog driven by keys only, as opened from the main window.
  void addCSDialogKeysAndCancel() {
    TProgram program({});
    program.form->AddCommonServerClick();
    TAddCSForm* dialog = program.form->findChild<TAddCSForm*>();
    QVERIFY(dialog != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QSignalSpy registered(dialog, &TAddCSForm::Registered);
    // Return after the host goes on to the port; it registers nothing half typed.
    dialog->HostEdit()->setFocus();
    QTest::keyClicks(dialog->HostEdit(), "srv");
    // Return in the host field moves focus to the port instead of registering.
    QTest::keyClick(dialog->HostEdit(), Qt::Key_Return);
    QVERIFY(registered.isEmpty());
    QVERIFY(dialog->PortEdit()->hasFocus());
    QTest::keyClicks(dialog->PortEdit(), "0");
    // Port 0 is refused by Return as by the Add button, and the dialog shows why.
    QTest::keyClick(dialog->PortEdit(), Qt::Key_Return);
    QVERIFY(registered.isEmpty());
    QVERIFY(!dialog->Problem().isEmpty());
    // Removes the "0", leaving the port empty.
    QTest::keyClick(dialog->PortEdit(), Qt::Key_Backspace);
    QCOMPARE(dialog->Problem(), QString());  // editing clears the complaint
    QTest::keyClicks(dialog->PortEdit(), "8080");
    // The guard turns null once the dialog is deleted; QTRY allows the deletion to be deferred to
    // the event loop.
    QPointer<TAddCSForm> guard(dialog);
    dialog->CancelButton()->click();
    QTRY_VERIFY(guard.isNull());
    QVERIFY(registered.isEmpty());
    QVERIFY(program.form->Client().CSURLs().empty());

    program.form->AddCommonServerClick();
    dialog = program.form->findChild<TAddCSForm*>();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    dialog->HostEdit()->setText("srv");
    dialog->PortEdit()->setFocus();
    QTest::keyClicks(dialog->PortEdit(), "8080");
    // With host and port filled, Return in the port registers the server and the tree shows it.
    QTest::keyClick(dialog->PortEdit(), Qt::Key_Return);
    QCOMPARE(program.form->Client().CSURLs(), TArrayOfURL{"http://srv:8080/soap/VYLCommonWS"});
    QCOMPARE(program.Server(0)->text(0), QStringLiteral("http://srv:8080/soap/VYLCommonWS"));
  }

  void addCSTakesAPastedURLApartAndTestsItBeforeSaving() {
    sim::TCsSim server(test::NamedNodes({"SLAVE_B", "MASTER_A"}));
    server.Start();
    TProgram program({});
    TAddCSForm dialog(program.form->Client());
    QSignalSpy tested(&dialog, &TAddCSForm::Tested);
    const QString url = QString::fromStdString(server.URL());
    // QUrl parses the same URL independently, giving the host and port the dialog must extract.
    const QUrl parts(url);
    dialog.HostEdit()->setText(url);  // as pasted
    QCOMPARE(dialog.HostEdit()->text(), parts.host());
    QCOMPARE(dialog.PortEdit()->text(), QString::number(parts.port()));
    QCOMPARE(dialog.PathEdit()->text(), QStringLiteral("/soap/VYLCommonWS"));
    QVERIFY(!dialog.SslBox()->isChecked());

    dialog.TestButton()->click();
    QTRY_COMPARE(tested.size(), 1);
    QVERIFY2(dialog.TestOutcome().contains(QStringLiteral("MASTER_A")), qPrintable(dialog.TestOutcome()));
    QVERIFY(dialog.TestOutcome().contains(QStringLiteral("SLAVE_B")));
    // The test request lists both nodes yet leaves the client's server list untouched.
    QVERIFY(program.form->Client().CSURLs().empty());  // a test saves nothing

    dialog.AddButton()->click();
    QCOMPARE(program.form->Client().CSURLs(), TArrayOfURL{url.toStdString()});

    // A server that does not answer: the test says so and the dialog stays usable.
    TAddCSForm second(program.form->Client());
    QSignalSpy secondTested(&second, &TAddCSForm::Tested);
    second.HostEdit()->setText(QString::fromStdString(DeadURL()));
    second.TestButton()->click();
    // A longer limit, since the test request to a dead port has to fail before Tested is emitted.
    QTRY_COMPARE_WITH_TIMEOUT(secondTested.size(), 1, 15000);
    QVERIFY2(second.TestOutcome().startsWith(QStringLiteral("Not reached")),
             qPrintable(second.TestOutcome()));
    QVERIFY(second.TestButton()->isEnabled());

    // Typed key by key, the URL is left whole until it is used.
    TAddCSForm typed(program.form->Client());
    const QString typedURL = QStringLiteral("https://typed.example:9443/soap/VYLCommonWS");
    QTest::keyClicks(typed.HostEdit(), typedURL);
    QCOMPARE(typed.HostEdit()->text(), typedURL);
    typed.AddButton()->click();
    QCOMPARE(typed.Problem(), QString());
    // A typed URL with scheme, port and path is saved exactly as typed.
    QCOMPARE(program.form->Client().CSURLs().back(), typedURL.toStdString());
  }

  // host may be a whole URL; an empty expected url means the address is refused.
  void addCSRefusesWhatIsNoHostNameOrAddress_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");  // empty: refused
    const QString own = QStringLiteral("/soap/VYLCommonWS");
    QTest::newRow("https URL without port")
        << "HTTPS://cs.example/" << own << "https://cs.example:/soap/VYLCommonWS";
    QTest::newRow("other path") << "http://cs:81/qel/CommonWS" << own << "http://cs:81/qel/CommonWS";
    QTest::newRow("IPv6 URL") << "http://[::1]:81/" << own << "http://[::1]:81/soap/VYLCommonWS";
    QTest::newRow("IPv6 host") << "fe80::1" << own << "http://[fe80::1]:/soap/VYLCommonWS";
    QTest::newRow("blank inside") << "cs example" << own << "";
    QTest::newRow("ftp URL") << "ftp://cs/" << own << "";
    QTest::newRow("URL with user") << "http://admin:pw@cs:80/" << own << "";
    QTest::newRow("host with port") << "cs:80" << own << "";
    QTest::newRow("host with path") << "cs/soap" << own << "";
    QTest::newRow("path without slash") << "cs"
                                        << "soap"
                                        << "";
    QTest::newRow("path with query") << "cs"
                                     << "/soap?wsdl"
                                     << "";
  }
  void addCSRefusesWhatIsNoHostNameOrAddress() {
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(QString, url);
    TProgram program({});
    TAddCSForm dialog(program.form->Client());
    dialog.HostEdit()->setText(host);
    // A pasted URL with a path fills the path field itself; only when the field still holds the
    // default is the row's path put in, so "cs" with "soap" tests a path without a slash.
    if (dialog.PathEdit()->text() == QStringLiteral("/soap/VYLCommonWS")) dialog.PathEdit()->setText(path);
    dialog.AddButton()->click();
    if (url.isEmpty()) {
      QVERIFY(!dialog.Problem().isEmpty());
      QVERIFY(program.form->Client().CSURLs().empty());
    } else {
      QCOMPARE(dialog.Problem(), QString());
      QCOMPARE(program.form->Client().CSURLs(), TArrayOfURL{url.toStdString()});
    }
  }

  void deleteCSOffersAnUndoThatRestoresLabelAndProtection() {
    const std::string first = "http://first:1/soap/VYLCommonWS";
    const std::string second = "http://second:2/soap/VYLCommonWS";
    TProgram program({first, second});
    TServerLabelSettings label;
    label.Label = "PROD";
    label.Colour = "#C00000";
    label.Protected = true;
    // The label is written straight to the client's settings, then Init rebuilds the tree to show
    // it.
    WriteServerLabel(program.form->Client(), second, label);
    program.Browser()->Init();
    QVERIFY(program.form->UndoDeleteButton() == nullptr);
    program.Tree()->setCurrentItem(program.Server(1));
    // Making the second server current may start a load on an address that does not answer; it
    // must end before deleting.
    QTRY_VERIFY_WITH_TIMEOUT(program.Idle(), 15000);
    program.ToolButton("Delete CS")->trigger();
    QCOMPARE(program.form->Client().CSURLs(), TArrayOfURL{first});
    QPushButton* undo = program.form->UndoDeleteButton();
    QVERIFY(undo != nullptr);
    QVERIFY(undo->isVisible());
    QVERIFY(program.messages.isEmpty());  // still no question

    undo->click();
    QCOMPARE(program.form->Client().CSURLs(), (TArrayOfURL{first, second}));
    // Undo brings back the label, colour and protection exactly as written.
    QCOMPARE(ReadServerLabel(program.form->Client(), second), label);
    QCOMPARE(program.Server(1)->text(0), QString::fromStdString(second));
    QCOMPARE(TListStructForm::LabelOf(program.Server(1)).Text, QStringLiteral("PROD"));
    // The undo button goes away after use; QTRY allows this to happen on a later event.
    QTRY_VERIFY(program.form->UndoDeleteButton() == nullptr);
  }

  void nodeWindowIsNamedByNodeAndServerAndTheTreeLearnsItsRole() {
    test::TDemoProgram program;
    TStructForm* window = program.Open(QStringLiteral("MASTER_Moscow"));
    QVERIFY(window != nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("MASTER_Moscow - 127.0.0.1"));
    TListStructForm* browser = program.form->ListStructForm();
    QTreeWidgetItem* server = browser->StructTree()->topLevelItem(0);
    // Before the node is loaded its role is empty and the tooltip says it is not known.
    QCOMPARE(browser->RoleOf(server->child(0)), QString());
    QVERIFY(server->child(0)->toolTip(0).contains(QStringLiteral("not known")));

    // Loading the node in its window teaches the tree its role.
    QVERIFY(test::TDemoProgram::Load(window));
    QCOMPARE(browser->RoleOf(server->child(0)), QStringLiteral("MASTER"));
    QVERIFY(server->child(0)->toolTip(0).contains(QStringLiteral("MASTER")));
    // Its icon now differs from a node whose role is not known yet.
    QVERIFY(server->child(0)->icon(0).pixmap(16).toImage() != server->child(1)->icon(0).pixmap(16).toImage());
    // A fresh node list keeps what is known.
    server->setExpanded(false);
    server->setExpanded(true);
    // The demo lists three nodes; the reloaded list must keep the role already learned.
    QTRY_VERIFY(program.form->Jobs().Busy() == false && server->childCount() == 3 &&
                TListStructForm::StateOf(server) == TListStructForm::TServerState::ssLoaded);
    QCOMPARE(browser->RoleOf(server->child(0)), QStringLiteral("MASTER"));

    // A labelled server names the window by its label.
    TServerLabelSettings label;
    label.Label = "PROD";
    WriteServerLabel(program.form->Client(), program.server->URL(), label);
    window->RefreshServerLabel();
    QCOMPARE(window->windowTitle(), QStringLiteral("MASTER_Moscow - PROD"));
    // An IPv6 host appears without its brackets; with no node name the title is "Replication
    // node".
    QCOMPARE(WindowTitleFor(QStringLiteral("N"), {}, QStringLiteral("http://[::1]:8/soap/X")),
             QStringLiteral("N - ::1"));
    QCOMPARE(WindowTitleFor({}, {}, QStringLiteral("http://h:8/soap/X")), QStringLiteral("Replication node"));
  }

  void resizingTheBrowserMovesWhereNodeWindowsOpen() {
    test::TDemoProgram program;
    QMdiSubWindow* browser = program.form->SubWindowOf(program.form->ListStructForm());
    // Node windows open to the right of the browser, so their left bound follows its width.
    QCOMPARE(program.form->NodeWindowBounds.left(), browser->width());
    browser->resize(browser->width() + 150, browser->height());
    QCOMPARE(program.form->NodeWindowBounds.left(), browser->geometry().right() + 1);
    TStructForm* window = program.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    // Beside the browser when it fits there; a window too small for its least size takes the whole area.
    QMdiSubWindow* sub = program.form->SubWindowOf(window);
    // Only a window that is not maximized has an x to check.
    if (!sub->isMaximized()) QCOMPARE(sub->x(), browser->geometry().right() + 1);
    QCOMPARE(sub->isMaximized(),
             program.form->NodeWindowBounds.width() < sub->minimumSizeHint().width() ||
                 program.form->NodeWindowBounds.height() < sub->minimumSizeHint().height());
  }

  void cascadeGivesEachWindowTwoThirdsOfTheArea() {
    // A 300x600 area gives each window 200x400; offsets step by 40 and restart at 0 where the
    // fourth (120 + 200 = 320) would pass the 300 width. In a 30x30 area no step fits, so both
    // start at 0.
    QCOMPARE(CascadeGeometry(QSize(300, 600), 5, 40),
             (QList<QRect>{QRect(0, 0, 200, 400), QRect(40, 40, 200, 400), QRect(80, 80, 200, 400),
                           QRect(0, 0, 200, 400), QRect(40, 40, 200, 400)}));
    QCOMPARE(CascadeGeometry(QSize(30, 30), 2, 40), (QList<QRect>{QRect(0, 0, 20, 20), QRect(0, 0, 20, 20)}));

    TProgram program({});
    QMdiArea* area = program.form->MdiArea();
    QMdiSubWindow* extra = area->addSubWindow(new QWidget);
    extra->show();
    // Maximized first, to show that cascading takes it out of that state.
    extra->showMaximized();
    program.form->CascadeSubWindows();
    // Two thirds of the viewport with integer division, the size each visible window is expected
    // to get.
    const QSize size(area->viewport()->width() * 2 / 3, area->viewport()->height() * 2 / 3);
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder)) {
      if (sub->isVisible()) shown << sub;
    }
    QCOMPARE(shown.size(), 3);  // browser, viewer and the extra one; the hidden colours window stays hidden
    for (int i = 0; i < shown.size(); ++i) {
      QVERIFY(!shown[i]->isMaximized());
      // A window whose minimum size exceeds two thirds keeps its minimum.
      QCOMPARE(shown[i]->size(), size.expandedTo(shown[i]->minimumSize()));
      if (i > 0) {
        const QPoint step = shown[i]->pos() - shown[i - 1]->pos();
        // Each window is placed further right and down than the one before, by the same amount in
        // both directions.
        QVERIFY(step.x() > 0 && step.x() == step.y());
      }
    }
    // The last window in stacking order is the one left active.
    QCOMPARE(area->activeSubWindow(), shown.last());
  }
};

}  // namespace qel

// Creates the application and runs every private slot as a test; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(qel::BrowserTest)
#include "BrowserTest.moc"
