// The remembered layout: the state file's round trip, files that are damaged, foreign or of another version,
// geometry clamped onto the screen, and a restart of the program that puts its windows back.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

#include "CsSim.h"
#include "DemoProgram.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/LayoutState.h"
#include "app/ListStructForm.h"
#include "app/LogForm.h"
#include "app/node/StructForm.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// Builds a state that sets every field, so the round trip shows each one surviving the file:
// binary main-window bytes, a minimised and a normal child, two node places (one with a non-ASCII
// node name), two column layouts, an expanded server and one open node.
TLayoutState Sample() {
  TLayoutState state;
  state.MainWindow = QRect(10, 20, 1000, 700);
  // The length 13 is passed explicitly so the leading zero byte and the 0xff byte stay in the
  // array; the round trip then proves raw bytes survive the text file.
  state.MainWindowState = QByteArray("\x00\x01\xff tool bars", 13);
  state.Children.insert(QStringLiteral("browser"), {QRect(0, 0, 300, 400), false});
  state.Children.insert(QStringLiteral("log"), {QRect(0, 410, 900, 220), true});
  state.Splitters.insert(QStringLiteral("BrowserSplitter"), QByteArray("\x10\x20", 2));
  state.RememberNodePlace(QStringLiteral("http://a/soap"), QStringLiteral("MASTER_1"), QRect(5, 6, 500, 300));
  state.RememberNodePlace(QStringLiteral("http://b/soap"), QStringLiteral("\u0443\u0437\u0435\u043b"),
                          QRect(7, 8, 400, 200));
  state.RememberColumns(QStringLiteral("MAPPING"),
                        {{{QStringLiteral("SOURCE_SIZE"), 80}, {QStringLiteral("SOURCE_FIELD"), 150}}});
  state.RememberColumns(QStringLiteral("INFO"), {{{QStringLiteral("NAME"), 60}}});
  state.ExpandedServers = {QStringLiteral("http://a/soap")};
  state.ReopenNodeWindows = true;
  state.OpenNodes = {{QStringLiteral("http://a/soap"), QStringLiteral("MASTER_1")}};
  return state;
}

// Compares field by field: Children by key set, then Bounds and Minimised; NodePlaces and
// OpenNodes by position, so their order must survive too; Columns only for the tables named in
// ColumnOrder. A failing QCOMPARE returns from this helper and marks the running test failed.
void CompareStates(const TLayoutState& got, const TLayoutState& want) {
  QCOMPARE(got.MainWindow, want.MainWindow);
  QCOMPARE(got.MainWindowState, want.MainWindowState);
  QCOMPARE(got.Children.keys(), want.Children.keys());
  for (const QString& key : want.Children.keys()) {
    QCOMPARE(got.Children[key].Bounds, want.Children[key].Bounds);
    QCOMPARE(got.Children[key].Minimised, want.Children[key].Minimised);
  }
  QCOMPARE(got.Splitters, want.Splitters);
  QCOMPARE(got.NodePlaces.size(), want.NodePlaces.size());
  for (qsizetype i = 0; i < want.NodePlaces.size(); ++i) {
    QCOMPARE(got.NodePlaces[i].Url, want.NodePlaces[i].Url);
    QCOMPARE(got.NodePlaces[i].Node, want.NodePlaces[i].Node);
    QCOMPARE(got.NodePlaces[i].Bounds, want.NodePlaces[i].Bounds);
  }
  QCOMPARE(got.ColumnOrder, want.ColumnOrder);
  for (const QString& table : want.ColumnOrder)
    QCOMPARE(got.Columns[table].Columns, want.Columns[table].Columns);
  QCOMPARE(got.ExpandedServers, want.ExpandedServers);
  QCOMPARE(got.ReopenNodeWindows, want.ReopenNodeWindows);
  QCOMPARE(got.OpenNodes.size(), want.OpenNodes.size());
  for (qsizetype i = 0; i < want.OpenNodes.size(); ++i) {
    QCOMPARE(got.OpenNodes[i].Url, want.OpenNodes[i].Url);
    QCOMPARE(got.OpenNodes[i].Node, want.OpenNodes[i].Node);
  }
}

