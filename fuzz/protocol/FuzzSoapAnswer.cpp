// A Common Server's answer from the envelope bytes on: the answer object, its packet decoded by the answer's
// own compression, the node-list rows as the client's list load reads them, and one table loaded from the
// same packet as a node window loads it, and the packet read as a status answer. The envelope reader must
// give back what the server-side writer made of its answer, in both reference styles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "codec/ConvertError.h"
#include "codec/DecodeBudget.h"
#include "codec/PacketCodec.h"
#include "codec/XmlText.h"
#include "codec/Zlib.h"
#include "editor/LoadSettings.h"
#include "packets/MemDataWithXML.h"
#include "protocol/DataSetPacket.h"
#include "protocol/QEL8Client.h"
#include "protocol/ServiceData.h"
#include "protocol/ServiceTypes.h"
#include "protocol/SoapEnvelope.h"

namespace {

// Far below the program's own answer budget, so a bomb-like packet costs the run little; passing it is a
// normal, reported outcome.
constexpr std::size_t kBudget = std::size_t{1} << 24;

bool SameAnswer(const qel::TServerAnswer& a, const qel::TServerAnswer& b) {
  return a.XMLDataPacket == b.XMLDataPacket && a.Compression == b.Compression && a.IDRequest == b.IDRequest &&
         a.CSInfo == b.CSInfo;
}

// The writer's envelope, read again, must carry the same answer.
void CheckRewrite(const qel::TServerAnswer& answer, bool multiRef) {
  const std::string envelope = qel::WriteSetClientRequestResponse(answer, multiRef);
  const auto again = qel::ReadSetClientRequestResponse(envelope);
  if (!again || !SameAnswer(answer, *again)) std::abort();
}

// The list load's reading of the rows, then the sort the browser applies.
void ReadNodeRows(const std::string& text) {
  qel::TNodeList list;
  qel::AddNodeListRows(text, list);
  const std::size_t count = list.size();
  qel::SortNodeList(list);
  if (list.size() != count) std::abort();
  // Sorted: no name may sort before the one in front of it.
  for (std::size_t i = 1; i < list.size(); ++i)
    if (qel::CompareNodeNames(list, i, i - 1) < 0) std::abort();
}

// The table a node window would ask this answer for: the first DATASET it names (the absent-table path is
// taken when there is none).
std::string TableAsked(const pugi::xml_document& doc) {
  for (const auto& entry : qel::ListDataSets(doc.document_element()))
    if (!entry.Name.empty()) return entry.Name;
  return qel::FullLoadTables().front();
}

void LoadTable(const std::string& text, const std::string& tableName) {
  qel::TMemDataWithXML table;
  std::string error;
  const bool loaded = qel::LoadCSAnswer(table, text, false, tableName, &error);
  if (!loaded && error.empty()) std::abort();
  // Whatever happened, the table is usable again: not left loading, its controls not left disabled.
  if (table.IsLoadData() || table.ControlsDisabled()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view envelope(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<qel::TServerAnswer> answer;
  try {
    answer = qel::ReadSetClientRequestResponse(envelope);
  } catch (const qel::ESoapFault&) {
    return 0;
  } catch (const qel::ESoapError&) {
    return 0;
  } catch (const qel::EXmlError&) {
    return 0;
  }
  if (!answer) return 0;
  CheckRewrite(*answer, true);
  CheckRewrite(*answer, false);

  std::string text;
  try {
    const qel::TDecodeBudgetScope budget(kBudget);
    text = qel::DecodePacket(answer->XMLDataPacket, answer->Compression);
  } catch (const qel::EZlibError&) {
    return 0;
  } catch (const qel::EDecodeLimitError&) {
    return 0;
  }
  if (text.empty()) return 0;

  pugi::xml_document doc;
  try {
    qel::ParseXmlPacket(text, doc);
  } catch (const qel::EXmlError&) {
    // The list load gives up here; a table load reads the same text its own way.
    LoadTable(text, qel::FullLoadTables().front());
    return 0;
  }
  ReadNodeRows(text);
  LoadTable(text, TableAsked(doc));
  // The same packet read as a status answer, as start, stop and write answers are.
  try {
    qel::ReadCSAnswer(text);
  } catch (const qel::EConvertError&) {
  }
  return 0;
}
