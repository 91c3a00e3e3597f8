// Memory of reading a large table file (a MAPPING.xml of a table folder), beyond the memory of the table it
// fills: the table file reader (a row at a time) and the earlier whole-file reading (the file's bytes whole,
// then the packet parsed as one document), each against the same table built directly through the table's
// API, all in the same run. Each figure is the peak resident set (ru_maxrss) of a child process forked for it
// from a small parent, less that of a child that does nothing; the reading's cost is reported beside the
// direct table's and as a ratio of the file's size.
//
// Usage: bench_table_file [rows] (default 1 000 000, about 200 MB of file; 2000 when QEL_BENCH_SIZE=tiny).
// The file goes to a temporary folder that is removed afterwards.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "BenchSize.h"
#include "codec/DecodeBudget.h"
#include "fileio/RegularFile.h"
#include "packets/DataPacket.h"
#include "packets/MemDataWithXML.h"
#include "packets/TableFileReader.h"

namespace {

using namespace qel;

// The MAPPING rows of the table folders the tool writes, with distinct GUIDs and a realistic spread of texts.
void FillMapping(TMemData& table, int rows) {
  table.AddField({"GUID", TFieldType::ftString, 40});
  table.AddField({"SOURCE_TABLE", TFieldType::ftString, 100});
  table.AddField({"SOURCE_FIELD", TFieldType::ftString, 100});
  table.AddField({"SOURCE_TYPE_FIELD", TFieldType::ftString, 20});
  table.AddField({"TARGET_TYPE_FIELD", TFieldType::ftString, 20});
  table.AddField({"SOURCE_SIZE", TFieldType::ftInteger, 0});
  table.AddField({"D_FIELD_TYPE", TFieldType::ftString, 20});
  table.Open();
  char guid[40];
  for (int i = 0; i < rows; ++i) {
    std::snprintf(guid, sizeof guid, "{C1000000-0000-4000-8000-%012d}", i);
    table.Append();
    table.SetAsString(1, guid);
    table.SetAsString(2, "TABLE_" + std::to_string(i / 20));
    table.SetAsString(3, "FIELD_" + std::to_string(i % 20));
    table.SetAsString(4, "VARCHAR");
    table.SetAsString(5, "VARCHAR");
    table.SetAsString(6, std::to_string(i % 200 + 1));
    table.SetAsString(7, "ftString");
    table.Post();
  }
}

// Runs work in a child; its peak resident set in KiB, or -1 when the child failed (work returned false).
long PeakKiB(const std::function<bool()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : bench::Sized(1000000, 2000);
  char folder[] = "/tmp/qel8bench.XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 2;
  const std::string path = std::string(folder) + "/MAPPING.xml";
  const auto removeFolder = [&] { std::filesystem::remove_all(folder); };

  // Written by a child too, so that the parent the measured children are forked from stays small.
  const long written = PeakKiB([&] {
    TMemData table;
    FillMapping(table, rows);
    const std::string packet = WriteDataPacket(table, true, false);
    std::ofstream(path, std::ios::binary) << packet;
    return true;
  });
  const auto fileBytes = static_cast<double>(std::filesystem::file_size(path));
  const std::size_t cap = std::size_t{4096} << 20;

  const long idle = PeakKiB([] { return true; });
  const long direct = PeakKiB([&] {
    TMemData table;
    FillMapping(table, rows);
    return table.RecordCount() == rows;
  });
  const long streamed = PeakKiB([&] {
    TMemDataWithXML table;
    const TTableFileRead how = TTableFileReader(cap, DefaultDecodeBudget).Load(table, path);
    return how == TTableFileRead::Streamed && table.RecordCount() == rows;
  });
  const long whole = PeakKiB([&] {
    TMemDataWithXML table;
    const std::string bytes = ReadRegularFile(path, cap);
    const TDecodeBudgetScope budget;
    table.LoadFromString(bytes);
    return table.RecordCount() == rows;
  });
  removeFolder();
  if (written < 0 || idle < 0 || direct < 0 || streamed < 0 || whole < 0) {
    std::fprintf(stderr, "a measured child failed\n");
    return 1;
  }

  const double mib = 1024.0;
  const double table = static_cast<double>(direct - idle) / mib;
  std::printf("rows %d, file %.1f MiB, idle process %.1f MiB\n", rows, fileBytes / (1 << 20),
              static_cast<double>(idle) / mib);
  std::printf("%-34s %12s %16s %18s\n", "peak resident, less idle", "MiB", "beyond table MiB",
              "beyond / file size");
  const auto line = [&](const char* what, long peak) {
    const double total = static_cast<double>(peak - idle) / mib;
    std::printf("%-34s %12.1f %16.1f %18.3f\n", what, total, total - table,
                (total - table) * (1 << 20) / fileBytes);
  };
  line("table built directly", direct);
  line("table file reader", streamed);
  line("whole file, one document", whole);
  return 0;
}
