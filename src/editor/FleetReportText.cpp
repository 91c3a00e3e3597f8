#include "editor/FleetReportText.h"

#include <string_view>
#include <vector>

#include "logging/Log.h"

namespace qel {
namespace {

// Every word the summaries count takes an "s" in the plural.
std::string Counted(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// A spreadsheet takes a cell that begins with one of these for a formula (or, for TAB and CR, moves to the
// cell that does): a leading apostrophe makes it text, as the usual guidance for CSV export says.
bool LooksLikeFormula(const std::string& text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// One field of the file: the credentials of a Common Server URL masked, a formula made text, then quoted
// as RFC 4180 asks.
std::string CsvField(const std::string& given) {
  std::string text = MaskUrlCredentials(given);
  if (LooksLikeFormula(text)) text.insert(0, 1, '\'');
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

void CsvLine(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

std::string FleetRowStatus(const TFleetNode& node, TFleetRowState state) {
  switch (state) {
    case TFleetRowState::Waiting:
      return "not checked yet";
    case TFleetRowState::Checking:
      return "checking\u2026";
    case TFleetRowState::NotChecked:
      return "not checked";
    case TFleetRowState::Done:
      break;
  }
  return node.Checked ? FleetLevelName(node.Level()) : "not checked";
}

std::string FleetFirstProblem(const TFleetNode& node) {
  if (node.Checked && !node.Answered) return node.Failure.empty() ? std::string("no answer") : node.Failure;
  std::string warning;
  for (const std::string& finding : node.Findings) {
    for (const TReportLine& line : ReportLines(finding)) {
      if (line.Level == TCheckLevel::Error) return line.Text;
      if (line.Level == TCheckLevel::Warning && warning.empty()) warning = line.Text;
    }
  }
  return warning;
}

std::string FleetSummary(const TFleetReport& report, TFleetSummaryWording wording) {
  const auto [good, warnings, errors] = report.CountLevels();
  const auto checked = static_cast<std::size_t>(report.CheckedCount());
  const std::size_t total = report.Nodes.size();
  std::string text;
  switch (wording) {
    case TFleetSummaryWording::swWindow:
      text = report.Cancelled
                 ? "Cancelled: " + std::to_string(checked) + " of " + Counted(total, "node") + " checked; "
                 : Counted(total, "node") + ": ";
      break;
    case TFleetSummaryWording::swCommandLine:
      text = report.Cancelled
                 ? std::to_string(checked) + " of " + Counted(total, "node") + " checked (interrupted): "
                 : Counted(checked, "node") + " checked: ";
      break;
  }
  text += std::to_string(good) + " good, " + Counted(static_cast<std::size_t>(warnings), "warning") + ", " +
          Counted(static_cast<std::size_t>(errors), "error") + "; " +
          Counted(report.Findings.size(), "finding") + " across nodes";
  if (!report.ServersNotListed.empty())
    text += "; " + Counted(report.ServersNotListed.size(), "Common Server") + " not listed";
  return text;
}

std::string FleetReportCsv(const TFleetReport& report) {
  std::string out;
  CsvLine(out,
          {"Status", "Node", "GUID", "Role", "MVERSION", "Errors", "Warnings", "Server", "First problem"});
  for (const TFleetNode& node : report.Nodes) {
    const TFleetRowState state = node.Checked ? TFleetRowState::Done : TFleetRowState::NotChecked;
    const bool counted = node.Checked && node.Answered;
    CsvLine(out,
            {FleetRowStatus(node, state), node.Name, node.GUID, node.Role, node.MVersion,
             counted ? std::to_string(node.Errors) : std::string(),
             counted ? std::to_string(node.Warnings) : std::string(), node.Server, FleetFirstProblem(node)});
  }
  out += "\r\n";
  CsvLine(out, {"Level", "Kind", "Table", "Nodes", "Finding"});
  for (const TFleetFinding& finding : report.Findings) {
    std::string nodes;
    for (const std::string& name : finding.Nodes) nodes += (nodes.empty() ? "" : "; ") + name;
    CsvLine(out, {FleetLevelName(finding.Level), FleetFindingKindName(finding.Kind), finding.Table, nodes,
                  finding.Text});
  }
  // A server that could not be listed hides all its nodes: it belongs in the file as much as any finding.
  for (const std::string& server : report.ServersNotListed)
    CsvLine(out, {"error", "not-listed", "", "", "Node list not fetched: " + server});
  return out;
}

}  // namespace qel
