// ReadDataPacket on arbitrary bytes: no crash, no undefined behaviour, and the table is left in a usable
// state. A packet that loads and has no blob column is written back to a fixed point: its rewrite loads
// and writes the same bytes again (blob values may hold texts that only look packed, so they are skipped).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "packets/MemDataWithXML.h"

namespace {

bool HasBlobColumn(const qel::TMemData& t) {
  for (int c = 1; c < t.FieldCount(); ++c)
    if (qel::IsBlobType(t.Field(c).DataType)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qel::TMemDataWithXML table;
  try {
    table.LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    if (table.IsLoadData() || table.ControlsDisabled()) std::abort();
    return 0;
  }
  if (table.IsLoadData() || table.ControlsDisabled() || table.CountChange() != 0) std::abort();
  if (!table.Active() || HasBlobColumn(table)) return 0;
  std::string first;
  try {
    first = qel::WriteDataPacket(table, true, false);
  } catch (const qel::EDataPacketError&) {
    return 0;  // a column name that cannot be an attribute name
  }
  qel::TMemDataWithXML again;
  again.LoadFromString(first);  // must not throw: the writer's own output
  if (qel::WriteDataPacket(again, true, false) != first) std::abort();
  return 0;
}
