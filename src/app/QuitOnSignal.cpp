#include "app/QuitOnSignal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <string>

#include "logging/Log.h"

namespace qel {
namespace {

// The handler may only touch what is async-signal-safe: a lock-free atomic and write().
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> gSignalPipe{-1};

extern "C" void WriteSignalToPipe(int signalNumber) {
  const int savedErrno = errno;
  const int fd = gSignalPipe.load();
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds requests enough; this one may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

const int kSignals[] = {SIGTERM, SIGINT};

std::string SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(signalNumber);
  }
}

}  // namespace

TQuitOnSignal::TQuitOnSignal(QObject* parent) : QObject(parent) {
  if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    FPipe[0] = FPipe[1] = -1;
    return;
  }
  gSignalPipe.store(FPipe[1]);
  FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TQuitOnSignal::ReadPipe);
  struct sigaction action {};
  action.sa_handler = WriteSignalToPipe;
  sigemptyset(&action.sa_mask);
  // System calls the signal interrupts carry on: the program's reaction comes from the event loop.
  action.sa_flags = SA_RESTART;
  for (const int s : kSignals) ::sigaction(s, &action, nullptr);
}

TQuitOnSignal::~TQuitOnSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) ::sigaction(s, &action, nullptr);
  gSignalPipe.store(-1);
  delete FNotifier;
  for (const int fd : FPipe) {
    if (fd >= 0) ::close(fd);
  }
}

void TQuitOnSignal::SetWindow(QWidget* window) {
  FWindow = window;
}

void TQuitOnSignal::ReadPipe() {
  unsigned char bytes[16];
  ssize_t n = 0;
  while ((n = ::read(FPipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const int signalNumber = bytes[i];
      emit Received(signalNumber);
      if (FWindow == nullptr || !FWindow->isVisible()) {
        WriteLog(0, SignalName(signalNumber) + " received: quitting", 0);
        QCoreApplication::quit();
        continue;
      }
      WriteLog(0, SignalName(signalNumber) + " received: closing the main window", 0);
      // As the user's close: a question about unsent edits keeps the window open, shown in front.
      if (!FWindow->close() && FWindow != nullptr) {
        FWindow->raise();
        FWindow->activateWindow();
      }
    }
  }
}

}  // namespace qel
