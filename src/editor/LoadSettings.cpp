#include "editor/LoadSettings.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <pugixml.hpp>

#include "codec/PacketCodec.h"
#include "codec/XmlText.h"
#include "editor/BoundedParallel.h"
#include "logging/Log.h"
#include "protocol/DataSetPacket.h"
#include "protocol/ServiceData.h"
#include "protocol/Structures.h"
#include "store/QEL8DB.h"
#include "store/SettingsFile.h"

namespace qel {
namespace {

constexpr const char* kModule = "Viewer Structure";

// What one read brought back, before it is turned into a table.
struct TFetched {
  bool Done = false;
  bool Skipped = false;   // cancelled before it was asked for
  bool Answered = false;  // an answer object came back
  std::string Text;       // the decoded answer packet
  std::exception_ptr RequestError;
  std::exception_ptr DecodeError;
};

int CountDown(std::size_t index) {
  return QEL_STRUTURES_LAST - (QEL_STRUTURES_FIRST_TABLE + static_cast<int>(index));
}

void Report(const TProgressFn& progress, int count) {
  if (progress) progress(count, WaitStepText().English());
}

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Why an answer gave an empty page: the node's status when it sent one, else that no data packet was there.
std::string NoDataReason(const std::string& answer) {
  try {
    const auto [code, message] = ReadCSAnswer(answer);
    return "no data packet; the node answered code " + std::to_string(code) + ": " + message;
  } catch (...) {
    return "no data packet in the answer";
  }
}

// A packet that failed part-way leaves the rows read before the fault; none of them may pass for the table,
// which a save would send whole. Columns stay when they were read in full (the table opened).
void EmptyDamaged(TMemDataWithXML& table) {
  if (table.Active()) table.ClearData();
}

}  // namespace

const std::vector<std::string>& FullLoadTables() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = QEL_STRUTURES_FIRST_TABLE; i <= QEL_STRUTURES_LAST; ++i) out.emplace_back(TableNameOf(i));
    return out;
  }();
  return names;
}

std::string TLoadReport::Summary() const {
  if (!Refused.empty()) return "Nothing loaded: " + Refused;
  std::string text = Plural(Tables.size(), "table") + " loaded";
  if (!Failed.empty()) text += ", " + std::to_string(Failed.size()) + " failed";
  if (!Damaged.empty()) text += ", " + std::to_string(Damaged.size()) + " unreadable (empty page)";
  if (Cancelled) text += ", " + std::to_string(Skipped.size()) + " not asked for (cancelled)";
  if (!Failed.empty() || !Damaged.empty()) text += " - see the log";
  return text;
}

bool LoadCSAnswer(TMemDataWithXML& table, const std::string& text, bool fromFile,
                  const std::string& tableName, std::string* error) {
  try {
    if (fromFile) {
      // The file's packet is written by this program: read it as it is, no second serialisation needed.
      table.LoadFromString(text);
      return true;
    }
    // The answer is parsed once (its bytes made well-formed UTF-8 there) and its data packet read in place.
    pugi::xml_document doc;
    ParseXmlPacket(text, doc, false);
    const pugi::xml_node root = doc.document_element();
    if (!root) return true;
    const pugi::xml_node packet = FindAnswerDataPacket(root, tableName);
    if (!packet) return true;
    table.LoadFromElement(packet);
    table.Name = tableName;
    return true;
  } catch (...) {
    WriteErrorLog(std::current_exception(), kModule, "[ERROR] laoding CS answer " + text + ")");
    if (error != nullptr) *error = ErrorText(std::current_exception());
    return false;
  }
}

