// The client's CPU for moving a 100 000-row MAPPING table through the wire with LZ compression (c_Base64_LZ),
// with no network in between:
//  - load: the SOAP answer of a read, as the transport hands it over, into the page's table, as a node load
//    does it (ReadSetClientRequestResponse, DecodePacket, LoadCSAnswer);
//  - save: the page's table into the SOAP request of its write, as SaveOnServer and SendTable build it, up to
//    the bytes that would go on the wire (PrepareSave, BuildTableRequest, WriteSetClientRequestEnvelope).
// Each figure is the thread's CPU time, median of the repetitions.
//
// Usage: bench_packet_path [load|save|all] [repetitions]. One step with one repetition suits
// valgrind --tool=callgrind, whose instruction counts compare two builds steadily.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "codec/PacketCodec.h"
#include "editor/LoadSettings.h"
#include "editor/SaveSettings.h"
#include "logging/Log.h"
#include "packets/DataPacket.h"
#include "protocol/DataSetPacket.h"
#include "protocol/SoapEnvelope.h"
#include "support/TempDir.h"

namespace {

constexpr int kMappingRows = 100000;
constexpr qel::TCompression kMode = qel::c_Base64_LZ;

double CpuSeconds(const std::function<void()>& work) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return static_cast<double>(end.tv_sec - start.tv_sec) +
         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::unique_ptr<qel::TMemDataWithXML> MappingTable() {
  using qel::TFieldType;
  auto table = std::make_unique<qel::TMemDataWithXML>();
  table->AddField({"GUID", TFieldType::ftString, 40});
  table->AddField({"SOURCE_TABLE", TFieldType::ftString, 100});
  table->AddField({"SOURCE_FIELD", TFieldType::ftString, 100});
  table->AddField({"SOURCE_TYPE_FIELD", TFieldType::ftString, 20});
  table->AddField({"TARGET_TYPE_FIELD", TFieldType::ftString, 20});
  table->AddField({"SOURCE_SIZE", TFieldType::ftInteger, 0});
  table->AddField({"D_FIELD_TYPE", TFieldType::ftString, 20});
  table->Open();
  char guid[40];
  for (int i = 0; i < kMappingRows; ++i) {
    std::snprintf(guid, sizeof guid, "{C1000000-0000-4000-8000-%012d}", i);
    table->Append();
    table->SetAsString(1, guid);
    table->SetAsString(2, "TABLE_" + std::to_string(i / 20));
    table->SetAsString(3, "FIELD_" + std::to_string(i % 20));
    table->SetAsString(4, "VARCHAR");
    table->SetAsString(5, "VARCHAR");
    table->SetAsString(6, std::to_string(i % 200 + 1));
    table->SetAsString(7, "ftString");
    table->Post();
  }
  table->MergeChangeLog();
  return table;
}

// The node load's work on one answer: the envelope read by the transport, the fetch's decoding and the page's
// parsing into table (an empty one, freed by the caller, outside the measured work). Returns the rows read.
// Not inlined, so callgrind can be told to count it alone (--toggle-collect='*LoadAnswer*').
[[gnu::noinline]] int LoadAnswer(const std::string& envelope, qel::TMemDataWithXML& table) {
  const auto answer = qel::ReadSetClientRequestResponse(envelope);
  const std::string text = qel::DecodePacket(answer->XMLDataPacket, answer->Compression);
  if (!qel::LoadCSAnswer(table, text, false, "MAPPING")) return -1;
  return table.RecordCount();
}

// A save's work on the pages: their packets, each request and its envelope. Returns the envelope bytes.
// (--toggle-collect='*SaveRequests*')
[[gnu::noinline]] std::size_t SaveRequests(qel::TQEL8Client& client, const qel::TNodeTables& pages) {
  std::size_t bytes = 0;
  for (const qel::TTablePacket& packet : qel::PrepareSave(pages)) {
    const auto request = qel::BuildTableRequest(client, packet, "{A0000000-0000-4000-8000-000000000001}");
    bytes += qel::WriteSetClientRequestEnvelope(*request).size();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string step = argc > 1 ? argv[1] : "all";
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  qel::test::TTempDir dir;
  qel::InitLogIn("log_Bench", dir.Path() + "Logs");

  qel::TNodeTables pages;
  pages.Add("MAPPING", MappingTable());
  qel::TQEL8Client client;
  client.SetIGUID("{11111111-2222-3333-4444-555555555555}");
  client.SetCompression(kMode);

  if (step == "all" || step == "load") {
    // The answer a Common Server sends for a read of the table.
    qel::TServerAnswer answer;
    answer.Compression = kMode;
    answer.XMLDataPacket = qel::EncodePacket(
        qel::MakeAnswerPacket("MAPPING", qel::WriteDataPacket(pages.Table(0), true, false, false)), kMode);
    const std::string envelope = qel::WriteSetClientRequestResponse(answer, true);
    std::vector<double> times;
    int rows = 0;
    for (int rep = 0; rep < reps; ++rep) {
      auto table = std::make_unique<qel::TMemDataWithXML>();
      times.push_back(CpuSeconds([&] { rows = LoadAnswer(envelope, *table); }));
    }
    std::printf("load of a %d-row MAPPING answer, %zu envelope bytes (CPU, median of %d)\n", rows,
                envelope.size(), reps);
    std::printf("  answer to table          %7.3f s\n", Median(times));
  }
  if (step == "all" || step == "save") {
    std::vector<double> times;
    std::size_t bytes = 0;
    for (int rep = 0; rep < reps; ++rep)
      times.push_back(CpuSeconds([&] { bytes = SaveRequests(client, pages); }));
    std::printf("save of a %d-row MAPPING page, %zu envelope bytes (CPU, median of %d)\n", kMappingRows,
                bytes, reps);
    std::printf("  table to request         %7.3f s\n", Median(times));
  }
  qel::DoneLog();
  return 0;
}
