// The structure names under which tables and commands travel to a node (TQEL_STRUTURES), and the table
// name each one carries. Constants and pure functions; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace qel {

// What a request to a node is about; ordinals 0 to 2 are commands, the others name a table ("sQEL_" + name).
enum TQEL_STRUTURES : int {
  sQEL_START = 0,
  sQEL_STOP = 1,
  sQEL_STATE = 2,
  sQEL_INFO = 3,
  sQEL_GROUPS = 4,
  sQEL_LIST_GROUPS = 5,
  sQEL_LIST_MAPPING = 6,
  sQEL_MAPPING = 7,
  sQEL_REQUEST_HISTORY = 8,
  sQEL_REQUEST_STATE = 9,
  sQEL_QEL_TYPES = 10,
  sQEL_SLAVES = 11,
  sQEL_SRV_EXCHANGE = 12,
  sQEL_SRV_EXCHANGE2 = 13,
  sQEL_CACHE_PACKET = 14,
  sQEL_VERSIONS = 15,
  sQEL_DB_CONNECTIONS = 16,
  sQEL_MASTER_CONNECTIONS = 17,
};

inline constexpr int QEL_STRUTURES_FIRST = sQEL_START;
inline constexpr int QEL_STRUTURES_LAST = sQEL_MASTER_CONNECTIONS;
// First ordinal that names a table; a full load asks for this one up to the last.
inline constexpr int QEL_STRUTURES_FIRST_TABLE = sQEL_INFO;

// Textual name of an ordinal ("sQEL_INFO" for 3); empty for an ordinal outside 0..17.
std::string_view StructureNameOf(int ordinal);

// Table name of a structure (its name without "sQEL_"); empty for the three commands and out-of-range values.
std::string_view TableNameOf(int ordinal);

// The structure whose table has exactly this name (letter case counts); nullopt for any other text.
std::optional<TQEL_STRUTURES> StructureOfTable(std::string_view tableName);

inline constexpr std::string_view StructurePrefix = "sQEL_";

// The fifteen tables a full load asks for, in enumeration order, are TableNameOf(QEL_STRUTURES_FIRST_TABLE)
// up to TableNameOf(QEL_STRUTURES_LAST).

}  // namespace qel
