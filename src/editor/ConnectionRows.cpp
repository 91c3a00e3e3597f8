/*
 * Moves the connection dialogs' fields between the current row of a TMemData table and plain field
 * structs, and checks those structs for empty values. The Read functions take each column's text
 * from the current row. The Write functions list a column, caption and text per field and hand
 * them to WriteRow, which appends the first row or edits the current one, sets each column, checks
 * it against the table's value rules and posts, cancelling on any failure. The password goes
 * through ScramblePassword with true on reading and false on writing, under the same key.
 */
#include "editor/ConnectionRows.h"

#include <vector>

#include "editor/HostPort.h"
#include "editor/ValueRules.h"
#include "packets/Errors.h"
#include "store/Schema.h"
#include "text/Translatable.h"
#include "text/UserText.h"

namespace qel {
namespace {

// One dialog field and its column.
struct TColumnText {
  std::string_view Column;
  std::string_view Caption;
  std::string Text;
  bool Secret = false;  // its value never appears in a message
};

std::string Flag(bool set) {
  return std::string(set ? FlagSet : FlagClear);
}

// The current row's text of column, or "" on a table without rows (the column must exist either way).
std::string Text(const TMemData& table, std::string_view column) {
  const int index = table.FieldIndex(column);
  return table.IsEmpty() ? std::string() : table.AsString(index);
}

void WriteRow(TMemData& table, const std::vector<TColumnText>& columns) {
  std::vector<int> indexes;
  indexes.reserve(columns.size());
  // All column indexes are resolved before the row is opened for editing.
  for (const TColumnText& c : columns) indexes.push_back(table.FieldIndex(c.Column));
  // Refuses to start while a row is already in edit or insert state, so that row's pending change
  // is neither posted nor cancelled here.
  if (table.State() == TDataSetState::dsEdit || table.State() == TDataSetState::dsInsert)
    ThrowShown<EDatabaseError>(
        QEL_TRANSLATABLE("qel::editor", "%1: the row being edited must be posted or cancelled first"),
        table.Name);
  // The table as it is before this write decides what its columns accept.
  const TValueRules rules = TValueRules::Of(table);
  // The row number used in refusal messages is 1 when the table is empty, else RecNo() + 1:
  // RecNo() 4 gives 5.
  const int row = table.IsEmpty() ? 1 : table.RecNo() + 1;
  // An empty table gets its row appended; otherwise the current row is edited in place.
  if (table.IsEmpty())
    table.Append();
  else
    table.Edit();
  try {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const TColumnText& c = columns[i];
      try {
        table.SetAsString(indexes[i], c.Text);
      } catch (const std::exception& e) {
        // The caption's text is marked for the catalogue where the row's columns are listed.
        const TUserText caption(std::string(c.Caption).c_str());
        // For a secret column the store's own message is not shown, since it could quote the
        // value; only the caption and the column name appear.
        if (c.Secret)
          ThrowShown<EConnectionRowError>(
              QEL_TRANSLATABLE("qel::editor", "%1 the value cannot be stored in column %2"), caption,
              c.Column);
        ThrowShown<EConnectionRowError>("%1 %2", caption, UserTextOf(e));
      }
      // The column took the text; its value rules may still refuse it.
      if (const TUserText rule = rules.RefusalText(indexes[i], c.Text); !rule.Empty())
        ThrowShown<EConnectionRowError>("%1 %2", TUserText(std::string(c.Caption).c_str()),
                                        ValueRefusalText(table.Name, row, c.Column, c.Text, rule, c.Secret));
    }
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
}

// True when any of the given strings is empty; every pointer must be non-null.
bool AnyEmpty(std::initializer_list<const std::string*> texts) {
  for (const std::string* t : texts)
    if (t->empty()) return true;
  return false;
}

}  // namespace

// On a table without rows every field reads as empty. Active is true only when ACTIVE equals
// FlagSet exactly, so any other text reads as inactive.
TMasterConnectionFields ReadMasterConnection(const TMemData& table) {
  TMasterConnectionFields f;
  f.Name = Text(table, "NAME");
  f.Host = Text(table, "HOST");
  f.Port = Text(table, "PORT");
  f.Protocol = Text(table, "PROTOCOL");
  f.AttemptsCount = Text(table, "ATTEMPTS_COUNT");
  f.TimeUpdate = Text(table, "TIME_UPDATE");
  f.Active = Text(table, "ACTIVE") == FlagSet;
  return f;
}

TDBConnectionFields ReadDBConnection(const TMemData& table, const TScrambleKey& key) {
  TDBConnectionFields f;
  f.Name = Text(table, "NAME");
  f.User = Text(table, "USER");
  f.Password = ScramblePassword(Text(table, "PASS"), true, key);
  f.ConStr = Text(table, "CON_STR");
  f.PoolRead = Text(table, "POOL_CREATE_PACKET");
  f.PoolWrite = Text(table, "POOL_LOAD_PACKET");
  f.Active = Text(table, "ACTIVE") == FlagSet;
  return f;
}

TSlaveFields ReadSlave(const TMemData& table) {
  TSlaveFields f;
  f.Name = Text(table, "NAME");
  f.GUID = Text(table, "GUID");
  f.MasterGUID = Text(table, "MASTER_GUID");
  // A slave's flag lives in STATE rather than ACTIVE, and WriteSlave writes it back there.
  f.Active = Text(table, "STATE") == FlagSet;
  return f;
}

void WriteMasterConnection(TMemData& table, const TMasterConnectionFields& f) {
  WriteRow(table, {{"NAME", QEL_TRANSLATABLE("qel::editor", "Name:"), f.Name},
                   {"HOST", QEL_TRANSLATABLE("qel::editor", "Host:"), f.Host},
                   {"PORT", QEL_TRANSLATABLE("qel::editor", "Port:"), f.Port},
                   {"PROTOCOL", QEL_TRANSLATABLE("qel::editor", "Protocol:"), f.Protocol},
                   {"ATTEMPTS_COUNT", QEL_TRANSLATABLE("qel::editor", "attempts count:"), f.AttemptsCount},
                   {"TIME_UPDATE", QEL_TRANSLATABLE("qel::editor", "Time update(s):"), f.TimeUpdate},
                   {"ACTIVE", QEL_TRANSLATABLE("qel::editor", "Active Server"), Flag(f.Active)}});
}

// Only PASS is marked secret, so a refusal of the password never repeats its scrambled text.
void WriteDBConnection(TMemData& table, const TDBConnectionFields& f, const TScrambleKey& key) {
  WriteRow(table, {{"NAME", QEL_TRANSLATABLE("qel::editor", "Name:"), f.Name},
                   {"USER", QEL_TRANSLATABLE("qel::editor", "SQL User:"), f.User},
                   {"PASS", QEL_TRANSLATABLE("qel::editor", "SQL Password:"),
                    ScramblePassword(f.Password, false, key), true},
                   {"CON_STR", QEL_TRANSLATABLE("qel::editor", "Connection:"), f.ConStr},
                   {"POOL_CREATE_PACKET", QEL_TRANSLATABLE("qel::editor", "Pool(read):"), f.PoolRead},
                   {"POOL_LOAD_PACKET", QEL_TRANSLATABLE("qel::editor", "Pool(write):"), f.PoolWrite},
                   {"ACTIVE", QEL_TRANSLATABLE("qel::editor", "Active"), Flag(f.Active)}});
}

void WriteSlave(TMemData& table, const TSlaveFields& f) {
  WriteRow(table, {{"NAME", QEL_TRANSLATABLE("qel::editor", "Name:"), f.Name},
                   {"GUID", QEL_TRANSLATABLE("qel::editor", "Server GUID:"), f.GUID},
                   {"MASTER_GUID", QEL_TRANSLATABLE("qel::editor", "Master  GUID:"), f.MasterGUID},
                   {"STATE", QEL_TRANSLATABLE("qel::editor", "Active Server"), Flag(f.Active)}});
}

std::string CheckMasterConnection(const TMasterConnectionFields& f) {
  // The host is checked only once every field is present, so the result names either the missing
  // fields or the host, never both.
  if (AnyEmpty({&f.Host, &f.Name, &f.AttemptsCount, &f.TimeUpdate, &f.Protocol, &f.Port}))
    return std::string(MasterFieldsMissingText);
  if (IsAnyAddressHost(f.Host)) return std::string(MasterHostInvalidText);
  return {};
}

std::string CheckDBConnection(const TDBConnectionFields& f) {
  // PoolRead and PoolWrite may stay empty.
  if (AnyEmpty({&f.Name, &f.User, &f.Password, &f.ConStr})) return std::string(SQLFieldsMissingText);
  return {};
}

std::string CheckSlave(const TSlaveFields& f) {
  if (AnyEmpty({&f.Name, &f.MasterGUID, &f.GUID})) return std::string(SlaveFieldsMissingText);
  return {};
}

}  // namespace qel
