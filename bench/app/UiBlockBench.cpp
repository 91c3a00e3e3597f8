// How long the UI thread stays blocked while the shell talks to a slow Common Server. A timer asks for a tick
// every 5 ms; the longest gap between two ticks while an action runs is the longest block. Compare with the
// reference gap measured while nothing runs, in the same process. Then a node window loads fifteen tables
// whose MAPPING holds 100 000 rows, works in the MAPPING grid (sort, filter, paste as new rows, undo, redo),
// saves (snapshot, preview, write) and exports to two nodes (snapshots, a preview per node, write), each
// preview answered with "Write" as a user would. Goal: no block longer than 100 ms.
// QEL_BENCH_SIZE=tiny runs it with a short delay and few rows, only to show that it still runs through.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include "BenchSize.h"
#include "CsSim.h"
#include "DemoNodes.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/SelectGroupForm.h"
#include "app/node/FilterHeader.h"
#include "app/node/StructForm.h"
#include "app/node/TablePage.h"
#include "app/node/WritePreviewForm.h"
#include "editor/GridPaste.h"
#include "store/SQLiteConnection.h"
#include "store/SQLiteQuery.h"
#include "support/TempDir.h"

namespace {

// A step that never ends (a dialog that never comes) is cut off here and reported, not waited for forever;
// the program then exits with 1.
const qint64 kGiveUpMs = qel::bench::Sized(600000, 60000);
bool gFailed = false;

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
  while (!done()) {
    if (clock.elapsed() > kGiveUpMs) {
      gFailed = true;
      std::printf("  (a step did not end within %lld s; later figures are not meaningful)\n",
                  static_cast<long long>(kGiveUpMs / 1000));
      break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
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

// As LongestGapAround for an action that finishes on the UI thread: the loop keeps running a while after it,
// so that the paints it causes are inside the figure.
double LongestGapOf(const std::function<void()>& action) {
  QElapsedTimer since;
  bool started = false;
  QTimer::singleShot(20, [&] {
    action();
    started = true;
    since.start();
  });
  return LongestGap([&] { return started && since.elapsed() > 300; });
}

const int kMappingRows = qel::bench::Sized(100000, 500);
const int kPastedRows = qel::bench::Sized(10000, 50);

// The preview dialog the window shows now, if it is another than seen (the last one answered).
qel::TWritePreviewForm* NewPreview(qel::TStructForm* window, const QPointer<qel::TWritePreviewForm>& seen) {
  auto* preview = qobject_cast<qel::TWritePreviewForm*>(window->SafetyDialog());
  if (preview == nullptr || !preview->isVisible() || preview == seen.data()) return nullptr;
  return preview;
}

// kPastedRows new MAPPING rows as tab-separated text, their GUIDs new, as a spreadsheet would give them.
QString PastedMappingRows() {
  qel::TTabRows rows;
  char guid[40];
  for (int i = 0; i < kPastedRows; ++i) {
    std::snprintf(guid, sizeof guid, "{C3000000-0000-4000-8000-%012d}", i);
    rows.push_back({guid, "PASTED_" + std::to_string(i / 20), "FIELD_" + std::to_string(i % 20), "VARCHAR",
                    "VARCHAR", std::to_string(i % 200 + 1), "ftString"});
  }
  return QString::fromStdString(qel::FormatTabText(rows));
}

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
    gFailed = true;
    return;
  }

  const double load =
      LongestGapAround([&] { window->LoadFromServerClick(); }, [&] { return !window->Runner().Busy(); });
  const int pages = window->Pages()->count();
  qel::TTablePage* mapping = nullptr;
  for (int i = 0; i < pages; ++i)
    if (window->Page(i) != nullptr && window->Page(i)->objectName() == QStringLiteral("MAPPING"))
      mapping = window->Page(i);
  if (mapping == nullptr) {
    std::printf("the MAPPING page did not open\n");
    gFailed = true;
    return;
  }
  window->Pages()->setCurrentWidget(mapping);
  const int total = mapping->Table().RecordCount();

  // The grid: a header click on SOURCE_SIZE, a filter on SOURCE_TABLE, its removal, a paste of new rows at
  // the grid's first cell, its undo and redo (the paste stays for the save).
  QHeaderView* header = mapping->horizontalHeader();
  const double sort = LongestGapOf([&] { emit header->sectionClicked(5); });
  const double filter =
      LongestGapOf([&] { emit mapping->FilterHeader()->FilterEdited(1, QStringLiteral("_7")); });
  const int filtered = mapping->ShownRows();
  const double unfilter = LongestGapOf([&] { mapping->ClearFilters(); });
  mapping->setCurrentIndex(mapping->model()->index(0, 0));
  const QString pasted = PastedMappingRows();
  QString pasteOutcome;
  QObject::connect(mapping, &qel::TTablePage::Done, [&](const QString& text) { pasteOutcome = text; });
  QObject::connect(mapping, &qel::TTablePage::Failed, [&](const QString& text) { pasteOutcome = text; });
  const double paste = LongestGapOf([&] { mapping->PasteText(pasted, true); });
  const QString pasteText = pasteOutcome;
  const double undo = LongestGapOf([&] { mapping->Undo(); });
  const double redo = LongestGapOf([&] { mapping->Redo(); });

  // Save: the snapshot job until the preview shows, the preview's rows of MAPPING, then "Write" until sent.
  QPointer<qel::TWritePreviewForm> seen;
  const double snapshot = LongestGapAround([&] { window->SaveOnServerClick(); },
                                           [&] { return NewPreview(window, seen) != nullptr; });
  seen = NewPreview(window, seen);
  const double preview = seen ? LongestGapOf([&] { seen->SelectTable(QStringLiteral("MAPPING")); }) : 0;
  const QString previewText = seen ? seen->SummaryText() : QStringLiteral("no preview");
  const double save = LongestGapAround(
      [&] {
        if (seen) seen->WriteButton()->click();
      },
      [&] { return !window->Runner().Busy() && window->StatusText().contains(QStringLiteral("saved")); });
  const QString saved = window->StatusText();

  // Export to the two other nodes: the list, then the snapshots until the first preview, a preview per node
  // answered with "Write", then the send.
  window->ExportMappingClick();
  qel::TSelectGroupForm* dialog = window->ExportDialog();
  LongestGap([&] { return !window->Runner().Busy() && dialog->Grid()->rowCount() == 3; });
  dialog->SetTicked(1, true);
  dialog->SetTicked(2, true);
  const double exportSnapshots = LongestGapAround([&] { dialog->ExportButton()->click(); },
                                                  [&] { return NewPreview(window, seen) != nullptr; });
  seen = NewPreview(window, seen);
  QPointer<qel::TWritePreviewForm> first = seen;
  const double secondPreview = LongestGapAround(
      [&] {
        if (first) first->WriteButton()->click();
      },
      [&] { return NewPreview(window, first) != nullptr; });
  seen = NewPreview(window, first);
  const double exported = LongestGapAround(
      [&] {
        if (seen) seen->WriteButton()->click();
      },
      [&] { return !window->Runner().Busy() && window->StatusText().contains(QStringLiteral("exported")); });

  const auto line = [idle](const char* what, double ms, const QString& note = {}) {
    std::printf("  %-28s %7.1f  (%.1fx idle)%s%s%s\n", what, ms, ms / idle, ms > 100 ? "  over 100 ms" : "",
                note.isEmpty() ? "" : "  ", qPrintable(note));
  };
  std::printf("longest UI-thread block, ms, node window, %d MAPPING rows more (%d pages, MAPPING %d rows)\n",
              kMappingRows, pages, total);
  line("load from node", load);
  line("sort by SOURCE_SIZE", sort);
  line("filter SOURCE_TABLE", filter, QStringLiteral("%1 rows shown").arg(filtered));
  line("clear the filter", unfilter);
  line("paste as new rows", paste, pasteText);
  line("undo the paste", undo);
  line("redo the paste", redo);
  line("save: snapshot", snapshot);
  line("save: preview of MAPPING", preview, previewText);
  line("save: write", save, saved);
  line("export: list + snapshots", exportSnapshots);
  line("export: next preview", secondPreview);
  line("export: write to 2 nodes", exported, window->StatusText());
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
  const int delay = qel::bench::Sized(3000, 100);
  config.Behaviour.DelayMs = delay;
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

  std::printf("longest UI-thread block, ms (cs-sim answers after %d ms)\n", delay);
  std::printf("  idle reference          %7.1f\n", idle);
  std::printf("  node list (expand)      %7.1f  (%.1fx idle)\n", list, list / idle);
  std::printf("  group dialog list       %7.1f  (%.1fx idle)\n", prepare, prepare / idle);
  std::printf("  group start, 2 nodes    %7.1f  (%.1fx idle)\n", group, group / idle);
  std::printf("  group stop, 2 nodes     %7.1f  (%.1fx idle)\n", again, again / idle);
  form.close();
  server.Stop();
  NodeWindowFigures(dir, idle);
  return gFailed ? 1 : 0;
}
