// TGreetingServer: the greeting port of a stand-in master for the master test: accepts TCP connections on
// 127.0.0.1 and sends each one the same bytes, then closes it (or keeps it open until the peer or Stop ends
// it). A test and demo peer only. Start and Stop from one thread; Connections from any.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace qel::sim {

class TGreetingServer {
 public:
  // bytes go out as they are (a greeting line brings its own CR LF); holdOpen keeps each connection open
  // after sending.
  explicit TGreetingServer(std::string bytes, bool holdOpen = false);
  ~TGreetingServer();
  TGreetingServer(const TGreetingServer&) = delete;
  TGreetingServer& operator=(const TGreetingServer&) = delete;

  // Listens on 127.0.0.1 (port 0: any free port) and returns the port. Throws std::runtime_error when it
  // cannot listen.
  int Start(int port = 0);
  // Closes every connection and the port; nothing when not started.
  void Stop();
  int Port() const { return FPort; }
  // Connections accepted so far.
  int Connections() const { return FConnections.load(); }

 private:
  void Serve();

  std::string FBytes;
  bool FHoldOpen;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  std::thread FThread;
};

}  // namespace qel::sim
