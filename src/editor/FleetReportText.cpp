/*
 * Turns a fleet check's report into text: each node row's status word and first problem, the run's
 * summary line, and a CSV export. Every text is first built as a translatable TUserText, and each
 * std::string function returns that text's English(), so the window and the file share one
 * wording. FleetFirstProblemText pairs each raw finding with its shown text by index through
 * FleetNodeFindings. FleetReportCsv reuses each node's English status and first problem, and it
 * masks URL credentials and guards formula-like text before quoting each field.
 */
#include "editor/FleetReportText.h"

#include <string_view>
#include <vector>

#include "logging/Log.h"
#include "text/Translatable.h"

namespace qel {
namespace {

// What the summaries count, singular for one.
enum class TCounted { Node, Warning, Error, Finding, CommonServer };

// Picks the singular text only when count is exactly 1 and the "%1" plural otherwise, so 0 reads
// "0 nodes". CommonServer breaks out of the switch to the final return, which also serves any
// value outside the enum.
TUserText Counted(std::size_t count, TCounted what) {
  const bool one = count == 1;
  switch (what) {
    case TCounted::Node:
      return one ? TUserText(QEL_TRANSLATABLE("qel::editor", "1 node"))
                 : TUserText(QEL_TRANSLATABLE("qel::editor", "%1 nodes"), count);
    case TCounted::Warning:
      return one ? TUserText(QEL_TRANSLATABLE("qel::editor", "1 warning"))
                 : TUserText(QEL_TRANSLATABLE("qel::editor", "%1 warnings"), count);
    case TCounted::Error:
      return one ? TUserText(QEL_TRANSLATABLE("qel::editor", "1 error"))
                 : TUserText(QEL_TRANSLATABLE("qel::editor", "%1 errors"), count);
    case TCounted::Finding:
      return one ? TUserText(QEL_TRANSLATABLE("qel::editor", "1 finding"))
                 : TUserText(QEL_TRANSLATABLE("qel::editor", "%1 findings"), count);
    case TCounted::CommonServer:
      break;
  }
  return one ? TUserText(QEL_TRANSLATABLE("qel::editor", "1 Common Server"))
             : TUserText(QEL_TRANSLATABLE("qel::editor", "%1 Common Servers"), count);
}

// A spreadsheet takes a cell that begins with one of these for a formula (or, for TAB and CR, moves to the
// cell that does): a leading apostrophe makes it text, as the usual guidance for CSV export says.
bool LooksLikeFormula(const std::string& text) {
  // Only the first character is tested, and an empty field is never a formula; for example "-5" is
  // matched and will be written as "'-5".
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// One field of the file: the credentials of a Common Server URL masked, a formula made text, then quoted
// as RFC 4180 asks.
std::string CsvField(const std::string& given) {
  // Masking comes before the formula test, so the test sees the masked text. A field "=a,b" first
  // gains the apostrophe and is then quoted because of its comma, giving "'=a,b" inside quotes.
  std::string text = MaskUrlCredentials(given);
  if (LooksLikeFormula(text)) text.insert(0, 1, '\'');
  // A field with no comma, quote, CR or LF is written bare. Otherwise it is wrapped in quotes with
  // each quote doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Appends one record to out, with fields joined by commas and ended by CR LF. An empty field list
// still yields a bare CR LF.
void CsvLine(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

// Waiting, Checking and NotChecked name the row by its state alone. Only Done looks at the node,
// and a Done node whose Checked is false still reads "not checked". The Error level and any level
// outside the switch fall through to "error".
TUserText FleetRowStatusText(const TFleetNode& node, TFleetRowState state) {
  switch (state) {
    case TFleetRowState::Waiting:
      return TUserText(QEL_TRANSLATABLE("qel::editor", "not checked yet"));
    case TFleetRowState::Checking:
      return TUserText(QEL_TRANSLATABLE("qel::editor", "checking\u2026"));
    case TFleetRowState::NotChecked:
      return TUserText(QEL_TRANSLATABLE("qel::editor", "not checked"));
    case TFleetRowState::Done:
      break;
  }
  if (!node.Checked) return TUserText(QEL_TRANSLATABLE("qel::editor", "not checked"));
  switch (node.Level()) {
    case TFleetLevel::Good:
      return TUserText(QEL_TRANSLATABLE("qel::editor", "good"));
    case TFleetLevel::Warning:
      return TUserText(QEL_TRANSLATABLE("qel::editor", "warning"));
    case TFleetLevel::Error:
      break;
  }
  return TUserText(QEL_TRANSLATABLE("qel::editor", "error"));
}

std::string FleetRowStatus(const TFleetNode& node, TFleetRowState state) {
  return FleetRowStatusText(node, state).English();
}

std::vector<TUserText> FleetNodeFindings(const TFleetNode& node) {
  // When ShownFindings is exactly as long as Findings, it is returned as it stands. Otherwise each
  // raw finding is wrapped as plain text, so the result always has one entry per finding, in the
  // same order.
  if (node.ShownFindings.size() == node.Findings.size()) return node.ShownFindings;
  std::vector<TUserText> out;
  out.reserve(node.Findings.size());
  for (const std::string& finding : node.Findings) out.push_back(TUserText::Plain(finding));
  return out;
}

TUserText FleetFirstProblemText(const TFleetNode& node) {
  // A checked node that never answered reports its failure text, or "no answer" when that text is
  // empty. Unchecked nodes go on to their findings, and a node with no findings ends with an empty
  // text.
  if (node.Checked && !node.Answered)
    return node.Failure.empty() ? TUserText(QEL_TRANSLATABLE("qel::editor", "no answer"))
                                : TUserText::Plain(node.Failure);
  const std::vector<TUserText> shown = FleetNodeFindings(node);
  TUserText warning;
  // Findings are walked in order. The first error line returns at once, while the first warning
  // line is only held in case no error follows, so an error in the fifth finding beats a warning
  // in the first.
  for (std::size_t i = 0; i < node.Findings.size(); ++i) {
    const std::vector<TReportLine> lines = ReportLines(node.Findings[i]);
    for (const TReportLine& line : lines) {
      // A finding is one line; should a value from the node have split it, the part is shown as it stands.
      const TUserText text = lines.size() == 1 ? shown[i] : TUserText::Plain(line.Text);
      if (line.Level == TCheckLevel::Error) return text;
      if (line.Level == TCheckLevel::Warning && warning.Empty()) warning = text;
    }
  }
  return warning;
}

std::string FleetFirstProblem(const TFleetNode& node) {
  return FleetFirstProblemText(node).English();
}

TUserText FleetSummaryText(const TFleetReport& report, TFleetSummaryWording wording) {
  // The good, warning and error counts come from CountLevels, while checked and total only shape
  // the head of the line.
  const auto [good, warnings, errors] = report.CountLevels();
  const auto checked = static_cast<std::size_t>(report.CheckedCount());
  const std::size_t total = report.Nodes.size();
  TUserText head;
  switch (wording) {
    // Not cancelled, the window reads "N nodes: ", a head that holds nothing but the count and so
    // needs no translation. Cancelled, it reads "Cancelled: n of N nodes checked; ".
    case TFleetSummaryWording::swWindow:
      head = report.Cancelled ? TUserText(QEL_TRANSLATABLE("qel::editor", "Cancelled: %1 of %2 checked; "),
                                          checked, Counted(total, TCounted::Node))
                              : TUserText("%1: ", Counted(total, TCounted::Node));
      break;
    case TFleetSummaryWording::swCommandLine:
      // Unlike the window, the command-line head counts checked nodes when the run was not
      // cancelled, and checked against the total only when it was interrupted.
      head = report.Cancelled ? TUserText(QEL_TRANSLATABLE("qel::editor", "%1 of %2 checked (interrupted): "),
                                          checked, Counted(total, TCounted::Node))
                              : TUserText(QEL_TRANSLATABLE("qel::editor", "%1 checked: "),
                                          Counted(checked, TCounted::Node));
      break;
  }
  const TUserText counts(QEL_TRANSLATABLE("qel::editor", "%1 good, %2, %3; %4 across nodes"), good,
                         Counted(static_cast<std::size_t>(warnings), TCounted::Warning),
                         Counted(static_cast<std::size_t>(errors), TCounted::Error),
                         Counted(report.Findings.size(), TCounted::Finding));
  // The tail is added only when some server could not be listed. Otherwise it is an empty text, so
  // the final "%1%2%3" adds nothing after the counts.
  const TUserText notListed =
      report.ServersNotListed.empty()
          ? TUserText()
          : TUserText(QEL_TRANSLATABLE("qel::editor", "; %1 not listed"),
                      Counted(report.ServersNotListed.size(), TCounted::CommonServer));
  return TUserText("%1%2%3", head, counts, notListed);
}

std::string FleetSummary(const TFleetReport& report, TFleetSummaryWording wording) {
  return FleetSummaryText(report, wording).English();
}

std::string FleetReportCsv(const TFleetReport& report) {
  std::string out;
  CsvLine(out,
          {"Status", "Node", "GUID", "Role", "MVERSION", "Errors", "Warnings", "Server", "First problem"});
  for (const TFleetNode& node : report.Nodes) {
    // The file uses only Done for checked nodes and NotChecked for the rest.
    const TFleetRowState state = node.Checked ? TFleetRowState::Done : TFleetRowState::NotChecked;
    // Error and warning counts are written only for nodes that were checked and answered. Other
    // nodes get empty cells, so that a blank is not read as zero.
    const bool counted = node.Checked && node.Answered;
    CsvLine(out,
            {FleetRowStatus(node, state), node.Name, node.GUID, node.Role, node.MVersion,
             counted ? std::to_string(node.Errors) : std::string(),
             counted ? std::to_string(node.Warnings) : std::string(), node.Server, FleetFirstProblem(node)});
  }
  // The bare CR LF is the empty line that separates the node table from the findings table.
  out += "\r\n";
  CsvLine(out, {"Level", "Kind", "Table", "Nodes", "Finding"});
  for (const TFleetFinding& finding : report.Findings) {
    std::string nodes;
    // The node names share one field, joined by "; ", so nodes a and b give "a; b".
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
