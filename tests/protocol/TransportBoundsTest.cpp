// The transport against a local peer that misbehaves on purpose: answers too large as sent or as unpacked,
// and a peer that drips its answer one byte at a time.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "protocol/HttpTransport.h"
#include "protocol/QEL8Client.h"
#include "protocol/VYLCommonWS.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

// A local HTTP peer whose POST handler each test sets.
class TPeer {
 public:
  explicit TPeer(httplib::Server::Handler handler) {
    FServer.Post("/soap/VYLCommonWS", std::move(handler));
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
  }
  ~TPeer() {
    FServer.stop();
    FThread.join();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/soap/VYLCommonWS"; }

 private:
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
};

// gzip of data repeated count times, deflated piece by piece so a large claim needs no large buffer.
std::string Gzip(std::string_view data, std::size_t count) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out;
  char buffer[1 << 16];
  for (std::size_t i = 0; i <= count; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = i < count ? static_cast<uInt>(data.size()) : 0;
    const int flush = i < count ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

std::string Random(std::size_t n) {
  std::string out(n, '\0');
  uint32_t x = 12345;
  for (char& c : out) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  return out;
}

TTransportSettings Quick(std::size_t maxAnswer) {
  TTransportSettings s;
  s.ConnectTimeout = s.SendTimeout = s.ReceiveTimeout = 10000;
  s.MaxAnswerBytes = maxAnswer;
  return s;
}

// Serves body with the Content-Encoding given (none when empty), in one piece with its length or chunked.
httplib::Server::Handler Answer(std::string body, std::string encoding, bool chunked) {
  return [body = std::move(body), encoding = std::move(encoding), chunked](const httplib::Request&,
                                                                           httplib::Response& res) {
    if (!encoding.empty()) res.set_header("Content-Encoding", encoding);
    // A type httplib never compresses by itself.
    if (!chunked) {
      res.set_content(body, "application/octet-stream");
      return;
    }
    res.set_chunked_content_provider(
        "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= body.size()) {
            sink.done();
            return true;
          }
          return sink.write(body.data() + offset, std::min<std::size_t>(1000, body.size() - offset));
        });
  };
}

TEST(TransportBounds, AnswersBeyondTheLimitAsSentOrUnpackedFail) {
  const std::string plain(2000, 'x');
  const std::string noise = Random(1990);  // gzip makes it a little larger than the limit
  const struct {
    const char* what;
    std::string body;
    const char* encoding;
    bool chunked;
    bool fits;
  } cases[] = {
      {"exactly the limit", plain, "", false, true},
      {"gzip unpacking to the limit", Gzip(plain, 1), "gzip", true, true},
      {"announced length", plain + "x", "", false, false},
      {"chunked", plain + "x", "", true, false},
      {"gzip unpacking beyond", Gzip(plain + "x", 1), "gzip", false, false},
      {"gzip bomb", Gzip(std::string(1 << 16, '\0'), 1024), "gzip", true, false},
      {"chunked gzip larger than the limit as sent", Gzip(noise, 1), "gzip", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPeer peer(Answer(c.body, c.encoding, c.chunked));
    try {
      const THttpResponse response = HttpPostSoap(peer.URL(), "urn:x#SetClientRequest", "<x/>", Quick(2000));
      EXPECT_TRUE(c.fits) << "no error raised";
      EXPECT_EQ(response.Status, 200);
      EXPECT_EQ(response.Body, plain);
    } catch (const EAnswerTooLarge& e) {
      EXPECT_FALSE(c.fits) << e.what();
      EXPECT_EQ(e.what(), "Answer from " + peer.URL() + " exceeds the limit of 2000 bytes");
    }
  }
}

TEST(TransportBounds, AGzipBombCostsNoMoreThanTheLimit) {
  const std::string bomb = Gzip(std::string(1 << 20, '\0'), 256);  // about 250 KB claiming 256 MiB
  TPeer peer(Answer(bomb, "gzip", false));
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_THROW(HttpPostSoap(peer.URL(), "urn:x#SetClientRequest", "<x/>", Quick(std::size_t{1} << 20)),
               EAnswerTooLarge);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L << 10) << "KiB";
}

// One byte now and then, forever: the inactivity time-outs never trip, the deadline of the call does.
TEST(TransportBounds, ADrippingPeerEndsWithTheCallDeadline) {
  TPeer peer([](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(20ms);
      return sink.write("x", 1);
    });
  });
  const struct {
    int64_t total;
    const char* message;
  } cases[] = {
      {0, "Call time-out after 1200 ms"},  // connect + send + receive
      {250, "Call time-out after 250 ms"},
  };
  for (const auto& c : cases) {
    TTransportSettings s;
    s.ConnectTimeout = 100;
    s.SendTimeout = 100;
    s.ReceiveTimeout = 1000;  // far above the pause between two bytes
    s.TotalTimeout = c.total;
    try {
      HttpPostSoap(peer.URL(), "urn:x#SetClientRequest", "<x/>", s);
      ADD_FAILURE() << "no error raised";
    } catch (const ECallTimeout& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(TransportBounds, TheClientPassesItsAnswerLimitToTheTransport) {
  TPeer peer(Answer(std::string((1 << 20) + 1, 'x'), "", true));
  TQEL8Client client;
  client.SetTimeouts(10000, 10000, 10000);
  client.SetMaxAnswerMB(1);
  try {
    client.Service(peer.URL())->SetClientRequest(*client.CreateClientRequest("sQEL_START", caRead, "{X}"));
    ADD_FAILURE() << "no error raised";
  } catch (const EAnswerTooLarge& e) {
    EXPECT_EQ(std::string(e.what()), "Answer from " + peer.URL() + " exceeds the limit of 1 MB");
  }
}

}  // namespace
}  // namespace qel
