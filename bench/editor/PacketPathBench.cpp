// The client's CPU for moving a 100 000-row MAPPING table through the wire with LZ compression (c_Base64_LZ),
// with no network in between:
//  - load: the SOAP answer of a read, as the transport hands it over, into the page's table, as a node load
//    does it (ReadSetClientRequestResponse, DecodePacket, LoadCSAnswer);
//  - save: the page's table into the SOAP request of its write, as SaveOnServer and SendTable build it, up to
//    the bytes that would go on the wire (PrepareSave, BuildTableRequest, WriteSetClientRequestEnvelope).
// Each against the reference measured in the same run: the same work done the way it was done before the
// packet path was made one, where a request was encoded, decoded, parsed, given its data set (the packet
// parsed and its document copied) and written and encoded again, and an answer's data packet was written back
// to text, checked and parsed again. Both give the same bytes and the same table, which is checked too. Each
// figure is the thread's CPU time, median of the repetitions.
//
// Usage: bench_packet_path [load|save|all] [repetitions] (several: one unmeasured round comes first). One
// step with one repetition suits valgrind --tool=callgrind, whose instruction counts are steady:
// --toggle-collect='*LoadAnswer*' or '*SaveRequests*' counts the work as it is done now, '*ReferenceLoad*' or
// '*ReferenceSave*' the reference, each run once.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MappingBenchTable.h"
#include "codec/PacketCodec.h"
#include "codec/TextCodec.h"
#include "codec/XmlText.h"
#include "editor/LoadSettings.h"
#include "editor/SaveSettings.h"
#include "logging/Log.h"
#include "packets/DataPacket.h"
#include "protocol/DataSetPacket.h"
#include "protocol/SoapEnvelope.h"
#include "protocol/Structures.h"
#include "support/TempDir.h"

