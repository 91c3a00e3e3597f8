#include "store/SQLiteQuery.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "logging/Log.h"
#include "packets/Errors.h"
#include "packets/FieldValue.h"
#include "store/SQLiteConnection.h"
#include "text/Ascii.h"

namespace qel {
namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

int SizeIn(std::string_view declared) {
  const auto open = declared.find('(');
  if (open == std::string_view::npos) return 0;
  int size = 0;
  const char* first = declared.data() + open + 1;
  const char* last = declared.data() + declared.size();
  while (first < last && *first == ' ') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, size);
  return ec == std::errc() && size > 0 ? size : 0;
}

// Characters, not bytes: the width of a text column counts characters.
int CharCount(std::string_view utf8) {
  int n = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// A cell as SQLite gave it, before the column's kind is known.
struct TRawValue {
  int Type = SQLITE_NULL;
  int64_t Int = 0;
  double Real = 0;
  std::string Bytes;
};

TRawValue ReadColumn(sqlite3_stmt* stmt, int col) {
  TRawValue v;
  v.Type = sqlite3_column_type(stmt, col);
  switch (v.Type) {
    case SQLITE_INTEGER:
      v.Int = sqlite3_column_int64(stmt, col);
      break;
    case SQLITE_FLOAT:
      v.Real = sqlite3_column_double(stmt, col);
      break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      v.Bytes.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
      break;
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
      const int n = sqlite3_column_bytes(stmt, col);
      if (p && n > 0) v.Bytes.assign(p, static_cast<size_t>(n));
      break;
    }
    default:
      break;
  }
  return v;
}

std::string TextOf(const TRawValue& v) {
  switch (v.Type) {
    case SQLITE_INTEGER:
      return std::to_string(v.Int);
    case SQLITE_FLOAT: {
      char buf[40];
      const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v.Real);
      return ec == std::errc() ? std::string(buf, ptr) : std::string();
    }
    default:
      return v.Bytes;
  }
}

// The kind of a column whose declared type says nothing useful: the one that holds all its values.
TFieldDef KindFromValues(const std::string& name, const std::vector<std::vector<TRawValue>>& rows,
                         size_t col) {
  bool anyText = false, anyBlob = false, anyReal = false, anyInt = false;
  int width = 0;
  for (const auto& row : rows) {
    const TRawValue& v = row[col];
    anyText |= v.Type == SQLITE_TEXT;
    anyBlob |= v.Type == SQLITE_BLOB;
    anyReal |= v.Type == SQLITE_FLOAT;
    anyInt |= v.Type == SQLITE_INTEGER;
    if (v.Type != SQLITE_NULL && v.Type != SQLITE_BLOB) width = std::max(width, CharCount(TextOf(v)));
  }
  TFieldDef def{name, TFieldType::ftString, width, 0};
  if (anyText) return def;
  if (anyBlob)
    def.DataType = TFieldType::ftBlob;
  else if (anyReal)
    def.DataType = TFieldType::ftFloat;
  else if (anyInt)
    def.DataType = TFieldType::ftLargeint;
  if (def.DataType != TFieldType::ftString) def.Size = 0;
  return def;
}

// What the rows of one result may hold in memory. A settings table is kilobytes to a few megabytes; a file
// whose rows (or generated columns) add up to more is refused before it costs hundreds of megabytes, and
// its packet would not fit an answer anyway.
constexpr std::size_t kMaxResultBytes = std::size_t{128} << 20;

// 1970-01-01 as SQLite's internal Julian day in milliseconds, and the years a packet can carry.
constexpr int64_t kUnixEpochJulianMs = 210'866'760'000'000;
constexpr int64_t kFirstMs = -62'135'596'800'000;  // 0001-01-01T00:00:00
constexpr int64_t kLastMs = 253'402'300'799'999;   // 9999-12-31T23:59:59.999

// Reads date-times as SQLite's own date functions do: Julian day numbers, seconds with any number of
// digits, "T" and time zone forms. Whatever another tool stored in a DATETIME column, SQLite is the
// authority on what it means.
class TSQLiteDates {
 public:
  explicit TSQLiteDates(sqlite3* db) : FDb(db) {}
  ~TSQLiteDates() { sqlite3_finalize(FStmt); }
  TSQLiteDates(const TSQLiteDates&) = delete;
  TSQLiteDates& operator=(const TSQLiteDates&) = delete;

