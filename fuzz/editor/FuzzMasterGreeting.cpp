// The master test's reading of a greeting, over a real loopback connection: a server thread of this
// program answers each probe with the input's bytes and hangs up. The outcome is known from the bytes
// alone: online exactly when the first line feed comes within the greeting limit and the line before it
// (one carriage return dropped) is "Ready". The same bytes are also typed into the Port field.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "codec/ConvertError.h"
#include "editor/HostPort.h"
#include "editor/MasterProbe.h"

namespace {

// Generous: a loaded machine must not turn a slow answer into a wrong outcome.
constexpr int kTimeoutMs = 5000;

class TGreeter {
 public:
  TGreeter() {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(FListen, 4) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    FPort = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }

  int Port() const { return FPort; }

  // The next connection not yet served gets these bytes. Probes run one after another and connections are
  // accepted in order, so each probe meets its own bytes without waiting for the server to finish.
  void Offer(std::string_view bytes) {
    const std::lock_guard<std::mutex> guard(FLock);
    FQueue.emplace_back(bytes);
    FChanged.notify_all();
  }

 private:
  void Serve() {
    for (;;) {
      const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) std::abort();
      std::string bytes;
      {
        std::unique_lock<std::mutex> guard(FLock);
        FChanged.wait(guard, [this] { return !FQueue.empty(); });
        bytes = std::move(FQueue.front());
        FQueue.pop_front();
      }
      // The probe may hang up once it has its line; what is left then is not sent.
      for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(fd);
    }
  }

  int FListen = -1;
  int FPort = 0;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::string> FQueue;
};

qel::TProbeOutcome Expected(std::string_view bytes) {
  const std::size_t feed = bytes.find('\n');
  if (feed == std::string_view::npos || feed >= qel::MasterGreetingLimit)
    return qel::TProbeOutcome::poNotAvailable;
  std::string_view line = bytes.substr(0, feed);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line == qel::MasterGreeting ? qel::TProbeOutcome::poOnline : qel::TProbeOutcome::poNotAvailable;
}

// The Port field's rule written out: blanks trimmed, one optional sign, decimal digits, 32 bits.
void CheckPort(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  std::string_view digits = t;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  bool valid = !digits.empty();
  int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9' || value > (int64_t{1} << 32)) {
      valid = false;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  valid = valid && value >= INT32_MIN && value <= INT32_MAX;
  try {
    const int port = qel::ParsePortNumber(text);
    if (!valid || port != value) std::abort();
  } catch (const qel::EConvertError& e) {
    // what() ends at the first NUL the text holds.
    const std::string message = "'" + std::string(t) + "' is not a valid integer value";
    if (valid || e.what() != message.substr(0, message.find('\0'))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckPort(bytes);

  // Never destroyed: its thread serves until the process ends.
  static TGreeter* const greeter = new TGreeter;
  greeter->Offer(bytes);
  const qel::TProbeOutcome outcome =
      qel::ProbeMaster("127.0.0.1", greeter->Port(), nullptr, kTimeoutMs, kTimeoutMs);
  if (outcome != Expected(bytes)) std::abort();
  return 0;
}
