// Reading a table folder from anyone: only regular files, a size cap, and the decode budget of an answer
// with a bounded peak.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/Snapshot.h"
#include "packets/DataPacket.h"
#include "support/TempDir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// A data packet of one blob column with a row per value, each packed (marker, zlib, Base64).
std::string BlobPacket(const std::vector<std::size_t>& valueSizes) {
  std::string xml =
      "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"B\" fieldtype=\"bin.hex\" "
      "SUBTYPE=\"Binary\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (const std::size_t size : valueSizes) xml += "<ROW B=\"" + PackBlob(std::string(size, 'x')) + "\"/>";
  return xml + "</ROWDATA></DATAPACKET>";
}

// Writes BlobPacket(valueSizes) to path from a child process: building the values takes large buffers, and
// the allocator of this process would keep their memory for the measured load to reuse.
void WriteBlobPacket(const std::string& path, const std::vector<std::size_t>& valueSizes) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    test::WriteBytes(path, BlobPacket(valueSizes));
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string ReasonOf(const TLoadReport& report, const std::string& table) {
  const auto it = report.Reasons.find(table);
  return it == report.Reasons.end() ? std::string() : it->second;
}

TEST(TableFolder, ReadsOnlyRegularFilesWithinTheCap) {
  test::TTempDir dir;
  const std::string folder = dir.Path();
  ASSERT_EQ(::mkfifo((folder + "INFO.xml").c_str(), 0600), 0);  // would hang a blocking read
  fs::create_symlink("/dev/zero", folder + "MAPPING.xml");      // would never end
  test::WriteBytes(folder + "GROUPS.xml", BlobPacket({10}) + std::string(2000, ' '));
  test::WriteBytes(folder + "DB.xml", BlobPacket({10}));

  TTableFileLimits limits;
  limits.MaxFileBytes = 2000;
  const TLoadReport report = LoadTableFolder(folder, limits);
  EXPECT_EQ(ReasonOf(report, "INFO"), folder + "INFO.xml: not a regular file");
  EXPECT_EQ(ReasonOf(report, "MAPPING"), folder + "MAPPING.xml: not a regular file");
  EXPECT_EQ(ReasonOf(report, "GROUPS"), folder + "GROUPS.xml: larger than the limit of 2000 bytes");
  EXPECT_EQ(ReasonOf(report, "DB"), "");
  EXPECT_EQ(report.Damaged, (std::vector<std::string>{"INFO", "GROUPS", "MAPPING"}));
  EXPECT_EQ(TTableFileLimits().MaxFileBytes, std::size_t{512} << 20);
  EXPECT_EQ(TTableFileLimits().DecodeBudget, std::size_t{256} << 20);
}

// Address space the process holds now, in bytes.
std::size_t AddressSpace() {
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Loads folder in a child whose address space may grow by no more than one and a half budgets (and a
// little for the parser): exit 0 when INFO loaded, 1 when it was refused over the budget, 2 otherwise.
int LoadUnderLimit(const std::string& folder, std::size_t budget) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::size_t limit = AddressSpace() + budget + budget / 2 + (std::size_t{8} << 20);
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
    TTableFileLimits limits;
    limits.DecodeBudget = budget;
    const TLoadReport report = LoadTableFolder(folder, limits);
    const std::string reason = ReasonOf(report, "INFO");
    if (reason.empty()) ::_exit(0);
    if (reason.ends_with("Decoded data exceeds the limit of 64 MB for one answer or packet")) ::_exit(1);
    std::fprintf(stderr, "%s\n", reason.c_str());
    ::_exit(2);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(TableFolder, PackedValuesShareTheBudgetWithABoundedPeak) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's allocator maps its own shadow and quarantine: an address-space cap measures it, not us.
  GTEST_SKIP() << "the address-space bound is measured without sanitizers";
#endif
  constexpr std::size_t kMiB = std::size_t{1} << 20, kBudget = 64 * kMiB;
  test::TTempDir dir;
  // One value just inside the budget: it loads, at no more than 1.5 budgets.
  WriteBlobPacket(dir.File("INFO.xml"), {kBudget - kMiB});
  EXPECT_EQ(LoadUnderLimit(dir.Path(), kBudget), 0);
  // A few kilobytes of values that together decode far past it: refused, at the same bound.
  WriteBlobPacket(dir.File("INFO.xml"), {30 * kMiB, 30 * kMiB, 30 * kMiB, 30 * kMiB});
  EXPECT_LT(fs::file_size(dir.File("INFO.xml")), 1 * kMiB);
  EXPECT_EQ(LoadUnderLimit(dir.Path(), kBudget), 1);
}

TEST(TableFolder, ReadsALargePlainTableFileWithinASmallBound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the address-space bound is measured without sanitizers";
#endif
  // 64 MB of MAPPING rows whose long values belong to no column: the table stays a few MB, so the bound
  // shows what reading the file costs. Before, the file alone was held whole (and parsed into a document).
  constexpr int kRows = 100000;
  test::TTempDir dir;
  {
    std::ofstream out(dir.File("MAPPING.xml"), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET version=\"2.0\"><METADATA><FIELDS>"
           "<FIELD attrname=\"GUID\" fieldtype=\"string\" WIDTH=\"40\"/></FIELDS></METADATA><ROWDATA>\r\n";
    const std::string filler(640, 'x');
    for (int i = 0; i < kRows; ++i) out << "\t\t<ROW NOTE=\"" << filler << "\" GUID=\"{" << i << "}\"/>\r\n";
    out << "\t</ROWDATA>\r\n</DATAPACKET>\r\n";
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::size_t limit = AddressSpace() + (std::size_t{40} << 20);
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
    const TLoadReport report = LoadTableFolder(dir.Path());
    for (const auto& t : report.Tables)
      if (t.Name == "MAPPING")
        ::_exit(ReasonOf(report, "MAPPING").empty() && t.Table->RecordCount() == kRows ? 0 : 1);
    ::_exit(2);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace qel
