/*
 * Serves one fixed byte string to every connection on a loopback TCP port from a background
 * thread. Start opens the socket and launches Serve, and it calls Stop first, so it can be called
 * again. Stop raises FStop, joins the thread and only then closes the listening socket; the
 * destructor calls Stop. Each client receives FBytes and is then closed, or with holdOpen kept
 * open until it closes; FConnections counts every accept.
 */
#include "GreetingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace qel::sim {
namespace {

// Sent counts the bytes of FBytes already written, so a partial send resumes where it stopped.
struct TConnection {
  int Fd;
  std::size_t Sent;
};

}  // namespace

TGreetingServer::TGreetingServer(std::string bytes, bool holdOpen)
    : FBytes(std::move(bytes)), FHoldOpen(holdOpen) {}

TGreetingServer::~TGreetingServer() {
  Stop();
}

int TGreetingServer::Start(int port) {
  Stop();
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (FListen < 0) throw std::runtime_error("cs-sim: cannot open the greeting port");
  const int on = 1;
  ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // With port 0 the system picks the port; getsockname reads back the port actually bound, which
  // Start returns.
  if (::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(FListen, 16) != 0 ||
      ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(FListen);
    FListen = -1;
    throw std::runtime_error("cs-sim: cannot listen for greetings on 127.0.0.1:" + std::to_string(port));
  }
  FPort = ntohs(address.sin_port);
  FStop = false;
  FThread = std::thread([this] { Serve(); });
  return FPort;
}

void TGreetingServer::Stop() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
  if (FListen >= 0) ::close(FListen);
  FListen = -1;
}

void TGreetingServer::Serve() {
  std::vector<TConnection> connections;
  std::vector<pollfd> fds;
  // The 50 ms poll timeout bounds how long Stop waits for the loop to notice FStop.
  while (!FStop.load()) {
    fds.assign(1, pollfd{FListen, POLLIN, 0});
    for (const TConnection& c : connections)
      fds.push_back(pollfd{c.Fd, static_cast<short>(c.Sent < FBytes.size() ? POLLOUT : POLLIN), 0});
    if (::poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR) break;
    // Walking backwards lets the code erase connection i without moving the earlier connections
    // away from their fds[i + 1] entries.
    for (std::size_t i = connections.size(); i-- > 0;) {
      TConnection& c = connections[i];
      const short seen = fds[i + 1].revents;
      bool done = false;
      if (seen & POLLOUT) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
        const ssize_t n = ::send(c.Fd, FBytes.data() + c.Sent, FBytes.size() - c.Sent, MSG_NOSIGNAL);
        if (n > 0) c.Sent += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) done = true;
        if (c.Sent >= FBytes.size() && !FHoldOpen) done = true;
      } else if (seen & (POLLIN | POLLHUP | POLLERR)) {
        // The peer sends nothing a master listens to: anything readable here is its close (or stray bytes).
        char sink[256];
        const ssize_t n = ::recv(c.Fd, sink, sizeof sink, 0);
        // A result of zero means the peer closed; a would-block or interrupted read keeps the
        // connection, and stray bytes are discarded.
        if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) done = true;
      }
      if (done) {
        ::close(c.Fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (fds[0].revents & POLLIN) {
      for (;;) {
        // Accepts until the nonblocking socket has no more connections; new connections join the
        // poll set on the next round.
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        ++FConnections;
        if (FBytes.empty() && !FHoldOpen) {
          ::close(fd);
          continue;
        }
        connections.push_back({fd, 0});
      }
    }
  }
  for (const TConnection& c : connections) ::close(c.Fd);
}

}  // namespace qel::sim
