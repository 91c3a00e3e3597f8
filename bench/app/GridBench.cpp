// A node window's table page, each figure against a reference in the same run (offscreen; the figures are
// counters of the Google Benchmark table):
//  - over a 100 000-row x 10-column table: showing it with its first paint, beside a bare QAbstractTableModel
//    over std::vector<std::vector<QString>> of the same cell texts in a plain QTableView, measured
//    alternately in the same iterations so drift hits both alike; and the heap the table and its model hold
//    per cell;
//  - over a 1 000 000-row x 10-column table: a header click (sort) and a filter typed into the filter row,
//  each
//    until the view has painted its new first rows, beside a bare QSortFilterProxyModel over the bare model
//    doing the same; and the heap of the view's row index per row, beside the bare proxy's;
//  - the undo history of 10 000 single-cell edits: its bytes per edit beyond the texts it keeps;
//  - "Paste as new rows" of 100 000 lines, beside appending the same rows through the table's own API.
// QEL_BENCH_SIZE=tiny runs each once at a tiny size (see BenchSize.h); QEL_GRID_ROWS sets the rows of the
// sort and filter figures.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "app/node/FilterHeader.h"
#include "app/node/GridProxy.h"
#include "app/node/MemTableModel.h"
#include "app/node/TablePage.h"
#include "editor/EditHistory.h"
#include "editor/GridPaste.h"
#include "editor/ValueRules.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

