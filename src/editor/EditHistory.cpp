/*
 * Records the table's changes as it reports them through the journal callbacks, packing each into
 * a byte record on the undo stack, grouped into steps by BeginStep and EndStep. Undo and Redo
 * replay a step's records last first through the table's own edit, delete and insert calls. While
 * they run, FReplay points at the opposite stack, so the callbacks the replay triggers write the
 * inverse step there. Separately, the starting-point values of edited rows and the ids of deleted
 * rows are kept per record id for the grid's marks, and a row whose id is above FBaseline counts
 * as new.
 */
#include "editor/EditHistory.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace qel {
namespace {

// A record: its kind, the row, then for an edit the changed columns with their values before it, for a
// deletion every value of the row; a new row needs nothing more.
enum : char { kEdited = 'E', kInserted = 'I', kDeleted = 'D' };
// A value is its tag byte, then an int64, a double, one byte, or a uint32 length and the bytes;
// null is the tag alone.
enum : char { kNull, kInt, kFloat, kBool, kText };

// Above this many records a step is applied with the grids' updates suspended: one reset instead of a
// notification per row.
constexpr std::size_t kQuietStep = 64;

// memcpy in both directions, here and in TReader::Raw, lets values sit at any offset without
// alignment.
template <typename T>
void PutRaw(std::vector<char>& out, T value) {
  const std::size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

void PutValue(std::vector<char>& out, const TValue& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) {
    out.push_back(kInt);
    PutRaw(out, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    out.push_back(kFloat);
    PutRaw(out, *d);
  } else if (const auto* b = std::get_if<bool>(&value)) {
    out.push_back(kBool);
    out.push_back(*b ? 1 : 0);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    out.push_back(kText);
    PutRaw(out, static_cast<uint32_t>(s->size()));
    out.insert(out.end(), s->begin(), s->end());
  } else {
    out.push_back(kNull);
  }
}

// Reads records from a given offset in exactly the layout written by PutValue and the journal
// callbacks; Value and SkipRecord must change with them.
class TReader {
 public:
  TReader(const std::vector<char>& data, std::size_t at) : FData(data), FAt(at) {}
  std::size_t At() const { return FAt; }
  template <typename T>
  T Raw() {
    T value;
    std::memcpy(&value, FData.data() + FAt, sizeof(T));
    FAt += sizeof(T);
    return value;
  }
  char Byte() { return FData[FAt++]; }
  TValue Value() {
    switch (Byte()) {
      case kInt:
        return Raw<int64_t>();
      case kFloat:
        return Raw<double>();
      case kBool:
        return Byte() != 0;
      case kText: {
        const auto size = Raw<uint32_t>();
        std::string text(FData.data() + FAt, size);
        FAt += size;
        return text;
      }
      default:
        return std::monostate{};
    }
  }
  // Edited: kind, row, count, then column and value pairs. Deleted: kind, row, record id, count,
  // then values. Inserted ends after the row.
  void SkipRecord() {
    const char kind = Byte();
    Raw<int32_t>();
    if (kind == kInserted) return;
    if (kind == kDeleted) Raw<int32_t>();
    const auto count = Raw<uint16_t>();
    for (uint16_t i = 0; i < count; ++i) {
      if (kind == kEdited) Raw<uint16_t>();
      Value();
    }
  }

 private:
  const std::vector<char>& FData;
  std::size_t FAt;
};

}  // namespace

void TEditHistory::TStack::Clear() {
  Data.clear();
  // shrink_to_fit hands the memory back, which Footprint sees, since it counts capacity.
  Data.shrink_to_fit();
  Steps.clear();
  Steps.shrink_to_fit();
}

// Rows already in the table count as starting-point rows; later ids above the baseline are new.
TEditHistory::TEditHistory(TMemData& table) : FTable(table) {
  FTable.SetJournal(this);
  FBaseline = FTable.LastRecId();
  FBaselineSet = true;
}

TEditHistory::~TEditHistory() {
  FTable.SetJournal(nullptr);
}

void TEditHistory::BeginStep(TEditKind kind) {
  // Only the outermost BeginStep sets the kind and starts with no record; nested ones just join
  // it.
  if (FDepth++ == 0) {
    FKind = kind;
    FStepOpen = false;
  }
}

void TEditHistory::EndStep() {
  // An unmatched EndStep leaves FDepth at 0.
  if (FDepth > 0) --FDepth;
}

TEditKind TEditHistory::UndoKind() const {
  return FUndo.Steps.empty() ? TEditKind::ekEdit : FUndo.Steps.back().Kind;
}

TEditKind TEditHistory::RedoKind() const {
  return FRedo.Steps.empty() ? TEditKind::ekEdit : FRedo.Steps.back().Kind;
}

TEditHistory::TStack& TEditHistory::Target() {
  return FReplay != nullptr ? *FReplay : FUndo;
}

void TEditHistory::OpenRecord(TEditKind single) {
  if (FReplay != nullptr) return;  // Replay opened the step its records go to
  // A change of the user's own makes what was undone unreachable, as in every editor.
  if (!FRedo.Steps.empty()) FRedo.Clear();
  // Inside an outer step that already has a record, the record joins that step. Two lone edits
  // give two ekEdit steps; inside BeginStep(ekPaste) they give one ekPaste step, beginning at the
  // Data offset of the first.
  if (FDepth > 0 && FStepOpen) return;
  FUndo.Steps.push_back({static_cast<uint32_t>(FUndo.Data.size()), FDepth > 0 ? FKind : single});
  // Outside any step this stays false, so the next lone change opens a step of its own.
  FStepOpen = FDepth > 0;
}

void TEditHistory::RowPosting(int row, bool inserted) {
  if (!FBaselineSet) {
    // The rows of a reload arrived without a word: the first change after it fixes the starting point.
    FBaseline = inserted ? RecIdOf(row) - 1 : FTable.LastRecId();
    FBaselineSet = true;
  }
  // Originals are kept before the post, while StoredCell still holds the value before it and Cell
  // the pending one.
  if (!inserted) KeepOriginals(row);
  const int fields = FTable.FieldCount();
  if (inserted) {
    OpenRecord(TEditKind::ekNewRow);
    std::vector<char>& out = Target().Data;
    out.push_back(kInserted);
    PutRaw(out, static_cast<int32_t>(row));
    return;
  }
  std::vector<int> changed;
  for (int col = 1; col < fields; ++col)
    if (FTable.StoredCell(row, col) != FTable.Cell(row, col)) changed.push_back(col);
  // Column 0 holds the record id and is never compared. A post that changes nothing writes no
  // record and opens no step.
  if (changed.empty()) return;
  OpenRecord(TEditKind::ekEdit);
  std::vector<char>& out = Target().Data;
  // Changing column 2 of row 3 from text "ab" writes 'E', row (4 bytes), count 1 (2), column 2
  // (2), kText, length 2 (4) and "ab": 16 bytes.
  out.push_back(kEdited);
  PutRaw(out, static_cast<int32_t>(row));
  PutRaw(out, static_cast<uint16_t>(changed.size()));
  for (const int col : changed) {
    PutRaw(out, static_cast<uint16_t>(col));
    PutValue(out, FTable.StoredCell(row, col));
  }
}

void TEditHistory::RowDeleting(int row) {
  if (!FBaselineSet) {
    FBaseline = FTable.LastRecId();
    FBaselineSet = true;
  }
  OpenRecord(TEditKind::ekDelete);
  std::vector<char>& out = Target().Data;
  out.push_back(kDeleted);
  PutRaw(out, static_cast<int32_t>(row));
  // The record id goes along so undo can give the restored row the same id, and with it its
  // originals.
  PutRaw(out, RecIdOf(row));
  if (FBaselineSet && RecIdOf(row) <= FBaseline) FDeleted.insert(RecIdOf(row));
  const int fields = FTable.FieldCount();
  // Every column but the id, so the count is fields - 1.
  PutRaw(out, static_cast<uint16_t>(fields - 1));
  for (int col = 1; col < fields; ++col) PutValue(out, FTable.StoredCell(row, col));
}

// After the table is emptied or reloaded the baseline is unset; the first change after it sets a
// new one in RowPosting or RowDeleting.
void TEditHistory::Cleared() {
  FUndo.Clear();
  FRedo.Clear();
  FStepOpen = false;
  FOriginal.clear();
  FDeleted.clear();
  FBaselineSet = false;
}

void TEditHistory::Forget() {
  Cleared();
  FBaseline = FTable.LastRecId();
  FBaselineSet = true;
}

int32_t TEditHistory::RecIdOf(int row) const {
  const auto* id = std::get_if<int64_t>(&FTable.StoredCell(row, 0));
  // 0 when column 0 holds no integer.
  return id != nullptr ? static_cast<int32_t>(*id) : 0;
}

void TEditHistory::KeepOriginals(int row) {
  const int32_t id = RecIdOf(row);
  // New rows keep no originals.
  if (!FBaselineSet || id > FBaseline) return;
  auto& kept = FOriginal[id];
  for (int col = 1; col < FTable.FieldCount(); ++col) {
    if (FTable.StoredCell(row, col) == FTable.Cell(row, col)) continue;  // a cell the edit leaves alone
    // The first change of a column wins, so a later edit never overwrites the starting-point
    // value.
    const bool known = std::any_of(kept.begin(), kept.end(), [col](const auto& c) { return c.first == col; });
    if (!known) kept.emplace_back(col, FTable.StoredCell(row, col));
  }
}

bool TEditHistory::IsNewRow(int row) const {
  return FBaselineSet && RecIdOf(row) > FBaseline;
}

const TValue* TEditHistory::Original(int row, int col) const {
  if (FOriginal.empty() || row < 0 || row >= FTable.RecordCount()) return nullptr;
  const auto it = FOriginal.find(RecIdOf(row));
  if (it == FOriginal.end()) return nullptr;
  for (const auto& [c, value] : it->second)
    if (c == col) return value == FTable.Cell(row, col) ? nullptr : &value;
  return nullptr;
}

bool TEditHistory::Revert(int row, int col) {
  // The pending row is settled first, so its change is recorded and the row indices stand.
  FTable.PostOrCancelPendingRow();
  if (row < 0 || row >= FTable.RecordCount()) return false;
  // The step spans the call, so the delete or the single post becomes one ekRevert step; when
  // nothing changes, no record opens it.
  const TEditStep step(this, TEditKind::ekRevert);
  if (IsNewRow(row)) {
    if (col > 0) return false;
    FTable.MoveTo(row);
    FTable.Delete();
    return true;
  }
  // Values are copied out before the edit, since the post runs KeepOriginals on the same map.
  std::vector<std::pair<int, TValue>> back;
  for (int c = 1; c < FTable.FieldCount(); ++c)
    if ((col == 0 || c == col) && Original(row, c) != nullptr) back.emplace_back(c, *Original(row, c));
  if (back.empty()) return false;
  FTable.MoveTo(row);
  FTable.Edit();
  try {
    for (auto& [c, value] : back) FTable.SetValue(c, std::move(value));
    FTable.Post();
  } catch (...) {
    FTable.Cancel();
    throw;
  }
  return true;
}

bool TEditHistory::RevertAll() {
  // Each Undo fills the redo stack, so a RevertAll can be redone step by step.
  bool any = false;
  while (Undo()) any = true;
  return any;
}

bool TEditHistory::Undo() {
  FTable.PostOrCancelPendingRow();
  return Replay(FUndo, FRedo);
}

bool TEditHistory::Redo() {
  FTable.PostOrCancelPendingRow();
  return Replay(FRedo, FUndo);
}

bool TEditHistory::Replay(TStack& from, TStack& to) {
  if (from.Steps.empty()) return false;
  const TStack::TStep step = from.Steps.back();
  std::vector<std::size_t> records;
  // The step is the last one, so its records run from step.Begin to the end of Data. Records
  // differ in length and can only be walked forward, which is why their offsets are collected
  // first.
  for (TReader reader(from.Data, step.Begin); reader.At() < from.Data.size(); reader.SkipRecord())
    records.push_back(reader.At());
  // The inverse step exists before any change; FReplay makes OpenRecord skip both clearing the
  // redo stack and opening a step.
  to.Steps.push_back({static_cast<uint32_t>(to.Data.size()), step.Kind});
  FReplay = &to;
  const auto finish = [&] {
    FReplay = nullptr;
    // A step undone while an outer one is open ends that one: what follows starts a step of its own.
    FStepOpen = false;
    from.Data.resize(step.Begin);
    from.Steps.pop_back();
    // The inverse step is dropped when the replay recorded nothing, as when every post left its
    // cells unchanged.
    if (to.Steps.back().Begin == to.Data.size()) to.Steps.pop_back();
  };
  try {
    // A paste of 100 rows gives 100 records, above 64, so controls are disabled; TResume enables
    // them again on every way out, exceptions included.
    const bool quiet = records.size() > kQuietStep;
    if (quiet) FTable.DisableControls();
    struct TResume {
      TMemData& Table;
      bool Quiet;
      ~TResume() {
        if (Quiet) Table.EnableControls();
      }
    } resume{FTable, quiet};
    // The records are reverted last first, so that each finds its row where it was when it was recorded.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      TReader reader(from.Data, *it);
      const char kind = reader.Byte();
      const int row = reader.Raw<int32_t>();
      // An added row is undone by deleting it; the resulting RowDeleting writes a 'D' record to
      // the other stack, which later brings the row back.
      if (kind == kInserted) {
        FTable.MoveTo(row);
        FTable.Delete();
        continue;
      }
      const int32_t recId = kind == kDeleted ? reader.Raw<int32_t>() : 0;
      const auto count = reader.Raw<uint16_t>();
      if (kind == kEdited) {
        // The recorded values go back, and the post records the current ones as the inverse edit.
        FTable.MoveTo(row);
        FTable.Edit();
        for (uint16_t i = 0; i < count; ++i) {
          const int col = reader.Raw<uint16_t>();
          FTable.SetValue(col, reader.Value());
        }
      } else {
        // A row at or past the end is appended, any other is inserted at its old index, so it
        // returns to where it stood.
        if (row >= FTable.RecordCount()) {
          FTable.Append();
        } else {
          FTable.MoveTo(row);
          FTable.Insert();
        }
        // The row comes back as itself: its marks and originals follow it.
        FTable.RestoreRecId(recId);
        FDeleted.erase(recId);
        for (uint16_t i = 0; i < count; ++i) FTable.SetValue(i + 1, reader.Value());
      }
      FTable.Post();
    }
  } catch (...) {
    // After a failure the step leaves the source stack even if part was applied; inverse records
    // of the records already applied stay in the other stack.
    try {
      FTable.Cancel();
    } catch (...) {
      // The failure that stopped the step is the one to report.
    }
    finish();
    throw;
  }
  finish();
  return true;
}

// Counts the object and the reserved capacity of both stacks' data and step lists.
std::size_t TEditHistory::Footprint() const {
  return sizeof(*this) + FUndo.Data.capacity() + FRedo.Data.capacity() +
         (FUndo.Steps.capacity() + FRedo.Steps.capacity()) * sizeof(TStack::TStep);
}

}  // namespace qel
