#include "editor/MasterProbe.h"

#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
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

// getaddrinfo cannot be interrupted, so a name is looked up through glibc's getaddrinfo_a, which runs the
// lookup on a helper thread of glibc's own and lets the test stop waiting for it. A lookup glibc has begun
// cannot be taken back: it finishes on its own, writing into the request. So the request (with the texts and
// hints it points to) belongs to the test and to glibc's notice that the lookup ended, and the last of the
// two frees it.
struct TLookup {
  std::string Host;
  std::string Service;
  addrinfo Hints{};
  gaicb Request{};
  std::atomic<int> Owners{2};
};

void Release(TLookup* lookup) {
  if (lookup->Owners.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (lookup->Request.ar_result != nullptr) ::freeaddrinfo(lookup->Request.ar_result);
  delete lookup;
}

void LookupEnded(sigval value) {
  Release(static_cast<TLookup*>(value.sival_ptr));
}

// The test gives up on a lookup: one glibc has not begun is taken back, and then no notice comes; one under
// way or done is left to its notice.
void Abandon(TLookup* lookup) {
  if (::gai_cancel(&lookup->Request) == EAI_CANCELED) Release(lookup);
  Release(lookup);
}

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
  auto owned = std::make_unique<TLookup>();
  TLookup* lookup = owned.get();
  lookup->Host = host;
  lookup->Service = service;
  lookup->Hints.ai_family = AF_UNSPEC;
  lookup->Hints.ai_socktype = SOCK_STREAM;
  lookup->Hints.ai_flags = AI_NUMERICSERV;
  lookup->Request.ar_name = lookup->Host.c_str();
  lookup->Request.ar_service = lookup->Service.c_str();
  lookup->Request.ar_request = &lookup->Hints;
  sigevent notice{};
  notice.sigev_notify = SIGEV_THREAD;
  notice.sigev_notify_function = LookupEnded;
  notice.sigev_value.sival_ptr = lookup;
  gaicb* requests[] = {&lookup->Request};
  owned.release();  // from here on it is freed through Release
  const int submitted = ::getaddrinfo_a(GAI_NOWAIT, requests, 1, &notice);
  if (submitted != 0) {
    // Nothing was queued (EAI_SYSTEM): the notice comes all the same. Otherwise (EAI_AGAIN: glibc had no
    // memory for the notice) the lookup may be under way with no notice to come, and the request stays
    // with glibc.
    if (submitted == EAI_SYSTEM) Release(lookup);
    return std::nullopt;
  }
  const gaicb* const waiting[] = {&lookup->Request};
  for (;;) {
    const int state = ::gai_error(&lookup->Request);
    if (state != EAI_INPROGRESS) {
      std::vector<TAddress> out;
      if (state == 0) out = AddressesOf(lookup->Request.ar_result);
      Release(lookup);
      return out;
    }
    if (IsCancelled(cancel)) {
      cancelled = true;
      Abandon(lookup);
      return std::nullopt;
    }
    if (TClock::now() >= deadline) {
      Abandon(lookup);
      return std::nullopt;
    }
    const timespec slice{0, kSliceMs * 1000000L};
    ::gai_suspend(waiting, 1, &slice);
  }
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
  // One deadline for the whole line: a peer sending a byte now and then must not keep the test for ever.
  const auto deadline = TClock::now() + std::chrono::milliseconds(readTimeoutMs);
  for (;;) {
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
