#include "editor/MergeRows.h"

#include <algorithm>
#include <functional>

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

}  // namespace qel
