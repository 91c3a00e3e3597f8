// qel8ctl: command-line client over the core libraries. Commands register themselves (CommandRegistry.h).
#include <iostream>
#include <string>
#include <vector>

#include "CommandRegistry.h"
#include "Messages.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  qel::ctl::InitMessages();
  const std::vector<std::string> args(argv + 1, argv + argc);
  qel::ctl::TCommandIO io{std::cin, std::cout, std::cerr};
  return qel::ctl::RunCommandLine(args, io);
}
