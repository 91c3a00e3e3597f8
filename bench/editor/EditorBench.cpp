// Node editor figures, each a ratio against a reference measured in the same run:
//  - loading a node whose Common Server answers every request after 200 ms, with the default number of reads
//    in flight, against strictly one request after another;
//  - writing a pure mapping file from a 100 000-row MAPPING page, against bare prepared SQLite inserts of the
//    same rows into the same schema in one transaction;
//  - comparing two 100 000-row MAPPING tables, against reading both of their data packets; and the memory the
//    comparison takes at its peak, against the memory of the two tables (counted by this program's own
//    operator new).
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <new>
#include <random>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"
#include "MappingBenchTable.h"
#include "editor/LoadSettings.h"
#include "editor/SaveSettings.h"
#include "editor/TableDiff.h"
#include "logging/Log.h"
#include "packets/DataPacket.h"
#include "store/Schema.h"
#include "support/TempDir.h"

// Heap bytes in use and their peak, for the memory figure of the comparison.
static size_t gHeapNow = 0;
static size_t gHeapPeak = 0;

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  gHeapNow += malloc_usable_size(p);
  gHeapPeak = std::max(gHeapPeak, gHeapNow);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  gHeapNow -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using qel::bench::kMappingRows;
using qel::bench::MappingTable;
using qel::bench::Median;

// The reference: the same rows, as texts, through one prepared statement in one transaction.
void BareInserts(const std::string& path, const qel::TMemData& table) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  for (const auto& t : qel::SettingsTables())
    sqlite3_exec(db, std::string(t.CreateSQL).c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO MAPPING (GUID, SOURCE_TABLE, SOURCE_FIELD, SOURCE_TYPE_FIELD, TARGET_TYPE_FIELD, "
      "SOURCE_SIZE, D_FIELD_TYPE) VALUES (?, ?, ?, ?, ?, ?, ?)",
      -1, &insert, nullptr);
  for (int row = 0; row < table.RecordCount(); ++row) {
    for (int col = 1; col < table.FieldCount(); ++col) {
      const std::string text = table.CellText(row, col);
      sqlite3_bind_text(insert, col, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

int main() {
  qel::test::TTempDir dir;
  qel::InitLogIn("log_Bench", dir.Path() + "Logs");

  // --- Loading with answers after 200 ms ---
  qel::sim::TSimConfig config = qel::sim::DemoConfig(dir.Path() + "demo");
  config.Behaviour.DelayMs = qel::bench::Sized(200, 10);
  qel::sim::TCsSim server(config);
  server.Start();
  qel::TQEL8Client client;
  client.SetIGUID("{11111111-2222-3333-4444-555555555555}");
  client.SetTimeouts(30000, 30000, 30000);
  qel::TNodeLink link;
  link.Client = &client;
  link.URL = server.URL();
  link.Node.FSGUID = config.Nodes[0].GUID;
  link.Node.FSName = config.Nodes[0].Name;
  std::vector<double> serial, parallel;
  size_t tables = 0;
  for (int rep = 0; rep < 3; ++rep) {
    serial.push_back(Seconds([&] { tables = qel::LoadFromNode(link, 1).Tables.size(); }));
    parallel.push_back(Seconds([&] { qel::LoadFromNode(link, qel::DefaultParallelReads); }));
  }
  server.Stop();
  const double s = Median(serial), p = Median(parallel);
  std::printf("load of %zu tables, answers after 200 ms (median of 3)\n", tables);
  std::printf("  one after another        %6.3f s\n", s);
  std::printf("  %d in flight (default)    %6.3f s   ratio %.2f (goal <= 0.35)\n", qel::DefaultParallelReads,
              p, p / s);

  // --- Pure mapping file of a 100 000-row MAPPING ---
  qel::TNodeTables pages;
  pages.Add("MAPPING", MappingTable());
  std::vector<double> ours, bare;
  for (int rep = 0; rep < 3; ++rep) {
    bare.push_back(Seconds([&] { BareInserts(dir.File("bare.vyl"), pages.Table(0)); }));
    ours.push_back(Seconds([&] {
      if (!qel::SavePureMapping(dir.File("pure.vyl"), pages).Ok) std::printf("pure mapping save failed\n");
    }));
  }
  const double b = Median(bare), o = Median(ours);
  std::printf("pure mapping file, %d MAPPING rows (median of 3)\n", kMappingRows);
  std::printf("  bare prepared inserts    %6.3f s  (%.0f rows/s)\n", b, kMappingRows / b);
  std::printf("  SavePureMapping          %6.3f s  (%.0f rows/s)   rate ratio %.2f (goal >= 0.5)\n", o,
              kMappingRows / o, b / o);

  // --- Comparing two 100 000-row MAPPING tables ---
  // The second differs in 1% of its rows (changed, removed, added) and lists its rows in another order.
  const std::string packetA = qel::WriteDataPacket(pages.Table(0), true, false, false);
  {
    auto other = MappingTable();
    std::mt19937 random(7);
    for (int i = 0; i < kMappingRows / 100; ++i) {
      other->MoveTo(static_cast<int>(random() % static_cast<unsigned>(other->RecordCount())));
      if (i % 3 == 0) {
        other->Delete();
      } else {
        other->Edit();
        other->SetAsString(3, "CHANGED_" + std::to_string(i));
        other->Post();
      }
    }
    other->Last();
    other->Append();
    other->SetAsString(1, "{C9000000-0000-4000-8000-000000000001}");
    other->Post();
    pages.Clear();
    pages.Add("MAPPING", std::move(other));
  }
  std::string packetB = qel::WriteDataPacket(pages.Table(0), true, false, false);
  pages.Clear();
  std::vector<double> reads, diffs;
  size_t tablesBytes = 0, diffBytes = 0;
  int changed = 0;
  for (int rep = 0; rep < 3; ++rep) {
    qel::TMemDataWithXML left, right;
    const size_t before = gHeapNow;
    reads.push_back(Seconds([&] {
      left.LoadFromString(packetA);
      right.LoadFromString(packetB);
    }));
    tablesBytes = gHeapNow - before;
    const size_t start = gHeapNow;
    gHeapPeak = gHeapNow;
    diffs.push_back(Seconds([&] {
      const auto diff = qel::DiffTable("MAPPING", &left, &right);
      changed = diff.Added + diff.Removed + diff.ChangedRows;
    }));
    diffBytes = gHeapPeak - start;
  }
  const double r = Median(reads), d = Median(diffs);
  std::printf("compare two %d-row MAPPING tables, %d rows differ (median of 3)\n", kMappingRows, changed);
  std::printf("  reading both packets     %6.3f s\n", r);
  std::printf("  DiffTable                %6.3f s   ratio %.2f (goal <= 1.5)\n", d, d / r);
  std::printf("  memory: tables %.1f MB, comparison peak %.1f MB   ratio %.2f (goal <= 2)\n",
              tablesBytes / 1e6, diffBytes / 1e6,
              static_cast<double>(diffBytes) / static_cast<double>(tablesBytes));
  qel::DoneLog();
  return 0;
}
