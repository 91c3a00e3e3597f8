// The installation of a node over the node window's tables: the Install tab's field texts, filling them when
// the tab is entered, and the steps that turn loaded settings into a MASTER or SLAVE installation. UI thread
// only when the tables are attached to pages (the steps move cursors and edit rows through the tables' own
// editing API, so the grids follow).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "editor/NodeTables.h"
#include "editor/ValueRules.h"
#include "store/ScramblePassword.h"
#include "text/UserText.h"

namespace qel {

// The Install tab's fields, in the tab's order; the initial values are the tab's defaults.
enum class TInstallField {
  ifNone,  // not a field: a fixed value of the installation or the table itself
  ifSelf,
  ifServerName,
  ifTransactCount,
  ifMasterName,
  ifHost,
  ifPort,
  ifProtocol,
  ifAttemptsCount,
  ifTimeUpdate,
  ifMasterTransact,
  ifSlaveTransact,
  ifConnectionName,
  ifUser,
  ifPassword,
  ifPoolRead,
  ifPoolWrite,
  ifConnection,
  ifSelfGUID,
  ifMasterGUID,
  ifConnectGUID,
};

// The field's caption without its number and colon ("Port", "Payload packet size (Kb)"); "" for ifNone.
std::string_view InstallFieldLabel(TInstallField field);

struct TInstallFields {
  std::string Self = "SLAVE";          // CB_SELF: "MASTER" or "SLAVE"
  std::string ServerName;              // edtSRVNAME, the node name at window creation
  std::string TransactCount = "2048";  // EdtTransactionCount
  std::string MasterName;              // EdtName
  std::string Host;                    // edtHost
  std::string Port = "60006";          // edtPort
  std::string Protocol = "TCP\\IP";    // edtProtocol
  std::string AttemptsCount = "5";     // edtCountAttempts
  std::string TimeUpdate = "30";       // edtTimeUpdate
  std::string MasterTransact = "0";    // edtMasterTR
  std::string SlaveTransact = "0";     // EdtSlaveTr
  std::string ConnectionName;          // edtUDLName
  std::string User;                    // edtUserName
  std::string Password;                // edtUserPassword, in the clear: never logged, never repeated
  std::string PoolRead;                // edtPoolRead
  std::string PoolWrite;               // edtPoolWrite
  std::string Connection;              // edtConnection
  std::string SelfGUID;                // edtSelfGUID, the node's GUID at window creation
  std::string MasterGUID;              // edtMasterGUID
  std::string ConnectGUID;             // edtConnectGUID (SQL GUID)

  const std::string& Text(TInstallField field) const;
};

// Entering the Install tab: CheckTables; when a required table is missing, "[WARNING] Error occurred.
// Please, load settings" at level 2 and false, fields untouched. Otherwise the master fields come from the
// first MASTER_CONNECTIONS row whose ACTIVE reads "1", the connection fields from the first such
// DB_CONNECTIONS row (an empty connection name becomes "db_connection_" + master name + "1", the password is
// emptied); without an active row the fields keep their values. Both tables' cursors stay where their walks
// stopped: on the active row, else on the last row. A closed table or a missing column reads as no text.
// Throws only what moving a cursor raises (a pending row that cannot be stored).
bool EnterInstallTab(const TNodeTables& tables, TInstallFields& fields);

// Choosing the role: "MASTER" copies the Self GUID into the Master GUID; "SLAVE" leaves it.
void ChooseRole(TInstallFields& fields, const std::string& role);

struct TInstallResult {
  bool Ok = true;
  // On refusal: the field whose text a column refused (ifNone: a fixed value, or a table that cannot take
  // the installation), the refused text ("" for the password and for a connection string holding a password
  // item, which are never repeated), the column ("MASTER_CONNECTIONS.PORT") and the column's complaint.
  TInstallField Field = TInstallField::ifNone;
  std::string Value;
  std::string Target;
  std::string Reason;
  // When a value rule of the column refused it (TValueRules): "TABLE, row N, column NAME: "value" rule", the
  // row counted from 1 as the installation would write it; the password's value is left out. "" otherwise.
  std::string Detail;
  // One sentence for the user naming field, value and column; never holds the password.
  std::string Message;
  TUserText ShownMessage{};  // Message for the window, which shows it in its language
  // On success: the Connection text held a password item, which the installation took out (CON_STR is kept
  // in the clear, as the connection editors keep it); FromTable when the text was the one the DB_CONNECTIONS
  // row already held. Notice says so in one sentence naming the field and where the text came from, without
  // the password; empty when nothing was taken out.
  bool PasswordRemoved = false;
  bool PasswordFromTable = false;
  std::string Notice;
  TUserText ShownNotice{};  // Notice for the window
};

// The installation steps, each usable alone (the window's step methods). They act on the tables at once and
// write their log lines; a value its column refuses (its kind, or a value rule of TValueRules built from the
// table as it was before the installation's first write to it), a missing column or a table that cannot be
// changed throws std::runtime_error naming the column (never repeating the password).
class TNodeInstaller {
 public:
  TNodeInstaller(const TNodeTables& tables, TInstallFields& fields,
                 TScrambleKey key = TScrambleKey::Default());

