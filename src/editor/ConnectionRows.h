// The rows behind the node window's three connection dialogs: the current row of MASTER_CONNECTIONS,
// DB_CONNECTIONS or SLAVES as the texts of a dialog's fields and back, and each dialog's own check before it
// may close. Only the columns a dialog shows are read or written. UI thread (the tables belong to pages).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "packets/MemData.h"
#include "store/Schema.h"
#include "store/ScramblePassword.h"

namespace qel {

// Texts of the dialogs' checks, byte for byte.
inline constexpr std::string_view MasterFieldsMissingText = "Check all fields";
inline constexpr std::string_view MasterHostInvalidText = "is not valid IP \"0.0.0.0\" ";
inline constexpr std::string_view SQLFieldsMissingText = "Check all fields!";
inline constexpr std::string_view SlaveFieldsMissingText = "Заполните обязательные поля";
// "Generate..." of the SQL connection dialog with an empty Name.
inline constexpr std::string_view SQLNameMissingText = "Заполните поле - \"имя соединения\"";

// A MASTER_CONNECTIONS row; the member initialisers are the dialog's defaults.
struct TMasterConnectionFields {
  std::string Name;                                    // NAME
  std::string Host;                                    // HOST
  std::string Port = "60006";                          // PORT
  std::string Protocol = std::string(MasterProtocol);  // PROTOCOL
  std::string AttemptsCount = "5";                     // ATTEMPTS_COUNT
  std::string TimeUpdate = "30";                       // TIME_UPDATE
  bool Active = true;                                  // ACTIVE
  bool operator==(const TMasterConnectionFields&) const = default;
};

// A DB_CONNECTIONS row with its password in plain text (PASS holds it scrambled).
struct TDBConnectionFields {
  std::string Name;       // NAME
  std::string User;       // USER
  std::string Password;   // PASS, unscrambled
  std::string ConStr;     // CON_STR
  std::string PoolRead;   // POOL_CREATE_PACKET
  std::string PoolWrite;  // POOL_LOAD_PACKET
  bool Active = true;     // ACTIVE
  bool operator==(const TDBConnectionFields&) const = default;
};

// A SLAVES row.
struct TSlaveFields {
  std::string Name;        // NAME
  std::string GUID;        // GUID
  std::string MasterGUID;  // MASTER_GUID
  bool Active = true;      // STATE
  bool operator==(const TSlaveFields&) const = default;
};

// A dialog's value that its column refused; the message names the field by its caption and, except for the
// password, quotes the value.
class EConnectionRowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fields of the table's current row; a flag is set exactly when its column's text is "1". A table without
// rows gives empty texts and cleared flags. PASS is unscrambled with key (text that is not scrambled gives
// ""). Throws EDatabaseError when the table lacks one of the columns.
TMasterConnectionFields ReadMasterConnection(const TMemData& table);
TDBConnectionFields ReadDBConnection(const TMemData& table, const TScrambleKey& key);
TSlaveFields ReadSlave(const TMemData& table);

// Writes the fields into the current row (a table without rows gets a new row) and posts it: texts as they
// are, flags as "1" / "0", the password scrambled with key. Other columns keep their values; in a new row
// they stay empty. All or nothing: when a column refuses a value (its kind, or a value rule of TValueRules
// built from the table as it was) the edit is cancelled, the table is as before, and EConnectionRowError
// says which field, and for a value rule the table, row, column, value (never the password) and rule; a
// missing column throws EDatabaseError, also before anything changed.
void WriteMasterConnection(TMemData& table, const TMasterConnectionFields& fields);
void WriteDBConnection(TMemData& table, const TDBConnectionFields& fields, const TScrambleKey& key);
void WriteSlave(TMemData& table, const TSlaveFields& fields);

// Each dialog's check before "Save" may close it: "" when it passes, else the message to show.
// Master: any of Host, Name, attempts count, Time update, Protocol or Port empty; then Host "0.0.0.0".
std::string CheckMasterConnection(const TMasterConnectionFields& fields);
// SQL: any of Name, SQL User, SQL Password or Connection empty (the pools may stay empty).
std::string CheckDBConnection(const TDBConnectionFields& fields);
// Slave: any of Name, Master GUID or Server GUID empty.
std::string CheckSlave(const TSlaveFields& fields);

}  // namespace qel
