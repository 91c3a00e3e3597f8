// cs-sim: runs the stand-in Common Server until interrupted.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
  gStop = 1;
}

int Usage() {
  std::cerr
      << "usage: cs-sim --config FILE | --demo FOLDER [--port N] [--cert FILE --key FILE] [--compression "
         "c_Base64|c_Base64_LZ|"
         "c_Base64_ZLib] [--inline] [--delay-ms N] [--http-status N] [--fault TEXT] [--garbage]\n"
         "              [--status-code N] [--status-message TEXT] [--fail-table TABLE]... [--request-log "
         "FILE]\n"
         "              [--greeting-port N] [--greeting TEXT]\n"
         "--fail-table: the failure options apply only to requests about TABLE (INFO or sQEL_INFO) of every\n"
         "node instead of the whole run; without any, TABLE gets a SOAP fault.\n"
         "--greeting-port: a master's greeting port on 127.0.0.1 (0: any free port, -1: none) that sends "
         "TEXT\n"
         "(\"Ready\" unless --greeting) and CR LF to each connection; --demo opens one on any free port and\n"
         "points the demo's MASTER_CONNECTIONS rows at it.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string config, cert, key, requestLog, demo;
  std::vector<std::string> failTables;
  int port = 0;
  qel::sim::TSimConfig overrides;
  bool inlineAnswers = false;
  std::optional<qel::TCompression> compression;
  std::optional<qel::sim::TSimBehaviour> behaviour;
  std::optional<int> greetingPort;
  std::optional<std::string> greeting;
  auto behave = [&]() -> qel::sim::TSimBehaviour& {
    if (!behaviour) behaviour.emplace();
    return *behaviour;
  };
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        return args[++i];
      };
      if (a == "--config")
        config = value();
      else if (a == "--demo")
        demo = value();
      else if (a == "--port")
        port = std::stoi(value());
      else if (a == "--cert")
        cert = value();
      else if (a == "--key")
        key = value();
      else if (a == "--request-log")
        requestLog = value();
      else if (a == "--fail-table")
        failTables.push_back(qel::sim::SimStructureName(value()));
      else if (a == "--greeting-port")
        greetingPort = std::stoi(value());
      else if (a == "--greeting")
        greeting = value();
      else if (a == "--inline")
        inlineAnswers = true;
      else if (a == "--compression") {
        compression = qel::CompressionFromIdentifier(value());
        if (!compression) throw std::invalid_argument("unknown compression");
      } else if (a == "--delay-ms")
        behave().DelayMs = std::stoi(value());
      else if (a == "--http-status")
        behave().HttpStatus = std::stoi(value());
      else if (a == "--fault")
        behave().Fault = value();
      else if (a == "--garbage")
        behave().Garbage = true;
      else if (a == "--status-code")
        behave().StatusCode = std::stoi(value());
      else if (a == "--status-message")
        behave().StatusMessage = value();
      else
        return Usage();
    }
    if (cert.empty() != key.empty()) return Usage();
    qel::sim::TSimConfig cfg = !demo.empty()    ? qel::sim::DemoConfig(demo)
                               : config.empty() ? qel::sim::TSimConfig{}
                                                : qel::sim::LoadSimConfig(config);
    if (compression) cfg.Compression = *compression;
    if (inlineAnswers) cfg.MultiRef = false;
    if (greetingPort)
      cfg.GreetingPort = *greetingPort < 0 ? -1 : *greetingPort;
    else if (!demo.empty())
      cfg.GreetingPort = 0;
    if (greeting) cfg.GreetingLine = *greeting;
    if (failTables.empty()) {
      if (behaviour) cfg.Behaviour = *behaviour;
    } else {
      for (const std::string& structure : failTables) {
        qel::sim::TSimBehaviour fails = behaviour.value_or(qel::sim::TSimBehaviour{});
        if (!behaviour) fails.Fault = "cs-sim: told to fail " + structure;
        cfg.TableBehaviours[structure] = fails;
      }
    }
    qel::sim::TCsSim sim(std::move(cfg));
    if (!requestLog.empty()) sim.SetRequestLog(requestLog);
    sim.Start(port, cert, key);
    if (sim.GreetingPort() > 0 && !demo.empty())
      qel::sim::PointDemoMasterConnections(demo, "127.0.0.1", sim.GreetingPort());
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cout << "cs-sim listening on " << sim.URL() << std::endl;
    if (sim.GreetingPort() > 0)
      std::cout << "cs-sim greets master tests on 127.0.0.1:" << sim.GreetingPort() << std::endl;
    while (gStop == 0) ::pause();
    sim.Stop();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "cs-sim: " << e.what() << "\n";
    return 1;
  }
}
