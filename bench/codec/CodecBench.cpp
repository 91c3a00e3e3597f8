// Codec throughput on a 16 MiB data packet and 16 MiB of random bytes, each figure set beside zlib's
// measured in the same process. Every benchmark reuses its output buffer: first touches of fresh memory
// would otherwise dominate and hide the codec.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <random>
#include <string>

#include "BenchSize.h"
#include "codec/Base64.h"
#include "codec/DecodeBudget.h"
#include "codec/LZW.h"
#include "codec/PacketCodec.h"
#include "codec/XmlText.h"
#include "codec/Zlib.h"

namespace qel {
namespace {

// With Sized yielding 20 the shift makes 16 << 20 bytes, 16 MiB; the size is a multiple of 8,
// which MakeRandom relies on.
const std::size_t kSize = std::size_t{16} << qel::bench::Sized(20, 12);

// Rows of a mapping table as the Common Server sends them: GUIDs, names, SQL, flags and dates.
std::string MakePacket() {
  // A fixed seed gives identical packet bytes in every run, so figures from different runs compare
  // on the same input.
  std::mt19937 rng(2024);
  static constexpr const char* kTables[] = {"CLIENTS", "ORDERS", "ORDER_LINES", "GOODS",
                                            "PRICES",  "STORES", "ДОКУМЕНТЫ",   "SUPPLIERS"};
  static constexpr const char* kFields[] = {"ID",  "NAME",     "CODE",  "PRICE",
                                            "QTY", "DATE_DOC", "STATE", "NOTE"};
  const auto hex = [&](int n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(kDigits[rng() % 16]);
    return s;
  };
  std::string out =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET version=\"2.0\" "
      "AutoBlobPack=\"true\">\r\n\t<METADATA>\r\n\t\t<FIELDS>\r\n\t\t\t<FIELD attrname=\"GUIDSTRING\" "
      "fieldtype=\"string\" WIDTH=\"38\"/>\r\n\t\t</FIELDS>\r\n\t</METADATA>\r\n\t<ROWDATA>";
  // Whole rows are appended until the text reaches kSize. The last row usually overshoots, and the
  // cut below ends the text mid-row.
  for (int id = 1; out.size() < kSize; ++id) {
    const char* table = kTables[rng() % 8];
    const char* field = kFields[rng() % 8];
    out += "\r\n\t\t<ROW ID=\"" + std::to_string(id) + "\" GUIDSTRING=\"{" + hex(8) + "-" + hex(4) + "-" +
           hex(4) + "-" + hex(4) + "-" + hex(12) + "}\" SRC_TABLE=\"" + table + "\" SRC_FIELD=\"" + field +
           "\" DST_TABLE=\"" + table + "\" DST_FIELD=\"" + field + "\" SQL_TEXT=\"SELECT " + field +
           " FROM " + table + " WHERE ID = :ID\" ACTIVE=\"" + std::to_string(rng() % 2) +
           "\" DATE_CHANGE=\"2023-" + std::to_string(10 + rng() % 3) + "-" + std::to_string(10 + rng() % 18) +
           "T" + std::to_string(10 + rng() % 14) + ":" + std::to_string(10 + rng() % 50) + ":00\"/>";
  }
  // After this cut the packet is no longer well-formed XML. XmlInput rebuilds a parseable form
  // from it.
  out.resize(kSize);
  return out;
}

std::string MakeRandom() {
  std::mt19937_64 rng(7);
  std::string out(kSize, '\0');
  // i steps by 8 and kSize is a multiple of 8, so i + b never passes the end of out.
  for (std::size_t i = 0; i < kSize; i += 8) {
    const uint64_t v = rng();
    // Each 64-bit draw is spread low byte first over eight consecutive bytes.
    for (int b = 0; b < 8; ++b) out[i + b] = static_cast<char>(v >> (8 * b));
  }
  return out;
}

// Both static strings are built on the first call, whichever input is asked for. Every later call
// returns a reference to the same buffers.
const std::string& Input(int which) {
  static const std::string packet = MakePacket();
  static const std::string random = MakeRandom();
  return which == 0 ? packet : random;
}

const std::string& LZWCode(int which) {
  static std::string code[2];
  // An empty entry means not yet built. Each encoded form is made once on first use, before any
  // timed loop reads it.
  if (code[which].empty()) LZWCompress(Input(which), code[which]);
  return code[which];
}

const std::string& ZlibCode(int which) {
  static std::string code[2];
  if (code[which].empty()) code[which] = ZlibCompress(Input(which));
  return code[which];
}

const std::string& Base64Text(int which) {
  static std::string text[2];
  if (text[which].empty()) text[which] = Base64Encode(Input(which));
  return text[which];
}

// The packet cut after its last whole row and closed, so that it parses; 1: every SQL text also carries a
// line break written as character references, which the reader decodes itself.
const std::string& XmlInput(int which) {
  static std::string text[2];
  if (text[which].empty()) {
    // This is a copy, so the shared input stays untouched for the other benchmarks.
    std::string packet = Input(0);
    // Keeping everything up to the last "/>" drops the partial row left by MakePacket's cut and
    // keeps every whole ROW element.
    packet.resize(packet.rfind("/>") + 2);
    packet += "\r\n\t</ROWDATA>\r\n</DATAPACKET>";
    if (which == 1) {
      // The space before each " WHERE " becomes a 10-character reference pair, so that occurrence
      // now starts at at + 10. Searching from at + 16 skips it and finds the next row's.
      for (std::size_t at = packet.find(" WHERE "); at != std::string::npos;
           at = packet.find(" WHERE ", at + 16))
        packet.replace(at, 1, "&#13;&#10;");
    }
    text[which] = std::move(packet);
  }
  return text[which];
}

void Name(benchmark::State& state) {
  // Argument 0 is labelled as the packet, any other value as the random bytes.
  state.SetLabel(state.range(0) == 0 ? "packet" : "random");
}

void BM_LZWCompress(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    // clear keeps the capacity, so after the first iteration the codec writes into memory it has
    // already touched.
    out.clear();
    LZWCompress(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts the uncompressed input bytes consumed per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  // The ratio comes from the last iteration's output size against the input, in percent.
  state.counters["ratio%"] = 100.0 * static_cast<double>(out.size()) / static_cast<double>(in.size());
  Name(state);
}

void BM_LZWDecompress(benchmark::State& state) {
  const std::string& code = LZWCode(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    out.clear();
    LZWDecompress(code, out);
    benchmark::DoNotOptimize(out.data());
  }
  // The round trip is checked once, after the timed loop, so the comparison adds nothing to the
  // measured time.
  if (out != Input(static_cast<int>(state.range(0)))) state.SkipWithError("round trip differs");
  // out holds the decoded data here, so the decoded size is the byte count per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  Name(state);
}

// The reference: zlib itself at the default level into a buffer reused across iterations.
void BM_ZlibDeflate(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  // compressBound gives zlib's worst-case output size, so compress2 always has room in this
  // preallocated buffer.
  std::string out(compressBound(static_cast<uLong>(in.size())), '\0');
  uLongf size = 0;
  for (auto _ : state) {
    // compress2 overwrites size with the length it produced, so the capacity must be restored
    // before every call.
    size = static_cast<uLongf>(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
              static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  // size still holds the compressed length from the final iteration.
  state.counters["ratio%"] = 100.0 * static_cast<double>(size) / static_cast<double>(in.size());
  Name(state);
}

void BM_ZlibInflate(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  const std::string& code = ZlibCode(static_cast<int>(state.range(0)));
  // The output buffer is exactly the original size, which uncompress needs to restore the whole
  // input.
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    // uncompress also treats size as capacity on entry and length on return, so it is reset each
    // iteration.
    uLongf size = static_cast<uLongf>(out.size());
    uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(code.data()),
               static_cast<uLong>(code.size()));
    benchmark::DoNotOptimize(out.data());
  }
  if (out != in) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  Name(state);
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    Base64Encode(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  Name(state);
}

// Throughput counts the wire text read, as a decoder's speed is usually quoted.
template <TBase64Rule rule>
void BM_Base64Decode(benchmark::State& state) {
  const std::string& text = Base64Text(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    Base64Decode(text, rule, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != Input(static_cast<int>(state.range(0)))) state.SkipWithError("round trip differs");
  // The Base64 text is about four thirds of the decoded size, so this rate exceeds the
  // decoded-bytes rate by that factor.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  Name(state);
}

// The reference for the reader: pugixml alone on the same bytes, with the packet reader's flags.
void BM_PugixmlParse(benchmark::State& state) {
  const std::string& text = XmlInput(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The document is built and destroyed inside the loop, as in BM_ParseXmlPacket, so both
    // figures include its allocation and teardown.
    pugi::xml_document doc;
    const auto flags =
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_declaration | pugi::parse_doctype;
    if (!doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8))
      state.SkipWithError("not XML");
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // Argument 1 here selects the packet whose SQL texts carry character references, not the random
  // bytes.
  state.SetLabel(state.range(0) == 0 ? "packet" : "packet with references");
}

// The reader as packets meet it: UTF-8 checked, depth bounded, references decoded where there are any.
void BM_ParseXmlPacket(benchmark::State& state) {
  const std::string& text = XmlInput(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document doc;
    ParseXmlPacket(text, doc);
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(state.range(0) == 0 ? "packet" : "packet with references");
}

// An LZ bomb of 3 MB claiming 4.4 GB against an answer's default budget: how long and how much memory it
// takes to refuse it.
void BM_DecodePacketLZBomb(benchmark::State& state) {
  std::string code;
  {
    // put packs each code's bits low first into acc and appends every completed byte to code.
    // Leftover bits wait for the next code.
    uint64_t acc = 0;
    int bits = 0;
    const auto put = [&](uint32_t value, int width) {
      acc |= uint64_t{value} << bits;
      for (bits += width; bits >= 8; bits -= 8, acc >>= 8) code.push_back(static_cast<char>(acc & 0xFF));
    };
    for (int round = 0; round < 600; ++round) {
      int width = 9;
      put(0, width);
      // Whenever a code would reach (1 << width) - 1 below 12 bits, 257 is written at the old
      // width first. For example, at c = 511 with width 9, 257 goes out in 9 bits and 511 then in
      // 10.
      for (uint32_t c = 259; c <= 4095; ++c) {
        while (c >= (1u << width) - 1 && width < 12) put(257, width++);
        put(c, width);
      }
      put(258, width);
    }
    put(256, 9);
    // The final partial byte is flushed with its unused high bits zero.
    if (bits > 0) code.push_back(static_cast<char>(acc));
  }
  const std::string wire = Base64Encode(code);
  rusage before{};
  // ru_maxrss is the process's lifetime peak. The difference afterwards shows only growth beyond
  // the highest peak reached before this point, so it can be zero.
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    try {
      // A refusal surfaces as EDecodeLimitError, which is caught and ends the iteration. A normal
      // return marks the benchmark as failed.
      DecodePacket(wire, c_Base64_LZ);
      state.SkipWithError("the bomb was not refused");
    } catch (const EDecodeLimitError&) {
    }
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
  state.counters["peakRSS_MiB"] = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
  // The claimed size is computed from the construction's parameters, not measured from decoding.
  state.counters["claimed_MiB"] = 600.0 * 3838 * 3839 / 2 / (1 << 20);
}

// Every benchmark registered through this macro runs once on argument 0 and once on argument 1.
// Results are reported in milliseconds, with the run time set through Timed.
#define QEL_CODEC_BENCH(fn)           \
  BENCHMARK(fn)                       \
      ->Arg(0)                        \
      ->Arg(1)                        \
      ->Unit(benchmark::kMillisecond) \
      ->Apply([](benchmark::internal::Benchmark* b) { qel::bench::Timed(b, 1.0); })
QEL_CODEC_BENCH(BM_ZlibDeflate);
QEL_CODEC_BENCH(BM_LZWCompress);
QEL_CODEC_BENCH(BM_ZlibInflate);
QEL_CODEC_BENCH(BM_LZWDecompress);
QEL_CODEC_BENCH(BM_Base64Encode);
QEL_CODEC_BENCH(BM_Base64Decode<TBase64Rule::brSkipForeign>);
QEL_CODEC_BENCH(BM_Base64Decode<TBase64Rule::brPacket>);
QEL_CODEC_BENCH(BM_PugixmlParse);
QEL_CODEC_BENCH(BM_ParseXmlPacket);
// The bomb runs a single iteration; repeating the refusal would add nothing but time.
BENCHMARK(BM_DecodePacketLZBomb)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each codec's speed as a multiple of zlib's from this same run.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // SetBytesProcessed surfaces as this counter, so runs without it are ignored.
      const auto it = run.counters.find("bytes_per_second");
      if (run.error_occurred || it == run.counters.end()) continue;
      // With --benchmark_repetitions the median stands for the series.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // Keys take the form "BM_LZWCompress/0", function name and arguments, which is what Line
      // looks up in Finalize.
      FRates[run.run_name.function_name + "/" + run.run_name.args] = it->second.value;
    }
    // The standard console table is still printed for every run, including the skipped ones.
    ConsoleReporter::ReportRuns(runs);
  }

  // The ratio table comes after every benchmark has reported, when all rates are collected.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-34s %10s %10s %8s %s\n", "codec (input)", "MB/s", "zlib MB/s", "ratio", "goal");
    Line("LZW compress (packet)", "BM_LZWCompress/0", "BM_ZlibDeflate/0", ">= 2.0x deflate");
    Line("LZW compress (random)", "BM_LZWCompress/1", "BM_ZlibDeflate/1", "");
    Line("LZW decompress (packet)", "BM_LZWDecompress/0", "BM_ZlibInflate/0", ">= 1.5x inflate");
    Line("LZW decompress (random)", "BM_LZWDecompress/1", "BM_ZlibInflate/1", "");
    // Base64 rows have no zlib counterpart of their own, so inflate on the same input serves as
    // the yardstick.
    Line("Base64 encode (packet)", "BM_Base64Encode/0", "BM_ZlibInflate/0", "");
    Line("Base64 decode, plain rule (packet)", "BM_Base64Decode<TBase64Rule::brSkipForeign>/0",
         "BM_ZlibInflate/0", ">= 1000 MB/s");
    Line("Base64 decode, packet rule (packet)", "BM_Base64Decode<TBase64Rule::brPacket>/0",
         "BM_ZlibInflate/0", ">= 1000 MB/s");
    Line("XML packet reader (packet)", "BM_ParseXmlPacket/0", "BM_PugixmlParse/0", "vs pugixml alone");
    Line("XML packet reader (references)", "BM_ParseXmlPacket/1", "BM_PugixmlParse/1", "vs pugixml alone");
  }

 private:
  // If either rate is missing, because the run errored or was filtered out, the row is left out
  // rather than printed with a gap.
  void Line(const char* what, const std::string& name, const std::string& reference, const char* goal) {
    const auto a = FRates.find(name);
    const auto b = FRates.find(reference);
    if (a == FRates.end() || b == FRates.end()) return;
    std::printf("%-34s %10.0f %10.0f %7.2fx %s\n", what, a->second / 1e6, b->second / 1e6,
                a->second / b->second, goal);
  }

  // Bytes per second per benchmark, keyed by function name and arguments.
  std::map<std::string, double> FRates;
};

}  // namespace
}  // namespace qel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Any flag the library does not recognise ends the program with status 1 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qel::TRatioReporter reporter;
  // Passing the custom reporter adds the ratio table after the usual output.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
