// The fleet check: every node of one or more Common Servers read (read-only, several nodes in flight), its
// mapping check run, and then the checks across nodes that no single node shows: nodes that did not answer,
// mapping versions that differ, mapping tables that differ, slaves whose master is no master of the fleet,
// masters whose master connection is not their own, and GUIDs used twice. A node's tables are freed as soon
// as its facts are taken, so memory does not grow with the tables of the fleet.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/MappingCheck.h"
#include "editor/NodeTables.h"
#include "protocol/ServiceData.h"
#include "text/UserText.h"

namespace qel {

class TQEL8Client;

using TFleetLevel = TCheckLevel;

// "good", "warning", "error".
const char* FleetLevelName(TFleetLevel level);

// The four tables that must be the same on every node of a fleet, in report order.
const std::vector<std::string>& FleetMappingTables();

// What the check keeps of one node once its tables are gone.
struct TFleetNode {
  std::string Server;  // the Common Server URL that lists the node
  std::string Name;
  std::string GUID;
  TServiceDataPtr Record;  // the node list's record of the node (opens its node window)
  bool Checked = false;  // the check ran (the node answered, or it was found unreachable); false: not reached
                         // before a cancel
  bool Answered = false;  // every required table was read
  std::string Failure;    // why the node was not checked (empty when answered)
  std::string Role;       // INFO SELF, as the node has it ("" when none)
  std::string MVersion;   // INFO MVERSION ("" when none)
  int Errors = 0;         // the mapping check's lines by kind
  int Warnings = 0;
  int Goods = 0;
  std::vector<std::string> Findings;       // the mapping check's error and warning lines, in report order
  std::vector<TUserText> ShownFindings{};  // the same lines for the window (see FleetNodeFindings)
  // Per mapping table, in FleetMappingTables order: whether it was read, a hash of its content that does not
  // depend on row order, and its row count. A fixed array: a fleet of thousands keeps one per node.
  struct TTableDigest {
    bool Read = false;
    uint64_t Hash = 0;
    int Rows = 0;
  };
  std::array<TTableDigest, 4> Mapping;
  std::vector<std::string> ActiveMasterGUIDs;  // GUID of every MASTER_CONNECTIONS row whose ACTIVE is "1"
  std::vector<std::string> SlavesMasterGUIDs;  // MASTER_GUID of every SLAVES row (empty values left out)
  // The worst finding across nodes that names the node (set once the fleet's findings are made).
  TFleetLevel CrossLevel = TFleetLevel::Good;

  // Error when the node did not answer or its report holds an error, warning for a warning, else good; and
  // at least CrossLevel: a node with a stale mapping version is no good node even though its own report is
  // clean. Good for a node not yet checked.
  TFleetLevel Level() const;
};

enum class TFleetFindingKind { Unreachable, MappingVersion, MappingTable, Master, DuplicateGUID, NodeName };

// "unreachable", "mapping-version", "mapping-table", "master", "duplicate-guid", "node-name".
const char* FleetFindingKindName(TFleetFindingKind kind);

// One finding across nodes: a line of text that names the nodes concerned.
struct TFleetFinding {
  TFleetLevel Level = TFleetLevel::Error;
  TFleetFindingKind Kind = TFleetFindingKind::Unreachable;
  std::string Table;               // the mapping table concerned (MappingTable findings only)
  std::vector<std::string> Nodes;  // names of the nodes the finding is about
  std::string Text;
  TUserText Shown{};  // the same words for the window, which shows them in its language (Text is its English)
};

struct TFleetReport {
  // Common Servers whose node list could not be fetched, each as "URL: reason".
  std::vector<std::string> ServersNotListed;
  std::vector<TFleetNode> Nodes;  // in the order the lists gave them, server by server
  std::vector<TFleetFinding> Findings;
  bool Cancelled = false;

  // Whether any node or finding is an error, or a server could not be listed.
  bool HasError() const;
  // The checked nodes by Level(), for the summaries of the window and the command line.
  struct TLevelCounts {
    int Good = 0;
    int Warnings = 0;
    int Errors = 0;
  };
  TLevelCounts CountLevels() const;
  int CheckedCount() const;
};

// Fetches the node list of each URL (one request each, in order) into report.Nodes (Server, Name, GUID set,
// nothing checked): every row of the list, those with an empty or a repeated name (letter case aside)
// included after the others, since each node is checked by its GUID. A list that cannot be fetched goes to
// report.ServersNotListed. Never throws.
TFleetReport ListFleet(TQEL8Client& client, const std::vector<std::string>& urls,
                       const std::atomic<bool>* cancel = nullptr);

// Runs the mapping check on one node's tables and fills node with what the checks across nodes need:
// Answered, Role, MVersion, the line counts and findings, the mapping hashes and the master GUIDs. Reads the
// tables only. A failure the mapping check raises (INFO unreadable) becomes an error finding of the node.
void ExamineNodeTables(const TNodeTables& tables, TFleetNode& node);

// A hash of a table's column names and rows (the text of each cell) that does not depend on the order of
// the rows.
uint64_t TableContentHash(const TMemData& table);

// The checks across nodes: a GUID listed twice is found among all nodes; the other checks look at the nodes
// that were checked (nodes not checked are left out, and so is a master that was not); names are compared
// among all nodes of one server. Findings come in this order: unreachable nodes, duplicate GUIDs, empty and
// repeated node names (warnings: such a node is still checked, but the window's node list cannot show it),
// mapping versions, mapping tables (in FleetMappingTables order), masters.
std::vector<TFleetFinding> CrossCheckFleet(const std::vector<TFleetNode>& nodes);

struct TFleetOptions {
  int Parallel = 8;                           // nodes in flight (at least 1)
  int ParallelReads = 1;                      // each node's table reads in flight (at least 1)
  const std::atomic<bool>* Cancel = nullptr;  // set from another thread: no further node starts, and the
                                              // exchanges under way are abandoned
  // Called after each node's check with the node's index in report.Nodes and how many nodes are done. Runs
  // on a worker thread, never two at a time; it must not call back into the check.
  std::function<void(int index, int done)> OnNodeChecked;
};

// Sets each node's CrossLevel from findings (by node name).
void ApplyFindingLevels(std::vector<TFleetNode>& nodes, const std::vector<TFleetFinding>& findings);

// Checks every node of report.Nodes (filled by ListFleet) in place, at most options.Parallel at a time, then
// sets report.Findings and the nodes' CrossLevel. A cancelled check keeps the nodes checked so far, leaves
// the rest unchecked and sets report.Cancelled; its findings cover the checked nodes only. Throws only what
// OnNodeChecked throws: then no further node starts, and the first such exception is rethrown once the nodes
// in flight have ended.
void CheckFleetNodes(TQEL8Client& client, TFleetReport& report, const TFleetOptions& options);

// ListFleet, then CheckFleetNodes.
TFleetReport CheckFleet(TQEL8Client& client, const std::vector<std::string>& urls,
                        const TFleetOptions& options);

// Compares two dotted version texts part by part, numerically where both parts are whole numbers, as text
// otherwise; less than 0, 0 or greater than 0.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace qel