const int kRows = bench::Sized(100'000, 1'000);
constexpr int kColumns = 10;
// Rows of the sort and filter figures.
const int kBigRows = [] {
  const char* rows = std::getenv("QEL_GRID_ROWS");
  return rows != nullptr && std::atoi(rows) > 0 ? std::atoi(rows) : bench::Sized(1'000'000, 2'000);
}();
const int kEdits = bench::Sized(10'000, 100);
const int kPasteRows = bench::Sized(100'000, 1'000);
// The widest paste of kPasteRows lines the grid takes (MaxPasteCells).
constexpr int kPasteColumns = 5;

// Six short text columns and four integer columns, as settings tables mix them; texts stay within the
// 15 bytes a std::string holds without a heap block.
std::string MakePacket() {
  TMemDataWithXML source;
  for (int c = 0; c < kColumns; ++c) {
    source.AddField({"C" + std::to_string(c), c < 6 ? TFieldType::ftString : TFieldType::ftInteger, 20, 0});
  }
  source.Open();
  source.DisableControls();
  for (int r = 0; r < kRows; ++r) {
    source.Append();
    for (int c = 1; c <= kColumns; ++c) {
      if (c <= 6)
        source.SetValue(c, "v" + std::to_string(r) + "." + std::to_string(c));
      else
        source.SetValue(c, int64_t{r} * 10 + c);
    }
    source.Post();
  }
  source.EnableControls();
  return WriteDataPacket(source, true, false);
}

const std::string& Packet() {
  static const std::string packet = MakePacket();
  return packet;
}

TMemDataWithXML& Table() {
  static const auto table = [] {
    auto t = std::make_unique<TMemDataWithXML>();
    t->LoadFromString(Packet());
    return t;
  }();
  return *table;
}

// The reference model: every cell's text held as a QString, nothing else.
class TBareModel : public QAbstractTableModel {
 public:
  explicit TBareModel(const std::vector<std::vector<QString>>& cells) : FCells(cells) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(FCells.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return FCells[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  }

 private:
  const std::vector<std::vector<QString>>& FCells;
};

std::vector<std::vector<QString>> CellsOf(const TMemData& table) {
  std::vector<std::vector<QString>> out(static_cast<std::size_t>(table.RecordCount()),
                                        std::vector<QString>(kColumns));
  for (int r = 0; r < table.RecordCount(); ++r) {
    for (int c = 0; c < kColumns; ++c) out[r][c] = QString::fromStdString(table.CellText(r, c + 1));
  }
  return out;
}

const std::vector<std::vector<QString>>& BareCells() {
  static const auto cells = CellsOf(Table());
  return cells;
}

// The sort and filter table: six text columns whose order is not the rows' order, four integer columns.
TMemDataWithXML& BigTable() {
  static const auto table = [] {
    auto t = std::make_unique<TMemDataWithXML>();
    for (int c = 0; c < kColumns; ++c) {
      t->AddField({"C" + std::to_string(c), c < 6 ? TFieldType::ftString : TFieldType::ftInteger, 20, 0});
    }
    t->Open();
    t->DisableControls();
    for (int r = 0; r < kBigRows; ++r) {
      // A scrambled key, so that neither sort finds its rows in order already.
      const int64_t key = (int64_t{r} * 2654435761LL) % 1000003;
      t->Append();
      for (int c = 1; c <= kColumns; ++c) {
        if (c <= 6)
          t->SetValue(c, "n" + std::to_string((key + c * 7919) % 1000003) + "." + std::to_string(c));
        else
          t->SetValue(c, (key * c) % 100003);
      }
      t->Post();
    }
    t->EnableControls();
    t->MergeChangeLog();
    t->First();
    return t;
  }();
  return *table;
}

const std::vector<std::vector<QString>>& BigBareCells() {
  static const auto cells = CellsOf(BigTable());
  return cells;
}

// Counts the paints of a view's cell area.
class TPaintCounter : public QObject {
 public:
  int Paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return QObject::eventFilter(watched, event);
  }
};

// Shows the view and runs the event loop until its cells were painted once; the seconds it took from
// the view's creation are returned by the caller's clock.
void ShowUntilPainted(QTableView& view) {
  TPaintCounter counter;
  view.viewport()->installEventFilter(&counter);
  view.resize(1280, 800);
  view.show();
  for (int spins = 0; counter.Paints == 0 && spins < 1000; ++spins) QCoreApplication::processEvents();
  view.viewport()->removeEventFilter(&counter);
  if (counter.Paints == 0) std::fprintf(stderr, "the grid was never painted\n");
}

// Runs what a closed view left behind (deferred deletions, pending events), so it is charged to that view
// rather than to the next one.
void Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PageShowVsBareGrid(benchmark::State& state) {
  TMemDataWithXML& table = Table();
  const auto& cells = BareCells();
  double page = 0;
  double bare = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      TTablePage view(table, QColor(200, 210, 255), QColor(192, 220, 192));
      ShowUntilPainted(view);
    }
    Settle();
    const double pageOnce = Seconds(start);
    start = std::chrono::steady_clock::now();
    {
      TBareModel model(cells);
      QTableView view;
      view.setModel(&model);
      ShowUntilPainted(view);
    }
    Settle();
    bare += Seconds(start);
    page += pageOnce;
    state.SetIterationTime(pageOnce);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["page_ms"] = 1000.0 * page / n;
  state.counters["bare_ms"] = 1000.0 * bare / n;
  state.counters["ratio"] = page / bare;  // goal <= 2
}

// Heap bytes per cell of a loaded table and its grid model, next to the bare model's QString cells.
void BM_PageMemory(benchmark::State& state) {
  for (auto _ : state) {
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    auto table = std::make_unique<TMemDataWithXML>();
    table->LoadFromString(Packet());
    auto model = std::make_unique<TMemTableModel>(*table, Qt::white, Qt::gray);
    malloc_trim(0);
    const std::size_t after = mallinfo2().uordblks;
    benchmark::DoNotOptimize(model->rowCount());
    model.reset();
    table.reset();

    malloc_trim(0);
    const std::size_t bareBefore = mallinfo2().uordblks;
    std::vector<std::vector<QString>> cells(kRows, std::vector<QString>(kColumns));
    const TMemDataWithXML& source = Table();
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) cells[r][c] = QString::fromStdString(source.CellText(r, c + 1));
    }
    malloc_trim(0);
    const std::size_t bareAfter = mallinfo2().uordblks;

    const double count = static_cast<double>(kRows) * kColumns;
    state.counters["bytes/cell"] = static_cast<double>(after - before) / count;  // goal <= 64
    state.counters["bare_bytes/cell"] = static_cast<double>(bareAfter - bareBefore) / count;
  }
}

// Runs the event loop until the view's cells were painted once after an action; the caller's clock times it.
void RunUntilPainted(QTableView& view, const std::function<void()>& action) {
  TPaintCounter counter;
  view.viewport()->installEventFilter(&counter);
  action();
  for (int spins = 0; counter.Paints == 0 && spins < 1000; ++spins) QCoreApplication::processEvents();
  view.viewport()->removeEventFilter(&counter);
  if (counter.Paints == 0) std::fprintf(stderr, "the grid was not painted again\n");
}

