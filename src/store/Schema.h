// The settings database: the thirteen tables of a settings file with their creation statements and the column
// values the client interprets. (The structure names under which tables travel are in protocol/Structures.h.)
// Constants and pure functions; any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qel {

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
