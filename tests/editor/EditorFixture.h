// Shared set-up of the node editor tests: a temporary folder with the shared log, the demo installation
// served by an in-process stand-in Common Server, and a client with short time-outs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>
#include <regex>
#include <string>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"
#include "codec/XmlText.h"
#include "editor/NodeExchange.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "protocol/QEL8Client.h"
#include "store/SQLiteDB.h"
#include "support/TempDir.h"

namespace qel::test {

inline constexpr const char* MasterGUID = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}";
inline constexpr const char* KazanGUID = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";
inline constexpr const char* SamaraGUID = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A03}";

class TEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogIn("log_Editor", FDir.Path() + "Logs");
    FStartLines = ReadAllLines(AppLog()->CurrentFileName()).size();
    EnsureLock(SettingsLock());
    FClient.SetIGUID("{11111111-2222-3333-4444-555555555555}");
    FClient.SetTimeouts(10000, 10000, 10000);
    FClient.SetCompression(c_Base64_LZ);
  }
  void TearDown() override {
    if (FSim) FSim->Stop();
    DefaultConnection().reset();
    DoneLog();
  }

  // The demo master and two slaves, served from settings files in the test folder.
  sim::TCsSim& StartDemo() {
    FSim = std::make_unique<sim::TCsSim>(sim::DemoConfig(FDir.Path() + "demo"));
    FSim->Start();
    return *FSim;
  }
  std::string DemoFile(const std::string& node) const { return FDir.Path() + "demo/" + node + ".VYL"; }

  TNodeLink Link(const std::string& guid = MasterGUID, const std::string& name = "MASTER_Moscow") {
    TNodeLink link;
    link.Client = &FClient;
    link.URL = FSim ? FSim->URL() : "http://127.0.0.1:1/soap/VYLCommonWS";
    link.Node.FSGUID = guid;
    link.Node.FSName = name;
    link.Cancel = &FCancel;
    return link;
  }

  // Log lines written since SetUp, without their time stamps.
  std::vector<std::string> NewLines() const {
    static const std::regex stamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}> )");
    const auto all = ReadAllLines(AppLog()->CurrentFileName());
    std::vector<std::string> out;
    for (size_t i = FStartLines; i < all.size(); ++i) out.push_back(std::regex_replace(all[i], stamp, ""));
    return out;
  }
  int CountLines(const std::string& part) const {
    int n = 0;
    for (const auto& l : NewLines()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  TTempDir FDir;
  TQEL8Client FClient;
  std::atomic<bool> FCancel{false};
  std::unique_ptr<sim::TCsSim> FSim;
  size_t FStartLines = 0;
};

// A misbehaviour of the stand-in server, set up by the caller.
inline sim::TSimBehaviour Behaviour(const std::function<void(sim::TSimBehaviour&)>& set) {
  sim::TSimBehaviour b;
  set(b);
  return b;
}

// The DATASETs of a decoded request packet: name, structure and row count.
struct TSentDataSet {
  std::string Name, Structure;
  int Rows = -1;  // -1: no DATAPACKET
  std::string Packet;
};

inline std::vector<TSentDataSet> SentDataSets(const std::string& requestPacket) {
  pugi::xml_document doc;
  ParseXmlPacket(requestPacket, doc);
  std::vector<TSentDataSet> out;
  for (const auto& ds : doc.document_element().child("DATAIN").children("DATASET")) {
    TSentDataSet s;
    s.Name = ds.attribute("name").value();
    s.Structure = ds.attribute("structure").value();
    if (const auto packet = ds.child("DATAPACKET")) {
      s.Rows = static_cast<int>(std::distance(packet.child("ROWDATA").children("ROW").begin(),
                                              packet.child("ROWDATA").children("ROW").end()));
      s.Packet = WriteXmlPacket(packet);
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace qel::test
