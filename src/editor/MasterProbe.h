// The master test of the master connection dialog: a master greets every new TCP connection with the line
// "Ready". ProbeMaster blocks (up to the sum of the two time-outs), so it runs on a worker; it logs nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "editor/HostPort.h"

namespace qel {

inline constexpr std::string_view MasterOnlineText = "Master Server online";
inline constexpr std::string_view ServerNotAvailableText = "Server not available";
inline constexpr std::string_view InvalidHostParametersText = "Invalid Host parameters";
// What a master sends on a new connection.
inline constexpr std::string_view MasterGreeting = "Ready";
inline constexpr int MasterConnectTimeoutMs = 150000;
inline constexpr int MasterReadTimeoutMs = 150000;
// A greeting line longer than this is no greeting: the test stops reading.
inline constexpr std::size_t MasterGreetingLimit = 4096;

enum class TProbeOutcome { poOnline, poNotAvailable, poInvalidPort, poCancelled };

// The message the dialog shows for an outcome; "" for poCancelled (the user asked to stop: nothing to say).
std::string ProbeMessage(TProbeOutcome outcome);

// Port outside MasterProbePorts (1 to 65534) gives poInvalidPort without any connection. Otherwise resolves
// host (a name or an address), connects to port within connectTimeoutMs, and reads one line (ending at a line
// feed, a carriage return before it dropped) within readTimeoutMs of connecting, however steadily bytes come,
// so the whole test ends within connectTimeoutMs + readTimeoutMs: exactly "Ready"
// gives poOnline; another line, a refused or failed connection, a time-out, a connection closed before the
// line feed, or MasterGreetingLimit bytes without one give poNotAvailable. Once cancel is set the test stops
// within a fraction of a second with poCancelled (a name still being resolved is left to finish on its own).
// Never throws. The dialog reads its Port field with ParsePortNumber.
TProbeOutcome ProbeMaster(const std::string& host, int port, const std::atomic<bool>* cancel = nullptr,
                          int connectTimeoutMs = MasterConnectTimeoutMs,
                          int readTimeoutMs = MasterReadTimeoutMs);

}  // namespace qel
