// What a write will change on a node, shown before it goes out: the node's tables as they are now (read just
// before the write) against what the window sends, with the rows that someone else changed on the node since
// the window loaded it marked, so nobody overwrites a colleague's work unknowingly.
// Pure functions over in-memory tables; any thread, as long as no other thread changes the tables.
#pragma once

#include <string>
#include <vector>

#include "editor/NodeTables.h"
#include "editor/SaveSettings.h"
#include "editor/TableDiff.h"

namespace qel {

struct TPreviewTable {
  TTableDiff Diff;  // before: the node now; after: what the write sends
  // Parallel to Diff.Rows: whether that row changed on the node since the window loaded it (it was added,
  // removed or edited there by someone else).
  std::vector<bool> ChangedOnNode;
  int Conflicts = 0;  // how many of ChangedOnNode are set
};

struct TWritePreview {
  std::vector<TPreviewTable> Tables;  // every table the write sends, equal ones included
  int ChangedTables() const;
  int Conflicts() const;
  bool Empty() const { return ChangedTables() == 0; }
};

// The preview of writing outgoing to a node that holds live; loaded (may be null: no marks) is what the
// window loaded from that node before the user's edits.
TWritePreview PreviewWrite(const TNodeTables* loaded, const TNodeTables& live, const TNodeTables& outgoing);

// The key of row of the diff's before (or after) table as one text, as rows are matched: the key columns'
// cells (all columns for a table without a key) joined with a unit separator.
std::string RowKeyText(const TTableDiff& diff, const TMemData& table, int row);

// The tables packets stand for, in their order (an empty packet: a table without data): what an export sends,
// as tables a preview can compare. Throws what reading a packet throws.
std::unique_ptr<TNodeTables> TablesOfPackets(const std::vector<TTablePacket>& packets);

// Cuts INFO (when present) down to its mapping version rows: of a node's INFO, an export replaces only those.
void KeepMappingVersionRows(TNodeTables& tables);

}  // namespace qel