namespace {

constexpr qel::TCompression kMode = qel::c_Base64_LZ;
const std::string kNode = "{A0000000-0000-4000-8000-000000000001}";

double CpuSeconds(const std::function<void()>& work) {
  timespec start{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  work();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return static_cast<double>(end.tv_sec - start.tv_sec) +
         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

using qel::bench::kMappingRows;
using qel::bench::MappingTable;
using qel::bench::Median;

// The node load's work on one answer: the envelope read by the transport, the fetch's decoding and the page's
// parsing into table (an empty one, freed by the caller, outside the measured work). Returns the rows read.
// Not inlined, so callgrind can be told to count it alone.
[[gnu::noinline]] int LoadAnswer(const std::string& envelope, qel::TMemDataWithXML& table) {
  const auto answer = qel::ReadSetClientRequestResponse(envelope);
  const std::string text = qel::DecodePacket(answer->XMLDataPacket, answer->Compression);
  if (!qel::LoadCSAnswer(table, text, false, "MAPPING")) return -1;
  return table.RecordCount();
}

// The same, the data packet written back to text, checked and parsed again.
[[gnu::noinline]] int ReferenceLoad(const std::string& envelope, qel::TMemDataWithXML& table) {
  const auto answer = qel::ReadSetClientRequestResponse(envelope);
  const std::string text = qel::DecodePacket(answer->XMLDataPacket, answer->Compression);
  pugi::xml_document doc;
  qel::ParseXmlPacket(text, doc, false);
  const pugi::xml_node packet = qel::FindAnswerDataSet(doc.document_element(), "MAPPING").child("DATAPACKET");
  if (!packet) return -1;
  table.LoadFromString(qel::ToUTF8Text(qel::WriteXmlPacket(packet)));
  table.Name = "MAPPING";
  return table.RecordCount();
}

// A save's work on the pages: their packets, each request and its envelope. Returns the data packet fields of
// the requests, for the comparison.
[[gnu::noinline]] std::vector<std::string> SaveRequests(qel::TQEL8Client& client,
                                                        const qel::TNodeTables& pages) {
  std::vector<std::string> fields;
  for (const qel::TTablePacket& packet : qel::PrepareSave(pages)) {
    const auto request = qel::BuildTableRequest(client, packet, kNode);
    if (qel::WriteSetClientRequestEnvelope(*request).empty()) std::printf("no envelope\n");
    fields.push_back(request->XMLDataPacket);
  }
  return fields;
}

// The same, each request encoded, decoded and parsed, the whole data packet parsed and copied into it, and
// the request written and encoded again.
[[gnu::noinline]] std::vector<std::string> ReferenceSave(qel::TQEL8Client& client,
                                                         const qel::TNodeTables& pages) {
  std::vector<std::string> fields;
  for (int i = 0; i < pages.Count(); ++i) {
    const qel::TMemDataWithXML& table = pages.Table(i);
    const std::string packetText = table.Active() ? qel::WriteTableRows(table, true, false) : std::string();
    auto request = client.CreateClientRequest("sQEL_" + table.Name, qel::caUpdateOrInsert, kNode);
    pugi::xml_document doc;
    qel::ParseXmlPacket(qel::DecodePacket(request->XMLDataPacket, request->Compression), doc);
    if (!packetText.empty()) {
      pugi::xml_document packet;
      qel::ParseXmlPacket(packetText, packet, false);
      pugi::xml_node ds = doc.document_element().append_child("DATAIN").append_child("DATASET");
      ds.append_attribute("name") = table.Name.c_str();
      ds.append_attribute("structure") = table.Name.c_str();
      ds.append_copy(packet.document_element());
    }
    request->XMLDataPacket =
        qel::EncodePacket(qel::ToUTF8Text(qel::WriteXmlPacket(doc.document_element())), request->Compression);
    if (qel::WriteSetClientRequestEnvelope(*request).empty()) std::printf("no envelope\n");
    fields.push_back(request->XMLDataPacket);
  }
  return fields;
}

void PrintRatio(const char* what, const std::vector<double>& reference, const std::vector<double>& now) {
  const double r = Median(reference), n = Median(now);
  std::printf("  reference (before)       %7.3f s\n", r);
  std::printf("  %-24s %7.3f s   ratio %.2f (goal <= 0.6)\n", what, n, n / r);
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
  int status = 0;
  // With several rounds a first one goes unmeasured; one round alone is for counting instructions.
  const int firstRep = reps > 1 ? -1 : 0;

  if (step == "all" || step == "load") {
    // The answer a Common Server sends for a read of the table.
    qel::TServerAnswer answer;
    answer.Compression = kMode;
    answer.XMLDataPacket = qel::EncodePacket(
        qel::MakeAnswerPacket("MAPPING", qel::WriteDataPacket(pages.Table(0), true, false, false)), kMode);
    const std::string envelope = qel::WriteSetClientRequestResponse(answer, true);
    std::vector<double> reference, now;
    int rows = 0, referenceRows = 0;
    bool same = true;
    // A first round unmeasured, then each goes first every other round: memory touched the first time is
    // slow.
    for (int rep = firstRep; rep < reps; ++rep) {
      auto before = std::make_unique<qel::TMemDataWithXML>();
      auto after = std::make_unique<qel::TMemDataWithXML>();
      const double r0 =
          rep % 2 == 0 ? 0 : CpuSeconds([&] { referenceRows = ReferenceLoad(envelope, *before); });
      const double n = CpuSeconds([&] { rows = LoadAnswer(envelope, *after); });
      const double r1 =
          rep % 2 != 0 ? 0 : CpuSeconds([&] { referenceRows = ReferenceLoad(envelope, *before); });
      if (rep >= 0) {
        reference.push_back(r0 + r1);
        now.push_back(n);
      }
      same = same && rows == referenceRows && after->FieldCount() == before->FieldCount() &&
             after->CellText(rows - 1, 1) == before->CellText(rows - 1, 1);
    }
    std::printf("load of a %d-row MAPPING answer, %zu envelope bytes (CPU, median of %d)\n", rows,
                envelope.size(), reps);
    PrintRatio("answer to table", reference, now);
    if (!same || rows != kMappingRows) {
      std::printf("  the two loads read different tables\n");
      status = 1;
    }
  }
  if (step == "all" || step == "save") {
    std::vector<double> reference, now;
    std::vector<std::string> before, after;
    for (int rep = firstRep; rep < reps; ++rep) {
      const double r0 = rep % 2 == 0 ? 0 : CpuSeconds([&] { before = ReferenceSave(client, pages); });
      const double n = CpuSeconds([&] { after = SaveRequests(client, pages); });
      const double r1 = rep % 2 != 0 ? 0 : CpuSeconds([&] { before = ReferenceSave(client, pages); });
      if (rep >= 0) {
        reference.push_back(r0 + r1);
        now.push_back(n);
      }
    }
    std::printf("save of a %d-row MAPPING page, %zu encoded packet bytes (CPU, median of %d)\n", kMappingRows,
                after.empty() ? std::size_t{0} : after[0].size(), reps);
    PrintRatio("table to request", reference, now);
    if (before != after) {
      std::printf("  the two saves built different requests\n");
      status = 1;
    }
  }
  qel::DoneLog();
  return status;
}
