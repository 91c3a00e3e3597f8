// The fleet check window against an in-process stand-in Common Server with a generated fleet, offscreen: rows
// and findings after a run, a node that does not answer and a server that cannot be listed, cancel and
// closing mid-run, CSV export, opening node windows from the grid; and the order in which the run's steps
// reach the window.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>
#include <chrono>

#include "CsSim.h"
#include "FleetNodes.h"
#include "app/ClientForm.h"
#include "app/FleetCheckForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/node/StructForm.h"
#include "protocol/QEL8Client.h"
#include "support/TempDir.h"

namespace qel {
namespace {

using TColumn = TFleetNodeModel::TColumn;

sim::TSimConfig Fleet(int nodes, std::vector<sim::TFleetPlantKind> plants = {}) {
  sim::TFleetSpec spec;
  spec.Nodes = nodes;
  for (const auto kind : plants) spec.Plants.push_back({kind, {}});
  return sim::FleetConfig(spec);
}

sim::TSimBehaviour Slow(int ms) {
  sim::TSimBehaviour b;
  b.DelayMs = ms;
  return b;
}

// The program in a folder of its own with the given Common Servers registered.
struct TProgram {
  TProgram(const QStringList& urls, const std::string& connection) {
    std::string ini = "[CS]\n";
    for (int i = 0; i < urls.size(); ++i)
      ini += "url" + std::to_string(i + 1) + "=" + urls[i].toStdString() + "\n";
    ini += "[CONNECTION]\nConnectTimeout=5000\nReceiveTimeout=10000\nSendTimeout=5000\n" + connection;
    test::WriteBytes(dir.File("qel8manager.ini"), ini);
    form = std::make_unique<TClientForm>(dir.File("qel8manager"));
    form->ShowMessage = [](const QString&) {};
    form->show();
  }
  ~TProgram() {
    if (form) form->close();
  }
  TFleetCheckForm* Active() const {
    QMdiSubWindow* sub = form->MdiArea()->activeSubWindow();
    return sub != nullptr ? qobject_cast<TFleetCheckForm*>(sub->widget()) : nullptr;
  }
  // Utils > "Fleet check...".
  TFleetCheckForm* OpenFromMenu() const {
    form->findChild<QAction*>(QStringLiteral("FleetCheckAction"))->trigger();
    return Active();
  }

  test::TTempDir dir;
  std::unique_ptr<TClientForm> form;
};

bool Ended(const TFleetCheckForm* window, int ms = 30000) {
  return QTest::qWaitFor([&] { return !window->Running(); }, ms);
}

QString Cell(const TFleetNodeModel* model, int row, int column) {
  return model->index(row, column).data().toString();
}

int CountState(const TFleetNodeModel* model, TFleetRowState state) {
  int count = 0;
  for (int row = 0; row < model->rowCount(); ++row) count += model->State(row) == state ? 1 : 0;
  return count;
}

// The node names of the grid's selected rows.
QStringList SelectedNames(const TFleetCheckForm* window) {
  QStringList names;
  for (const QModelIndex& index : window->Grid()->selectionModel()->selectedRows(TColumn::fcName))
    names << index.data().toString();
  names.sort();
  return names;
}

}  // namespace

class FleetCheckFormTest : public QObject {
  Q_OBJECT

