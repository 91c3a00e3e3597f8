#include "editor/MasterProbe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qel {
namespace {

using TClock = std::chrono::steady_clock;

// How long one wait lasts before the cancel flag is looked at again.
constexpr int kSliceMs = 50;

bool IsCancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load();
}

class TSocket {
 public:
  explicit TSocket(int fd) : FFd(fd) {}
  ~TSocket() {
    if (FFd >= 0) ::close(FFd);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Fd() const { return FFd; }

 private:
  int FFd;
};

struct TAddress {
  sockaddr_storage Address{};
  socklen_t Length = 0;
  int Family = 0;
};

std::vector<TAddress> AddressesOf(const addrinfo* list) {
  std::vector<TAddress> out;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    TAddress address;
    std::memcpy(&address.Address, a->ai_addr, a->ai_addrlen);
    address.Length = a->ai_addrlen;
    address.Family = a->ai_family;
    out.push_back(address);
  }
  return out;
}

// getaddrinfo cannot be interrupted; a name lookup runs on a thread of its own that the test may stop
// waiting for. The state outlives whichever side finishes last.
struct TLookup {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  std::vector<TAddress> Addresses;
};

enum class TWait { wReady, wTimeout, wCancelled, wFailed };

std::optional<std::vector<TAddress>> Resolve(const std::string& host, int port, TClock::time_point deadline,
                                             const std::atomic<bool>* cancel, bool& cancelled) {
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) {
    auto out = AddressesOf(list);
    ::freeaddrinfo(list);
    return out;
  }
  auto lookup = std::make_shared<TLookup>();
  std::thread([lookup, host, service] {
    addrinfo nameHints{};
    nameHints.ai_family = AF_UNSPEC;
    nameHints.ai_socktype = SOCK_STREAM;
    nameHints.ai_flags = AI_NUMERICSERV;
    addrinfo* named = nullptr;
    std::vector<TAddress> found;
    if (::getaddrinfo(host.c_str(), service.c_str(), &nameHints, &named) == 0) {
      found = AddressesOf(named);
      ::freeaddrinfo(named);
    }
    const std::lock_guard<std::mutex> guard(lookup->Lock);
    lookup->Addresses = std::move(found);
    lookup->Finished = true;
    lookup->Done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> guard(lookup->Lock);
  while (!lookup->Finished) {
    if (IsCancelled(cancel)) {
      cancelled = true;
      return std::nullopt;
    }
    if (TClock::now() >= deadline) return std::nullopt;
    lookup->Done.wait_for(guard, std::chrono::milliseconds(kSliceMs));
  }
  return std::move(lookup->Addresses);
}

// Waits for events on fd until the deadline, looking at the cancel flag between short slices.
TWait WaitFor(int fd, short events, TClock::time_point deadline, const std::atomic<bool>* cancel) {
  for (;;) {
    if (IsCancelled(cancel)) return TWait::wCancelled;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    if (left <= 0) return TWait::wTimeout;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return TWait::wFailed;
    }
    if (n > 0) return TWait::wReady;
  }
}

// A connected socket, or -1 (with cancelled set when the flag stopped it).
int Connect(const std::vector<TAddress>& addresses, TClock::time_point deadline,
            const std::atomic<bool>* cancel, bool& cancelled) {
  for (const TAddress& a : addresses) {
    const int fd = ::socket(a.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.Address), a.Length) == 0) return fd;
    if (errno == EINPROGRESS) {
      const TWait wait = WaitFor(fd, POLLOUT, deadline, cancel);
      if (wait == TWait::wReady) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
      }
      if (wait == TWait::wCancelled) cancelled = true;
      ::close(fd);
      if (wait == TWait::wCancelled || wait == TWait::wTimeout) return -1;
      continue;
    }
    ::close(fd);
  }
  return -1;
}

}  // namespace

std::string ProbeMessage(TProbeOutcome outcome) {
  switch (outcome) {
    case TProbeOutcome::poOnline:
      return std::string(MasterOnlineText);
    case TProbeOutcome::poNotAvailable:
      return std::string(ServerNotAvailableText);
    case TProbeOutcome::poInvalidPort:
      return std::string(InvalidHostParametersText);
    case TProbeOutcome::poCancelled:
      break;
  }
  return {};
}

TProbeOutcome ProbeMaster(const std::string& host, int port, const std::atomic<bool>* cancel,
                          int connectTimeoutMs, int readTimeoutMs) {
  if (!MasterProbePorts.Contains(port)) return TProbeOutcome::poInvalidPort;
  if (IsCancelled(cancel)) return TProbeOutcome::poCancelled;
  if (host.empty()) return TProbeOutcome::poNotAvailable;
  bool cancelled = false;
  const auto connectDeadline = TClock::now() + std::chrono::milliseconds(connectTimeoutMs);
  const auto addresses = Resolve(host, port, connectDeadline, cancel, cancelled);
  if (cancelled) return TProbeOutcome::poCancelled;
  if (!addresses || addresses->empty()) return TProbeOutcome::poNotAvailable;
  const TSocket socket(Connect(*addresses, connectDeadline, cancel, cancelled));
  if (cancelled) return TProbeOutcome::poCancelled;
  if (socket.Fd() < 0) return TProbeOutcome::poNotAvailable;

  std::string line;
  char buffer[1024];
  for (;;) {
    const auto deadline = TClock::now() + std::chrono::milliseconds(readTimeoutMs);
    const TWait wait = WaitFor(socket.Fd(), POLLIN, deadline, cancel);
    if (wait == TWait::wCancelled) return TProbeOutcome::poCancelled;
    if (wait != TWait::wReady) return TProbeOutcome::poNotAvailable;
    const std::size_t room = std::min(sizeof buffer, MasterGreetingLimit - line.size());
    const ssize_t n = ::recv(socket.Fd(), buffer, room, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return TProbeOutcome::poNotAvailable;
    const std::size_t before = line.size();
    line.append(buffer, static_cast<std::size_t>(n));
    const std::size_t feed = line.find('\n', before);
    if (feed != std::string::npos) {
      line.resize(feed);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line == MasterGreeting ? TProbeOutcome::poOnline : TProbeOutcome::poNotAvailable;
    }
    if (line.size() >= MasterGreetingLimit) return TProbeOutcome::poNotAvailable;
  }
}

}  // namespace qel