// Reads every line of the application's current log file and drops a fixed 25-character prefix
// from each line longer than that. The remaining body can then be matched with startsWith against
// texts such as "[WARNING] Layout state ignored, ".
QStringList LogBodies() {
  QStringList out;
  for (const auto& l : ReadAllLines(AppLog()->CurrentFileName()))
    out << QString::fromStdString(l.size() > 25 ? l.substr(25) : l);
  return out;
}

// One program folder started as often as a test likes.
struct TProgram {
  // Temporary folder holding the ini and the state file; it lives as long as the TProgram, so
  // every Start of the same object sees the state the last run left.
  test::TTempDir dir;
  explicit TProgram(const std::vector<std::string>& urls = {}) {
    std::string ini = "[CS]\n";
    // Servers are numbered from 1: two urls give "url1=..." and "url2=...". With no urls the [CS]
    // section stays empty.
    for (size_t i = 0; i < urls.size(); ++i) ini += "url" + std::to_string(i + 1) + "=" + urls[i] + "\n";
    ini += "[CONNECTION]\nConnectTimeout=5000\nReceiveTimeout=5000\nSendTimeout=5000\n";
    test::WriteBytes(dir.File("qel8manager.ini"), ini);
  }
  // beforeShow adds what a window builds before its first show (the layout is put back at that show).
  std::unique_ptr<TClientForm> Start(const std::function<void(TClientForm&)>& beforeShow = {}) const {
    // The form is given the folder path plus "qel8manager" with no extension; the state file it
    // uses is the sibling "qel8manager.state" that StateFile returns.
    auto form = std::make_unique<TClientForm>(dir.File("qel8manager"));
    // ShowMessage is replaced by a lambda that does nothing, so no message raised during a test
    // run waits for a user.
    form->ShowMessage = [](const QString&) {};
    // Runs before show() because the layout is applied at the first show; a widget added later
    // would miss its restore.
    if (beforeShow) beforeShow(*form);
    form->show();
    return form;
  }
  std::string StateFile() const { return dir.File("qel8manager.state"); }
};