double TimeUntilPainted(QTableView& view, const std::function<void()>& action) {
  const auto start = std::chrono::steady_clock::now();
  RunUntilPainted(view, action);
  return Seconds(start);
}

// What one header click or filter costs on the page and on the bare proxy, in seconds summed over iterations.
struct TStepTimes {
  double Page = 0;
  double Bare = 0;
};

// The grid actions of a page over kBigRows rows, each until the first rows are painted: sort by a text
// column, by an integer column, a filter ("contains", about a third of the rows stay), its removal. The bare
// view does the same through QSortFilterProxyModel's own sort and fixed-string filter (letter case aside, as
// the filter row's "contains"); it sorts the integers' texts, as a bare model of strings has them.
void BM_SortFilterVsBareProxy(benchmark::State& state) {
  TMemDataWithXML& table = BigTable();
  const auto& cells = BigBareCells();
  const QString pattern = QStringLiteral("3.");
  TStepTimes sortText, sortNumber, filter, unfilter;
  for (auto _ : state) {
    double pageTotal = 0;
    {
      TTablePage page(table, QColor(200, 210, 255), QColor(192, 220, 192));
      ShowUntilPainted(page);
      QHeaderView* header = page.horizontalHeader();
      TFilterHeader* filters = page.FilterHeader();
      const double a = TimeUntilPainted(page, [&] { emit header->sectionClicked(1); });
      const double b = TimeUntilPainted(page, [&] { emit header->sectionClicked(7); });
      const double c = TimeUntilPainted(page, [&] { emit filters->FilterEdited(0, pattern); });
      const double d = TimeUntilPainted(page, [&] { emit filters->FilterEdited(0, QString()); });
      if (page.ShownRows() != table.RecordCount()) state.SkipWithError("the filter was not taken away");
      sortText.Page += a;
      sortNumber.Page += b;
      filter.Page += c;
      unfilter.Page += d;
      pageTotal = a + b + c + d;
    }
    Settle();
    {
      TBareModel model(cells);
      QSortFilterProxyModel proxy;
      proxy.setSourceModel(&model);
      proxy.setDynamicSortFilter(false);
      proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
      proxy.setFilterKeyColumn(0);
      QTableView view;
      view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      view.setModel(&proxy);
      ShowUntilPainted(view);
      sortText.Bare += TimeUntilPainted(view, [&] { proxy.sort(1, Qt::AscendingOrder); });
      sortNumber.Bare += TimeUntilPainted(view, [&] { proxy.sort(7, Qt::AscendingOrder); });
      filter.Bare += TimeUntilPainted(view, [&] { proxy.setFilterFixedString(pattern); });
      unfilter.Bare += TimeUntilPainted(view, [&] { proxy.setFilterFixedString(QString()); });
    }
    Settle();
    state.SetIterationTime(pageTotal);
  }
  const double n = static_cast<double>(state.iterations());
  const auto report = [&](const char* name, const TStepTimes& t) {
    state.counters[std::string(name) + "_ms"] = 1000.0 * t.Page / n;
    state.counters[std::string(name) + "_bare_ms"] = 1000.0 * t.Bare / n;
    state.counters[std::string(name) + "_ratio"] = t.Page / t.Bare;  // goal <= 2
  };
  report("sort_text", sortText);
  report("sort_int", sortNumber);
  report("filter", filter);
  report("unfilter", unfilter);
}

