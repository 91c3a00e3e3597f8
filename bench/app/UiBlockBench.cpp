// How long the UI thread stays blocked while the shell talks to a slow Common Server. A timer asks for a tick
// every 5 ms; the longest gap between two ticks while an action runs is the longest block. Compare with the
// reference gap measured while nothing runs, in the same process. Then a node window loads, saves and exports
// fifteen tables whose MAPPING holds 100 000 rows.
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include "CsSim.h"
#include "DemoNodes.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/SelectGroupForm.h"
#include "app/node/StructForm.h"
#include "store/SQLiteConnection.h"
#include "store/SQLiteQuery.h"
#include "support/TempDir.h"

namespace {

// Runs the event loop until done() holds, returning the longest gap between timer ticks in milliseconds.
double LongestGap(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  qint64 longest = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  ticker.start();
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  return static_cast<double>(longest) / 1e6;
}

// As LongestGap, with action run from the event loop once the ticks have started, so the work a click does
// on the UI thread before handing over to the worker is inside the figure.
double LongestGapAround(const std::function<void()>& action, const std::function<bool()>& done) {
  bool started = false;
  QTimer::singleShot(20, [&] {
    action();
    started = true;
  });
  return LongestGap([&] { return started && done(); });
}

constexpr int kMappingRows = 100000;

// The demo installation with 100 000 more MAPPING rows on the master.
qel::sim::TSimConfig BigMappingDemo(const std::string& folder) {
  qel::sim::TSimConfig config = qel::sim::DemoConfig(folder);
  qel::TSQLiteConnection connection(config.Nodes[0].SettingsFile);
  connection.Connect();
  qel::TSQLiteQuery(&connection, "BEGIN").ExecSQL();
  qel::TSQLiteQuery insert(&connection,
                           "INSERT INTO MAPPING VALUES (:G, :T, :F, 'VARCHAR', 'VARCHAR', :S, 'ftString')");
  char guid[40];
  for (int i = 0; i < kMappingRows; ++i) {
    std::snprintf(guid, sizeof guid, "{C2000000-0000-4000-8000-%012d}", i);
    insert.SetParam("G", std::string(guid));
    insert.SetParam("T", "TABLE_" + std::to_string(i / 20));
    insert.SetParam("F", "FIELD_" + std::to_string(i % 20));
    insert.SetParam("S", int64_t{i % 200 + 1});
    insert.ExecSQL();
  }
  qel::TSQLiteQuery(&connection, "COMMIT").ExecSQL();
  return config;
}

void NodeWindowFigures(const qel::test::TTempDir& dir, double idle) {
  qel::sim::TCsSim server(BigMappingDemo(dir.File("demo")));
  server.Start();
  qel::test::WriteBytes(dir.File("qel8manager.ini"), "[CS]\nurl1=" + server.URL() + "\n");
  qel::TClientForm form(dir.File("qel8manager"));
  form.show();
  QTreeWidget* tree = form.ListStructForm()->StructTree();
  tree->setCurrentItem(tree->topLevelItem(0));
  tree->topLevelItem(0)->setExpanded(true);
  LongestGap([&] { return !form.Jobs().Busy() && tree->topLevelItem(0)->childCount() > 0; });
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  form.CreateStructForm();
  auto* window = qobject_cast<qel::TStructForm*>(form.MdiArea()->activeSubWindow()->widget());
  if (window == nullptr) {
    std::printf("node window did not open\n");
    return;
  }

  const double load =
      LongestGapAround([&] { window->LoadFromServerClick(); }, [&] { return !window->Runner().Busy(); });
  const int pages = window->Pages()->count();
  const double save =
      LongestGapAround([&] { window->SaveOnServerClick(); }, [&] { return !window->Runner().Busy(); });
  const QString saved = window->StatusText();

  window->ExportMappingClick();
  qel::TSelectGroupForm* dialog = window->ExportDialog();
  LongestGap([&] { return !window->Runner().Busy() && dialog->Grid()->rowCount() == 3; });
  dialog->SetTicked(1, true);
  dialog->SetTicked(2, true);
  QMetaObject::invokeMethod(
      dialog, [dialog] { dialog->ExportButton()->click(); }, Qt::QueuedConnection);
  QCoreApplication::processEvents();
  // The list is fetched again first, then the export runs as a job of its own.
  const double exported = LongestGap(
      [&] { return !window->Runner().Busy() && window->StatusText().contains(QStringLiteral("exported")); });

  std::printf("longest UI-thread block, ms, node window, %d MAPPING rows more (%d pages)\n", kMappingRows,
              pages);
  std::printf("  load from node          %7.1f  (%.1fx idle)\n", load, load / idle);
  std::printf("  save on node            %7.1f  (%.1fx idle)  %s\n", save, save / idle, qPrintable(saved));
  std::printf("  export to 2 nodes       %7.1f  (%.1fx idle)  %s\n", exported, exported / idle,
              qPrintable(window->StatusText()));
  form.close();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qel::sim::TSimConfig config;
  for (const char* name : {"MASTER_1", "slave-1", "slave-2"}) {
    qel::sim::TSimNode node;
    node.Name = name;
    node.GUID = std::string("{") + name + "}";
    config.Nodes.push_back(node);
  }
  config.Behaviour.DelayMs = 3000;
  qel::sim::TCsSim server(config);
  server.Start();
  qel::test::TTempDir dir;
  qel::test::WriteBytes(dir.File("qel8manager.ini"), "[CS]\nurl1=" + server.URL() + "\n");
  qel::TClientForm form(dir.File("qel8manager"));
  form.show();

  QElapsedTimer idleClock;
  idleClock.start();
  const double idle = LongestGap([&] { return idleClock.elapsed() > 1000; });

  QTreeWidget* tree = form.ListStructForm()->StructTree();
  tree->setCurrentItem(tree->topLevelItem(0));
  const double list = LongestGap([&] { return !form.Jobs().Busy(); });

  form.GroupSettingsClick();
  const double prepare = LongestGap([&] { return !form.Jobs().Busy(); });
  qel::TSelectGroupForm* dialog = form.SelectGroupForm();
  dialog->SetTicked(0, true);
  dialog->SetTicked(1, true);
  QMetaObject::invokeMethod(
      dialog, [dialog] { dialog->StartButton()->click(); }, Qt::QueuedConnection);
  QCoreApplication::processEvents();
  const double group = LongestGap([&] { return !form.Jobs().Busy(); });
  QMetaObject::invokeMethod(
      dialog, [dialog] { dialog->StopButton()->click(); }, Qt::QueuedConnection);
  QCoreApplication::processEvents();
  const double again = LongestGap([&] { return !form.Jobs().Busy(); });

  std::printf("longest UI-thread block, ms (cs-sim answers after 3000 ms)\n");
  std::printf("  idle reference          %7.1f\n", idle);
  std::printf("  node list (expand)      %7.1f  (%.1fx idle)\n", list, list / idle);
  std::printf("  group dialog list       %7.1f  (%.1fx idle)\n", prepare, prepare / idle);
  std::printf("  group start, 2 nodes    %7.1f  (%.1fx idle)\n", group, group / idle);
  std::printf("  group stop, 2 nodes     %7.1f  (%.1fx idle)\n", again, again / idle);
  form.close();
  server.Stop();
  NodeWindowFigures(dir, idle);
  return 0;
}