QMdiSubWindow* LogWindow(TClientForm& form) {
  return form.SubWindowOf(form.LogForm());
}
QMdiSubWindow* BrowserWindow(TClientForm& form) {
  return form.SubWindowOf(form.ListStructForm());
}
// The MDI viewport as a rectangle at the origin; restored sub-windows are checked against this
// area.
QRect Area(TClientForm& form) {
  return QRect(QPoint(0, 0), form.MdiArea()->viewport()->size());
}
// Keeps only the sub-windows whose widget is a TStructForm, which leaves out the log and browser
// windows.
QList<TStructForm*> NodeWindows(TClientForm& form) {
  QList<TStructForm*> out;
  for (QMdiSubWindow* sub : form.MdiArea()->subWindowList()) {
    if (auto* node = qobject_cast<TStructForm*>(sub->widget())) out << node;
  }
  return out;
}

}  // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the slot of the
// same name runs once each.
class LayoutStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Rows for ClampToArea with a 160x90 minimum. Off to the right: 1280 - 400 = 880. Partly below:
  // y becomes 800 - 300 = 500 and x 1280 - 400 = 880. Tiny: 5x5 grows to 160x90, then moves to
  // 1120,710. Anything larger than the area shrinks to exactly the area. On a second screen the
  // area's own origin counts, so x becomes 1280. When the area itself is smaller than the minimum,
  // the area wins.
  void clampKeepsEveryWindowOnTheScreen_data() {
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");
    const QRect screen(0, 0, 1280, 800);
    QTest::newRow("inside stays") << QRect(100, 100, 400, 300) << screen << QRect(100, 100, 400, 300);
    QTest::newRow("off to the right") << QRect(5000, 100, 400, 300) << screen << QRect(880, 100, 400, 300);
    QTest::newRow("off to the top left") << QRect(-3000, -3000, 400, 300) << screen << QRect(0, 0, 400, 300);
    QTest::newRow("partly below") << QRect(1000, 700, 400, 300) << screen << QRect(880, 500, 400, 300);
    QTest::newRow("0x0 takes the minimum") << QRect(100, 100, 0, 0) << screen << QRect(100, 100, 160, 90);
    QTest::newRow("negative size") << QRect(10, 10, -50, -50) << screen << QRect(10, 10, 160, 90);
    QTest::newRow("tiny grows to the minimum")
        << QRect(1270, 790, 5, 5) << screen << QRect(1120, 710, 160, 90);
    QTest::newRow("100000 px") << QRect(0, 0, 100000, 100000) << screen << screen;
    QTest::newRow("100000 px far away") << QRect(-1000000, 1000000, 100000, 100000) << screen << screen;
    QTest::newRow("second screen") << QRect(0, 0, 800, 600) << QRect(1280, 0, 1920, 1080)
                                   << QRect(1280, 0, 800, 600);
    QTest::newRow("area below the minimum")
        << QRect(50, 50, 400, 300) << QRect(0, 0, 100, 50) << QRect(0, 0, 100, 50);
  }
  void clampKeepsEveryWindowOnTheScreen() {
    QFETCH(QRect, wanted);
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    QCOMPARE(ClampToArea(wanted, area, QSize(160, 90)), expected);
  }

  void stateSurvivesTheFile() {
    test::TTempDir dir;
    const QString path = QString::fromStdString(dir.File("qel8manager.state"));
    // The state path is the ini path with its extension replaced by ".state", in the same folder.
    QCOMPARE(LayoutStatePathFor(QString::fromStdString(dir.File("qel8manager.ini"))), path);
    const TLayoutState state = Sample();
    QString why;
    QVERIFY2(WriteLayoutState(path, state, &why), qPrintable(why));
    const auto read = ReadLayoutState(path, &why);
    QVERIFY2(read.has_value(), qPrintable(why));
    CompareStates(*read, state);
    // Written again over the old file: nothing left behind beside it.
    QVERIFY(WriteLayoutState(path, *read, &why));
    QCOMPARE(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files),
             QStringList{"qel8manager.state"});

    // No file is no complaint.
    QVERIFY(!ReadLayoutState(QString::fromStdString(dir.File("none.state")), &why).has_value());
    QVERIFY(why.isEmpty());
  }

  void memoryIsBounded() {
    TLayoutState state;
    // Inserts kMaxNodePlaces + 10 places named "0" upward, so the ten oldest must fall out.
    for (int i = 0; i < kMaxNodePlaces + 10; ++i)
      state.RememberNodePlace(QStringLiteral("u"), QString::number(i), QRect(i, i, 100, 100));
    QCOMPARE(state.NodePlaces.size(), kMaxNodePlaces);
    QCOMPARE(state.NodePlaces.first().Node, QString::number(kMaxNodePlaces + 9));  // the newest first
    QVERIFY(!state.NodePlace(QStringLiteral("u"), QStringLiteral("0")));           // the oldest gone
    state.RememberNodePlace(QStringLiteral("u"), QStringLiteral("20"), QRect(1, 2, 300, 300));
    QCOMPARE(state.NodePlaces.size(), kMaxNodePlaces);  // the same node again replaces its place
    QCOMPARE(state.NodePlace(QStringLiteral("u"), QStringLiteral("20")).value_or(QRect()),
             QRect(1, 2, 300, 300));

    // Column layouts are capped the same way: table "0", the oldest, is dropped.
    for (int i = 0; i < kMaxColumnLayouts + 5; ++i)
      state.RememberColumns(QString::number(i), {{{QStringLiteral("C"), i}}});
    QCOMPARE(state.Columns.size(), kMaxColumnLayouts);
    QVERIFY(!state.Columns.contains(QStringLiteral("0")));
    // An empty column list is not stored, so it does not take a slot under the cap.
    state.RememberColumns(QStringLiteral("empty"), {});
    QVERIFY(!state.Columns.contains(QStringLiteral("empty")));

    state.ReopenNodeWindows = true;
    // ResetLayout clears places, columns and their order but keeps ReopenNodeWindows.
    state.ResetLayout();
    QVERIFY(state.NodePlaces.isEmpty() && state.Columns.isEmpty() && state.ColumnOrder.isEmpty());
    QVERIFY(state.ReopenNodeWindows);  // a preference, not a place
  }

  // Reasons by kind: bytes that do not parse, or that parse to a non-object, are "damaged"; an
  // object with the wrong or no format is "not a layout state"; the right format with a version
  // other than 1, or none, is "another version". "Cut short" takes the first 100 bytes of a valid
  // file.
  void unusableFilesAreRefusedWithAReason_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 11) << "damaged";
    QTest::newRow("empty") << QByteArray() << "damaged";
    QTest::newRow("cut short") << LayoutStateToJson(Sample()).left(100) << "damaged";
    QTest::newRow("a JSON list") << QByteArray("[1,2,3]") << "damaged";
    QTest::newRow("foreign JSON") << QByteArray("{\"window\":{\"x\":1}}") << "not a layout state";
    QTest::newRow("another program") << QByteArray("{\"format\":\"other-program\",\"version\":1}")
                                     << "not a layout state";
    QTest::newRow("a later version") << QByteArray("{\"format\":\"qel8manager-layout\",\"version\":2}")
                                     << "another version";
    QTest::newRow("no version") << QByteArray("{\"format\":\"qel8manager-layout\"}") << "another version";
  }
  void unusableFilesAreRefusedWithAReason() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    test::TTempDir dir;
    const std::string path = dir.File("qel8manager.state");
    test::WriteBytes(path, bytes.toStdString());
    QString why;
    QVERIFY(!ReadLayoutState(QString::fromStdString(path), &why).has_value());
    // The reason is matched as a substring, so the message may add detail around it.
    QVERIFY2(why.contains(reason), qPrintable(why));
  }

  void unreadableOrHugeFilesAreRefused() {
    test::TTempDir dir;
    QString why;
    // A directory carrying the state name must be refused as "not a regular file" rather than
    // read.
    std::filesystem::create_directory(dir.File("dir.state"));
    QVERIFY(!ReadLayoutState(QString::fromStdString(dir.File("dir.state")), &why).has_value());
    QVERIFY2(why.contains("not a regular file"), qPrintable(why));
    // The content is only spaces, which would otherwise be refused as damaged; "larger than" shows
    // the size check comes before parsing.
    test::WriteBytes(dir.File("big.state"), std::string(kMaxLayoutFileBytes + 1, ' '));
    QVERIFY(!ReadLayoutState(QString::fromStdString(dir.File("big.state")), &why).has_value());
    QVERIFY2(why.contains("larger than"), qPrintable(why));
  }

  // A file with a valid header whose entries are partly wrong must still load, dropping or
  // clamping each bad entry on its own. mainWindow as a string gives a null rect; the log child
  // has a string in its bounds and is dropped; the browser's 1e300 values clamp to plus or minus
  // 1000000. Node entries with an empty name, or that are not objects, go. Column widths clamp to
  // 0..100000, and malformed column entries and a table without a name go. Empty or non-string
  // servers go, as do splitters with an empty name or a non-string value.
  void entriesOfTheWrongShapeAreSkippedAlone() {
    const QByteArray text =
        "{\"format\":\"qel8manager-layout\",\"version\":1, \"mainWindow\":\"wide\", "
        "\"children\":{\"log\":{\"bounds\":[0,1e300,-5,\"x\"]},\"browser\":{\"bounds\":[1e300,-1e300,1e300,"
        "20]}}, "
        "\"nodeWindows\":[{\"url\":\"u\",\"node\":\"\",\"bounds\":[1,2,3,4]},{\"url\":\"u\",\"node\":\"N\","
        "\"bounds\":[1,2,3,4]}, 7], "
        "\"tables\":[{\"table\":\"T\",\"columns\":[[\"A\",-3],[\"B\",1e9],[1,2],\"C\"]}, {\"columns\":[]}], "
        "\"expandedServers\":[\"http://a\", 5, \"\"], \"splitters\":{\"S\":\"AAE=\", \"\":\"AAE=\", "
        "\"N\":5}}";
    QString why;
    const auto state = LayoutStateFromJson(text, &why);
    QVERIFY2(state.has_value(), qPrintable(why));
    QVERIFY(state->MainWindow.isNull());
    QVERIFY(!state->Children.contains(QStringLiteral("log")));
    QCOMPARE(state->Children[QStringLiteral("browser")].Bounds, QRect(1000000, -1000000, 1000000, 20));
    QCOMPARE(state->NodePlaces.size(), 1);
    QCOMPARE(state->NodePlace(QStringLiteral("u"), QStringLiteral("N")).value_or(QRect()), QRect(1, 2, 3, 4));
    QCOMPARE(state->Columns[QStringLiteral("T")].Columns,
             (QList<QPair<QString, int>>{{QStringLiteral("A"), 0}, {QStringLiteral("B"), 100000}}));
    QCOMPARE(state->ColumnOrder, QStringList{"T"});
    QCOMPARE(state->ExpandedServers, QStringList{"http://a"});
    QCOMPARE(state->Splitters.keys(), QStringList{"S"});
  }

  // Moved windows, an open server and a node window come back after a restart; "Default Layout" forgets.
  void restartPutsTheWindowsBack() {
    // A simulated server with two named nodes; the program's ini lists its URL as its only server.
    sim::TCsSim server(test::NamedNodes({"MASTER_1", "slave"}));
    server.Start();
    const TProgram program({server.URL()});
    QRect logPlace, browserPlace, nodePlace;
    {
      auto form = program.Start();
      QVERIFY(!form->ReopenAction()->isChecked());  // off by default
      const QRect area = Area(*form);
      // Places are derived from the viewport size so they fit inside whatever area this screen
      // gives and need no clamping on restore.
      logPlace = QRect(20, area.height() / 2, area.width() / 2, area.height() / 2 - 10);
      browserPlace = QRect(0, 0, 300, area.height() / 2 - 20);
      nodePlace = QRect(310, 15, area.width() - 330, area.height() / 3);
      LogWindow(*form)->setGeometry(logPlace);
      BrowserWindow(*form)->setGeometry(browserPlace);
      QTreeWidget* tree = form->ListStructForm()->StructTree();
      // Expanding the server's item starts loading its node list; the wait below lasts until no
      // job is busy and the first child is MASTER_1.
      tree->topLevelItem(0)->setExpanded(true);
      QTRY_VERIFY(!form->Jobs().Busy() && tree->topLevelItem(0)->child(0)->text(0) == "MASTER_1");
      form->OpenNodeWindow(QString::fromStdString(server.URL()),
                           TListStructForm::RecordOf(tree->topLevelItem(0)->child(0)));
      QCOMPARE(NodeWindows(*form).size(), 1);
      // On this small screen the window opens maximized; the user puts it back to normal and places it.
      form->SubWindowOf(NodeWindows(*form).first())->showNormal();
      form->SubWindowOf(NodeWindows(*form).first())->setGeometry(nodePlace);
      // Reopen is checked so that closing stores the open node window in OpenNodes.
      form->ReopenAction()->setChecked(true);
      // Closing the form writes the state file that the second run reads.
      form->close();
    }
    QVERIFY(std::filesystem::exists(program.StateFile()));
    {
      auto form = program.Start();
      QCOMPARE(LogWindow(*form)->geometry(), logPlace);
      QCOMPARE(BrowserWindow(*form)->geometry(), browserPlace);
      QVERIFY(form->ReopenAction()->isChecked());
      QTreeWidget* tree = form->ListStructForm()->StructTree();
      QVERIFY(tree->topLevelItem(0)->isExpanded());
      // The node window opens again once its server's list is back, where it was.
      QTRY_COMPARE(NodeWindows(*form).size(), 1);
      TStructForm* node = NodeWindows(*form).first();
      QCOMPARE(node->Title(), QStringLiteral("MASTER_1"));
      QCOMPARE(form->SubWindowOf(node)->geometry(), nodePlace);
      QTRY_VERIFY(!form->Jobs().Busy());

      // Default Layout returns the log window to its default height of 150 and forgets child and
      // node places, but keeps the reopen preference and leaves open node windows where they are.
      form->DefaultLayoutClick();
      QCOMPARE(LogWindow(*form)->geometry().height(), 150);
      QVERIFY(form->Layout().NodePlaces.isEmpty());
      QVERIFY(form->Layout().Children.isEmpty());
      QVERIFY(form->ReopenAction()->isChecked());
      QCOMPARE(form->SubWindowOf(node)->geometry(), nodePlace);  // open node windows stay where they are
      form->close();
    }
  }

  // Any splitter with a name keeps its sizes, wherever in the window it is.
  void namedSplittersKeepTheirSizes() {
    const TProgram program;
    auto addSplitter = [](TClientForm& form) {
      // Parented to the status bar, away from the MDI windows, to show that a splitter is found by
      // its object name wherever it sits in the window.
      auto* split = new QSplitter(Qt::Horizontal, form.statusBar());
      split->setObjectName(QStringLiteral("BrowserSplitter"));
      split->addWidget(new QLabel(QStringLiteral("left")));
      split->addWidget(new QLabel(QStringLiteral("right")));
      split->resize(300, 20);
      return split;
    };
    QSplitter* split = nullptr;
    // The splitter is built in beforeShow so that it exists when the first show restores the
    // layout.
    auto form = program.Start([&](TClientForm& f) { split = addSplitter(f); });
    split->setSizes({60, 240});
    const QList<int> chosen = split->sizes();
    // Checks that setSizes produced an uneven split, which the restore must reproduce exactly.
    QVERIFY(chosen.first() < chosen.last());
    form->close();
    // The first form is destroyed before the second starts on the same folder, so only the state
    // file carries the sizes across.
    form.reset();
    form = program.Start([&](TClientForm& f) { split = addSplitter(f); });
    QCOMPARE(split->sizes(), chosen);
    form->DefaultLayoutClick();  // back to the sizes the window built it with
    QVERIFY(split->sizes() != chosen);
    form->close();
  }

  // The first three rows are unusable files that must each be logged once. The last row parses, so
  // nothing is logged; instead its absurd geometry must be clamped onto the screen.
  void badStateFilesStartTheDefaultLayout_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("logged");
    QTest::newRow("damaged") << QByteArray("{\"format\":\"qel8manager-layout\",\"vers") << true;
    QTest::newRow("foreign") << QByteArray("{\"format\":\"someone-else\",\"version\":1}") << true;
    QTest::newRow("other version") << QByteArray("{\"format\":\"qel8manager-layout\",\"version\":7}") << true;
    QTest::newRow("absurd geometry")
        << QByteArray(
               "{\"format\":\"qel8manager-layout\",\"version\":1, \"mainWindow\":[100000,100000,0,0], "
               "\"children\":{\"log\":{\"bounds\":[-100000,100000,100000,100000]},\"browser\":{\"bounds\":["
               "5000,5000,0,0]}}, "
               "\"nodeWindows\":[{\"url\":\"u\",\"node\":\"N\",\"bounds\":[-99999,-99999,100000,0]}]}")
        << false;
  }
  // Never a crash, never an invisible window, one log line for a file that cannot be used.
  void badStateFilesStartTheDefaultLayout() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, logged);
    const TProgram program;
    // The bad file is written before the first start, so it is the state the form tries to load at
    // its first show.
    test::WriteBytes(program.StateFile(), bytes.toStdString());
    auto form = program.Start();
    const QStringList ignored = LogBodies().filter(QStringLiteral("Layout state ignored"));
    QCOMPARE(ignored.size(), logged ? 1 : 0);
    if (logged) {
      // The warning names the state file's full path followed by ": " and the reason.
      QVERIFY2(ignored.first().startsWith(QStringLiteral("[WARNING] Layout state ignored, ") +
                                          QString::fromStdString(program.StateFile()) + ": "),
               qPrintable(ignored.first()));
      QCOMPARE(LogWindow(*form)->geometry().height(), 150);  // the default layout
    } else {
      const QRect area = Area(*form);
      // Each window restored from absurd geometry must lie wholly inside the area and be at least
      // 100x50.
      for (QMdiSubWindow* sub : {LogWindow(*form), BrowserWindow(*form)}) {
        QVERIFY2(area.contains(sub->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                .arg(sub->x())
                                                                .arg(sub->y())
                                                                .arg(sub->width())
                                                                .arg(sub->height())));
        QVERIFY(sub->width() >= 100 && sub->height() >= 50);
      }
      // A node window remembered off every edge opens inside the area.
      form->OpenNodeWindow(QStringLiteral("u"), std::make_shared<TQEL_ServiceData>(
                                                    TQEL_ServiceData{"", "N", "{GUID-N}", "", "", ""}));
      QCOMPARE(NodeWindows(*form).size(), 1);
      const QRect node = form->SubWindowOf(NodeWindows(*form).first())->geometry();
      QVERIFY(area.contains(node.topLeft()) && node.width() > 0 && node.height() > 0);
    }
    form->close();
    // The file the program leaves behind is its own again.
    QString why;
    // After closing, the file the form wrote over the bad one must read back as a valid state.
    QVERIFY2(ReadLayoutState(QString::fromStdString(program.StateFile()), &why).has_value(), qPrintable(why));
  }
};

}  // namespace qel

// QTEST_MAIN creates the application and runs every private slot of LayoutStateTest, each _data
// slot first.
QTEST_MAIN(qel::LayoutStateTest)
#include "LayoutStateTest.moc"