// Heap bytes per row of the row index a sorted and filtered view keeps (a filter that every row passes keeps
// the largest index), beside a bare QSortFilterProxyModel's over the bare model.
void BM_ViewIndexMemory(benchmark::State& state) {
  TMemDataWithXML& table = BigTable();
  const auto& cells = BigBareCells();
  for (auto _ : state) {
    TMemTableModel model(table, Qt::white, Qt::gray);
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    auto proxy = std::make_unique<TGridProxy>(&model);
    proxy->SetFilter(0, QStringLiteral("n"));
    proxy->CycleSort(1);
    benchmark::DoNotOptimize(proxy->rowCount());
    malloc_trim(0);
    const std::size_t after = mallinfo2().uordblks;
    if (proxy->rowCount() != table.RecordCount()) state.SkipWithError("the filter hid rows");
    proxy.reset();

    TBareModel bareModel(cells);
    malloc_trim(0);
    const std::size_t bareBefore = mallinfo2().uordblks;
    auto bare = std::make_unique<QSortFilterProxyModel>();
    bare->setSourceModel(&bareModel);
    bare->setFilterFixedString(QStringLiteral("n"));
    bare->sort(1);
    benchmark::DoNotOptimize(bare->rowCount());
    malloc_trim(0);
    const std::size_t bareAfter = mallinfo2().uordblks;
    bare.reset();

    const double rows = static_cast<double>(table.RecordCount());
    state.counters["bytes/row"] = static_cast<double>(after - before) / rows;  // goal <= 8
    state.counters["bare_bytes/row"] = static_cast<double>(bareAfter - bareBefore) / rows;
  }
}

// A loaded table of kEdits rows of three text columns, as an undo history meets it.
std::unique_ptr<TMemDataWithXML> EditTable() {
  auto table = std::make_unique<TMemDataWithXML>();
  table->Name = "MAPPING";
  for (const char* name : {"SOURCE_TABLE", "SOURCE_FIELD", "TARGET_FIELD"})
    table->AddField({name, TFieldType::ftString, 100, 0});
  table->Open();
  table->DisableControls();
  for (int r = 0; r < kEdits; ++r) {
    table->Append();
    for (int c = 1; c <= 3; ++c)
      table->SetAsString(c, "FIELD_" + std::to_string(r) + "_" + std::to_string(c));
    table->Post();
  }
  table->EnableControls();
  table->MergeChangeLog();
  return table;
}

// The history of kEdits single-cell edits (each its own step, as typing makes them): the bytes it holds
// beyond the texts it must keep (each edit's value before it), per edit.
void BM_UndoHistoryPerEdit(benchmark::State& state) {
  for (auto _ : state) {
    auto table = EditTable();
    TEditHistory history(*table);
    const std::size_t empty = history.Footprint();
    std::size_t kept = 0;
    for (int r = 0; r < kEdits; ++r) {
      kept += table->CellText(r, 2).size();
      table->MoveTo(r);
      table->Edit();
      table->SetAsString(2, "EDITED_" + std::to_string(r));
      table->Post();
    }
    const std::size_t footprint = history.Footprint() - empty;
    // Undoing one edit must give back what it took: the history is not just counted but used.
    if (!history.Undo() || table->CellText(kEdits - 1, 2) != "FIELD_" + std::to_string(kEdits - 1) + "_2")
      state.SkipWithError("undo did not restore the last edit");
    state.counters["bytes/edit"] =
        static_cast<double>(footprint - kept) / static_cast<double>(kEdits);  // goal <= 64
    state.counters["text_bytes/edit"] = static_cast<double>(kept) / static_cast<double>(kEdits);
  }
}

// A table of kPasteColumns text columns and one row, as a freshly loaded page.
std::unique_ptr<TMemDataWithXML> PasteTable() {
  auto table = std::make_unique<TMemDataWithXML>();
  table->Name = "MAPPING";
  for (int c = 0; c < kPasteColumns; ++c)
    table->AddField({"C" + std::to_string(c), TFieldType::ftString, 40, 0});
  table->Open();
  table->Append();
  for (int c = 1; c <= kPasteColumns; ++c) table->SetAsString(c, "loaded");
  table->Post();
  table->MergeChangeLog();
  return table;
}

const TTabRows& PasteCellsText() {
  static const TTabRows rows = [] {
    TTabRows out(static_cast<std::size_t>(kPasteRows));
    for (int r = 0; r < kPasteRows; ++r)
      for (int c = 1; c <= kPasteColumns; ++c)
        out[r].push_back("PASTED_" + std::to_string(r) + "_" + std::to_string(c));
    return out;
  }();
  return rows;
}

