// cs-sim: runs the stand-in Common Server until interrupted.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"
#include "FleetNodes.h"

namespace {

// Set only by OnSignal; volatile sig_atomic_t is the type a signal handler may write, and the wait
// loop at the end of main polls it.
volatile std::sig_atomic_t gStop = 0;

// Installed for SIGINT and SIGTERM only after the server has started, so an earlier interrupt ends
// the process the default way.
void OnSignal(int) {
  gStop = 1;
}

// Printed on stdout for --help, which gives exit 0, and on stderr by Usage, which gives exit 2.
constexpr const char* kUsage =
    "Usage: cs-sim --config FILE | --demo FOLDER | --fleet N [OPTION]...\n"
    "Run a stand-in QEL8 Common Server on 127.0.0.1 until interrupted.\n"
    "\n"
    "cs-sim answers the SetClientRequest calls of the QEL8 manager: node lists, table reads and writes,\n"
    "start and stop. Its nodes come from an INI file (--config), from a demo of three nodes with settings\n"
    "files (--demo) or from a generated fleet (--fleet). It can be told to be slow or to fail, for tests\n"
    "and demonstrations. It is not a production server.\n"
    "\n"
    "Nodes:\n"
    "  --config FILE          nodes and behaviours from the INI file FILE\n"
    "  --demo FOLDER          a master and two slaves whose settings files are kept in FOLDER\n"
    "  --fleet N              a generated fleet of N nodes (MASTER_0001.., then SLAVE_0001..) whose tables\n"
    "                         are consistent and pass the mapping check; tables are made on request\n"
    "  --fleet-masters M      masters of the fleet (default: one per 50 nodes, at least one); slave i\n"
    "                         (from 0) belongs to master i % M\n"
    "  --plant KIND[=NODE]    plant a fault of KIND (see below) on the fleet node NODE, by default on the\n"
    "                         node given for KIND; may be repeated; each plant is reported on standard\n"
    "                         output\n"
    "--config, --demo and --fleet exclude each other; without any of them there are no nodes.\n"
    "\n"
    "Plants (the default node in brackets):\n"
    "  stale-mversion         INFO MVERSION is 8.2.13 instead of 8.2.14 [SLAVE_0002]\n"
    "  missing-master         MASTER_CONNECTIONS GUID and SLAVES MASTER_GUID name a GUID that no node has\n"
    "                         [SLAVE_0003]\n"
    "  mapping-row            one MAPPING row has another SOURCE_SIZE [SLAVE_0004]\n"
    "  unreachable            requests about the node get a SOAP fault [SLAVE_0005]\n"
    "  duplicate-guid         the node list gives the node the GUID of the first other node of its role,\n"
    "                         or else of the first other node, so its reads get that node's tables\n"
    "                         [SLAVE_0006]\n"
    "\n"
    "Server:\n"
    "  --port N               listen on port N (default 0: any free port, printed on start)\n"
    "  --cert FILE            serve HTTPS with this certificate (needs --key)\n"
    "  --key FILE             the certificate's private key (needs --cert)\n"
    "  --threads N            answer up to N requests at once (default 96)\n"
    "  --compression MODE     answer with c_Base64, c_Base64_LZ or c_Base64_ZLib\n"
    "  --inline               answer objects inline instead of as multi-reference values\n"
    "  --http-compression HOW\n"
    "                         gzip (the default): HTTP answers gzipped at the fastest level for a\n"
    "                         client that accepts gzip; none: every HTTP answer as it is\n"
    "  --request-log FILE     append every decoded request to FILE\n"
    "  --greeting-port N      a master's greeting port on 127.0.0.1 (0: any free port, -1: none) that sends\n"
    "                         TEXT and CR LF to each connection; --demo opens one on any free port and\n"
    "                         points the demo's MASTER_CONNECTIONS rows at it\n"
    "  --greeting TEXT        the greeting line (default \"Ready\")\n"
    "\n"
    "Failures (for the whole run, or with --fail-table for one table):\n"
    "  --delay-ms N           wait N milliseconds before each answer\n"
    "  --http-status N        answer with HTTP status N\n"
    "  --fault TEXT           answer with a SOAP fault with TEXT\n"
    "  --garbage              answer with a packet that cannot be decoded\n"
    "  --status-code N        code of status answers (start, stop, writes)\n"
    "  --status-message TEXT  message of status answers\n"
    "  --empty-write-answer   keep writes but answer them with an empty packet, no status\n"
    "  --fail-table TABLE     the failure options apply only to requests about TABLE (INFO or sQEL_INFO)\n"
    "                         of every node; without any failure option, TABLE gets a SOAP fault; may be\n"
    "                         repeated\n"
    "\n"
    "Other:\n"
    "  --help                 print this help and exit\n"
    "  --version              print the version and exit\n"
    "\n"
    "Exit status: 0 after an interrupt (or --help, --version), 1 when the server cannot start, 2 for a\n"
    "wrong command line.\n"
    "\n"
    "Examples:\n"
    "  cs-sim --demo ~/cs-sim-demo --port 8080\n"
    "                         serve the demo's three nodes on port 8080\n"
    "  cs-sim --fleet 2000 --delay-ms 20\n"
    "                         serve 2000 generated nodes, each answer 20 ms late\n"
    "  cs-sim --fleet 500 --fleet-masters 5 --plant stale-mversion=SLAVE_0042 --plant unreachable\n"
    "                         500 nodes under 5 masters, SLAVE_0042 with an old version and SLAVE_0005\n"
    "                         not answering\n"
    "  cs-sim --config sim.ini --fail-table MAPPING --http-status 500\n"
    "                         the nodes of sim.ini, every MAPPING read failing with HTTP 500\n";

// Every wrong command line ends here, and 2 is the exit status the help promises for it.
int Usage() {
  std::cerr << kUsage;
  return 2;
}

// KIND or KIND=NODE.
qel::sim::TFleetPlant ParsePlant(const std::string& text) {
  // Splits at the first '=': "unreachable" gives that kind with an empty node string, and
  // "stale-mversion=SLAVE_0042" gives the kind with "SLAVE_0042". An unknown kind throws, and main
  // turns that into exit 2.
  const std::size_t equals = text.find('=');
  const auto kind = qel::sim::FleetPlantKindFromName(text.substr(0, equals));
  if (!kind) throw std::invalid_argument("unknown plant " + text.substr(0, equals));
  return {*kind, equals == std::string::npos ? std::string() : text.substr(equals + 1)};
}

}  // namespace

