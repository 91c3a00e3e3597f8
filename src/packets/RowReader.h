// TRowReader: turns the row elements of a data packet into rows of a table, for the whole-document reader and
// the table-file reader alike. The thread that owns the table.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "packets/FieldDef.h"
#include "packets/FieldValue.h"

namespace pugi {
class xml_node;
}

namespace qel {

class TMemDataWithXML;

// Reads row elements into the table, which is open with its columns made and whose display updates are
// suspended. Only the attributes named like a column count (the first of a repeated name wins).
class TRowReader {
 public:
  explicit TRowReader(TMemDataWithXML& table);
  // Appends and posts the row the element describes. Throws EConvertError for a value its column rejects,
  // EZlibError for a damaged packed value, EDecodeLimitError past the thread's decode budget; the row being
  // appended then stays pending.
  void ReadRow(const pugi::xml_node& rowNode);

 private:
  TValue Convert(const TFieldDef& def, std::string_view text);

  TMemDataWithXML& FTable;
  std::vector<const TFieldDef*> FDefs;
  std::unordered_map<std::string_view, int> FByName;
  std::vector<const char*> FFound;
};

}  // namespace qel