  // Milliseconds since 1970-01-01 UTC; nothing when SQLite reads no date in the value or one outside the
  // years 1 to 9999, or for "now", which is a moment of reading and no stored date.
  std::optional<int64_t> Read(const TRawValue& v) {
    if (v.Type == SQLITE_TEXT && AsciiUpper(v.Bytes) == "NOW") return std::nullopt;
    if (v.Type != SQLITE_TEXT && v.Type != SQLITE_INTEGER && v.Type != SQLITE_FLOAT) return std::nullopt;
    if (!FStmt && sqlite3_prepare_v2(FDb, "SELECT julianday(?1)", -1, &FStmt, nullptr) != SQLITE_OK)
      return std::nullopt;
    sqlite3_reset(FStmt);
    if (v.Type == SQLITE_TEXT)
      sqlite3_bind_text64(FStmt, 1, v.Bytes.data(), v.Bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
    else if (v.Type == SQLITE_INTEGER)
      sqlite3_bind_int64(FStmt, 1, v.Int);
    else
      sqlite3_bind_double(FStmt, 1, v.Real);
    std::optional<int64_t> ms;
    if (sqlite3_step(FStmt) == SQLITE_ROW && sqlite3_column_type(FStmt, 0) != SQLITE_NULL) {
      // SQLite keeps whole milliseconds and hands out their quotient by a day; this undoes the division.
      const double jd = sqlite3_column_double(FStmt, 0);
      const int64_t value = std::llround(jd * 86'400'000.0) - kUnixEpochJulianMs;
      if (value >= kFirstMs && value <= kLastMs) ms = value;
    }
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
    return ms;
  }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

// The text of a cell, taken from it when it is text already: the cell is not read again.
std::string TakeText(TRawValue& v) {
  return v.Type == SQLITE_TEXT || v.Type == SQLITE_BLOB ? std::move(v.Bytes) : TextOf(v);
}

// The value of a cell in a column of its kind. Throws EConvertError when the kind cannot hold it.
TValue Convert(const TFieldDef& def, TRawValue& v, TSQLiteDates& dates) {
  if (v.Type == SQLITE_NULL) return std::monostate{};
  switch (StorageOf(def.DataType)) {
    case TStorage::stBytes:
      if (def.DataType == TFieldType::ftBCD || def.DataType == TFieldType::ftFMTBcd ||
          def.DataType == TFieldType::ftWideMemo)
        return TextToValue(def, TextOf(v));
      return TakeText(v);
    case TStorage::stFloat:
      if (v.Type == SQLITE_INTEGER) return static_cast<double>(v.Int);
      if (v.Type == SQLITE_FLOAT) return v.Real;
      return TextToValue(def, v.Bytes);
    case TStorage::stInt:
      if (def.DataType == TFieldType::ftDateTime) {
        // The common stored form is read here; SQLite is asked only about the others.
        if (v.Type == SQLITE_TEXT) {
          try {
            return TextToValue(def, v.Bytes);
          } catch (const EConvertError&) {
          }
        }
        if (const auto ms = dates.Read(v)) return *ms;
        throw EConvertError("'" + TextOf(v) + "' is not a valid date and time");
      }
      if (v.Type == SQLITE_INTEGER) return v.Int;
      // A real holding a whole number (9.0) is that number; any other real is refused below.
      if (v.Type == SQLITE_FLOAT && v.Real >= -9.2e18 && v.Real <= 9.2e18 &&
          v.Real == static_cast<double>(static_cast<int64_t>(v.Real)))
        return static_cast<int64_t>(v.Real);
      return TextToValue(def, TextOf(v));
    default:
      return TextToValue(def, TextOf(v));
  }
}

// Where a column's values come from, for messages: "TABLE.COLUMN" when SQLite knows the table.
std::string ColumnOrigin(sqlite3_stmt* stmt, int col, const std::string& name) {
  const char* table = sqlite3_column_table_name(stmt, col);
  return table ? std::string(table) + "." + name : name;
}

}  // namespace

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

TDeclaredKind KindOfDeclaredType(std::string_view declared) {
  const std::string d = AsciiUpper(declared);
  TDeclaredKind kind;
  kind.Size = SizeIn(d);
  kind.Known = true;
  // The schema's own GUID type would get numeric affinity from its name, but a GUID is text.
  if (Contains(d, "GUID"))
    kind.Type = TFieldType::ftString;
  else if (d.rfind("DATETIME", 0) == 0 || d.rfind("TIMESTAMP", 0) == 0)
    kind.Type = TFieldType::ftDateTime;
  else if (Contains(d, "INT"))
    kind.Type = TFieldType::ftLargeint;
  else if (Contains(d, "CHAR") || Contains(d, "CLOB") || Contains(d, "TEXT"))
    kind.Type = TFieldType::ftString;
  else if (Contains(d, "BLOB"))
    kind.Type = TFieldType::ftBlob;
  else if (Contains(d, "REAL") || Contains(d, "FLOA") || Contains(d, "DOUB"))
    kind.Type = TFieldType::ftFloat;
  else
    kind.Known = false;
  if (kind.Type != TFieldType::ftString) kind.Size = 0;
  return kind;
}

TSQLiteQuery::TSQLiteQuery(TSQLiteConnection* connection, std::string sql)
    : FConnection(connection), FSQL(std::move(sql)) {}

TSQLiteQuery::~TSQLiteQuery() {
  Unprepare();
}

void TSQLiteQuery::SetSQL(std::string sql) {
  Close();
  Unprepare();
  FParams.clear();
  FSQL = std::move(sql);
}

void TSQLiteQuery::Unprepare() {
  // Finalising needs only the statement: it stays valid after its connection object is gone.
  if (FStmt) sqlite3_finalize(FStmt);
  FStmt = nullptr;
}

void TSQLiteQuery::Prepare() {
  if (FStmt && FConnection && FConnection->Connected() && FStmtGeneration == FConnection->Generation())
    return;
  Unprepare();
  if (!FConnection || !FConnection->Connected())
    throw ESQLiteError("Database connection is not open", SQLITE_MISUSE);
  sqlite3* db = FConnection->Handle();
  const char* tail = nullptr;
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db, FSQL.c_str(), static_cast<int>(FSQL.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw ESQLiteError(sqlite3_errmsg(db), rc);
  }
  // A second statement hidden behind the first would silently not run; refuse the text instead.
  if (tail) {
    std::string_view rest(tail, static_cast<size_t>(FSQL.data() + FSQL.size() - tail));
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
      sqlite3_finalize(stmt);
      throw ESQLiteError("Only one statement can run at a time: " + std::string(rest), SQLITE_ERROR);
    }
  }
  FStmt = stmt;
  FStmtGeneration = FConnection->Generation();
}

