/*
 * Renders a TFleetReport either as an aligned text table or as one JSON document. The text form
 * first collects the distinct servers to decide on a SERVER column. It then measures column widths
 * over the checked nodes and prints their rows, each followed by the node's failure and findings,
 * then the findings across nodes, the servers not listed and FleetSummary. In both forms, server
 * URLs, failures and finding texts pass through MaskUrlCredentials. The JSON form turns empty
 * strings into null and splits the "URL: reason" entries using the server list it is given.
 */
#include "FleetOutput.h"

#include <algorithm>
#include <set>

#include "JsonOutput.h"
#include "editor/FleetReportText.h"
#include "logging/Log.h"
#include "text/TerminalText.h"

namespace qel::ctl {
namespace {

// Characters, not bytes, so names in Cyrillic line up with the others.
std::size_t Width(const std::string& text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); for example, "Казань" is
  // 12 bytes but has width 6.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string OrDash(const std::string& text) {
  return text.empty() ? std::string("-") : text;
}

// "URL: reason" back into its two parts, by the URL the check was given (a URL may hold ": " itself).
std::pair<std::string, std::string> SplitNotListed(const std::string& entry,
                                                   const std::vector<std::string>& servers) {
  for (const std::string& url : servers) {
    if (entry.size() > url.size() + 1 && entry.compare(0, url.size(), url) == 0 &&
        entry.compare(url.size(), 2, ": ") == 0)
      return {url, entry.substr(url.size() + 2)};
  }
  // Without a matching URL, the entry is split at the last ": ", and an entry with no ": " at all
  // becomes a URL with an empty reason.
  const std::size_t colon = entry.rfind(": ");
  if (colon == std::string::npos) return {entry, {}};
  return {entry.substr(0, colon), entry.substr(colon + 2)};
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

void PrintRow(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
              std::ostream& out) {
  std::string line;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    line += cells[c];
    // Pads each cell to widths[c] plus two blanks, so widths[c] must be at least the cell's width.
    // The last cell is never padded, which leaves no trailing blanks.
    if (c + 1 < cells.size()) line.append(widths[c] - Width(cells[c]) + 2, ' ');
  }
  out << line << "\n";
}

}  // namespace

void PrintFleetText(const TFleetReport& report, std::ostream& out) {
  std::set<std::string> servers;
  for (const TFleetNode& node : report.Nodes) servers.insert(node.Server);
  // A SERVER column appears only when the nodes come from two or more distinct servers.
  const bool withServer = servers.size() > 1;

  std::vector<std::string> header = {"NAME", "ROLE", "MVERSION", "LEVEL"};
  if (withServer) header.push_back("SERVER");
  // Two passes over the nodes instead of a copy of every row: the report of a large fleet stays the only
  // thing that grows with it.
  auto rowOf = [withServer](const TFleetNode& node) {
    std::vector<std::string> row = {TerminalText(node.Name), TerminalText(OrDash(node.Role)),
                                    TerminalText(OrDash(node.MVersion)), FleetLevelName(node.Level())};
    if (withServer) row.push_back(TerminalText(MaskUrlCredentials(node.Server)));
    return row;
  };
  std::vector<std::size_t> widths;
  for (const std::string& h : header) widths.push_back(Width(h));
  bool any = false;
  for (const TFleetNode& node : report.Nodes) {
    // Unchecked nodes neither widen the columns nor print a row; if none are checked, the header
    // is left out as well.
    if (!node.Checked) continue;
    const auto row = rowOf(node);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
    any = true;
  }
  if (any) {
    PrintRow(header, widths, out);
    for (const TFleetNode& node : report.Nodes) {
      if (!node.Checked) continue;
      PrintRow(rowOf(node), widths, out);
      if (!node.Answered)
        out << "    did not answer: " << TerminalText(MaskUrlCredentials(node.Failure)) << "\n";
      for (const std::string& line : node.Findings) out << "    " << TerminalText(line) << "\n";
    }
  }
  if (!report.Findings.empty()) {
    out << "\nFindings across nodes:\n";
    // The third width stays 0 because PrintRow never pads the last cell, so long finding texts do
    // not stretch the table.
    std::vector<std::size_t> columns = {0, 0, 0};
    for (const TFleetFinding& f : report.Findings) {
      columns[0] = std::max(columns[0], Width(FleetLevelName(f.Level)));
      columns[1] = std::max(columns[1], Width(FleetFindingKindName(f.Kind)));
    }
    for (const TFleetFinding& f : report.Findings) {
      // The indent is written before the row, so the findings line up with one another but not
      // with the node table.
      out << "  ";
      PrintRow(
          {FleetLevelName(f.Level), FleetFindingKindName(f.Kind), TerminalText(MaskUrlCredentials(f.Text))},
          columns, out);
    }
  }
  if (!report.ServersNotListed.empty()) {
    out << "\nNot listed:\n";
    for (const std::string& entry : report.ServersNotListed)
      out << "  " << TerminalText(MaskUrlCredentials(entry)) << "\n";
  }
  // The summary is always printed, even when no node was checked.
  out << "\n" << FleetSummary(report, TFleetSummaryWording::swCommandLine) << "\n";
}

