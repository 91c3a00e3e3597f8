/*
 * Tests the HTTP-level compression of the simulated server. It checks how AcceptsGzip reads
 * Accept-Encoding headers and that GzipFast writes valid gzip. Replies must be gzipped only in
 * hcGzip mode and only when the request offers gzip, and the ini key http_compression chooses the
 * mode. Gunzip decodes with zlib directly, apart from the code under test.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <string>

#include "CsSim.h"
#include "HttpEncoding.h"
#include "protocol/QEL8Client.h"
#include "protocol/SoapEnvelope.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// The bytes of a gzip stream; "<not gzip>" when it is none.
std::string Gunzip(const std::string& stream) {
  z_stream zs{};
  // windowBits 15 + 16 makes inflate expect a gzip wrapper around a stream with the largest
  // window.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return "<not gzip>";
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  zs.avail_in = static_cast<uInt>(stream.size());
  int status = Z_OK;
  char block[1 << 15];
  // Inflates in 32 KiB blocks until inflate returns anything but Z_OK: Z_STREAM_END at a proper
  // end, or an error code on bad or truncated input.
  while (status == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(block);
    zs.avail_out = sizeof block;
    status = inflate(&zs, Z_NO_FLUSH);
    out.append(block, sizeof block - zs.avail_out);
  }
  inflateEnd(&zs);
  // The result is accepted only at stream end with every input byte consumed, so trailing bytes
  // after the gzip member also give "<not gzip>".
  return status == Z_STREAM_END && zs.avail_in == 0 ? out : "<not gzip>";
}

TEST(CsSimHttp, AcceptEncodingDecidesWhetherGzipIsTaken) {
  const struct {
    const char* header;
    bool gzip;
  } cases[] = {
      {"", false},
      {"gzip", true},
      {"deflate, gzip, br, zstd", true},  // what the client's libcurl offers
      {"br", false},
      {"identity", false},
      {"x-gzip", true},
      {"GZip ; q=0.5", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000, br", false},
      {"*", true},
      {"*;q=0", false},
      {"*, gzip;q=0", false},  // named beats the wildcard
      {"gzip;q=0, gzip", true},
  };
  // These cases require case-insensitive names, x-gzip, and q=0 as refusal. A named gzip must
  // outrank the wildcard, and a later gzip without q must win over an earlier gzip;q=0.
  for (const auto& c : cases) EXPECT_EQ(sim::AcceptsGzip(c.header), c.gzip) << "\"" << c.header << "\"";

  const std::string text(100000, 'x');
  const std::string zipped = sim::GzipFast(text);
  // 100000 identical bytes compress to under 1000.
  EXPECT_LT(zipped.size(), 1000u);
  EXPECT_EQ(Gunzip(zipped), text);
  // Even empty input gives a complete gzip stream that decodes to nothing.
  EXPECT_EQ(Gunzip(sim::GzipFast("")), "");
}

// What goes over the wire: gzip (never anything slower) for a client that takes it, the body as it is
// otherwise or when told to send none; and the program's own client reads either.
TEST(CsSimHttp, AnswersAreGzippedOrSentAsTheyAre) {
  const std::string table = "<PACKET><DATAOUT><DATASET name=\"MAPPING\"><DATAPACKET><ROWDATA><ROW A=\"" +
                            std::string(5000, 'a') +
                            "\"/></ROWDATA></DATAPACKET></DATASET></DATAOUT></PACKET>";
  for (const auto http : {sim::THttpCompression::hcGzip, sim::THttpCompression::hcNone}) {
    sim::TSimConfig config;
    config.HttpCompression = http;
    config.Compression = c_Base64;
    sim::TSimNode node;
    node.Name = "north";
    node.GUID = "{N}";
    node.Tables["sQEL_MAPPING"] = table;
    config.Nodes.push_back(node);
    sim::TCsSim sim(config);
    const int port = sim.Start();
    TQEL8Client client;
    client.SetTimeouts(10000, 10000, 10000);
    const auto request = client.CreateClientRequest("sQEL_MAPPING", caRead, "{N}");
    const std::string envelope = WriteSetClientRequestEnvelope(*request);
    // Handle's body has no HTTP compression, so it is the reference each raw reply must equal once
    // unzipped.
    const std::string plain = sim.Handle("x", envelope).Body;

    httplib::Client raw("127.0.0.1", port);
    // With decompression off, httplib hands over the body exactly as sent, so the test sees
    // whether it was gzipped.
    raw.set_decompress(false);
    for (const char* offer : {"deflate, gzip, br, zstd", "br", ""}) {
      SCOPED_TRACE(std::string(http == sim::THttpCompression::hcGzip ? "gzip" : "none") + " offered \"" +
                   offer + "\"");
      httplib::Headers headers;
      // The empty offer sends no Accept-Encoding header at all.
      if (*offer != '\0') headers.emplace("Accept-Encoding", offer);
      const auto res = raw.Post(VYLCommonWSPath, headers, envelope, "text/xml; charset=\"utf-8\"");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Type"), "text/xml; charset=\"utf-8\"");
      // Gzip is expected only when the server is in hcGzip mode and the offer names gzip. For "br"
      // or no header, the body arrives unchanged.
      const bool zipped =
          http == sim::THttpCompression::hcGzip && std::string(offer).find("gzip") != std::string::npos;
      EXPECT_EQ(res->get_header_value("Content-Encoding"), zipped ? "gzip" : "");
      EXPECT_EQ(zipped ? Gunzip(res->body) : res->body, plain);
    }
    // The program's own client reads the table back in either mode.
    EXPECT_EQ(client.SendRequest(sim.URL(), "sQEL_MAPPING", caRead, "{N}"), table);
    sim.Stop();
  }
}

// A missing http_compression key defaults to gzip, and an unknown value throws runtime_error
// naming that value.
TEST(CsSimHttp, IniChoosesTheHttpCompression) {
  test::TTempDir dir;
  const struct {
    const char* ini;
    sim::THttpCompression http;
  } cases[] = {
      {"[server]\n", sim::THttpCompression::hcGzip},
      {"[server]\nhttp_compression=gzip\n", sim::THttpCompression::hcGzip},
      {"[server]\nhttp_compression=none\n", sim::THttpCompression::hcNone},
  };
  for (const auto& c : cases) {
    test::WriteBytes(dir.File("sim.ini"), c.ini);
    EXPECT_EQ(sim::LoadSimConfig(dir.File("sim.ini")).HttpCompression, c.http) << c.ini;
  }
  test::WriteBytes(dir.File("sim.ini"), "[server]\nhttp_compression=br\n");
  try {
    sim::LoadSimConfig(dir.File("sim.ini"));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "cs-sim: unknown http_compression br");
  }
}

}  // namespace
}  // namespace qel