void TSQLiteQuery::EnsurePrepared() {
  Prepare();
  if (!FStmt) throw ESQLiteError("The statement has no text", SQLITE_MISUSE);
}

void TSQLiteQuery::SetParam(std::string_view name, TValue value, bool asBlob) {
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  FParams[AsciiUpper(name)] = TParam{std::move(value), asBlob};
}

void TSQLiteQuery::BindParams() {
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
  const int count = sqlite3_bind_parameter_count(FStmt);
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(FStmt, i);
    if (!raw || !*raw) continue;
    const auto it = FParams.find(AsciiUpper(raw + 1));
    if (it == FParams.end()) continue;
    const TValue& v = it->second.Value;
    int rc = SQLITE_OK;
    switch (v.index()) {
      case 1:
        rc = sqlite3_bind_int64(FStmt, i, std::get<int64_t>(v));
        break;
      case 2:
        rc = sqlite3_bind_double(FStmt, i, std::get<double>(v));
        break;
      case 3:
        rc = sqlite3_bind_int(FStmt, i, std::get<bool>(v) ? 1 : 0);
        break;
      case 4: {
        const std::string& s = std::get<std::string>(v);
        rc = it->second.AsBlob
                 ? sqlite3_bind_blob64(FStmt, i, s.data(), s.size(), SQLITE_TRANSIENT)
                 : sqlite3_bind_text64(FStmt, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      default:
        break;
    }
    if (rc != SQLITE_OK) throw ESQLiteError(sqlite3_errmsg(FConnection->Handle()), rc);
  }
}

void TSQLiteQuery::ThrowStepError(int rc) {
  // With prepare_v2 the step result is the error itself; reset makes the statement usable again.
  std::string message = sqlite3_errmsg(FConnection->Handle());
  if (rc == SQLITE_TOOBIG)
    message += " (a value in a settings file may have at most " + std::to_string(SettingsValueLimit() >> 20) +
               " MiB)";
  sqlite3_reset(FStmt);
  throw ESQLiteError(message, rc);
}

void TSQLiteQuery::ExecSQL() {
  Close();
  EnsurePrepared();
  BindParams();
  int rc;
  while ((rc = sqlite3_step(FStmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) ThrowStepError(rc);
  sqlite3_reset(FStmt);
}

void TSQLiteQuery::Open() {
  Close();
  EnsurePrepared();
  BindParams();
  const int columns = sqlite3_column_count(FStmt);
  std::vector<std::vector<TRawValue>> raw;
  std::size_t held = 0;
  int rc;
  while ((rc = sqlite3_step(FStmt)) == SQLITE_ROW) {
    std::vector<TRawValue> row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      row.push_back(ReadColumn(FStmt, c));
      held += sizeof(TRawValue) + row.back().Bytes.size();
    }
    if (held > kMaxResultBytes) {
      const std::string origin =
          columns > 0 && sqlite3_column_table_name(FStmt, 0) ? sqlite3_column_table_name(FStmt, 0) : FSQL;
      sqlite3_reset(FStmt);
      throw ESQLiteError("The rows of " + origin + " need more than " +
                             std::to_string(kMaxResultBytes >> 20) + " MiB; no settings table is that large",
                         SQLITE_TOOBIG);
    }
    raw.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) ThrowStepError(rc);

  std::vector<TFieldDef> fields;
  std::vector<std::string> declaredTypes;
  for (int c = 0; c < columns; ++c) {
    const char* name = sqlite3_column_name(FStmt, c);
    const char* declared = sqlite3_column_decltype(FStmt, c);
    declaredTypes.emplace_back(declared ? declared : "");
    const TDeclaredKind kind = KindOfDeclaredType(declaredTypes.back());
    if (kind.Known) {
      fields.push_back({name ? name : "", kind.Type, kind.Size, 0});
    } else {
      fields.push_back(KindFromValues(name ? name : "", raw, static_cast<size_t>(c)));
    }
  }

  // Column by column, so that a column whose declared type does not hold one of its values can be read
  // again as the kind that holds them all: one odd cell written by another tool never hides a table.
  std::vector<std::vector<TValue>> rows(raw.size(), std::vector<TValue>(static_cast<size_t>(columns)));
  TSQLiteDates dates(FConnection->Handle());
  for (size_t c = 0; c < fields.size(); ++c) {
    size_t r = 0;
    try {
      for (; r < raw.size(); ++r) rows[r][c] = Convert(fields[c], raw[r][c], dates);
      continue;
    } catch (const EConvertError&) {
    }
    const TFieldDef declaredKind = fields[c];
    fields[c] = KindFromValues(declaredKind.Name, raw, c);
    WriteLog(2, "[WARNING] " + ColumnOrigin(FStmt, static_cast<int>(c), declaredKind.Name) + ": row " +
                    std::to_string(r + 1) + " holds a value that is no " + declaredTypes[c] +
                    "; the column is read as " + std::string(FieldTypeName(fields[c].DataType)));
    // The kind that holds every value converts each of them; nothing can fail here.
    for (r = 0; r < raw.size(); ++r) rows[r][c] = Convert(fields[c], raw[r][c], dates);
  }
  sqlite3_reset(FStmt);
  raw.clear();

  // Whole numbers are 32-bit unless a value needs more, so nothing is cut and common files stay "i4".
  for (size_t c = 0; c < fields.size(); ++c) {
    if (fields[c].DataType != TFieldType::ftLargeint) continue;
    const bool fits = std::all_of(rows.begin(), rows.end(), [c](const std::vector<TValue>& row) {
      const auto* v = std::get_if<int64_t>(&row[c]);
      return !v || (*v >= std::numeric_limits<int32_t>::min() && *v <= std::numeric_limits<int32_t>::max());
    });
    if (fits) fields[c].DataType = TFieldType::ftInteger;
  }
  FFields = std::move(fields);
  FRows = std::move(rows);
  FCurrent = 0;
  FActive = true;
}

void TSQLiteQuery::Close() {
  FActive = false;
  FFields.clear();
  FRows.clear();
  FCurrent = 0;
}

int TSQLiteQuery::FindField(std::string_view name) const {
  const std::string wanted = AsciiUpper(name);
  for (size_t i = 0; i < FFields.size(); ++i)
    if (AsciiUpper(FFields[i].Name) == wanted) return static_cast<int>(i);
  return -1;
}

const TValue& TSQLiteQuery::FieldValue(int index) const {
  if (!FActive) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  if (FCurrent >= FRows.size()) throw EDatabaseError("Query has no current row");
  if (index < 0 || index >= FieldCount())
    throw EDatabaseError("Field index out of range: " + std::to_string(index));
  return FRows[FCurrent][static_cast<size_t>(index)];
}

const TValue& TSQLiteQuery::FieldValue(std::string_view name) const {
  const int index = FindField(name);
  if (index < 0 && FActive) throw EDatabaseError("Field '" + std::string(name) + "' not found");
  return FieldValue(index);
}

const TFieldDef& TSQLiteQuery::Field(int index) const {
  if (index < 0 || index >= FieldCount())
    throw EDatabaseError("Field index out of range: " + std::to_string(index));
  return FFields[static_cast<size_t>(index)];
}

bool TSQLiteQuery::First() {
  FCurrent = 0;
  return FActive && !FRows.empty();
}

bool TSQLiteQuery::Next() {
  if (FCurrent < FRows.size()) ++FCurrent;
  return FActive && FCurrent < FRows.size();
}

TValueView TSQLiteQuery::Value(int index) const {
  return ViewOf(FieldValue(index));
}

}  // namespace qel
