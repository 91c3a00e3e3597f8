/*
 * Maps each structure ordinal to its text name through one fixed array indexed by ordinal. A table
 * name is that text with the prefix cut off, and the reverse lookup from a table name tries each
 * table ordinal in turn.
 */
#include "protocol/Structures.h"

#include <array>

namespace qel {
namespace {

// The index is the ordinal, because the enumeration starts at 0 and has no gaps; the size is
// QEL_STRUTURES_LAST + 1, which is 18.
constexpr std::array<std::string_view, QEL_STRUTURES_LAST + 1> kStructureNames = {
    "sQEL_START",         "sQEL_STOP",           "sQEL_STATE",
    "sQEL_INFO",          "sQEL_GROUPS",         "sQEL_LIST_GROUPS",
    "sQEL_LIST_MAPPING",  "sQEL_MAPPING",        "sQEL_REQUEST_HISTORY",
    "sQEL_REQUEST_STATE", "sQEL_QEL_TYPES",      "sQEL_SLAVES",
    "sQEL_SRV_EXCHANGE",  "sQEL_SRV_EXCHANGE2",  "sQEL_CACHE_PACKET",
    "sQEL_VERSIONS",      "sQEL_DB_CONNECTIONS", "sQEL_MASTER_CONNECTIONS"};

}  // namespace

std::string_view StructureNameOf(int ordinal) {
  if (ordinal < QEL_STRUTURES_FIRST || ordinal > QEL_STRUTURES_LAST) return {};
  return kStructureNames[static_cast<size_t>(ordinal)];
}

std::string_view TableNameOf(int ordinal) {
  if (ordinal < QEL_STRUTURES_FIRST_TABLE || ordinal > QEL_STRUTURES_LAST) return {};
  // Example: ordinal 3 gives "sQEL_INFO", and cutting the 5 prefix characters leaves "INFO".
  return StructureNameOf(ordinal).substr(StructurePrefix.size());
}

std::optional<TQEL_STRUTURES> StructureOfTable(std::string_view tableName) {
  // Only ordinals 3..17 are searched, so "START" or "STATE" give nullopt.
  for (int i = QEL_STRUTURES_FIRST_TABLE; i <= QEL_STRUTURES_LAST; ++i)
    if (TableNameOf(i) == tableName) return static_cast<TQEL_STRUTURES>(i);
  return std::nullopt;
}

}  // namespace qel