 private slots:
  void runShowsEveryNodeItsFindingsAndTheServerNotListed() {
    sim::TCsSim server(Fleet(8, {sim::TFleetPlantKind::Unreachable, sim::TFleetPlantKind::StaleMVersion}));
    server.Start();
    // Nothing listens on port 1: that server's list cannot be fetched. The passwords in the URLs are never
    // shown.
    const QString deadServer = QStringLiteral("http://admin:s3cret@127.0.0.1:1/soap");
    const QString shownDead = QStringLiteral("http://admin:***@127.0.0.1:1/soap");
    QString liveServer = QString::fromStdString(server.URL());
    liveServer.replace(QStringLiteral("http://"), QStringLiteral("http://admin:s3cret@"));
    const QString shownLive =
        QString(liveServer).replace(QStringLiteral(":s3cret@"), QStringLiteral(":***@"));
    TProgram program({liveServer, deadServer}, "FleetParallel=3\n");
    TFleetCheckForm* window = program.OpenFromMenu();
    QVERIFY(window != nullptr);
    QAbstractItemModelTester tester(window->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(window->windowTitle(), QStringLiteral("Fleet check"));
    QVERIFY(Ended(window));

    const TFleetNodeModel* model = window->Model();
    QCOMPARE(model->rowCount(), 8);
    const std::string gone = sim::DefaultPlantNode(sim::TFleetPlantKind::Unreachable);
    const std::string stale = sim::DefaultPlantNode(sim::TFleetPlantKind::StaleMVersion);
    for (int row = 0; row < model->rowCount(); ++row) {
      const std::string name = model->Node(row).Name;
      QVERIFY2(model->State(row) == TFleetRowState::Done, name.c_str());
      if (name == gone) {
        QCOMPARE(Cell(model, row, TColumn::fcStatus), QStringLiteral("error"));
        QVERIFY2(Cell(model, row, TColumn::fcProblem).contains(QStringLiteral("is unreachable")),
                 qPrintable(Cell(model, row, TColumn::fcProblem)));
        QCOMPARE(Cell(model, row, TColumn::fcErrors), QString());  // no mapping check ran
      } else {
        // The stale node's own report is clean, but a finding across nodes names it: an error node.
        QCOMPARE(Cell(model, row, TColumn::fcStatus), QString::fromLatin1(name == stale ? "error" : "good"));
        QCOMPARE(Cell(model, row, TColumn::fcErrors), QStringLiteral("0"));
        QCOMPARE(Cell(model, row, TColumn::fcVersion),
                 QString::fromLatin1(name == stale ? sim::FleetStaleMVersion : sim::FleetMVersion));
        // A node whose own check is clean still shows the finding across nodes that names it.
        const QModelIndex problem = model->index(row, TColumn::fcProblem);
        QCOMPARE(problem.data().toString().contains(QStringLiteral("mapping version")), name == stale);
        QCOMPARE(problem.data(Qt::FontRole).value<QFont>().italic(), name == stale);
      }
      QCOMPARE(Cell(model, row, TColumn::fcServer), shownLive);
      QCOMPARE(model->index(row, TColumn::fcServer).data(Qt::ToolTipRole).toString(), shownLive);
    }
    QCOMPARE(Cell(model, 0, TColumn::fcRole), QStringLiteral("MASTER"));
    QCOMPARE(window->Progress()->text(), QStringLiteral("8 of 8 nodes"));
    QCOMPARE(
        window->StatusText(),
        QStringLiteral(
            "8 nodes: 6 good, 0 warnings, 2 errors; 2 findings across nodes; 1 Common Server not listed"));
    QVERIFY2(window->NotListedText().startsWith(QStringLiteral("Node list not fetched: ") + shownDead + ": "),
             qPrintable(window->NotListedText()));

    // Selecting a finding selects the nodes it names.
    QListWidget* findings = window->FindingList();
    QCOMPARE(findings->count(), 2);
    for (int i = 0; i < findings->count(); ++i) {
      findings->setCurrentRow(i);
      const QString expected =
          QString::fromStdString(findings->item(i)->text().contains(QStringLiteral("answer")) ? gone : stale);
      QCOMPARE(SelectedNames(window), QStringList{expected});
    }

    // Sorted by status, errors come first; by MVERSION, the older version first.
    window->Grid()->sortByColumn(TColumn::fcStatus, Qt::AscendingOrder);
    QStringList firstTwo = {window->SortModel()->index(0, TColumn::fcName).data().toString(),
                            window->SortModel()->index(1, TColumn::fcName).data().toString()};
    firstTwo.sort();
    QCOMPARE(firstTwo, (QStringList{QString::fromStdString(stale), QString::fromStdString(gone)}));
    QCOMPARE(window->SortModel()->index(2, TColumn::fcStatus).data().toString(), QStringLiteral("good"));
    window->Grid()->sortByColumn(TColumn::fcVersion, Qt::AscendingOrder);
    QCOMPARE(window->SortModel()->index(0, TColumn::fcVersion).data().toString(), QString());  // not read
    QCOMPARE(window->SortModel()->index(1, TColumn::fcName).data().toString(), QString::fromStdString(stale));
    const QString shots = qEnvironmentVariable("QEL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
      program.form->resize(900, 620);
      program.form->MdiArea()->activeSubWindow()->showMaximized();
      QVERIFY(program.form->grab().save(QDir(shots).filePath(QStringLiteral("fleet-check.png"))));
    }

    // The CSV file holds what the report holds; a file that cannot be written is said, not lost silently.
    QStringList errors;
    window->ShowError = [&](const QString& text) { errors << text; };
    QString target = QString::fromStdString(program.dir.File("fleet.csv"));
    window->ChooseFile = [&](std::function<void(const QString&)> chosen) { chosen(target); };
    window->SaveButton()->click();
    const std::string csv = test::ReadBytes(target.toStdString());
    QCOMPARE(csv, FleetReportCsv(window->Report()));
    QVERIFY(csv.find("error,not-listed,,,Node list not fetched: " + shownDead.toStdString()) !=
            std::string::npos);
    QVERIFY(csv.find("s3cret") == std::string::npos);
    QVERIFY(errors.isEmpty());
    target = QString::fromStdString(program.dir.File("no-such-folder/fleet.csv"));
    window->SaveButton()->click();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(QStringLiteral("The CSV file was not saved: ")), qPrintable(errors[0]));
  }