TLoadReport LoadFromNode(const TNodeLink& given, int parallelReads, const TProgressFn& progress) {
  // One deadline for the whole node: a silent node costs it once, not a receive time-out per round of reads.
  const TNodeLink link = given.DeadlineMs > 0 || given.Client == nullptr
                             ? given
                             : given.WithDeadline(given.Client->NodeDeadlineMs());
  const auto& names = FullLoadTables();
  const std::size_t count = names.size();
  std::vector<TFetched> fetched(count);
  std::mutex lock;
  std::condition_variable arrived;

  // Requests start in table order; answers may arrive in any order and are read below in table order.
  auto fetch = [&](std::size_t i) {
    TFetched f;
    try {
      if (link.Cancelled()) {
        f.Skipped = true;
      } else {
        const std::string structure(StructureNameOf(QEL_STRUTURES_FIRST_TABLE + static_cast<int>(i)));
        if (auto answer = TryCSAnswer(link, structure, nullptr, caRead, f.RequestError)) {
          f.Answered = true;
          try {
            f.Text = DecodePacket(answer->XMLDataPacket, answer->Compression);
          } catch (...) {
            f.DecodeError = std::current_exception();
          }
        }
      }
    } catch (...) {
      // Whatever still escapes fails this table only; the reading below must not wait for it in vain.
      f.RequestError = std::current_exception();
    }
    f.Done = true;
    {
      std::lock_guard<std::mutex> guard(lock);
      fetched[i] = std::move(f);
    }
    arrived.notify_all();
  };
  // Cancel is the fetch's own business: a table not asked for is still marked, so the wait below ends.
  TBoundedParallel reads(count, parallelReads, fetch);

  TLoadReport report;
  Report(progress, 0);
  for (std::size_t i = 0; i < count; ++i) {
    TFetched f;
    {
      std::unique_lock<std::mutex> guard(lock);
      arrived.wait(guard, [&] { return fetched[i].Done; });
      f = std::move(fetched[i]);
    }
    const std::string& name = names[i];
    if (f.Skipped || (f.RequestError && link.Cancelled())) {
      // A request cut short by Cancel is no failure of the node.
      report.Cancelled = true;
      report.Skipped.push_back(name);
    } else if (f.RequestError) {
      WriteErrorLog(f.RequestError, kModule, "GetCSAnswer");
      report.Failed.push_back(name);
      report.Reasons[name] = ErrorText(f.RequestError);
    } else if (f.DecodeError) {
      WriteErrorLog(f.DecodeError, kModule, "Decode CS answer " + name);
      report.Failed.push_back(name);
      report.Reasons[name] = "undecodable answer: " + ErrorText(f.DecodeError);
    } else if (f.Text.empty()) {
      WriteLog(0, "[WRN] Table \"" + name + "\" - empty answer, no page");
      report.Failed.push_back(name);
      report.Reasons[name] = "empty answer";
    } else {
      auto table = std::make_unique<TMemDataWithXML>();
      table->Name = name;
      std::string error;
      if (!LoadCSAnswer(*table, f.Text, false, name, &error)) {
        EmptyDamaged(*table);
        report.Damaged.push_back(name);
        report.Reasons[name] = error;
      } else if (!table->Active()) {
        report.Reasons[name] = NoDataReason(f.Text);
      }
      report.Tables.push_back({name, std::move(table)});
    }
    Report(progress, CountDown(i));
  }
  reads.Wait();
  return report;
}

TLoadReport LoadFromFile(const std::string& path, const TProgressFn& progress,
                         const std::atomic<bool>* cancel) {
  TLoadReport report;
  const auto& names = FullLoadTables();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    // Opening a missing path would create an empty settings file there.
    WriteLog(0, "[ERROR] File not found - " + path);
    report.Failed = names;
    return report;
  }
  EnsureLock(SettingsLock());
  Report(progress, 0);
  CreateZConnection(DefaultConnection(), path);
  {
    T_QEL8_DB db;
    db.SetQuery(path);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      if (cancel != nullptr && cancel->load()) {
        report.Cancelled = true;
        report.Skipped.push_back(name);
        continue;
      }
      const std::string text = GetXMLDSFromDB(db, name);
      if (text.empty()) {
        report.Failed.push_back(name);
        report.Reasons[name] = "not in the file or not readable";
      } else {
        auto table = std::make_unique<TMemDataWithXML>();
        table->Name = name;
        std::string error;
        if (!LoadCSAnswer(*table, text, true, name, &error)) {
          EmptyDamaged(*table);
          report.Damaged.push_back(name);
          report.Reasons[name] = error;
        }
        report.Tables.push_back({name, std::move(table)});
      }
      Report(progress, CountDown(i));
    }
  }
  if (auto& connection = DefaultConnection()) {
    connection->Disconnect();
    connection.reset();
  }
  return report;
}

}  // namespace qel
