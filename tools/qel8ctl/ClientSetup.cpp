/*
 * Prepares a client for the qel8ctl commands that talk to a Common Server and helps them name
 * nodes and guard writes. PrepareClient opens the tool's log and reads the INI file (from --ini or
 * the default path) into a TQEL8Client, reporting a failure on io.err. NodeRecordsOf turns GUIDs
 * into node records with one node-list request, and makes a placeholder record for any GUID the
 * list lacks. ConfirmProtectedWrite reads the server's label and lets a write through only when
 * the server is unprotected or --confirm matches.
 */
#include "ClientSetup.h"

#include <memory>
#include <ostream>

#include "editor/WriteGuard.h"
#include "logging/DataFolders.h"
#include "logging/Log.h"
#include "protocol/ServerLabels.h"
#include "text/Ascii.h"

namespace qel::ctl {

std::string DefaultIniPath() {
  return qel::DefaultIniPath("qel8ctl.ini");
}

std::string IniPathOf(const std::vector<std::string>& args) {
  // value_or evaluates its argument first, so DefaultIniPath() is worked out even when --ini is
  // given.
  return FindOption(args, "--ini").value_or(DefaultIniPath());
}

bool PrepareClient(const std::vector<std::string>& args, TQEL8Client& client, TCommandIO& io) {
  // The log is opened before the INI file is read, so it exists even when Init throws and the
  // command gives up.
  InitLog("log_qel8ctl");
  const std::string ini = IniPathOf(args);
  try {
    client.Init(ini);
  } catch (const std::exception& e) {
    io.err << "qel8ctl: " << e.what() << "\n";
    return false;
  }
  return true;
}

// Makes one LoadList call for all GUIDs, then searches the listed records once per GUID, so n
// GUIDs over m listed nodes cost up to n × m comparisons.
TNodeList NodeRecordsOf(TQEL8Client& client, const std::string& url, const std::vector<std::string>& guids) {
  std::unique_ptr<TServerAnswer> answer;
  TNodeList listed;
  // A node list that cannot be fetched only costs the names: the GUIDs still address the nodes.
  if (client.LoadList(url, answer, listed) != 0) listed.clear();
  TNodeList records;
  for (const std::string& guid : guids) {
    TServiceDataPtr record;
    // The first listed record with a matching GUID wins; later entries with the same GUID are
    // never looked at.
    for (const auto& [name, data] : listed) {
      // GUIDs are typed by hand: letter case is no reason to lose the name.
      if (data && AsciiEqualNoCase(data->FSGUID, guid)) {
        record = data;
        break;
      }
    }
    // Placeholder for a GUID the list lacks: its name is the GUID, so callers still get a name to
    // show.
    if (!record) {
      record = std::make_shared<TQEL_ServiceData>();
      record->FSGUID = guid;
      record->FSName = guid;
    }
    // One entry per GUID given, in the order given; a GUID given twice gives two entries.
    records.emplace_back(record->FSName, record);
  }
  return records;
}

bool ConfirmProtectedWrite(const TQEL8Client& client, const std::string& url,
                           const std::function<std::vector<std::string>()>& names,
                           const std::vector<std::string>& args, const std::string& prefix, TCommandIO& io) {
  const TServerLabelSettings label = ReadServerLabel(client, url);
  // For an unprotected server, names is never called and nothing is logged.
  if (!label.Protected) return true;
  const std::vector<std::string> nodes = names();
  const auto typed = FindOption(args, "--confirm");
  if (WriteConfirmed(label, url, nodes, typed)) {
    WriteLog(0, prefix + "write to protected server " + url + " confirmed with --confirm");
    return true;
  }
  const std::string expected = WriteConfirmationText(label.Label, url, nodes);
  // The refusal message says whether a typed --confirm failed to match, and asks for a count when
  // there are several nodes and a name when there is one.
  io.err << prefix << MaskUrlCredentials(url) << " is a protected server: "
         << (typed ? "--confirm " + *typed + " does not match; " : std::string())
         << (nodes.size() > 1 ? "--confirm must give the number of nodes, "
                              : "--confirm must name the node, ")
         << expected << "; nothing sent\n";
  WriteLog(0, "[WRN] " + prefix + "write to protected server " + url + " not confirmed: nothing sent");
  return false;
}

TQEL_ServiceData NodeRecordOf(TQEL8Client& client, const std::string& url, const std::string& guid) {
  // With exactly one GUID, NodeRecordsOf returns one entry, and its record is never null: it is
  // either a matched non-null record or a new placeholder.
  return *NodeRecordsOf(client, url, {guid}).front().second;
}

}  // namespace qel::ctl
