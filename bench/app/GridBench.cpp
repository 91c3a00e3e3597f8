// A node window's table page over a 100 000-row x 10-column table: showing it with its first paint, set
// beside a bare QAbstractTableModel over std::vector<std::vector<QString>> of the same cell texts in a plain
// QTableView, measured alternately in the same iterations so drift hits both alike; and the heap the table
// and its model hold per cell. Offscreen; the figures are counters of the Google Benchmark table.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTableView>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/node/MemTableModel.h"
#include "app/node/TablePage.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

constexpr int kRows = 100'000;
constexpr int kColumns = 10;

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

const std::vector<std::vector<QString>>& BareCells() {
  static const auto cells = [] {
    std::vector<std::vector<QString>> out(kRows, std::vector<QString>(kColumns));
    const TMemDataWithXML& table = Table();
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) out[r][c] = QString::fromStdString(table.CellText(r, c + 1));
    }
    return out;
  }();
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

BENCHMARK(BM_PageShowVsBareGrid)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_PageMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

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
  std::printf("%d rows x %d columns; goals: ratio <= 2, bytes/cell <= 64\n", qel::kRows, qel::kColumns);
  benchmark::Shutdown();
  return 0;
}
