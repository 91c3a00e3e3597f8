// How long the UI thread stays blocked while the shell talks to a slow Common Server. A timer asks for a tick
// every 5 ms; the longest gap between two ticks while an action runs is the longest block. Compare with the
// reference gap measured while nothing runs, in the same process.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "CsSim.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/SelectGroupForm.h"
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
  return 0;
}
