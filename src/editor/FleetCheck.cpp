/*
 * Checks a fleet of nodes in two stages. ListFleet turns each server's node list into unchecked
 * TFleetNode records. CheckFleetNodes then runs CheckOneNode on them in parallel: it loads a
 * node's tables, makes sure the required ones arrived, and hands them to ExamineNodeTables, which
 * keeps only line counts, report lines, INFO facts, row-order-free hashes of the four mapping
 * tables and master GUIDs. Once every worker has ended, CrossCheckFleet compares those facts
 * across nodes, and ApplyFindingLevels folds each finding's level back into the nodes it names.
 * Each worker writes only its own element of report.Nodes, and a mutex serializes the progress
 * callback.
 */
#include "editor/FleetCheck.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include "editor/BoundedParallel.h"
#include "editor/LoadSettings.h"
#include "editor/NodeExchange.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "text/Ascii.h"
#include "text/Translatable.h"
#include "text/UserText.h"

namespace qel {
namespace {

// Passed to WriteErrorLog as the module name when a node's check throws.
constexpr const char* kModule = "Fleet check";

// FNV-1a, 64 bits: stable across runs and builds, unlike std::hash, so two runs can be compared.
class THash {
 public:
  // Each byte is XORed in and then multiplied by the FNV prime, so the order of the bytes changes
  // the result.
  void Add(std::string_view bytes) {
    for (const unsigned char c : bytes) {
      FValue ^= c;
      FValue *= 0x100000001b3ULL;
    }
  }
  // Length first, so ("ab","c") and ("a","bc") differ.
  void AddField(std::string_view bytes) {
    const uint64_t size = bytes.size();
    // Hashes the eight bytes of the length in the machine's own byte order, then the text itself.
    Add(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
    Add(bytes);
  }
  void AddNumber(uint64_t value) {
    Add(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
  }
  uint64_t Value() const { return FValue; }

 private:
  // The FNV-1a 64-bit offset basis, the fixed starting value for every hash.
  uint64_t FValue = 0xcbf29ce484222325ULL;
};

// GUIDs are compared as the system treats them: letter case and surrounding blanks do not count.
std::string GUIDKey(std::string_view guid) {
  while (!guid.empty() && (guid.front() == ' ' || guid.front() == '\t')) guid.remove_prefix(1);
  while (!guid.empty() && (guid.back() == ' ' || guid.back() == '\t')) guid.remove_suffix(1);
  // Only spaces and tabs are trimmed, so " ab-c\t" and "AB-C" give the same key, "AB-C".
  return AsciiUpper(guid);
}

// The text of each row's cell in the named column (rows without the column give nothing).
std::vector<std::string> ColumnTexts(const TMemData& table, std::string_view column) {
  std::vector<std::string> texts;
  const int col = table.FindField(column);
  // A missing column and an inactive table both give an empty vector, so callers that pair two
  // columns by row stop at the shorter one.
  if (col < 0 || !table.Active()) return texts;
  for (int row = 0; row < table.RecordCount(); ++row) texts.push_back(table.CellText(row, col));
  return texts;
}

// Copies the DESCRIPTION of the first SELF row into Role and of the first MVERSION row into
// MVersion. Later rows with the same name are ignored, and missing columns leave both fields as
// they were.
void ReadInfo(const TMemData& info, TFleetNode& node) {
  const int parameter = info.FindField("PARAMETR");
  const int description = info.FindField("DESCRIPTION");
  if (parameter < 0 || description < 0 || !info.Active()) return;
  bool role = false;
  bool version = false;
  for (int row = 0; row < info.RecordCount(); ++row) {
    const std::string name = info.CellText(row, parameter);
    if (name == "SELF" && !role) {
      node.Role = info.CellText(row, description);
      role = true;
    } else if (name == "MVERSION" && !version) {
      node.MVersion = info.CellText(row, description);
      version = true;
    }
  }
}

void ReadMasters(const TNodeTables& tables, TFleetNode& node) {
  if (const TMemData* connections = tables.FindTable("MASTER_CONNECTIONS")) {
    const auto guids = ColumnTexts(*connections, "GUID");
    const auto active = ColumnTexts(*connections, "ACTIVE");
    // Pairs GUID and ACTIVE by row index. Only an ACTIVE text of exactly "1" counts, so a table
    // without an ACTIVE column yields no active masters at all.
    for (std::size_t i = 0; i < guids.size() && i < active.size(); ++i) {
      if (active[i] == "1" && !guids[i].empty()) node.ActiveMasterGUIDs.push_back(guids[i]);
    }
  }
  if (const TMemData* slaves = tables.FindTable("SLAVES")) {
    for (std::string& guid : ColumnTexts(*slaves, "MASTER_GUID")) {
      if (!guid.empty()) node.SlavesMasterGUIDs.push_back(std::move(guid));
    }
  }
}

// Why a node whose required tables did not all arrive was not checked: one reason when every table failed
// alike, else the first table's.
std::string LoadFailure(const TLoadReport& load, const std::vector<std::string>& unread) {
  // The set drops repeated reasons. A table with no recorded reason counts as "not read". unread
  // must not be empty, because front() is used below.
  std::set<std::string> reasons;
  for (const std::string& name : unread) {
    const auto reason = load.Reasons.find(name);
    reasons.insert(reason != load.Reasons.end() ? reason->second : "not read");
  }
  if (reasons.size() == 1) return *reasons.begin();
  // For example, unread {INFO, MAPPING} with reasons "timeout" and "refused" gives "2 tables
  // unread; INFO: timeout", while both "timeout" give just "timeout".
  const auto first = load.Reasons.find(unread.front());
  return std::to_string(unread.size()) + " tables unread; " + unread.front() + ": " +
         (first != load.Reasons.end() ? first->second : "not read");
}

// Reads one node and keeps its facts; false when a cancel cut the reading short (the node stays unchecked).
bool CheckOneNode(TQEL8Client& client, TFleetNode& node, const TFleetOptions& options) {
  // The link names the node by its GUID and name. The cancel flag travels with it, so the table
  // exchanges can be abandoned midway.
  TNodeLink link;
  link.Client = &client;
  link.URL = node.Server;
  link.Node.FSGUID = node.GUID;
  link.Node.FSName = node.Name;
  link.Node.StructureName = node.Name;
  link.Cancel = options.Cancel;
  // ParallelReads is raised to at least 1 before the load.
  TLoadReport load = LoadFromNode(link, std::max(1, options.ParallelReads));
  // Returning before Checked is set leaves the node unchecked, so CrossCheckFleet skips it
  // entirely.
  if (load.Cancelled || link.Cancelled()) return false;
  std::vector<std::string> unread;
  for (const std::string& name : RequiredTables()) {
    // A required table counts as unread when it either failed to arrive or arrived damaged.
    const bool failed = std::find(load.Failed.begin(), load.Failed.end(), name) != load.Failed.end() ||
                        std::find(load.Damaged.begin(), load.Damaged.end(), name) != load.Damaged.end();
    if (failed) unread.push_back(name);
  }
  // Checked is set for both outcomes below: an answered node and a node reported as not answering.
  node.Checked = true;
  if (!unread.empty()) {
    // A table the node could not deliver says nothing about its settings: the node is reported as not
    // answering rather than blamed for missing tables.
    node.Answered = false;
    node.Failure = LoadFailure(load, unread);
    return true;
  }
  TNodeTables tables;
  // Moves each loaded table into the lookup. Both load and tables are destroyed when the function
  // returns, so only the facts ExamineNodeTables copies into node outlive this call.
  for (TLoadedTable& loaded : load.Tables) tables.Add(loaded.Name, std::move(loaded.Table));
  ExamineNodeTables(tables, node);
  return true;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  // Gives "a, b, c". A single name comes back unchanged, and an empty list gives "".
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

TUserText JoinTexts(const std::vector<TUserText>& texts) {
  TUserText out;
  // Nests the texts as "%1, %2" pieces, so each piece can still be translated on its own.
  for (const TUserText& text : texts) out = out.Empty() ? text : TUserText("%1, %2", out, text);
  return out;
}

TFleetFinding Finding(TFleetLevel level, TFleetFindingKind kind, std::vector<std::string> nodes,
                      TUserText text, std::string table = {}) {
  TFleetFinding finding;
  finding.Level = level;
  finding.Kind = kind;
  finding.Nodes = std::move(nodes);
  // Text is the English rendering, and Shown keeps the translatable form for the window.
  finding.Text = text.English();
  finding.Shown = std::move(text);
  finding.Table = std::move(table);
  return finding;
}

// Looks at every listed node, checked or not. Nodes without a GUID are skipped.
void FindDuplicateGUIDs(const std::vector<TFleetNode>& nodes, std::vector<TFleetFinding>& out) {
  std::map<std::string, std::vector<const TFleetNode*>> byGUID;
  std::vector<std::string> order;
  for (const TFleetNode& node : nodes) {
    if (node.GUID.empty()) continue;
    // Groups by the normalized key, so "ab " and "AB" fall into one group. order records each
    // key's first appearance, which keeps the findings in list order rather than map order.
    auto& users = byGUID[GUIDKey(node.GUID)];
    if (users.empty()) order.push_back(GUIDKey(node.GUID));
    users.push_back(&node);
  }
  for (const std::string& key : order) {
    const auto& users = byGUID[key];
    if (users.size() < 2) continue;
    std::vector<std::string> names;
    for (const TFleetNode* node : users) names.push_back(node->Name);
    // One error per shared GUID, naming every node that holds it. The GUID is quoted as the first
    // holder wrote it.
    out.push_back(Finding(TFleetLevel::Error, TFleetFindingKind::DuplicateGUID, names,
                          TUserText(QEL_TRANSLATABLE("qel::editor", "GUID %1 is used by %2 nodes: %3"),
                                    users.front()->GUID, users.size(), JoinNames(names))));
  }
}

// A node list keys its nodes by name, letter case aside: a node without a name or with another's name is
// missing from the window's list, and findings that name it are ambiguous. The check reached it by GUID.
void FindNameProblems(const std::vector<TFleetNode>& nodes, std::vector<TFleetFinding>& out) {
  std::map<std::pair<std::string, std::string>, std::vector<const TFleetNode*>> byName;
  std::vector<std::pair<std::string, std::string>> order;
  for (const TFleetNode& node : nodes) {
    // Names are grouped per server only, so the same name on two servers raises no finding here.
    auto key = std::make_pair(node.Server, NodeNameKey(node.Name));
    auto& holders = byName[key];
    if (holders.empty()) order.push_back(key);
    holders.push_back(&node);
  }
  for (const auto& key : order) {
    const auto& holders = byName[key];
    std::vector<std::string> names;
    std::vector<TUserText> guids;
    for (const TFleetNode* node : holders) {
      names.push_back(node->Name);
      guids.push_back(node->GUID.empty() ? TUserText(QEL_TRANSLATABLE("qel::editor", "no GUID"))
                                         : TUserText::Plain(node->GUID));
    }
    // A nameless group is reported whatever its size, listing each holder's GUID or "no GUID". A
    // named group is reported only when two or more nodes share it.
    if (holders.front()->Name.empty()) {
      out.push_back(
          Finding(TFleetLevel::Warning, TFleetFindingKind::NodeName, names,
                  holders.size() == 1
                      ? TUserText(QEL_TRANSLATABLE("qel::editor", "1 node without a name on %1: %2"),
                                  key.first, JoinTexts(guids))
                      : TUserText(QEL_TRANSLATABLE("qel::editor", "%1 nodes without a name on %2: %3"),
                                  holders.size(), key.first, JoinTexts(guids))));
    } else if (holders.size() > 1) {
      out.push_back(Finding(
          TFleetLevel::Warning, TFleetFindingKind::NodeName, names,
          TUserText(QEL_TRANSLATABLE("qel::editor", "%1 nodes named %2 (letter case aside) on %3: %4"),
                    holders.size(), JoinNames(names), key.first, JoinTexts(guids))));
    }
  }
}

// The value most answered nodes share, and how many share it; a tie goes to the value met first.
template <class TKey, class TGet>
std::pair<TKey, int> Majority(const std::vector<const TFleetNode*>& nodes, TGet get) {
  // Nodes for which get returns no value are not counted. For example, values A, B, B, A count A=2
  // and B=2, and since A was met first it wins.
  std::map<TKey, int> counts;
  std::vector<TKey> order;
  for (const TFleetNode* node : nodes) {
    const auto key = get(*node);
    if (!key) continue;
    if (counts[*key]++ == 0) order.push_back(*key);
  }
  // With no values at all, the result is a default key with count 0, which callers treat as
  // "nothing to compare".
  std::pair<TKey, int> best{};
  for (const TKey& key : order) {
    // The strict comparison keeps the earlier key on a tie.
    if (counts[key] > best.second) best = {key, counts[key]};
  }
  return best;
}

TUserText NodesWord(int count) {
  return count == 1 ? TUserText(QEL_TRANSLATABLE("qel::editor", "1 node"))
                    : TUserText(QEL_TRANSLATABLE("qel::editor", "%1 nodes"), count);
}

void FindVersionDifferences(const std::vector<const TFleetNode*>& answered, std::vector<TFleetFinding>& out) {
  const auto [reference, count] = Majority<std::string>(answered, [](const TFleetNode& node) {
    return node.MVersion.empty() ? std::optional<std::string>() : std::optional<std::string>(node.MVersion);
  });
  // When no answered node has a version, there is no reference and nothing is reported.
  if (count == 0) return;
  for (const TFleetNode* node : answered) {
    // A node with an empty version never equals a non-empty reference, so it gets the "no mapping
    // version" text below.
    if (node->MVersion == reference) continue;
    TUserText text;
    if (node->MVersion.empty()) {
      text =
          TUserText(QEL_TRANSLATABLE("qel::editor", "%1 has no mapping version (INFO MVERSION); %2 have %3"),
                    node->Name, NodesWord(count), reference);
    } else if (CompareVersions(node->MVersion, reference) < 0) {
      text = TUserText(QEL_TRANSLATABLE("qel::editor", "%1: mapping version %2 is behind %3 of %4"),
                       node->Name, node->MVersion, reference, NodesWord(count));
    } else {
      text = TUserText(QEL_TRANSLATABLE("qel::editor", "%1: mapping version %2 is ahead of %3 of %4"),
                       node->Name, node->MVersion, reference, NodesWord(count));
    }
    out.push_back(Finding(TFleetLevel::Error, TFleetFindingKind::MappingVersion, {node->Name}, text));
  }
}

void FindTableDifferences(const std::vector<const TFleetNode*>& answered, std::vector<TFleetFinding>& out) {
  const auto& tables = FleetMappingTables();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const std::string& table = tables[t];
    // t is captured by value, so each pass compares only that table's digest. Nodes that did not
    // read the table are not counted.
    const auto [reference, count] = Majority<uint64_t>(answered, [t](const TFleetNode& node) {
      const auto& digest = node.Mapping[t];
      return digest.Read ? std::optional<uint64_t>(digest.Hash) : std::optional<uint64_t>();
    });
    if (count == 0) continue;
    // The row count quoted for the majority comes from the first answered node whose hash equals
    // the reference.
    int referenceRows = 0;
    for (const TFleetNode* node : answered) {
      if (node->Mapping[t].Read && node->Mapping[t].Hash == reference) {
        referenceRows = node->Mapping[t].Rows;
        break;
      }
    }
    for (const TFleetNode* node : answered) {
      const auto& digest = node->Mapping[t];
      // A node that did not read the table gets no finding for it here.
      if (!digest.Read || digest.Hash == reference) continue;
      out.push_back(Finding(
          TFleetLevel::Error, TFleetFindingKind::MappingTable, {node->Name},
          TUserText(
              QEL_TRANSLATABLE("qel::editor", "%1: %2 differs from the %2 of %3 (%4 rows here, %5 there)"),
              node->Name, table, NodesWord(count), digest.Rows, referenceRows),
          table));
    }
  }
}

// What a GUID a slave names as its master is in the fleet; empty when it is a master that answered.
TUserText MasterProblem(const std::string& guid,
                        const std::map<std::string, std::vector<const TFleetNode*>>& byGUID,
                        TFleetLevel& level) {
  // level starts at Error and is lowered only for a master that did not answer.
  const auto found = byGUID.find(GUIDKey(guid));
  level = TFleetLevel::Error;
  if (found == byGUID.end())
    return TUserText(QEL_TRANSLATABLE("qel::editor", "master %1 is no node of the fleet"), guid);
  TUserText problems;
  // Goes through every node holding the GUID, in list order, and the first unchecked or unanswered
  // one ends the search. Otherwise any MASTER among them clears the problem, and if none is a
  // MASTER, the text names the last holder seen.
  for (const TFleetNode* master : found->second) {
    if (!master->Checked) return {};  // not reached before a cancel: nothing known either way
    if (!master->Answered) {
      level = TFleetLevel::Warning;
      return TUserText(QEL_TRANSLATABLE("qel::editor", "master %1 did not answer, so its role is unknown"),
                       master->Name);
    }
    if (master->Role == "MASTER") return {};
    problems =
        master->Role.empty()
            ? TUserText(QEL_TRANSLATABLE("qel::editor", "master %1 is %2, whose role is not set, not MASTER"),
                        guid, master->Name)
            : TUserText(QEL_TRANSLATABLE("qel::editor", "master %1 is %2, whose role is %3, not MASTER"),
                        guid, master->Name, master->Role);
  }
  return problems;
}

// The tables a GUID is named in, as FindMasterProblems joins them ("MASTER_CONNECTIONS and SLAVES").
TUserText Places(const std::string& where) {
  // "MASTER_CONNECTIONS and SLAVES" becomes the translatable "%1 and %2" with the two table names.
  // A single name is passed through as plain text.
  const std::size_t both = where.find(" and ");
  if (both == std::string::npos) return TUserText::Plain(where);
  return TUserText(QEL_TRANSLATABLE("qel::editor", "%1 and %2"), where.substr(0, both),
                   where.substr(both + 5));
}

void FindMasterProblems(const std::vector<TFleetNode>& nodes, const std::vector<const TFleetNode*>& answered,
                        std::vector<TFleetFinding>& out) {
  // Built from all nodes, not only answered ones, so MasterProblem can tell a master that was
  // unreachable or unchecked from a GUID that is not in the fleet at all.
  std::map<std::string, std::vector<const TFleetNode*>> byGUID;
  for (const TFleetNode& node : nodes) {
    if (!node.GUID.empty()) byGUID[GUIDKey(node.GUID)].push_back(&node);
  }
  auto report = [&out](const TFleetNode& node, TFleetLevel level, const TUserText& text) {
    out.push_back(
        Finding(level, TFleetFindingKind::Master, {node.Name}, TUserText("%1: %2", node.Name, text)));
  };
  for (const TFleetNode* node : answered) {
    std::set<std::string> active;
    // Keys are normalized, so a MASTER_CONNECTIONS row that writes the node's own GUID in another
    // letter case still matches it.
    for (const std::string& guid : node->ActiveMasterGUIDs) active.insert(GUIDKey(guid));
    if (node->Role == "MASTER") {
      if (active.empty())
        report(
            *node, TFleetLevel::Error,
            TUserText(QEL_TRANSLATABLE("qel::editor", "a MASTER without an active MASTER_CONNECTIONS row")));
      else if (active.count(GUIDKey(node->GUID)) == 0)
        report(*node, TFleetLevel::Error,
               TUserText(QEL_TRANSLATABLE("qel::editor",
                                          "its active MASTER_CONNECTIONS row names %1, not its own GUID %2"),
                         node->ActiveMasterGUIDs.front(), node->GUID));
      continue;
    }
    // Only MASTER and SLAVE roles are examined here.
    if (node->Role != "SLAVE") continue;  // the node's own report says its role is missing
    if (active.empty())
      report(*node, TFleetLevel::Error,
             TUserText(QEL_TRANSLATABLE("qel::editor", "a SLAVE without an active MASTER_CONNECTIONS row")));
    // Each GUID the slave names as its master once, saying where it is named.
    std::vector<std::pair<std::string, std::string>> named;  // GUID as written, where
    std::map<std::string, std::size_t> seen;
    auto name = [&](const std::string& guid, const std::string& where) {
      // The first spelling of a GUID is kept. A later mention from another table is appended as "
      // and SLAVES". The find check stops a GUID repeated in SLAVES from adding "SLAVES" twice.
      const auto [it, added] = seen.emplace(GUIDKey(guid), named.size());
      if (added)
        named.emplace_back(guid, where);
      else if (named[it->second].second.find(where) == std::string::npos)
        named[it->second].second += " and " + where;
    };
    for (const std::string& guid : node->ActiveMasterGUIDs) name(guid, "MASTER_CONNECTIONS");
    // For example, active {g1} and SLAVES {G1, g2} give [(g1, "MASTER_CONNECTIONS and SLAVES"),
    // (g2, "SLAVES")].
    for (const std::string& guid : node->SlavesMasterGUIDs) name(guid, "SLAVES");
    for (const auto& [guid, where] : named) {
      TFleetLevel level;
      const TUserText problem = MasterProblem(guid, byGUID, level);
      if (!problem.Empty())
        report(*node, level,
               TUserText(QEL_TRANSLATABLE("qel::editor", "%1 (named in %2)"), problem, Places(where)));
      else if (!active.empty() && active.count(GUIDKey(guid)) == 0)
        report(*node, TFleetLevel::Error,
               TUserText(QEL_TRANSLATABLE("qel::editor",
                                          "SLAVES names master %1, its active MASTER_CONNECTIONS row %2"),
                         guid, node->ActiveMasterGUIDs.front()));
    }
  }
}

// Parses a whole number part of a version; false for anything else.
bool VersionNumber(std::string_view part, unsigned long long& value) {
  // from_chars into an unsigned type takes digits only, so "+1", "-1", " 1" and "3a" all fail. A
  // part too large for unsigned long long also fails, and such parts are compared as text.
  if (part.empty()) return false;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  return ec == std::errc() && end == part.data() + part.size();
}

}  // namespace

const char* FleetLevelName(TFleetLevel level) {
  switch (level) {
    case TFleetLevel::Good:
      return "good";
    case TFleetLevel::Warning:
      return "warning";
    case TFleetLevel::Error:
      return "error";
  }
  // Reached only for a value outside the enumerators.
  return "error";
}

const char* FleetFindingKindName(TFleetFindingKind kind) {
  switch (kind) {
    case TFleetFindingKind::Unreachable:
      return "unreachable";
    case TFleetFindingKind::MappingVersion:
      return "mapping-version";
    case TFleetFindingKind::MappingTable:
      return "mapping-table";
    case TFleetFindingKind::Master:
      return "master";
    case TFleetFindingKind::DuplicateGUID:
      return "duplicate-guid";
    case TFleetFindingKind::NodeName:
      return "node-name";
  }
  return "unknown";
}

const std::vector<std::string>& FleetMappingTables() {
  static const std::vector<std::string> tables{"GROUPS", "LIST_GROUPS", "LIST_MAPPING", "MAPPING"};
  return tables;
}

TFleetLevel TFleetNode::Level() const {
  TFleetLevel own = TFleetLevel::Good;
  // A node not checked keeps Good here, since both flags are false and its counts are zero. It may
  // still carry a CrossLevel from the GUID and name checks, which include unchecked nodes.
  if ((Checked && !Answered) || Errors > 0)
    own = TFleetLevel::Error;
  else if (Warnings > 0)
    own = TFleetLevel::Warning;
  // std::max relies on the enumerator order ranking the worse level higher, so CrossLevel can only
  // raise the node's own level.
  return std::max(own, CrossLevel);
}

void ApplyFindingLevels(std::vector<TFleetNode>& nodes, const std::vector<TFleetFinding>& findings) {
  std::map<std::string, TFleetLevel> worst;
  for (const TFleetFinding& finding : findings) {
    for (const std::string& name : finding.Nodes) {
      // Keeps the worst level per node name across all findings.
      auto [it, added] = worst.emplace(name, finding.Level);
      if (!added) it->second = std::max(it->second, finding.Level);
    }
  }
  for (TFleetNode& node : nodes) {
    // Nodes are matched by name alone, so nodes sharing a name, even on different servers, receive
    // the same CrossLevel.
    const auto found = worst.find(node.Name);
    node.CrossLevel = found == worst.end() ? TFleetLevel::Good : found->second;
  }
}

bool TFleetReport::HasError() const {
  // A server whose list could not be read counts as an error even when every listed node is good.
  if (!ServersNotListed.empty()) return true;
  for (const TFleetNode& node : Nodes) {
    if (node.Level() == TFleetLevel::Error) return true;
  }
  for (const TFleetFinding& finding : Findings) {
    if (finding.Level == TFleetLevel::Error) return true;
  }
  return false;
}

TFleetReport::TLevelCounts TFleetReport::CountLevels() const {
  TLevelCounts counts;
  for (const TFleetNode& node : Nodes) {
    // Unchecked nodes are left out, so the three counts add up to CheckedCount().
    if (!node.Checked) continue;
    switch (node.Level()) {
      case TFleetLevel::Good:
        ++counts.Good;
        break;
      case TFleetLevel::Warning:
        ++counts.Warnings;
        break;
      case TFleetLevel::Error:
        ++counts.Errors;
        break;
    }
  }
  return counts;
}

int TFleetReport::CheckedCount() const {
  return static_cast<int>(
      std::count_if(Nodes.begin(), Nodes.end(), [](const TFleetNode& n) { return n.Checked; }));
}

int CompareVersions(const std::string& a, const std::string& b) {
  std::string_view left(a), right(b);
  // Walks both texts one dot-separated part at a time. A text that has run out supplies an empty
  // part.
  while (!left.empty() || !right.empty()) {
    const std::size_t l = left.find('.');
    const std::size_t r = right.find('.');
    const std::string_view lp = left.substr(0, l);
    const std::string_view rp = right.substr(0, r);
    unsigned long long ln = 0, rn = 0;
    int order = 0;
    // For example, "1.10" against "1.9" compares 10 with 9 numerically and gives 1. "1.2a" against
    // "1.10" compares "2a" with "10" as text, and since '2' > '1' that also gives 1.
    if (VersionNumber(lp, ln) && VersionNumber(rp, rn))
      order = ln < rn ? -1 : (ln > rn ? 1 : 0);
    else
      order = lp.compare(rp) < 0 ? -1 : (lp.compare(rp) > 0 ? 1 : 0);
    if (order != 0) return order;
    // After the last part, the remaining text becomes empty. So "1." and "1" both run out after
    // their first part and compare equal.
    left = l == std::string_view::npos ? std::string_view() : left.substr(l + 1);
    right = r == std::string_view::npos ? std::string_view() : right.substr(r + 1);
  }
  return 0;
}

uint64_t TableContentHash(const TMemData& table) {
  THash header;
  // Column 0 is the table's own record number, which says only in what order the rows arrived.
  for (int col = 1; col < table.FieldCount(); ++col) header.AddField(table.Field(col).Name);
  std::vector<uint64_t> rows;
  if (table.Active()) {
    rows.reserve(static_cast<std::size_t>(table.RecordCount()));
    for (int row = 0; row < table.RecordCount(); ++row) {
      THash cells;
      for (int col = 1; col < table.FieldCount(); ++col) {
        // Null and empty text are different contents.
        const bool null = table.Cell(row, col).index() == 0;
        cells.Add(null ? "N" : "V");
        cells.AddField(null ? std::string() : table.CellText(row, col));
      }
      rows.push_back(cells.Value());
    }
  }
  // Sorting the row hashes makes the result independent of arrival order. Duplicate rows still
  // count once each, so a repeated row changes the hash.
  std::sort(rows.begin(), rows.end());
  // Continues from the header state, so the same rows under other column names give a different
  // hash.
  THash all = header;
  // An inactive table hashes as its header followed by a row count of 0.
  all.AddNumber(rows.size());
  for (const uint64_t row : rows) all.AddNumber(row);
  return all.Value();
}

void ExamineNodeTables(const TNodeTables& tables, TFleetNode& node) {
  // Set before the mapping check, so a node whose check throws still counts as answered, with the
  // failure recorded as one of its lines.
  node.Answered = true;
  TMappingReport report;
  try {
    report = CheckMapping(tables);
  } catch (...) {
    const TUserText stopped(QEL_TRANSLATABLE("qel::editor", "[ERROR] The mapping check stopped: %1"),
                            UserTextOf(std::current_exception()));
    // The failure is appended to the text so it goes through the same line split as the check's
    // own lines.
    report.Text += stopped.English();
    report.Pieces.push_back(stopped);
  }
  for (TReportLine& line : ReportLines(report.Text)) {
    switch (line.Level) {
      case TCheckLevel::Error:
        ++node.Errors;
        node.Findings.push_back(std::move(line.Text));
        break;
      case TCheckLevel::Warning:
        ++node.Warnings;
        node.Findings.push_back(std::move(line.Text));
        break;
      case TCheckLevel::Good:
        ++node.Goods;
        break;
    }
  }
  // The same error and warning lines as pieces the window translates; where a value from the node made the
  // two readings differ, the window shows the lines as they are.
  for (const TUserText& piece : report.Pieces) {
    // A piece is kept only when its English form is a single error or warning line.
    const std::vector<TReportLine> lines = ReportLines(piece.English());
    if (lines.size() == 1 && lines.front().Level != TCheckLevel::Good) node.ShownFindings.push_back(piece);
  }
  // When the counts disagree, for example three plain findings but two usable pieces, the
  // translated list is dropped and the window falls back to Findings.
  if (node.ShownFindings.size() != node.Findings.size()) node.ShownFindings.clear();
  if (const TMemData* info = tables.FindTable("INFO")) ReadInfo(*info, node);
  const auto& mapping = FleetMappingTables();
  // Keeps the digest array in step with the four names of FleetMappingTables.
  static_assert(std::tuple_size_v<decltype(node.Mapping)> == 4);
  for (std::size_t t = 0; t < mapping.size() && t < node.Mapping.size(); ++t) {
    const TMemData* table = tables.FindTable(mapping[t]);
    // A missing or inactive table leaves its digest unread, so the table comparison skips this
    // node for it.
    if (table == nullptr || !table->Active()) continue;
    node.Mapping[t] = {true, TableContentHash(*table), table->RecordCount()};
  }
  ReadMasters(tables, node);
}

std::vector<TFleetFinding> CrossCheckFleet(const std::vector<TFleetNode>& nodes) {
  std::vector<TFleetFinding> out;
  std::vector<const TFleetNode*> answered;
  for (const TFleetNode& node : nodes) {
    // Nodes not reached before a cancel take no part in the version, table and master checks. They
    // do still take part in the GUID and name checks, which receive all nodes.
    if (!node.Checked) continue;
    if (node.Answered) {
      answered.push_back(&node);
    } else {
      out.push_back(Finding(
          TFleetLevel::Error, TFleetFindingKind::Unreachable, {node.Name},
          TUserText(QEL_TRANSLATABLE("qel::editor", "%1 did not answer: %2"), node.Name, node.Failure)));
    }
  }
  // The order of these calls is the order the findings are reported in.
  FindDuplicateGUIDs(nodes, out);
  FindNameProblems(nodes, out);
  FindVersionDifferences(answered, out);
  FindTableDifferences(answered, out);
  FindMasterProblems(nodes, answered, out);
  return out;
}

TFleetReport ListFleet(TQEL8Client& client, const std::vector<std::string>& urls,
                       const std::atomic<bool>* cancel) {
  TFleetReport report;
  for (const std::string& url : urls) {
    // The cancel is tested only between servers. A list request already under way is handed the
    // flag instead.
    if (cancel != nullptr && cancel->load()) {
      report.Cancelled = true;
      break;
    }
    TNodeList list;
    TNodeList skipped;
    std::unique_ptr<TServerAnswer> answer;
    std::string failure;
    // A server whose list cannot be read adds no nodes. The servers after it are still listed.
    if (client.LoadList(url, answer, list, cancel, &failure, &skipped) != 0) {
      report.ServersNotListed.push_back(
          url + ": " +
          (failure.empty() ? std::string("the node list could not be read (see the log)") : failure));
      continue;
    }
    SortNodeList(list);
    // The sorted list comes first, and the skipped rows (empty or repeated names) follow it.
    list.insert(list.end(), skipped.begin(), skipped.end());
    for (const auto& [name, record] : list) {
      TFleetNode node;
      node.Server = url;
      node.Name = name;
      // A row without a record gets an empty GUID, which the duplicate-GUID check ignores.
      node.GUID = record ? record->FSGUID : std::string();
      node.Record = record;
      report.Nodes.push_back(std::move(node));
    }
  }
  return report;
}

void CheckFleetNodes(TQEL8Client& client, TFleetReport& report, const TFleetOptions& options) {
  const int count = static_cast<int>(report.Nodes.size());
  std::mutex lock;  // keeps the callbacks one at a time
  int done = 0;
  auto cancelled = [&options] { return options.Cancel != nullptr && options.Cancel->load(); };
  // Each call touches only report.Nodes[index], so workers need no lock until the callback.
  auto work = [&](std::size_t index) {
    TFleetNode& node = report.Nodes[index];
    bool checked = false;
    try {
      checked = CheckOneNode(client, node, options);
    } catch (...) {
      // Reading and examining contain their own failures; whatever still escapes marks only this node.
      WriteErrorLog(std::current_exception(), kModule, "Check " + node.Name);
      // An exception marks only this node as not answering. The other nodes carry on.
      node.Checked = true;
      node.Answered = false;
      node.Failure = ErrorText(std::current_exception());
      checked = true;
    }
    // A node cut short by the cancel stays unchecked; the cancel also keeps further nodes from starting.
    if (!checked) return;
    // done is counted under the lock, so each callback sees a distinct count from 1 up to the
    // number of nodes checked.
    std::lock_guard<std::mutex> guard(lock);
    ++done;
    if (options.OnNodeChecked) options.OnNodeChecked(static_cast<int>(index), done);
  };
  RunBoundedParallel(report.Nodes.size(), options.Parallel, work, options.Cancel);
  // A cancel that arrives after every node is already checked does not mark the report as
  // cancelled. A cancel seen earlier, while listing, is kept.
  report.Cancelled = report.Cancelled || (cancelled() && report.CheckedCount() < count);
  // Runs after the parallel run has returned, when no worker is writing to the nodes any more.
  report.Findings = CrossCheckFleet(report.Nodes);
  ApplyFindingLevels(report.Nodes, report.Findings);
  WriteLog(3, "Fleet check: " + std::to_string(report.CheckedCount()) + " of " + std::to_string(count) +
                  " nodes checked, " + std::to_string(report.Findings.size()) + " findings across nodes" +
                  (report.Cancelled ? " (cancelled)" : ""));
}

TFleetReport CheckFleet(TQEL8Client& client, const std::vector<std::string>& urls,
                        const TFleetOptions& options) {
  TFleetReport report = ListFleet(client, urls, options.Cancel);
  // A cancel during listing skips the check altogether. The nodes listed so far stay unchecked,
  // and no findings are made.
  if (!report.Cancelled) CheckFleetNodes(client, report, options);
  return report;
}

}  // namespace qel
