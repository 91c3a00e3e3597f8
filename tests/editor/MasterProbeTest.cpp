#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "GreetingServer.h"
#include "codec/ConvertError.h"
#include "editor/HostPort.h"
#include "editor/MasterProbe.h"

namespace qel {
namespace {

using sim::TGreetingServer;

struct TGreetingCase {
  std::string Sent;
  TProbeOutcome Expected;
};

TEST(MasterProbeTest, OnlyTheExactReadyLineMeansOnline) {
  const std::vector<TGreetingCase> cases = {
      {"Ready\r\n", TProbeOutcome::poOnline},
      {"Ready\n", TProbeOutcome::poOnline},
      {"Ready\r\nand more", TProbeOutcome::poOnline},
      {"ready\r\n", TProbeOutcome::poNotAvailable},
      {"Ready \r\n", TProbeOutcome::poNotAvailable},
      {"Ready\r\r\n", TProbeOutcome::poNotAvailable},
      {"Ready", TProbeOutcome::poNotAvailable},  // closed before the line feed
      {"", TProbeOutcome::poNotAvailable},
      // A peer that never ends its line is dropped after a few KiB, not read to its end.
      {std::string(4 << 20, 'x'), TProbeOutcome::poNotAvailable},
  };
  for (const TGreetingCase& c : cases) {
    TGreetingServer peer(c.Sent);
    const int port = peer.Start();
    EXPECT_EQ(ProbeMaster("127.0.0.1", port), c.Expected) << c.Sent.substr(0, 20);
    EXPECT_EQ(peer.Connections(), 1);
  }
  // A name is resolved like an address.
  TGreetingServer peer("Ready\r\n");
  EXPECT_EQ(ProbeMaster("localhost", peer.Start()), TProbeOutcome::poOnline);
}

TEST(MasterProbeTest, PortsOutsideOneTo65534AreRefusedWithoutConnecting) {
  for (const int port : {0, -1, 65535, 70000})
    EXPECT_EQ(ProbeMaster("127.0.0.1", port), TProbeOutcome::poInvalidPort) << port;
  EXPECT_EQ(ProbeMessage(TProbeOutcome::poInvalidPort), "Invalid Host parameters");

  // 65534 is tried.
  TGreetingServer peer("Ready\r\n");
  try {
    peer.Start(65534);
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "port 65534 is in use on this machine";
  }
  EXPECT_EQ(ProbeMaster("127.0.0.1", 65534), TProbeOutcome::poOnline);
  EXPECT_EQ(ProbeMessage(TProbeOutcome::poOnline), "Master Server online");
}

TEST(MasterProbeTest, FailuresEndAsNotAvailable) {
  // A port nobody listens on: taken from the system, then released.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  EXPECT_EQ(ProbeMaster("127.0.0.1", ntohs(address.sin_port)), TProbeOutcome::poNotAvailable);
  EXPECT_EQ(ProbeMaster("", 60006), TProbeOutcome::poNotAvailable);
  EXPECT_EQ(ProbeMaster("host.invalid", 60006, nullptr, 5000, 5000), TProbeOutcome::poNotAvailable);

  // A master that accepts but stays silent: the read time-out ends the wait.
  TGreetingServer silent("", true);
  const int port = silent.Start();
  EXPECT_EQ(ProbeMaster("127.0.0.1", port, nullptr, 2000, 300), TProbeOutcome::poNotAvailable);
  EXPECT_EQ(ProbeMessage(TProbeOutcome::poNotAvailable), "Server not available");
}

// A peer that accepts one connection and sends it one byte at every interval, never a line feed, until the
// connection is closed: each byte would restart a read time-out.
class TTricklePeer {
 public:
  TTricklePeer() {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListen, 1) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot listen on loopback");
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] {
      const int fd = ::accept(FListen, nullptr, nullptr);
      if (fd < 0) return;
      while (!FStop && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::close(fd);
    });
  }
  ~TTricklePeer() {
    FStop = true;
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    FThread.join();
  }
  int Port() const { return FPort; }

 private:
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// A peer that keeps sending a byte at a time without ever ending the line is given up on once the read
// time-out has passed since the connection, not kept for as long as it trickles (hours at the defaults).
TEST(MasterProbeTest, ATricklingPeerIsGivenUpOnAtTheDeadline) {
  TTricklePeer peer;
  EXPECT_EQ(ProbeMaster("127.0.0.1", peer.Port(), nullptr, 2000, 500), TProbeOutcome::poNotAvailable);
}

TEST(MasterProbeTest, CancelStopsAWaitingTest) {
  TGreetingServer silent("", true);
  const int port = silent.Start();
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  // Without the cancel this would wait the whole read time-out and end as not available.
  EXPECT_EQ(ProbeMaster("127.0.0.1", port, &cancel, 20000, 20000), TProbeOutcome::poCancelled);
  canceller.join();
  EXPECT_EQ(ProbeMessage(TProbeOutcome::poCancelled), "");
  EXPECT_EQ(ProbeMaster("127.0.0.1", port, &cancel), TProbeOutcome::poCancelled)
      << "cancelled before it began";
}

// With no time to connect, the test gives up on the name lookup it has just begun (or, when glibc has not
// begun it yet, takes it back) and leaves the lookup to finish on its own. Under the address sanitizer this
// shows a request freed while glibc still writes into it, or one never freed.
TEST(MasterProbeTest, ANameLookupGivenUpOnIsLeftToFinish) {
  TGreetingServer silent("", true);
  const int port = silent.Start();
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(ProbeMaster("localhost", port, nullptr, 0, 50), TProbeOutcome::poNotAvailable) << i;
  // Lookups given up on do not hold up later ones.
  TGreetingServer peer("Ready\r\n");
  EXPECT_EQ(ProbeMaster("localhost", peer.Start()), TProbeOutcome::poOnline);
}

TEST(MasterProbeTest, PortFieldIsReadAsAWholeNumber) {
  EXPECT_EQ(ParsePortNumber(" 60006 "), 60006);
  EXPECT_EQ(ParsePortNumber("+5"), 5);
  EXPECT_EQ(ParsePortNumber("-1"), -1);
  for (const std::string bad :
       {"", "  ", "abc", "60 006", "99999999999", "6e4", "+-5", "-+5", "++5", "--5"}) {
    try {
      ParsePortNumber(bad);
      ADD_FAILURE() << "'" << bad << "' was read as a port";
    } catch (const EConvertError& e) {
      std::string trimmed = bad == "  " ? "" : bad;
      EXPECT_EQ(std::string(e.what()), "'" + trimmed + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace qel
