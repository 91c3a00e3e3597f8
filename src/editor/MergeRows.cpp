#include "editor/MergeRows.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "editor/NodeExchange.h"
#include "editor/ValueRules.h"

namespace qel {
namespace {

// Sets the pending row's cells to the other side's row; on a rejected value the row is cancelled.
void CopyCells(TMemDataWithXML& window, const TMemData& other, int row) {
  try {
    for (int c = 1; c < other.FieldCount(); ++c) {
      const int at = window.FindField(other.Field(c).Name);
      if (at <= 0) continue;
      const TValue& value = other.Cell(row, c);
      // Same kind of value: copied as it is; otherwise through its text, as a user typing it would.
      if (value.index() == 0)
        window.SetNull(at);
      else if (window.Field(at).DataType == other.Field(c).DataType)
        window.SetValue(at, value);
      else
        window.SetAsString(at, other.CellText(row, c));
    }
    window.Post();
  } catch (...) {
    window.Cancel();
    throw;
  }
}

const TMemData* Held(const TMemData& table) {
  return table.Active() ? &table : nullptr;
}

bool SameRows(const TTableDiff& a, const TTableDiff& b) {
  if (a.Rows.size() != b.Rows.size() || a.Columns != b.Columns) return false;
  for (size_t i = 0; i < a.Rows.size(); ++i) {
    const TRowDiff& x = a.Rows[i];
    const TRowDiff& y = b.Rows[i];
    if (x.Kind != y.Kind || x.Before != y.Before || x.After != y.After || x.Changed != y.Changed)
      return false;
  }
  return true;
}

// The message of the first value the chosen rows of diff would write into window that a rule refuses, ""
// when none. columns is window, or other for a page that takes other's columns; rules were built from it.
std::string RefusedValue(const TMemData& window, const TMemData& columns, const TMemData& other,
                         const TTableDiff& diff, const std::vector<int>& rows, const TValueRules& rules) {
  int appended = 0;
  const auto check = [&](const TRowDiff& r) -> std::string {
    const bool changed = r.Kind == TRowChange::rcChanged;
    const int row = changed ? r.Before + 1 : window.RecordCount() + ++appended;
    for (int c = 1; c < other.FieldCount(); ++c) {
      const int at = columns.FindField(other.Field(c).Name);
      if (at <= 0) continue;
      const TValue& value = other.Cell(r.After, c);
      if (value.index() == 0) continue;
      const bool sameKind = columns.Field(at).DataType == other.Field(c).DataType;
      const std::string text = other.CellText(r.After, c);
      // A value the row holds already is no new value.
      if (changed && (sameKind ? window.Cell(r.Before, at) == value : window.CellText(r.Before, at) == text))
        continue;
      const std::string rule = sameKind ? rules.RefusalOfValue(at, value) : rules.Refusal(at, text);
      if (!rule.empty()) return ValueRefusalMessage(diff.Name, row, columns.Field(at).Name, text, rule);
    }
    return {};
  };
  for (std::size_t i = 0; i < diff.Rows.size(); ++i) {
    const TRowDiff& r = diff.Rows[i];
    if (r.Kind == TRowChange::rcRemoved) continue;
    if (!rows.empty() && std::find(rows.begin(), rows.end(), static_cast<int>(i)) == rows.end()) continue;
    if (std::string refused = check(r); !refused.empty()) return refused;
  }
  return {};
}

}  // namespace

int ApplyRows(TMemDataWithXML& window, const TMemData& other, const TTableDiff& diff,
              const std::vector<int>& rows) {
  std::vector<int> chosen = rows;
  if (chosen.empty())
    for (size_t i = 0; i < diff.Rows.size(); ++i) chosen.push_back(static_cast<int>(i));
  if (!window.Active()) window.Open();
  int applied = 0;
  std::vector<int> deletions;
  for (const int i : chosen) {
    if (i < 0 || static_cast<size_t>(i) >= diff.Rows.size()) continue;
    const TRowDiff& r = diff.Rows[static_cast<size_t>(i)];
    if (r.Kind == TRowChange::rcRemoved) {
      deletions.push_back(r.Before);
      continue;
    }
    if (r.Kind == TRowChange::rcChanged) {
      window.MoveTo(r.Before);
      window.Edit();
    } else {
      window.Last();
      window.Append();
    }
    CopyCells(window, other, r.After);
    ++applied;
  }
  // Last row first, so the row numbers of the diff still point at the rows meant.
  std::sort(deletions.begin(), deletions.end(), std::greater<>());
  for (const int row : deletions) {
    window.MoveTo(row);
    window.Delete();
    ++applied;
  }
  return applied;
}

std::vector<int> ChosenDiffRows(const std::vector<int>& gridDiffRows) {
  std::vector<int> rows;
  for (const int row : gridDiffRows)
    if (row >= 0) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

bool CanCopyChosenRows(bool windowHasPage, const std::vector<int>& gridDiffRows) {
  return windowHasPage && std::any_of(gridDiffRows.begin(), gridDiffRows.end(), [](int r) { return r >= 0; });
}

bool CanCopyWholeTable(bool windowHasPage, const TTableDiff& diff) {
  return windowHasPage && !diff.Equal() && !diff.MissingAfter;
}

TCopyResult CopyRowsHere(TMemDataWithXML& window, const TMemData* other, TTableDiff& diff,
                         const std::optional<std::vector<int>>& rows) {
  TCopyResult result;
  if (rows && rows->empty()) {
    result.Outcome = TCopyOutcome::coNothingChosen;
    return result;
  }
  const TMemData empty;
  const int differingBefore = static_cast<int>(diff.Rows.size());
  try {
    // A row left half-typed settles as leaving it would; if that moved rows, the chosen rows no longer
    // point where the user saw them.
    window.PostOrCancelPendingRow();
    TTableDiff now = DiffTable(diff.Name, Held(window), other);
    if (!SameRows(now, diff)) {
      diff = std::move(now);
      result.Outcome = TCopyOutcome::coStale;
      return result;
    }
    // A page the node did not hold has no columns yet: it takes the other side's, and their rules.
    const bool takesColumns = !window.Active() && window.FieldCount() <= 1 && other != nullptr;
    const TMemData& columns = takesColumns ? *other : static_cast<const TMemData&>(window);
    const std::vector<int> chosen = rows ? *rows : std::vector<int>{};
    if (other != nullptr)
      result.Failure = RefusedValue(window, columns, *other, diff, chosen, TValueRules::Of(columns));
    if (!result.Failure.empty()) {
      result.Outcome = TCopyOutcome::coRefused;
    } else {
      if (takesColumns) {
        TControlsGuard guard(window);
        for (int c = 1; c < other->FieldCount(); ++c) window.AddField(other->Field(c));
      }
      result.Applied = ApplyRows(window, other != nullptr ? *other : empty, diff, chosen);
    }
  } catch (...) {
    result.Outcome = TCopyOutcome::coStopped;
    result.Failure = ErrorText(std::current_exception());
  }
  diff = DiffTable(diff.Name, Held(window), other);
  // After a refused value the rows copied before it stay copied; each of them left the diff.
  if (result.Outcome == TCopyOutcome::coStopped) {
    result.Applied = std::max(0, differingBefore - static_cast<int>(diff.Rows.size()));
  } else if (result.Outcome == TCopyOutcome::coCopied && other != nullptr) {
    for (int c = 1; c < other->FieldCount(); ++c)
      if (window.FindField(other->Field(c).Name) < 0) result.LackingColumns.push_back(other->Field(c).Name);
  }
  return result;
}

}  // namespace qel
