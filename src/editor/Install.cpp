/*
 * Writes a node's chosen role, master link, database connection and version rows into the loaded
 * settings tables. TNodeInstaller::Install runs the same five steps twice. The first run is a
 * trial on a copy of the fields: Put only converts each value, FTrialRows tracks row counts, and
 * no table changes. The second run uses real writes on tables saved beforehand, and they are
 * copied back if anything throws. Any refusal becomes a TInstallResult whose message names the
 * field, value and target column. EnterInstallTab fills the fields from the active rows before
 * this happens, and ChooseRole sets the role.
 */
#include "editor/Install.h"

#include <charconv>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "editor/ConnectionString.h"
#include "logging/Log.h"
#include "packets/FieldValue.h"
#include "protocol/Guid.h"
#include "text/Translatable.h"

namespace qel {
namespace {

const std::string kInfo = "INFO";
const std::string kMasters = "MASTER_CONNECTIONS";
const std::string kSlaves = "SLAVES";
const std::string kDBConnections = "DB_CONNECTIONS";
const std::string kVersions = "VERSIONS";

// The tables the installation rewrites, in the order of its steps.
const std::vector<std::string>& ClearedTables() {
  // ClearTable runs over these names in this order, and Install also saves them (plus
  // DB_CONNECTIONS and VERSIONS) before the real run.
  static const std::vector<std::string> names = {kInfo,          "REQUEST_HISTORY", "REQUEST_STATE",
                                                 "SRV_EXCHANGE", kMasters,          kSlaves};
  return names;
}

// Text of column in row, "" when the table has no such column.
std::string CellText(const TMemData& table, int row, std::string_view column) {
  // CellText reads a given row by its index, whereas CurrentText reads whichever row the cursor is
  // on.
  const int col = table.FindField(column);
  return col < 0 ? std::string() : table.CellText(row, col);
}

std::string CurrentText(const TMemData& table, std::string_view column) {
  const int col = table.FindField(column);
  return col < 0 ? std::string() : table.AsString(col);
}

// Walks the table from its first row to the first row whose ACTIVE reads "1" and leaves the cursor there;
// without one it ends on the last row. False when no row is active.
bool FindActiveRow(TMemData& table) {
  if (!table.Active()) return false;
  for (table.First(); !table.Eof(); table.Next()) {
    if (CurrentText(table, "ACTIVE") == "1") return true;
  }
  return false;
}

// BASE read as a whole number; nullopt-like -1 for anything else.
long long BaseNumber(const std::string& text) {
  long long value = -1;
  const char* end = text.data() + text.size();
  // from_chars accepts a leading "-" but no blanks, so "3" gives 3, "-2" gives -2, and " 3" or
  // "3a" give -1.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end ? value : -1;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Suspends the grids of the tables for a scope: they hear one reset per table at its end.
class TQuietTables {
 public:
  void Add(TMemData& table) {
    // Controls are disabled as each table is added, and the destructor re-enables them in reverse
    // order. In Install, this happens only after a failed run's restore is complete.
    table.DisableControls();
    FTables.push_back(&table);
  }
  ~TQuietTables() {
    for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) (*it)->EnableControls();
  }

 private:
  std::vector<TMemData*> FTables;
};

}  // namespace

// A value or table the installation cannot use, found in trial mode or raised while writing.
class TNodeInstaller::TRefused : public std::runtime_error {
 public:
  TRefused(TInstallField field, std::string value, std::string target, TUserText reason,
           TUserText detail = {})
      : std::runtime_error(detail.Empty() ? reason.English() : detail.English()),
        Field(field),
        Value(std::move(value)),
        Target(std::move(target)),
        Reason(std::move(reason)),
        Detail(std::move(detail)) {}
  TInstallField Field;
  std::string Value;
  std::string Target;
  TUserText Reason;
  TUserText Detail;
};

// A field's caption as the window shows it.
TUserText FieldLabelText(TInstallField field) {
  // The labels are marked for the catalogue where they are written (InstallFieldLabel).
  return TUserText(std::string(InstallFieldLabel(field)).c_str());
}

std::string_view InstallFieldLabel(TInstallField field) {
  switch (field) {
    case TInstallField::ifNone:
      // ifNone has no caption; Install uses that to choose messages that name only the target.
      return "";
    case TInstallField::ifSelf:
      return QEL_TRANSLATABLE("qel::editor", "Select Type");
    case TInstallField::ifServerName:
      return QEL_TRANSLATABLE("qel::editor", "Set server name");
    case TInstallField::ifTransactCount:
      return QEL_TRANSLATABLE("qel::editor", "Payload packet size (Kb)");
    case TInstallField::ifMasterName:
      return QEL_TRANSLATABLE("qel::editor", "Master server Name");
    case TInstallField::ifHost:
      return QEL_TRANSLATABLE("qel::editor", "Host");
    case TInstallField::ifPort:
      return QEL_TRANSLATABLE("qel::editor", "Port");
    case TInstallField::ifProtocol:
      return QEL_TRANSLATABLE("qel::editor", "Protocol");
    case TInstallField::ifAttemptsCount:
      return QEL_TRANSLATABLE("qel::editor", "attempts count");
    case TInstallField::ifTimeUpdate:
      return QEL_TRANSLATABLE("qel::editor", "Time update(s)");
    case TInstallField::ifMasterTransact:
      return QEL_TRANSLATABLE("qel::editor", "№ start transaction (master)");
    case TInstallField::ifSlaveTransact:
      return QEL_TRANSLATABLE("qel::editor", "№ start transaction (slave)");
    case TInstallField::ifConnectionName:
      return QEL_TRANSLATABLE("qel::editor", "Connection data Name");
    case TInstallField::ifUser:
      return QEL_TRANSLATABLE("qel::editor", "SQL User");
    case TInstallField::ifPassword:
      return QEL_TRANSLATABLE("qel::editor", "SQL Password");
    case TInstallField::ifPoolRead:
      return QEL_TRANSLATABLE("qel::editor", "Pool(read)");
    case TInstallField::ifPoolWrite:
      return QEL_TRANSLATABLE("qel::editor", "Pool(write)");
    case TInstallField::ifConnection:
      return QEL_TRANSLATABLE("qel::editor", "Connection");
    case TInstallField::ifSelfGUID:
      return QEL_TRANSLATABLE("qel::editor", "Self GUID");
    case TInstallField::ifMasterGUID:
      return QEL_TRANSLATABLE("qel::editor", "Master GUID");
    case TInstallField::ifConnectGUID:
      return QEL_TRANSLATABLE("qel::editor", "SQL GUID");
  }
  return "";
}

const std::string& TInstallFields::Text(TInstallField field) const {
  // The static empty string lets the ifNone case, and any value outside the switch, return a
  // reference that stays valid.
  static const std::string none;
  switch (field) {
    case TInstallField::ifNone:
      return none;
    case TInstallField::ifSelf:
      return Self;
    case TInstallField::ifServerName:
      return ServerName;
    case TInstallField::ifTransactCount:
      return TransactCount;
    case TInstallField::ifMasterName:
      return MasterName;
    case TInstallField::ifHost:
      return Host;
    case TInstallField::ifPort:
      return Port;
    case TInstallField::ifProtocol:
      return Protocol;
    case TInstallField::ifAttemptsCount:
      return AttemptsCount;
    case TInstallField::ifTimeUpdate:
      return TimeUpdate;
    case TInstallField::ifMasterTransact:
      return MasterTransact;
    case TInstallField::ifSlaveTransact:
      return SlaveTransact;
    case TInstallField::ifConnectionName:
      return ConnectionName;
    case TInstallField::ifUser:
      return User;
    case TInstallField::ifPassword:
      return Password;
    case TInstallField::ifPoolRead:
      return PoolRead;
    case TInstallField::ifPoolWrite:
      return PoolWrite;
    case TInstallField::ifConnection:
      return Connection;
    case TInstallField::ifSelfGUID:
      return SelfGUID;
    case TInstallField::ifMasterGUID:
      return MasterGUID;
    case TInstallField::ifConnectGUID:
      return ConnectGUID;
  }
  return none;
}

bool EnterInstallTab(const TNodeTables& tables, TInstallFields& fields) {
  // When the tables fail their check, the function returns false and fields stays exactly as it
  // was.
  if (!tables.CheckTables()) {
    WriteLog(2, "[WARNING] Error occurred. Please, load settings");
    return false;
  }
  // Master fields are read only from an active row; without one, the previous values remain.
  if (TMemData* masters = tables.FindTable(kMasters); masters != nullptr && FindActiveRow(*masters)) {
    fields.MasterName = CurrentText(*masters, "NAME");
    fields.MasterGUID = CurrentText(*masters, "GUID");
    fields.Port = CurrentText(*masters, "PORT");
    fields.Protocol = CurrentText(*masters, "PROTOCOL");
    fields.Host = CurrentText(*masters, "HOST");
    fields.AttemptsCount = CurrentText(*masters, "ATTEMPTS_COUNT");
    fields.TimeUpdate = CurrentText(*masters, "TIME_UPDATE");
  }
  if (TMemData* connections = tables.FindTable(kDBConnections);
      connections != nullptr && FindActiveRow(*connections)) {
    fields.ConnectionName = CurrentText(*connections, "NAME");
    // This relies on MasterName having been read just above, so a master named "Moscow" gives
    // "db_connection_Moscow1".
    if (fields.ConnectionName.empty()) fields.ConnectionName = "db_connection_" + fields.MasterName + "1";
    fields.ConnectGUID = CurrentText(*connections, "GUID");
    // The password is never read back from the table; it is cleared only when an active connection
    // row exists.
    fields.Password.clear();
    fields.User = CurrentText(*connections, "USER");
    fields.Connection = CurrentText(*connections, "CON_STR");
    fields.PoolRead = CurrentText(*connections, "POOL_CREATE_PACKET");
    fields.PoolWrite = CurrentText(*connections, "POOL_LOAD_PACKET");
  }
  return true;
}

void ChooseRole(TInstallFields& fields, const std::string& role) {
  fields.Self = role;
  // A master is its own master, so MasterGUID takes SelfGUID. Any other role leaves MasterGUID
  // unchanged.
  if (role == "MASTER") fields.MasterGUID = fields.SelfGUID;
}

TNodeInstaller::TNodeInstaller(const TNodeTables& tables, TInstallFields& fields, TScrambleKey key)
    : FTables(tables), FFields(fields), FKey(std::move(key)) {}

void TNodeInstaller::Log(int level, const std::string& text) const {
  // A trial run writes nothing to the log, so only the real run's steps appear there.
  if (!FTrial) WriteLog(level, text);
}

const TValueRules& TNodeInstaller::RulesOf(const TMemData& table) {
  auto it = FRules.find(&table);
  // Rules are built once per table and kept. Install hands the trial's rules, built from the
  // tables as loaded, to the real run.
  if (it == FRules.end()) it = FRules.emplace(&table, TValueRules::Of(table)).first;
  return it->second;
}

void TNodeInstaller::Put(TMemData& table, std::string_view column, const std::string& text,
                         TInstallField field) {
  // target takes the form "TABLE.COLUMN", such as "DB_CONNECTIONS.CON_STR". The refusal message
  // uses the dot in it to pick its wording.
  const std::string target = table.Name + "." + std::string(column);
  // The password goes in scrambled; neither form may reach a message or the log.
  const bool secret = field == TInstallField::ifPassword;
  // CON_STR is stored and sent in the clear: a password item typed into it would leak there.
  if (field == TInstallField::ifConnection && RemovePassword(text) != text)
    throw TRefused(field, "", target, TUserText(QEL_TRANSLATABLE("qel::editor", "it holds a password item")));
  const int col = table.FindField(column);
  // Column indices below 1 are refused here, so a column found at index 0 is treated the same as a
  // missing one.
  if (col <= 0)
    throw TRefused(
        field, secret ? "" : text, target,
        TUserText(QEL_TRANSLATABLE("qel::editor", "%1 has no column %2"), table.Name, std::string(column)));
  try {
    // The trial only converts and coerces the text against the field, so a conversion error shows
    // up without anything being written.
    if (FTrial)
      CoerceValue(table.Field(col), TextToValue(table.Field(col), text));
    else
      table.SetAsString(col, text);
  } catch (const std::exception& e) {
    throw TRefused(field, secret ? "" : text, target, secret ? TUserText() : UserTextOf(e));
  }
  // A trial run checks every value before anything changes; the real run meets the same values.
  if (const TUserText rule = RulesOf(table).RefusalText(col, text); !rule.Empty())
    throw TRefused(field, secret ? "" : text, target, secret ? TUserText() : rule,
                   ValueRefusalText(table.Name, FRow, column, text, rule, secret));
}

void TNodeInstaller::Delete(TMemData& table) {
  // A trial only checks that rows could be deleted, so the row count stays as loaded and
  // ClearTable records what would be left.
  if (FTrial) {
    if (!table.CanModify())
      throw TRefused(TInstallField::ifNone, "", table.Name,
                     TUserText(QEL_TRANSLATABLE("qel::editor", "%1 is read-only"), table.Name));
    return;
  }
  table.Delete();
}

void TNodeInstaller::CheckWritable(const TMemData& table) const {
  if (!table.Active())
    throw TRefused(TInstallField::ifNone, "", table.Name,
                   TUserText(QEL_TRANSLATABLE("qel::editor", "%1 holds no data"), table.Name));
  if (!table.CanModify())
    throw TRefused(TInstallField::ifNone, "", table.Name,
                   TUserText(QEL_TRANSLATABLE("qel::editor", "%1 is read-only"), table.Name));
}

void TNodeInstaller::WriteRow(TMemData& table) {
  CheckWritable(table);
  if (!FTrial) {
    // FRow is the 1-based row shown in refusal messages.
    table.Edit();
    FRow = table.RecNo() + 1;
    return;
  }
  // Editing a table without rows inserts its first row.
  const auto cleared = FTrialRows.find(&table);
  // After a trial clear, the recorded count stands in for the table's real row count, which the
  // trial never changed.
  const int rows = cleared != FTrialRows.end() ? cleared->second : table.RecordCount();
  if (rows == 0) {
    FTrialRows[&table] = 1;
    FRow = 1;
  } else {
    // For a table whose clear has been recorded, the last counted row is used; otherwise it is the
    // row under the cursor.
    FRow = cleared != FTrialRows.end() ? rows : table.RecNo() + 1;
  }
}

void TNodeInstaller::PostRow(TMemData& table) {
  if (!FTrial) table.Post();
}

void TNodeInstaller::ClearTable(const std::string& name) {
  TMemData* table = FTables.FindTable(name);
  if (table == nullptr) return;
  const bool info = name == kInfo;
  // kept ends as the count of MVERSION rows left in INFO, for example 1. The trial's next
  // AddInfoRow then numbers from 2.
  int kept = 0;
  // From the last row, so each deletion removes the tail of the row list.
  for (int row = table->RecordCount() - 1; row >= 0; --row) {
    // Only INFO rows whose third column reads "MVERSION" survive the clear; every other table is
    // emptied.
    if (info && table->FieldCount() > 2 && table->CellText(row, 2) == "MVERSION") {
      ++kept;
      continue;
    }
    // The cursor is moved only in the real run, because a trial Delete touches no row.
    if (!FTrial) table->MoveTo(row);
    Delete(*table);
  }
  if (FTrial) FTrialRows[table] = kept;
  Log(4, "Clear table - " + name);
}

void TNodeInstaller::SetSelfInfo() {
  TMemData* info = FTables.FindTable(kInfo);
  // A missing INFO table is logged and skipped, so the steps after this one still run.
  if (info == nullptr) {
    Log(0, "[ERROR] Table \"Info\" not found!");
    return;
  }
  try {
    AddInfoRow("SELF", FFields.Self);
    AddInfoRow("TRANSACT_COUNT", FFields.TransactCount);
  } catch (const std::exception& e) {
    // The error is logged only in the real run and then passed up, so that Install can restore the
    // tables.
    if (!FTrial) WriteErrorLog(e, "Viewer Structure", "SetSelfInfo");
    // The installation is all or nothing: the caller decides what becomes of the tables.
    throw;
  }
}

void TNodeInstaller::AddInfoRow(const std::string& parameter, const std::string& value) {
  TMemData* found = FTables.FindTable(kInfo);
  if (found == nullptr)
    throw TRefused(TInstallField::ifNone, "", kInfo,
                   TUserText(QEL_TRANSLATABLE("qel::editor", "there is no INFO table")));
  TMemData& info = *found;
  CheckWritable(info);
  if (FTrial) {
    const auto known = FTrialRows.find(&info);
    // Each trial append adds one to the count. With one MVERSION row kept, SELF gets row 2 and
    // TRANSACT_COUNT gets row 3.
    FRow = (known != FTrialRows.end() ? known->second : info.RecordCount()) + 1;
    FTrialRows[&info] = FRow;
  } else {
    info.Append();
    FRow = info.RecNo() + 1;
  }
  Put(info, "PARAMETR", parameter, TInstallField::ifNone);
  // Only the SELF and TRANSACT_COUNT rows link their value to a window field, so a refusal can
  // name the caption.
  Put(info, "DESCRIPTION", value,
      parameter == "SELF"
          ? TInstallField::ifSelf
          : (parameter == "TRANSACT_COUNT" ? TInstallField::ifTransactCount : TInstallField::ifNone));
  PostRow(info);
  Log(3, "Set self info. Parametr = " + parameter + ", description = " + value);
}

void TNodeInstaller::SetMasterSlaveSettings() {
  TMemData* masters = FTables.FindTable(kMasters);
  if (masters == nullptr) return;
  // Any role other than "SLAVE", the empty one included, writes the node itself as the master row.
  const bool slave = FFields.Self == "SLAVE";
  const std::string& guid = slave ? FFields.MasterGUID : FFields.SelfGUID;
  const std::string& name = slave ? FFields.MasterName : FFields.ServerName;
  // This edits the current row of a table just emptied by ClearTable; WriteRow's trial treats that
  // case as inserting row 1.
  WriteRow(*masters);
  Put(*masters, "GUID", guid, slave ? TInstallField::ifMasterGUID : TInstallField::ifSelfGUID);
  Put(*masters, "NAME", name, slave ? TInstallField::ifMasterName : TInstallField::ifServerName);
  Put(*masters, "HOST", FFields.Host, TInstallField::ifHost);
  Put(*masters, "PORT", FFields.Port, TInstallField::ifPort);
  Put(*masters, "TIME_UPDATE", FFields.TimeUpdate, TInstallField::ifTimeUpdate);
  Put(*masters, "ATTEMPTS_COUNT", FFields.AttemptsCount, TInstallField::ifAttemptsCount);
  Put(*masters, "PROTOCOL", FFields.Protocol, TInstallField::ifProtocol);
  Put(*masters, "ACTIVE", "1", TInstallField::ifNone);
  PostRow(*masters);
  Log(3, "Set master server settings - " + name);

  TMemData* slaves = FTables.FindTable(kSlaves);
  // The SLAVES row is written only for a slave, pointing from the node itself to its master.
  if (!slave || slaves == nullptr) return;
  WriteRow(*slaves);
  Put(*slaves, "GUID", FFields.SelfGUID, TInstallField::ifSelfGUID);
  Put(*slaves, "NAME", FFields.ServerName, TInstallField::ifServerName);
  Put(*slaves, "STATE", "1", TInstallField::ifNone);
  Put(*slaves, "MASTER_GUID", FFields.MasterGUID, TInstallField::ifMasterGUID);
  PostRow(*slaves);
  Log(3, "Set slave server settings - " + FFields.ServerName);
}

void TNodeInstaller::SetDBSettings() {
  // Each run draws a new GUID, so the trial's GUID is not the one that gets installed. VERSIONS
  // still takes the real one, even when there is no DB_CONNECTIONS table.
  FFields.ConnectGUID = NewGUIDString();
  TMemData* connections = FTables.FindTable(kDBConnections);
  if (connections == nullptr) return;
  WriteRow(*connections);
  Put(*connections, "GUID", FFields.ConnectGUID, TInstallField::ifConnectGUID);
  Put(*connections, "NAME", FFields.ConnectionName, TInstallField::ifConnectionName);
  Put(*connections, "USER", FFields.User, TInstallField::ifUser);
  // Only the scrambled form is passed to Put, and Put keeps it out of messages because the field
  // is ifPassword.
  Put(*connections, "PASS", ScramblePassword(FFields.Password, false, FKey), TInstallField::ifPassword);
  Put(*connections, "CON_STR", FFields.Connection, TInstallField::ifConnection);
  Put(*connections, "ACTIVE", "1", TInstallField::ifNone);
  Put(*connections, "POOL_LOAD_PACKET", FFields.PoolWrite, TInstallField::ifPoolWrite);
  Put(*connections, "POOL_CREATE_PACKET", FFields.PoolRead, TInstallField::ifPoolRead);
  PostRow(*connections);
  Log(3, "Set DB settings - " + FFields.ConnectionName);
}

void TNodeInstaller::UpdateVersions() {
  TMemData* versions = FTables.FindTable(kVersions);
  if (versions == nullptr) return;
  std::vector<int> kept;
  for (int row = versions->RecordCount() - 1; row >= 0; --row) {
    const long long base = BaseNumber(CellText(*versions, row, "BASE"));
    // Rows whose BASE reads 3 or 4 are deleted, and all others are kept, unreadable BASE values
    // included.
    if (base != 3 && base != 4) {
      // Inserting at the front while walking backwards leaves kept in ascending order. For BASE
      // values 1, 3, 2, row 1 goes and kept becomes [0, 2].
      kept.insert(kept.begin(), row);
      continue;
    }
    if (!FTrial) versions->MoveTo(row);
    Delete(*versions);
  }
  const bool slave = FFields.Self == "SLAVE";
  // Rows below a deleted one moved up: after the deletions the kept rows are 0 .. kept.size() - 1.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The real run has removed the deleted rows, so [0, 2] are now rows 0 and 1. The trial removed
    // nothing, so it still reads rows 0 and 2.
    const int row = FTrial ? kept[i] : static_cast<int>(i);
    const std::string name = CellText(*versions, row, "NAME");
    if (!FTrial) versions->MoveTo(row);
    WriteRow(*versions);
    // The numbering in messages counts the kept rows 1, 2, … in both runs.
    FRow = static_cast<int>(i) + 1;
    // Case-sensitive, in this order: a name with both words ends with the second test's value.
    if (name.find("MASTER") != std::string::npos)
      Put(*versions, "BASE", slave ? "1" : "2", TInstallField::ifNone);
    if (name.find("SLAVE") != std::string::npos)
      Put(*versions, "BASE", slave ? "2" : "1", TInstallField::ifNone);
    Put(*versions, "START_MASTER_TRANSACT", FFields.MasterTransact, TInstallField::ifMasterTransact);
    Put(*versions, "START_SLAVE_TRANSACT", FFields.SlaveTransact, TInstallField::ifSlaveTransact);
    Put(*versions, "GUID_DB_CONNECT", FFields.ConnectGUID, TInstallField::ifConnectGUID);
    Put(*versions, "GUID_MASTER_CONNECT", FFields.MasterGUID, TInstallField::ifMasterGUID);
    PostRow(*versions);
  }
  Log(3, "Update versions settings");
}

