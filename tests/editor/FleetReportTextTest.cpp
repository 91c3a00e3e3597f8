// The fleet report as text: the CSV file the window saves, and the summary line in the window's and in
// qel8ctl's wording over the same counts.
#include "editor/FleetReportText.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

// A warning node whose name and finding need quoting, a node that did not answer (a Cyrillic name, a
// two-line reason), a node a cancel kept from being checked, a finding across nodes and a server not listed.
TFleetReport CancelledReport() {
  TFleetReport report;
  TFleetNode good;
  good.Server = "http://cs/a";
  good.Name = "SLAVE,1";
  good.GUID = "{G1}";
  good.Checked = good.Answered = true;
  good.Role = "SLAVE";
  good.MVersion = "8.2";
  good.Warnings = 1;
  good.Findings = {"[WARNING] Connection \"DB\" is not active"};
  TFleetNode gone;
  gone.Server = "http://cs/a";
  gone.Name = "Узел";
  gone.Checked = true;
  gone.Failure = "line one\r\nline two";
  TFleetNode left;
  left.Name = "LEFT";
  report.Nodes = {good, gone, left};
  TFleetFinding finding;
  finding.Level = TFleetLevel::Error;
  finding.Kind = TFleetFindingKind::MappingTable;
  finding.Table = "MAPPING";
  finding.Nodes = {"SLAVE,1", "Узел"};
  finding.Text = "MAPPING differs";
  report.Findings = {finding};
  report.ServersNotListed = {"http://cs/b: refused"};
  report.Cancelled = true;
  return report;
}

TEST(TFleetReportText, CsvQuotesFieldsAsRfc4180Asks) {
  EXPECT_EQ(FleetReportCsv(CancelledReport()),
            std::string("Status,Node,GUID,Role,MVERSION,Errors,Warnings,Server,First problem\r\n"
                        "warning,\"SLAVE,1\",{G1},SLAVE,8.2,0,1,http://cs/a,"
                        "\"[WARNING] Connection \"\"DB\"\" is not active\"\r\n"
                        "error,Узел,,,,,,http://cs/a,\"line one\r\nline two\"\r\n"
                        "not checked,LEFT,,,,,,,\r\n"
                        "\r\n"
                        "Level,Kind,Table,Nodes,Finding\r\n"
                        "error,mapping-table,MAPPING,\"SLAVE,1; Узел\",MAPPING differs\r\n"
                        "error,not-listed,,,Node list not fetched: http://cs/b: refused\r\n"));
}

// A node name or a server text that a spreadsheet would run as a formula is written as text (a leading '),
// and the credentials of a Common Server URL never reach the file; the rest stays RFC 4180.
TEST(TFleetReportText, CsvNeutralisesFormulasAndMasksCredentials) {
  const struct {
    std::string Name, Field;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1+1", "'+1+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\t=1", "'\t=1"},
      {"\r=1", "\"'\r=1\""},
      {"=1,2", "\"'=1,2\""},
      {"a=1", "a=1"},
      {"SLAVE-1", "SLAVE-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFleetReport report;
    TFleetNode node;
    node.Server = "http://admin:s3cret@cs:8080/soap";
    node.Name = c.Name;
    node.Checked = true;
    node.Failure = "cannot reach http://admin:s3cret@cs:8080/soap";
    report.Nodes = {node};
    report.ServersNotListed = {"https://token@cs2/soap: refused"};
    const std::string csv = FleetReportCsv(report);
    EXPECT_NE(csv.find("\r\nerror," + c.Field +
                       ",,,,,,http://admin:***@cs:8080/soap,cannot reach "
                       "http://admin:***@cs:8080/soap\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("Node list not fetched: https://***@cs2/soap: refused"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("s3cret"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("token"), std::string::npos) << csv;
  }
}

TEST(TFleetReportText, SummaryCountsAlikeInBothWordings) {
  const TFleetReport cancelled = CancelledReport();
  TFleetReport finished = cancelled;
  finished.Cancelled = false;
  finished.Nodes.pop_back();
  finished.Findings.push_back(finished.Findings.front());
  finished.ServersNotListed.push_back("http://cs/c: refused");
  const struct {
    const TFleetReport* Report;
    TFleetSummaryWording Wording;
    std::string Expected;
  } cases[] = {
      {&cancelled, TFleetSummaryWording::swWindow,
       "Cancelled: 2 of 3 nodes checked; 0 good, 1 warning, 1 error; 1 finding across nodes; 1 Common Server "
       "not listed"},
      {&cancelled, TFleetSummaryWording::swCommandLine,
       "2 of 3 nodes checked (interrupted): 0 good, 1 warning, 1 error; 1 finding across nodes; 1 Common "
       "Server not listed"},
      {&finished, TFleetSummaryWording::swWindow,
       "2 nodes: 0 good, 1 warning, 1 error; 2 findings across nodes; 2 Common Servers not listed"},
      {&finished, TFleetSummaryWording::swCommandLine,
       "2 nodes checked: 0 good, 1 warning, 1 error; 2 findings across nodes; 2 Common Servers not listed"},
  };
  for (const auto& c : cases) EXPECT_EQ(FleetSummary(*c.Report, c.Wording), c.Expected);

  const TFleetReport empty;
  EXPECT_EQ(FleetSummary(empty, TFleetSummaryWording::swWindow),
            "0 nodes: 0 good, 0 warnings, 0 errors; 0 findings across nodes");
  EXPECT_EQ(FleetSummary(empty, TFleetSummaryWording::swCommandLine),
            "0 nodes checked: 0 good, 0 warnings, 0 errors; 0 findings across nodes");
}

}  // namespace
}  // namespace qel
