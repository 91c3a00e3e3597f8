/*
 * Checks the request objects that TQEL8Client::CreateClientRequest builds. Every field but the
 * compression and action is carried in encoded form, and the packet inside is plain XML that
 * carries the client's instance GUID. Other tests cover how node names are ordered with master
 * names first and how a server's status answer is read into a code and message and written to the
 * log.
 */
#include <gtest/gtest.h>

#include "codec/PacketCodec.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "protocol/QEL8Client.h"
#include "support/TempDir.h"
#include "text/GuidText.h"

namespace qel {
namespace {

TEST(CreateClientRequest, NodeListRequestIsTheSevenLinePacket) {
  TQEL8Client client;
  client.SetIGUID("{11111111-2222-3333-4444-555555555555}");
  client.SetCompression(c_Base64);
  const auto request = client.CreateClientRequest("CS_FEATURE_SERVERS_LIST", caRead, "");
  // The structure name is carried encoded with the chosen compression, as the next test shows by
  // decoding it.
  EXPECT_EQ(request->StructureName, "Q1NfRkVBVFVSRV9TRVJWRVJTX0xJU1Q=");
  EXPECT_EQ(request->FSGUID, "");
  EXPECT_EQ(request->ClientAction, caRead);
  EXPECT_EQ(request->Compression, c_Base64);
  // IDRequest is a fresh GUID string, and a second call gives a different one.
  EXPECT_TRUE(IsGUIDString(request->IDRequest));
  EXPECT_EQ(request->CSInfo, "");
  EXPECT_EQ(request->FSTypeGUID, "");
  // Only this request gets a FILTERS block, filtering on FS_TYPE_GUID and repeating the instance
  // GUID.
  EXPECT_EQ(
      DecodePacket(request->XMLDataPacket, c_Base64),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<PACKET>\r\n"
      "\t<CL_INFO instance_guid=\"{11111111-2222-3333-4444-555555555555}\"/>\r\n"
      "\t<FILTERS>\r\n"
      "\t\t<FILTER field=\"FS_TYPE_GUID\" operator=\"=\" value=\"{45F39049-11CF-4448-8498-EEA2375F6BF5}\" "
      "instance_guid=\"{11111111-2222-3333-4444-555555555555}\"/>\r\n"
      "\t</FILTERS>\r\n"
      "</PACKET>");
  EXPECT_NE(client.CreateClientRequest("CS_FEATURE_SERVERS_LIST", caRead, "")->IDRequest, request->IDRequest);
}

TEST(CreateClientRequest, OtherStructuresCarryOnlyClientInfo) {
  TQEL8Client client;
  // Every character that needs escaping in an XML attribute, to check that CL_INFO escapes them.
  client.SetIGUID("a&b<c>d\"e");
  for (const TCompression mode : {c_Base64, c_Base64_LZ, c_Base64_ZLib}) {
    client.SetCompression(mode);
    // Neither sQEL_START nor the lower-case list name under caUpdateOrInsert gets the FILTERS
    // block, in any compression mode.
    for (const std::string name : {"sQEL_START", "cs_feature_servers_list"}) {
      const auto request = client.CreateClientRequest(name, caUpdateOrInsert, "{NODE}");
      EXPECT_EQ(request->Compression, mode);
      EXPECT_EQ(request->ClientAction, caUpdateOrInsert);
      EXPECT_EQ(DecodePacket(request->StructureName, mode), name);
      EXPECT_EQ(DecodePacket(request->FSGUID, mode), "{NODE}");
      EXPECT_EQ(DecodePacket(request->XMLDataPacket, mode),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PACKET>\r\n"
                "\t<CL_INFO instance_guid=\"a&amp;b&lt;c&gt;d&quot;e\"/>\r\n</PACKET>")
          << name << " mode " << mode;
    }
  }
}

TEST(NodeOrder, MasterNamesFirstOthersKeepTheirOrder) {
  TNodeList list;
  for (const char* name : {"b", "MASTER_1", "a", "x_master", "c", "Master2"})
    list.emplace_back(name, nullptr);
  // CompareNodeNames takes two indices into the list. A master name against a non-master name
  // gives a negative result, and the reverse a positive one.
  EXPECT_LT(CompareNodeNames(list, 1, 0), 0);
  EXPECT_GT(CompareNodeNames(list, 0, 1), 0);
  // Two master names, or two other names, compare equal. This keeps their order when sorting.
  EXPECT_EQ(CompareNodeNames(list, 1, 3), 0);
  EXPECT_EQ(CompareNodeNames(list, 0, 2), 0);
  SortNodeList(list);
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.first);
  // Names containing "master" in any case come first. Within each group the original order is
  // kept, as a stable sort would.
  EXPECT_EQ(names, (std::vector<std::string>{"MASTER_1", "x_master", "Master2", "b", "a", "c"}));
}

TEST(StatusAnswer, CodeAndMessageReachTheLog) {
  test::TTempDir dir;
  InitLogIn("log_Status", dir.Path());
  struct Case {
    std::string answer;
    std::string line;
  };
  // DETAIL_MESSAGE wins over the Message attribute unless it is empty, and text and CDATA parts
  // are joined with a space. An attribute in a declared encoding reaches the log converted, and an
  // empty answer logs "inaccessible value".
  const Case cases[] = {
      {R"(<ANSWER code="5" Message="x"><DETAIL_MESSAGE>y</DETAIL_MESSAGE></ANSWER>)",
       "[LOG] node1 answer: message - y"},
      {R"(<ANSWER code="5" Message="x"><DETAIL_MESSAGE></DETAIL_MESSAGE></ANSWER>)",
       "[LOG] node1 answer: message - x"},
      {R"(<R code="0" Message="ok"><DETAIL_MESSAGE>a<![CDATA[b]]></DETAIL_MESSAGE></R>)",
       "[LOG] node1 answer: message - a b"},
      {R"(<?xml version="1.0" encoding="windows-1251"?><R code="2" Message=")"
       "\xCE\xF8\xE8\xE1\xEA\xE0"
       R"("/>)",
       "[LOG] node1 answer: message - Ошибка"},
      {"", "[LOG] node1 answer: message - inaccessible value"},
  };
  for (const auto& c : cases) {
    LogCSAnswer(c.answer, "node1");
    // The first 25 characters of each log line form a prefix the test skips, leaving the fixed
    // text to compare.
    EXPECT_EQ(ReadAllLines(AppLog()->CurrentFileName()).back().substr(25), c.line);
  }
  EXPECT_EQ(ReadCSAnswer(cases[0].answer), (std::pair<int32_t, std::string>{5, "y"}));
  // An empty answer reads as code -1 instead of throwing.
  EXPECT_EQ(ReadCSAnswer("").first, -1);
  // A missing or non-numeric code makes LogCSAnswer throw EConvertError, and text that is not XML
  // throws runtime_error.
  for (const std::string bad : {R"(<R Message="no code"/>)", R"(<R code="five"/>)"}) {
    try {
      LogCSAnswer(bad, "node1");
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a valid integer value"), std::string::npos);
    }
  }
  EXPECT_THROW(LogCSAnswer("<not xml", "node1"), std::runtime_error);
  DoneLog();
}

}  // namespace
}  // namespace qel