// "Paste as new rows" of kPasteRows lines from the clipboard's text on a shown page with its undo history and
// value rules, beside appending the same rows through the table's own API (Append, SetAsString, Post, display
// updates suspended) on a page as well; and the paste alone (text parsed, checked, written, one undo step)
// without a page, beside the same appends without one.
void BM_PasteRowsVsAppend(benchmark::State& state) {
  const TTabRows& rows = PasteCellsText();
  const QString text = QString::fromStdString(FormatTabText(rows));
  double page = 0, pageAppend = 0, engine = 0, engineAppend = 0;
  const auto append = [&](TMemDataWithXML& table) {
    TControlsGuard<TMemDataWithXML> quiet(table);
    for (const auto& line : rows) {
      table.Append();
      for (int c = 0; c < kPasteColumns; ++c) table.SetAsString(c + 1, line[static_cast<std::size_t>(c)]);
      table.Post();
    }
  };
  for (auto _ : state) {
    {
      auto table = PasteTable();
      auto start = std::chrono::steady_clock::now();
      append(*table);
      engineAppend += Seconds(start);

      table = PasteTable();
      TEditHistory history(*table);
      const TValueRules rules = TValueRules::Of(*table);
      start = std::chrono::steady_clock::now();
      const TPasteResult result = PasteRows(*table, &history, 1, ParseTabText(text.toStdString()),
                                            [&rules](int col, std::string_view cell, TValue& stored) {
                                              return rules.RefusalText(col, cell, &stored);
                                            });
      engine += Seconds(start);
      if (!result.Ok || table->RecordCount() != kPasteRows + 1) state.SkipWithError("the paste failed");
    }
    {
      auto table = PasteTable();
      TTablePage view(*table, Qt::white, Qt::gray);
      ShowUntilPainted(view);
      pageAppend += TimeUntilPainted(view, [&] { append(*table); });
    }
    Settle();
    double once = 0;
    {
      auto table = PasteTable();
      TEditHistory history(*table);
      TTablePage view(*table, Qt::white, Qt::gray, &history);
      const auto rules = std::make_shared<const TValueRules>(TValueRules::Of(*table));
      view.SetCellCheck([rules](int col, std::string_view cell, TValue& stored) {
        return rules->RefusalText(col, cell, &stored);
      });
      ShowUntilPainted(view);
      view.setCurrentIndex(view.model()->index(0, 0));
      once = TimeUntilPainted(view, [&] { view.PasteText(text, true); });
      if (table->RecordCount() != kPasteRows + 1) state.SkipWithError("the page's paste failed");
    }
    Settle();
    page += once;
    state.SetIterationTime(once);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["page_ms"] = 1000.0 * page / n;
  state.counters["page_append_ms"] = 1000.0 * pageAppend / n;
  state.counters["page_ratio"] = page / pageAppend;  // goal <= 2
  state.counters["paste_ms"] = 1000.0 * engine / n;
  state.counters["append_ms"] = 1000.0 * engineAppend / n;
  state.counters["paste_ratio"] = engine / engineAppend;  // goal <= 2
}

BENCHMARK(BM_PageShowVsBareGrid)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply([](benchmark::internal::Benchmark* b) { bench::Timed(b, 3.0); });
BENCHMARK(BM_PageMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
// One round: the bare proxy's filter alone takes minutes at a million rows (it removes the rows a filter
// hides run by run, renumbering the rest after each run).
BENCHMARK(BM_SortFilterVsBareProxy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ViewIndexMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UndoHistoryPerEdit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PasteRowsVsAppend)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(bench::Sized(3, 1));

}  // namespace
}  // namespace qel

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Build the data, and warm both views up once, before any timing.
  qel::BareCells();
  {
    QTableView warm;
    qel::TBareModel model(qel::BareCells());
    warm.setModel(&model);
    qel::ShowUntilPainted(warm);
  }
  benchmark::RunSpecifiedBenchmarks();
  std::printf("page: %d rows x %d columns; goals: ratio <= 2, bytes/cell <= 64\n", qel::kRows, qel::kColumns);
  std::printf("sort and filter: %d rows x %d columns; goals: *_ratio <= 2, bytes/row <= 8\n", qel::kBigRows,
              qel::kColumns);
  std::printf("undo: %d single-cell edits; goal: bytes/edit <= 64\n", qel::kEdits);
  std::printf("paste: %d rows x %d columns; goals: page_ratio and paste_ratio <= 2\n", qel::kPasteRows,
              qel::kPasteColumns);
  benchmark::Shutdown();
  return 0;
}