  void cancelStopsTheRunAndCheckAgainRunsItThrough() {
    sim::TCsSim server(Fleet(5));
    server.Start();
    TProgram program({QString::fromStdString(server.URL())}, "FleetParallel=1\nParallelReads=2\n");
    server.SetBehaviour(Slow(150));
    TFleetCheckForm* window = program.OpenFromMenu();
    QVERIFY(window != nullptr);
    TFleetNodeModel* model = window->Model();
    // One node at a time: the first is in flight, the rest wait.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 5, 10000);
    QCOMPARE(model->State(0), TFleetRowState::Checking);
    QCOMPARE(CountState(model, TFleetRowState::Checking), 1);
    QCOMPARE(Cell(model, 4, TColumn::fcStatus), QStringLiteral("not checked yet"));
    QTRY_VERIFY_WITH_TIMEOUT(window->Progress()->value() >= 1, 20000);
    QVERIFY(!window->AgainButton()->isEnabled());

    window->CancelButton()->click();
    QVERIFY(!window->CancelButton()->isEnabled());
    QVERIFY(Ended(window, 10000));
    const QRegularExpressionMatch done =
        QRegularExpression(QStringLiteral("^Cancelled: (\\d) of 5 nodes checked; "))
            .match(window->StatusText());
    QVERIFY2(done.hasMatch(), qPrintable(window->StatusText()));
    const int checked = done.captured(1).toInt();
    QVERIFY(checked >= 1 && checked < 5);
    QCOMPARE(CountState(model, TFleetRowState::NotChecked), 5 - checked);
    QCOMPARE(CountState(model, TFleetRowState::Checking), 0);
    // Abandoned nodes are not reported as unreachable.
    QCOMPARE(window->FindingList()->count(), 0);

    server.SetBehaviour({});
    window->AgainButton()->click();
    QVERIFY(Ended(window));
    QCOMPARE(window->StatusText(),
             QStringLiteral("5 nodes: 5 good, 0 warnings, 0 errors; 0 findings across nodes"));
    QCOMPARE(CountState(model, TFleetRowState::Done), 5);
  }

  void closingMidRunStopsTheWorker() {
    sim::TCsSim server(Fleet(4));
    server.Start();
    server.SetBehaviour(Slow(400));
    TProgram program({QString::fromStdString(server.URL())}, "FleetParallel=2\n");
    QPointer<TFleetCheckForm> window = program.OpenFromMenu();
    QVERIFY(window != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(window->Model()->rowCount(), 4, 10000);
    const auto before = std::chrono::steady_clock::now();
    program.form->MdiArea()->activeSubWindow()->close();
    QTRY_VERIFY(window.isNull());
    // Waiting for the worker means abandoning the exchanges, not sitting out the nodes' answers.
    QVERIFY(std::chrono::steady_clock::now() - before < std::chrono::seconds(3));

    // The program quits while a run is going: the run ends before the client goes.
    window = program.OpenFromMenu();
    QVERIFY(window != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(window->Progress()->maximum() == 4, 10000);
    QVERIFY(window->Running());
    program.form->close();
    program.form.reset();
    QVERIFY(window.isNull());
  }

  void nodeRowsAndTheBrowserOpenWindows() {
    sim::TCsSim server(Fleet(3));
    server.Start();
    const QString url = QString::fromStdString(server.URL());
    TProgram program({url}, {});
    TListStructForm* browser = program.form->ListStructForm();
    QTreeWidget* tree = browser->StructTree();
    emit tree->customContextMenuRequested(tree->visualItemRect(tree->topLevelItem(0)).center());
    browser->FleetAction()->trigger();
    browser->ServerMenu()->hide();
    TFleetCheckForm* window = program.Active();
    QVERIFY(window != nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("Fleet check \u2014 ") + url);
    QVERIFY(Ended(window));
    // The same entry again brings the open window forward.
    browser->FleetAction()->trigger();
    QCOMPARE(program.Active(), window);

    QTableView* grid = window->Grid();
    const QModelIndex second = window->SortModel()->index(1, TColumn::fcName);
    // As the system delivers a double click: press, release, then the double click.
    const QPoint centre = grid->visualRect(second).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
    auto* node = qobject_cast<TStructForm*>(program.form->MdiArea()->activeSubWindow()->widget());
    QVERIFY(node != nullptr);
    const TFleetNode& listed = window->Model()->Node(window->SortModel()->mapToSource(second).row());
    QCOMPARE(node->Title(), QString::fromStdString(listed.Name));
    QCOMPARE(node->CommonServerURL(), url);
    QCOMPARE(node->GuidField()->text(), QString::fromStdString(listed.GUID));

    // Enter on another row opens that node.
    program.form->MdiArea()->setActiveSubWindow(program.form->SubWindowOf(window));
    grid->setFocus();
    grid->setCurrentIndex(window->SortModel()->index(2, TColumn::fcStatus));
    QTest::keyClick(grid, Qt::Key_Return);
    node = qobject_cast<TStructForm*>(program.form->MdiArea()->activeSubWindow()->widget());
    QVERIFY(node != nullptr);
    QCOMPARE(node->Title(), window->SortModel()->index(2, TColumn::fcName).data().toString());
  }

  // The status dots are drawn at the pixel ratio of the screen (200 % included), not scaled up from 16 px.
  void statusDotsAreSharpAtEveryPixelRatio() {
    TFleetNodeModel model;
    TFleetNode good;
    good.Name = "good";
    good.Checked = good.Answered = true;
    TFleetNode broken = good;
    broken.Name = "broken";
    broken.Errors = 1;
    model.Reset({good, broken, good, good}, TFleetRowState::Done);
    model.SetState(2, TFleetRowState::Checking);
    model.SetState(3, TFleetRowState::Waiting);
    for (int row = 0; row < model.rowCount(); ++row) {
      const QIcon icon = model.data(model.index(row, TColumn::fcStatus), Qt::DecorationRole).value<QIcon>();
      for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
        QCOMPARE(pixmap.size(), QSize(16, 16) * ratio);
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(16, 16));
      }
    }
    // The states stay apart: a good row and an erroneous one do not share a dot.
    QVERIFY(model.data(model.index(0, TColumn::fcStatus), Qt::DecorationRole)
                .value<QIcon>()
                .pixmap(16)
                .toImage() != model.data(model.index(1, TColumn::fcStatus), Qt::DecorationRole)
                                  .value<QIcon>()
                                  .pixmap(16)
                                  .toImage());
  }

