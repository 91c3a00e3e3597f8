// Data packet reading and writing on a generated table of 100 000 rows x 10 columns of mixed kinds, each
// set beside a reference measured in the same process: pugixml's bare parse of the same bytes for the
// reader, a plain buffered write of the same bytes for the writer (into memory, and into a file). Also the
// memory a loaded table holds. The ratios are printed after the Google Benchmark table.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"

namespace qel {
namespace {

const int kRows = bench::Sized(100'000, 1'000);

// Ten columns of the kinds settings tables use: integers, GUID and name texts, flags, numbers, dates.
std::unique_ptr<TMemDataWithXML> MakeMixedTable() {
  auto t = std::make_unique<TMemDataWithXML>();
  for (const TFieldDef& d : std::initializer_list<TFieldDef>{{"ID", TFieldType::ftInteger},
                                                             {"GUIDSTRING", TFieldType::ftString, 38},
                                                             {"NAME", TFieldType::ftString, 40},
                                                             {"CODE", TFieldType::ftLargeint},
                                                             {"ACTIVE", TFieldType::ftBoolean},
                                                             {"PRICE", TFieldType::ftFloat},
                                                             {"AMOUNT", TFieldType::ftBCD, 18, 2},
                                                             {"DATE_CHANGE", TFieldType::ftDateTime},
                                                             {"AT", TFieldType::ftTime},
                                                             {"NOTE", TFieldType::ftWideString, 60}})
    t->AddField(d);
  t->Open();
  std::mt19937 rng(2024);
  const auto hex = [&](int n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(kDigits[rng() % 16]);
    return s;
  };
  static constexpr const char* kNames[] = {"CLIENTS", "ORDERS", "ORDER_LINES", "GOODS & PRICES", "ДОКУМЕНТЫ"};
  t->DisableControls();
  for (int id = 1; id <= kRows; ++id) {
    t->Append();
    t->SetValue(1, int64_t{id});
    t->SetValue(2, "{" + hex(8) + "-" + hex(4) + "-" + hex(4) + "-" + hex(4) + "-" + hex(12) + "}");
    t->SetValue(3, std::string(kNames[rng() % 5]));
    t->SetValue(4, static_cast<int64_t>(rng()) * 1000);
    t->SetValue(5, rng() % 2 == 0);
    t->SetValue(6, static_cast<double>(rng() % 100000) / 100.0);
    t->SetValue(7, std::to_string(rng() % 1000000) + "." + std::to_string(rng() % 100));
    t->SetValue(8, int64_t{1'700'000'000'000} + static_cast<int64_t>(rng() % 1'000'000) * 1000);
    t->SetValue(9, static_cast<int64_t>(rng() % 86'400'000));
    if (id % 3 == 0) t->SetValue(10, std::string("примечание \"") + std::to_string(id) + "\"");
    t->Post();
  }
  t->EnableControls();
  return t;
}

TMemDataWithXML& MixedTable() {
  static const auto table = MakeMixedTable();
  return *table;
}

const std::string& MixedPacket() {
  static const std::string packet = WriteDataPacket(MixedTable(), true, false);
  return packet;
}

void Throughput(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Reference for the reader: pugixml alone, with the options the packet parser uses, into a reused document.
void BM_PugixmlParse(benchmark::State& state) {
  const std::string& packet = MixedPacket();
  pugi::xml_document doc;
  for (auto _ : state) {
    const auto r = doc.load_buffer(
        packet.data(), packet.size(),
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_declaration | pugi::parse_doctype,
        pugi::encoding_utf8);
    benchmark::DoNotOptimize(r.status);
  }
  Throughput(state, packet.size());
}

void BM_ReadDataPacket(benchmark::State& state) {
  const std::string& packet = MixedPacket();
  TMemDataWithXML table;
  for (auto _ : state) {
    table.LoadFromString(packet);
    benchmark::DoNotOptimize(table.RecordCount());
  }
  if (table.RecordCount() != kRows) state.SkipWithError("rows lost");
  Throughput(state, packet.size());
}

// Reference for the writer: the same bytes appended row by row into a growing buffer, as a plain buffered
// write would put them.
void BM_PlainWrite(benchmark::State& state) {
  const std::string& packet = MixedPacket();
  std::vector<std::string_view> lines;
  for (std::size_t start = 0, p; start < packet.size(); start = p) {
    p = packet.find("\r\n", start + 1);
    if (p == std::string::npos) p = packet.size();
    lines.emplace_back(packet.data() + start, p - start);
  }
  for (auto _ : state) {
    std::string out;
    for (const auto& line : lines) out.append(line);
    benchmark::DoNotOptimize(out.data());
  }
  Throughput(state, packet.size());
}

void BM_WriteDataPacket(benchmark::State& state) {
  TMemDataWithXML& table = MixedTable();
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string packet = WriteDataPacket(table, true, false);
    size = packet.size();
    benchmark::DoNotOptimize(packet.data());
  }
  Throughput(state, size);
}

std::string TempPath() {
  return (std::filesystem::temp_directory_path() / "qel-bench-packet.xml").string();
}

// The same comparison where a packet ends up: a file. Reference: the same bytes through a buffered stream.
void BM_PlainFileWrite(benchmark::State& state) {
  const std::string& packet = MixedPacket();
  const std::string path = TempPath();
  for (auto _ : state) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (std::size_t start = 0; start < packet.size(); start += 4096)
      file.write(packet.data() + start,
                 static_cast<std::streamsize>(std::min<std::size_t>(4096, packet.size() - start)));
  }
  std::filesystem::remove(path);
  Throughput(state, packet.size());
}

void BM_SaveToFile(benchmark::State& state) {
  TMemDataWithXML& table = MixedTable();
  const std::string path = TempPath();
  for (auto _ : state) table.SaveToFile(path, false);
  std::filesystem::remove(path);
  Throughput(state, MixedPacket().size());
}

// Heap bytes a loaded table holds per cell (RecId included in the table, not in the cell count), and the
// process's peak resident size so far.
void ReportTableMemory(benchmark::State& state, const std::string& packet, int columns) {
  malloc_trim(0);
  const std::size_t before = mallinfo2().uordblks;
  auto table = std::make_unique<TMemDataWithXML>();
  table->LoadFromString(packet);
  malloc_trim(0);
  const std::size_t after = mallinfo2().uordblks;
  const double cells = static_cast<double>(table->RecordCount()) * columns;
  state.counters["bytes/cell"] = static_cast<double>(after - before) / cells;
  state.counters["table_MB"] = static_cast<double>(after - before) / 1e6;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_TableMemoryShortText(benchmark::State& state) {
  // Ten text columns of 6 to 12 characters: the grid's common case, goal under 64 bytes per cell.
  TMemDataWithXML source;
  for (int c = 0; c < 10; ++c) source.AddField({"C" + std::to_string(c), TFieldType::ftString, 20});
  source.Open();
  source.DisableControls();
  for (int r = 0; r < kRows; ++r) {
    source.Append();
    for (int c = 1; c <= 10; ++c) source.SetValue(c, "v" + std::to_string(r * 10 + c));
    source.Post();
  }
  source.EnableControls();
  const std::string packet = WriteDataPacket(source, true, false);
  source.Close();
  for (auto _ : state) ReportTableMemory(state, packet, 10);
}

void BM_TableMemoryMixed(benchmark::State& state) {
  for (auto _ : state) ReportTableMemory(state, MixedPacket(), 10);
}

BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) {
  bench::Timed(b, 2.0);
});
BENCHMARK(BM_ReadDataPacket)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) {
  bench::Timed(b, 2.0);
});
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) {
  bench::Timed(b, 2.0);
});
BENCHMARK(BM_WriteDataPacket)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) {
  bench::Timed(b, 2.0);
});
BENCHMARK(BM_PlainFileWrite)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) {
  bench::Timed(b, 2.0);
});
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) {
  bench::Timed(b, 2.0);
});
BENCHMARK(BM_TableMemoryShortText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableMemoryMixed)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps each benchmark's time per iteration so the ratios can be printed after the run.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration) Times[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times;
};

void PrintRatio(const TRatioReporter& r, const char* subject, const char* reference, const char* goal) {
  const auto s = r.Times.find(subject);
  const auto f = r.Times.find(reference);
  if (s == r.Times.end() || f == r.Times.end() || f->second <= 0) return;
  std::printf("%s / %s = %.2fx (goal %s)\n", subject, reference, s->second / f->second, goal);
}

}  // namespace
}  // namespace qel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qel::MixedPacket();  // build the data before any timing
  qel::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  qel::PrintRatio(reporter, "BM_ReadDataPacket", "BM_PugixmlParse", "<= 2.5x");
  qel::PrintRatio(reporter, "BM_WriteDataPacket", "BM_PlainWrite", "<= 2x");
  qel::PrintRatio(reporter, "BM_SaveToFile", "BM_PlainFileWrite", "<= 2x");
  std::printf("packet: %zu bytes, %d rows x 10 columns\n", qel::MixedPacket().size(), qel::kRows);
  benchmark::Shutdown();
  return 0;
}