// Two phases: parsing and checking the command line, where any exception means exit 2, then
// building and running the server, where any exception means exit 1.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string config, cert, key, requestLog, demo;
  std::vector<std::string> failTables;
  int port = 0;
  qel::sim::TSimConfig overrides;
  bool inlineAnswers = false;
  // These optionals tell "not given" apart from a default, so only options that were actually
  // given override the loaded configuration later.
  std::optional<qel::TCompression> compression;
  std::optional<qel::sim::THttpCompression> httpCompression;
  std::optional<qel::sim::TSimBehaviour> behaviour;
  std::optional<int> greetingPort;
  std::optional<std::string> greeting;
  std::optional<qel::sim::TFleetSpec> fleet;
  std::optional<int> fleetMasters;
  std::vector<qel::sim::TFleetPlant> plants;
  std::optional<int> threads;
  std::vector<qel::sim::TResolvedPlant> planted;
  // Creates the behaviour on first use. Whether it exists afterwards records if any failure option
  // was given, and that decides whether --fail-table tables get a plain SOAP fault.
  auto behave = [&]() -> qel::sim::TSimBehaviour& {
    if (!behaviour) behaviour.emplace();
    return *behaviour;
  };
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Takes the next argument by advancing i. A missing value throws, and so does std::stoi on a
      // non-number or an out-of-range number; all of these end in Usage.
      auto value = [&]() -> std::string {
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        return args[++i];
      };
      // Returns at once, even when later arguments are wrong.
      if (a == "--help") {
        std::cout << kUsage;
        return 0;
      } else if (a == "--version") {
        std::cout << "cs-sim " << QEL_VERSION << "\n";
        return 0;
      } else if (a == "--config")
        config = value();
      else if (a == "--fleet") {
        // A repeated --fleet starts a fresh spec, so only the last count counts; masters and
        // plants are added after the loop.
        fleet.emplace();
        fleet->Nodes = std::stoi(value());
      } else if (a == "--fleet-masters")
        fleetMasters = std::stoi(value());
      else if (a == "--plant")
        plants.push_back(ParsePlant(value()));
      else if (a == "--threads")
        threads = std::stoi(value());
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
        // CompressionFromIdentifier gives nullopt for a name it does not know, and that is turned
        // into a usage error here.
        if (!compression) throw std::invalid_argument("unknown compression");
      } else if (a == "--http-compression") {
        httpCompression = qel::sim::HttpCompressionFromName(value());
        if (!httpCompression) throw std::invalid_argument("unknown HTTP compression");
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
      else if (a == "--empty-write-answer")
        behave().EmptyWriteAnswer = true;
      else
        return Usage();
    }
    // --cert and --key must come together or not at all.
    if (cert.empty() != key.empty()) return Usage();
    // Counts the node sources. For example, --demo X --fleet 5 gives 2 and a usage error, and so
    // do --fleet-masters or --plant without --fleet, or --threads below 1.
    const int sources = (config.empty() ? 0 : 1) + (demo.empty() ? 0 : 1) + (fleet ? 1 : 0);
    if (sources > 1 || (!fleet && (fleetMasters || !plants.empty())) || (threads && *threads < 1))
      return Usage();
    if (fleet) {
      // Passes 0 when --fleet-masters is absent.
      fleet->Masters = fleetMasters.value_or(0);
      fleet->Plants = plants;
      // Resolved inside the parsing try block, so anything it throws counts as a wrong command
      // line (exit 2), and the resolved plants are printed once the server runs.
      planted = qel::sim::ResolveFleetPlants(*fleet);
    }
  } catch (const std::exception& e) {
    std::cerr << "cs-sim: " << e.what() << "\n";
    return Usage();
  }
  try {
    // The sources are checked in this order: fleet, demo, INI file, and otherwise an empty
    // configuration with no nodes.
    qel::sim::TSimConfig cfg = fleet            ? qel::sim::FleetConfig(*fleet)
                               : !demo.empty()  ? qel::sim::DemoConfig(demo)
                               : config.empty() ? qel::sim::TSimConfig{}
                                                : qel::sim::LoadSimConfig(config);
    // From here on, options from the command line override what the configuration gave.
    if (threads) cfg.Threads = *threads;
    // Nobody asks a command-line run for its requests.
    cfg.KeepRequests = false;
    if (compression) cfg.Compression = *compression;
    if (inlineAnswers) cfg.MultiRef = false;
    if (httpCompression) cfg.HttpCompression = *httpCompression;
    // Any negative port becomes -1, meaning no greeting port; --demo without --greeting-port gets
    // 0, meaning any free port.
    if (greetingPort)
      cfg.GreetingPort = *greetingPort < 0 ? -1 : *greetingPort;
    else if (!demo.empty())
      cfg.GreetingPort = 0;
    if (greeting) cfg.GreetingLine = *greeting;
    // Without --fail-table, the failure options hold for the whole run. With it, each listed table
    // gets its own copy, so --fail-table MAPPING --http-status 500 gives MAPPING an HTTP status of
    // 500 and leaves the run-wide behaviour unchanged.
    if (failTables.empty()) {
      if (behaviour) cfg.Behaviour = *behaviour;
      // A node failing on its own (an unreachable plant) is still as slow as the rest.
      for (auto& node : cfg.Nodes) {
        // Only fleet nodes with their own behaviour get the run-wide delay; nodes from an INI file
        // keep whatever delay they set.
        if (node.Behaviour && fleet) node.Behaviour->DelayMs = cfg.Behaviour.DelayMs;
      }
    } else {
      for (const std::string& structure : failTables) {
        qel::sim::TSimBehaviour fails = behaviour.value_or(qel::sim::TSimBehaviour{});
        // When no failure option was given, the table's failure is a SOAP fault whose text names
        // the table.
        if (!behaviour) fails.Fault = "cs-sim: told to fail " + structure;
        cfg.TableBehaviours[structure] = fails;
      }
    }
    // cfg is moved into the server and not used after this line.
    qel::sim::TCsSim sim(std::move(cfg));
    if (!requestLog.empty()) sim.SetRequestLog(requestLog);
    // If Start throws, the catch below reports it and the exit status is 1.
    sim.Start(port, cert, key);
    // The demo's MASTER_CONNECTIONS rows are rewritten only after Start, once the greeting port
    // actually opened is known, because 0 meant any free port.
    if (sim.GreetingPort() > 0 && !demo.empty())
      qel::sim::PointDemoMasterConnections(demo, "127.0.0.1", sim.GreetingPort());
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // std::endl flushes, so a script reading stdout gets the URL, with its real port, while the
    // server runs.
    std::cout << "cs-sim listening on " << sim.URL() << std::endl;
    if (fleet) {
      std::cout << "cs-sim serves a fleet of " << fleet->Nodes << " nodes, "
                << qel::sim::FleetMasterCount(*fleet) << " of them masters" << std::endl;
    }
    // Each resolved plant gets one line on stdout, as the help says.
    for (const auto& plant : planted) std::cout << plant.Text() << std::endl;
    if (sim.GreetingPort() > 0)
      std::cout << "cs-sim greets master tests on 127.0.0.1:" << sim.GreetingPort() << std::endl;
    while (gStop == 0) ::pause();
    // Stops the server before the normal exit with status 0.
    sim.Stop();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "cs-sim: " << e.what() << "\n";
    return 1;
  }
}