TInstallResult TNodeInstaller::Install() {
  // The step order matters: clearing comes first, and SetDBSettings sets ConnectGUID before
  // UpdateVersions writes it.
  const auto runSteps = [](TNodeInstaller& installer) {
    for (const std::string& name : ClearedTables()) installer.ClearTable(name);
    installer.SetSelfInfo();
    installer.SetMasterSlaveSettings();
    installer.SetDBSettings();
    installer.UpdateVersions();
  };
  const auto refusal = [](const TRefused& refused, const TUserText& ending) {
    TInstallResult result;
    result.Ok = false;
    result.Field = refused.Field;
    result.Value = refused.Value;
    result.Target = refused.Target;
    result.Reason = refused.Reason.English();
    result.Detail = refused.Detail.English();
    TUserText message;
    // A rule's detail wins. Next come the password and password-item messages, then field, column
    // and table wording, and for the last three the choice depends on which of Field and Target
    // are set.
    if (!refused.Detail.Empty()) {
      message = refused.Field == TInstallField::ifNone
                    ? refused.Detail
                    : TUserText("%1: %2", FieldLabelText(refused.Field), refused.Detail);
    } else if (refused.Field == TInstallField::ifPassword) {
      message =
          TUserText(QEL_TRANSLATABLE("qel::editor", "The SQL Password is refused by %1"), refused.Target);
    } else if (refused.Field == TInstallField::ifConnection && refused.Value.empty()) {
      message = TUserText(
          QEL_TRANSLATABLE("qel::editor",
                           "Connection holds a password item, which %1 would keep in the clear; the "
                           "password belongs in SQL Password"),
          refused.Target);
    } else if (refused.Field != TInstallField::ifNone) {
      message =
          TUserText(QEL_TRANSLATABLE("qel::editor", "%1 %2 is refused by %3 (%4)"),
                    FieldLabelText(refused.Field), Quoted(refused.Value), refused.Target, refused.Reason);
    } else if (refused.Target.find('.') != std::string::npos) {
      message = TUserText(QEL_TRANSLATABLE("qel::editor", "The value %1 is refused by %2 (%3)"),
                          Quoted(refused.Value), refused.Target, refused.Reason);
    } else {
      message = TUserText(QEL_TRANSLATABLE("qel::editor", "The installation cannot change %1 (%2)"),
                          refused.Target, refused.Reason);
    }
    result.ShownMessage = TUserText("%1%2", message, ending);
    result.Message = result.ShownMessage.English();
    WriteLog(0, "[ERROR] " + result.Message);
    return result;
  };

  // before holds the fields as typed, so every failure can undo the Connection cleanup and any
  // GUID the real run changed.
  const TInstallFields before = FFields;
  // CON_STR is stored and sent in the clear: a password item there, typed or read with the settings, is
  // taken out as the connection editors take it out; the password belongs in SQL Password.
  TInstallResult result;
  if (std::string clean = RemovePassword(FFields.Connection); clean != FFields.Connection) {
    const TMemData* connections = FTables.FindTable(kDBConnections);
    result.PasswordRemoved = true;
    // The item is said to come from the table when the text matches CON_STR at the cursor, which
    // EnterInstallTab read; otherwise it counts as typed.
    result.PasswordFromTable =
        connections != nullptr && CurrentText(*connections, "CON_STR") == FFields.Connection;
    result.ShownNotice =
        result.PasswordFromTable
            ? TUserText(QEL_TRANSLATABLE(
                  "qel::editor",
                  "The password item was taken out of Connection, read from DB_CONNECTIONS.CON_STR: "
                  "CON_STR keeps no password; it belongs in SQL Password"))
            : TUserText(
                  QEL_TRANSLATABLE("qel::editor",
                                   "The password item was taken out of Connection as typed: CON_STR keeps no "
                                   "password; it belongs in SQL Password"));
    result.Notice = result.ShownNotice.English();
    FFields.Connection = std::move(clean);
  }
  try {
    TInstallFields trialFields = FFields;
    // The trial gets its own installer and a copy of the fields, so its GUID and row counts never
    // reach this object.
    TNodeInstaller trial(FTables, trialFields, FKey);
    trial.FTrial = true;
    runSteps(trial);
    // The tables as loaded decide the rules; the real run finds them cleared.
    FRules = std::move(trial.FRules);
  } catch (const TRefused& refused) {
    // A trial refusal means nothing has been written; only the fields need restoring.
    FFields = before;
    return refusal(refused, TUserText(QEL_TRANSLATABLE("qel::editor", ": nothing was installed")));
  } catch (const std::exception& e) {
    FFields = before;
    return refusal(TRefused(TInstallField::ifNone, "", "the tables", UserTextOf(e)),
                   TUserText(QEL_TRANSLATABLE("qel::editor", ": nothing was installed")));
  }

  // Every table a step may change, copied so a failure the trial did not foresee still changes nothing.
  std::vector<std::pair<TMemData*, std::unique_ptr<TMemData>>> saved;
  try {
    TQuietTables quiet;
    std::vector<std::string> names = ClearedTables();
    // DB_CONNECTIONS and VERSIONS are saved as well, because SetDBSettings and UpdateVersions
    // write to them without clearing them.
    names.insert(names.end(), {kDBConnections, kVersions});
    for (const std::string& name : names) {
      TMemData* table = FTables.FindTable(name);
      if (table == nullptr) continue;
      auto copy = std::make_unique<TMemData>();
      copy->CopyFrom(*table);
      saved.emplace_back(table, std::move(copy));
      quiet.Add(*table);
    }
    try {
      runSteps(*this);
      // The password notice is logged only once the installation has succeeded.
      if (result.PasswordRemoved) WriteLog(2, "[WARNING] " + result.Notice);
      return result;
    } catch (...) {
      for (auto& [table, copy] : saved) {
        // Cancel drops any edit left open before the saved copy is written back.
        table->Cancel();
        table->CopyFrom(*copy);
      }
      FFields = before;
      // The rethrow leaves the scope of quiet, so the grids come back on only after every table
      // has been restored.
      throw;
    }
  } catch (const TRefused& refused) {
    return refusal(refused,
                   TUserText(QEL_TRANSLATABLE("qel::editor", ": the tables were put back as they were")));
  } catch (const std::exception& e) {
    return refusal(TRefused(TInstallField::ifNone, "", "the tables", UserTextOf(e)),
                   TUserText(QEL_TRANSLATABLE("qel::editor", ": the tables were put back as they were")));
  } catch (...) {
    // Any exception that is not a std::exception ends up here, with a fixed reason.
    return refusal(
        TRefused(TInstallField::ifNone, "", "the tables", std::string("internal application error")),
        TUserText(QEL_TRANSLATABLE("qel::editor", ": the tables were put back as they were")));
  }
}

TInstallResult InstallNode(const TNodeTables& tables, TInstallFields& fields, const TScrambleKey& key) {
  // A temporary installer is built per call, so its rule cache and row counts never carry over
  // from one installation to the next.
  return TNodeInstaller(tables, fields, key).Install();
}

}  // namespace qel