  // Deletes every row of the table (of INFO, every row whose third column, after the record id and ID, is
  // not "MVERSION"), then "Clear table - " + name at level 4; nothing for a missing table.
  void ClearTable(const std::string& name);
  // Appends the SELF and TRANSACT_COUNT rows to INFO; without INFO, "[ERROR] Table "Info" not found!" at
  // level 0.
  void SetSelfInfo();
  // Appends one INFO row (ID empty) and logs it at level 3.
  void AddInfoRow(const std::string& parameter, const std::string& value);
  // Writes the MASTER_CONNECTIONS current row by the role, and for a SLAVE the SLAVES current row.
  void SetMasterSlaveSettings();
  // Makes a new SQL GUID (also without the table) and writes the DB_CONNECTIONS current row, PASS scrambled.
  void SetDBSettings();
  // Deletes the BASE 3 and 4 rows of VERSIONS and rewrites the rest for the role.
  void UpdateVersions();

  // Runs the whole installation, all or nothing. A password item in fields.Connection is taken out first
  // (CON_STR is kept in the clear); on success that is logged once at level 2 and named in the result's
  // Notice. Every value is then tried against its column (every table for whether it can be changed)
  // without touching anything; a refusal leaves every table and field as it was, is logged at level 0 and
  // comes back in the result. Otherwise the steps run in order (the grids hear one reset per table) and
  // fields.ConnectGUID holds the new SQL GUID. Should a step still fail, the affected tables are
  // put back as they were and the result says so. Never throws.
  TInstallResult Install();

 private:
  class TRefused;
  // Writes text to column of the table's pending row; in trial mode only checks that the column takes it.
  void Put(TMemData& table, std::string_view column, const std::string& text, TInstallField field);
  void Delete(TMemData& table);
  void CheckWritable(const TMemData& table) const;
  // Opens the table's current row for writing (a new row on an empty table); in trial mode only checks.
  void WriteRow(TMemData& table);
  void PostRow(TMemData& table);
  void Log(int level, const std::string& text) const;
  // The value rules of the table as it was when the installation first wrote to it.
  const TValueRules& RulesOf(const TMemData& table);

  const TNodeTables& FTables;
  TInstallFields& FFields;
  TScrambleKey FKey;
  bool FTrial = false;  // checking values only: nothing is changed or logged
  std::map<const TMemData*, TValueRules> FRules;
  // The row (from 1) the next Put writes; in trial mode the row the real run would write, from the rows each
  // table would hold by then (FTrialRows, for the tables the trial has cleared or appended to).
  int FRow = 0;
  std::map<const TMemData*, int> FTrialRows;
};

// TNodeInstaller(tables, fields, key).Install().
TInstallResult InstallNode(const TNodeTables& tables, TInstallFields& fields,
                           const TScrambleKey& key = TScrambleKey::Default());

}  // namespace qel