  void parallelSettingIsClamped() {
    const struct {
      const char* ini;
      int expected;
    } cases[] = {{"", 8},
                 {"[CONNECTION]\nFleetParallel=16\n", 16},
                 {"[CONNECTION]\nFleetParallel=0\n", 1},
                 {"[CONNECTION]\nFleetParallel=500\n", 64},
                 {"[CONNECTION]\nFleetParallel=many\n", 8}};
    test::TTempDir dir;
    for (const auto& c : cases) {
      test::WriteBytes(dir.File("client.ini"), c.ini);
      QCOMPARE(FleetParallelSetting(dir.File("client.ini")), c.expected);
    }
    QCOMPARE(FleetParallelSetting(dir.File("missing.ini")), 8);
  }

  // The run's steps reach the window in order: the listed rows first, then each node's end with a done count
  // one higher than the last, then the end of the run. A second start is refused meanwhile, and the job
  // runner's own panel stays hidden: the window has its own progress bar and Cancel button.
  void runHandsOverEveryStepInOrder() {
    sim::TCsSim server(Fleet(6, {sim::TFleetPlantKind::Unreachable}));
    server.Start();
    TProgram program({QString::fromStdString(server.URL())}, "FleetParallel=3\n");
    // The run starts at once, but its steps wait for the event loop: nothing is missed by connecting now.
    TFleetCheckForm* window = program.OpenFromMenu();
    QVERIFY(window != nullptr);
    QStringList steps;
    connect(window->Progress(), &QProgressBar::valueChanged, window, [&](int done) {
      steps << QStringLiteral("done %1 of %2 rows").arg(done).arg(window->Model()->rowCount());
    });
    connect(window, &TFleetCheckForm::RunEnded, window, [&] {
      steps << QStringLiteral("ended, %1 checked, running %2")
                   .arg(window->Report().CheckedCount())
                   .arg(QLatin1String(window->Running() ? "yes" : "no"));
    });
    QVERIFY(window->Running());
    QVERIFY(!window->Start());
    auto* runner = window->findChild<TJobRunner*>();
    QVERIFY(runner != nullptr);
    QVERIFY(runner->Panel()->isHidden());
    QVERIFY(Ended(window));
    QCOMPARE(steps,
             (QStringList{"done 1 of 6 rows", "done 2 of 6 rows", "done 3 of 6 rows", "done 4 of 6 rows",
                          "done 5 of 6 rows", "done 6 of 6 rows", "ended, 6 checked, running no"}));
    QVERIFY2(!window->StatusText().startsWith(QStringLiteral("The fleet check failed")),
             qPrintable(window->StatusText()));

    // Stopped right after a new start: the window waits for the worker, and the run still ends once.
    steps.clear();
    QVERIFY(window->Start());
    window->Stop();
    QVERIFY(Ended(window));
    QCOMPARE(steps.filter(QStringLiteral("ended")).size(), 1);
    QVERIFY(runner->Panel()->isHidden());
  }
};

}  // namespace qel

QTEST_MAIN(qel::FleetCheckFormTest)
#include "FleetCheckFormTest.moc"
