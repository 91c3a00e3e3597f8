// Runs a qel8ctl command line in-process with string streams and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "CommandRegistry.h"

namespace qel::test {

struct TCtlRun {
  int exitCode;
  std::string out;
  std::string err;
};

inline TCtlRun RunCtl(const std::vector<std::string>& args, const std::string& input = {}) {
  std::istringstream in(input);
  std::ostringstream out, err;
  ctl::TCommandIO io{in, out, err};
  const int code = ctl::RunCommandLine(args, io);
  return {code, out.str(), err.str()};
}

}  // namespace qel::test
