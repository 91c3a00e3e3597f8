// The settings database: the thirteen tables of a settings file with their creation statements, the structure
// names under which tables and commands travel to a node, and the column values the client interprets.
// Constants and pure functions; any thread.
#pragma once

#include <array>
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

// One table of a settings file and the statement that creates it.
struct TSettingsTable {
  std::string_view Name;
  std::string_view CreateSQL;
};

inline constexpr int SettingsTableCount = 13;

// The thirteen tables of a settings file in creation order, each with its statement byte for byte.
const std::array<TSettingsTable, SettingsTableCount>& SettingsTables();

// True for the name of one of the thirteen tables (letter case counts).
bool IsSettingsTable(std::string_view tableName);

// Default file name of a settings file, and the extension of files the user picks.
inline constexpr std::string_view DefaultSettingsFileName = "DB_QEL8.VYL";
inline constexpr std::string_view SettingsFileExtension = ".VYL";

// INFO.PARAMETR values the client knows; INFO.DESCRIPTION holds their value.
inline constexpr std::string_view InfoParamSelf = "SELF";
inline constexpr std::string_view InfoParamTransactCount = "TRANSACT_COUNT";
inline constexpr std::string_view InfoParamMVersion = "MVERSION";
// Node roles in the INFO row "SELF".
inline constexpr std::string_view RoleMaster = "MASTER";
inline constexpr std::string_view RoleSlave = "SLAVE";
// Flag columns (ACTIVE, STATE) compare and write these texts; only FlagSet counts as set.
inline constexpr std::string_view FlagSet = "1";
inline constexpr std::string_view FlagClear = "0";
// The one protocol a master connection may name.
inline constexpr std::string_view MasterProtocol = "TCP\\IP";

}  // namespace qel