void PrintFleetJson(const TFleetReport& report, const std::vector<std::string>& servers, std::ostream& out) {
  nlohmann::ordered_json notListed = nlohmann::ordered_json::array();
  for (const std::string& entry : report.ServersNotListed) {
    // The given server list is needed here because an entry's URL may itself contain ": ".
    const auto [url, reason] = SplitNotListed(entry, servers);
    notListed.push_back({{"url", MaskUrlCredentials(url)}, {"reason", MaskUrlCredentials(reason)}});
  }
  nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
  for (const TFleetNode& node : report.Nodes) {
    nlohmann::ordered_json n;
    n["server"] = MaskUrlCredentials(node.Server);
    // Name, GUID and findings stay unmasked and exact; PrintJson replaces any bytes that are not
    // UTF-8.
    n["name"] = node.Name;
    n["guid"] = node.GUID;
    n["role"] = TextOrNull(node.Role);
    n["mversion"] = TextOrNull(node.MVersion);
    // An unchecked node has no level to report, so this becomes null rather than a name.
    n["level"] = node.Checked ? nlohmann::ordered_json(FleetLevelName(node.Level())) : nullptr;
    n["checked"] = node.Checked;
    n["answered"] = node.Answered;
    n["failure"] = TextOrNull(MaskUrlCredentials(node.Failure));
    n["errors"] = node.Errors;
    n["warnings"] = node.Warnings;
    n["findings"] = node.Findings;
    nodes.push_back(std::move(n));
  }
  nlohmann::ordered_json findings = nlohmann::ordered_json::array();
  for (const TFleetFinding& f : report.Findings) {
    findings.push_back({{"level", FleetLevelName(f.Level)},
                        {"kind", FleetFindingKindName(f.Kind)},
                        {"table", TextOrNull(f.Table)},
                        {"nodes", f.Nodes},
                        {"text", MaskUrlCredentials(f.Text)}});
  }
  nlohmann::ordered_json doc;
  nlohmann::ordered_json masked = nlohmann::ordered_json::array();
  // Lists the servers in the order they were given, with credentials masked.
  for (const std::string& url : servers) masked.push_back(MaskUrlCredentials(url));
  doc["servers"] = std::move(masked);
  doc["notListed"] = std::move(notListed);
  doc["nodes"] = std::move(nodes);
  doc["findings"] = std::move(findings);
  doc["checked"] = report.CheckedCount();
  doc["total"] = report.Nodes.size();
  doc["cancelled"] = report.Cancelled;
  // A cancelled run is never reported clean, even when no node reported an error.
  doc["clean"] = !report.HasError() && !report.Cancelled;
  PrintJson(doc, out);
}

}  // namespace qel::ctl
