/*
 * Builds write previews by diffing each table the node holds now against what the write sends,
 * then marks rows whose key also changed on the node since the window loaded it. Conflict marks
 * need loaded; without it every row stays unmarked. The remaining helpers turn an export's packets
 * into tables and cut INFO to its mapping version rows, so an export's preview compares only what
 * it replaces.
 */
#include "editor/WritePreview.h"

#include <unordered_set>

namespace qel {
namespace {

// A missing or inactive table counts as absent (null), so a diff sees it as having no rows.
const TMemData* Held(const TNodeTables& tables, const std::string& name) {
  const TMemData* table = tables.FindTable(name);
  return table != nullptr && table->Active() ? table : nullptr;
}

}  // namespace

int TWritePreview::ChangedTables() const {
  int n = 0;
  for (const auto& t : Tables) n += t.Diff.Equal() ? 0 : 1;
  return n;
}

int TWritePreview::Conflicts() const {
  int n = 0;
  for (const auto& t : Tables) n += t.Conflicts;
  return n;
}

std::string RowKeyText(const TTableDiff& diff, const TMemData& table, int row) {
  std::string key;
  // Without key columns every column forms the key. A column the table lacks adds no text but
  // still adds its separator, so the parts stay aligned: cells "1" and "x" give "1\x1fx\x1f".
  for (const auto& column : diff.KeyColumns.empty() ? diff.Columns : diff.KeyColumns) {
    const int at = table.FindField(column);
    if (at >= 0) key += table.CellText(row, at);
    key += '\x1f';
  }
  return key;
}

TWritePreview PreviewWrite(const TNodeTables* loaded, const TNodeTables& live, const TNodeTables& outgoing) {
  TWritePreview preview;
  for (TTableDiff& diff : DiffWrite(live, outgoing)) {
    TPreviewTable table;
    table.ChangedOnNode.assign(diff.Rows.size(), false);
    const TMemData* now = Held(live, diff.Name);
    const TMemData* then = loaded != nullptr ? Held(*loaded, diff.Name) : nullptr;
    // With both tables absent nothing changed on the node, so no row is marked.
    if (loaded != nullptr && (now != nullptr || then != nullptr)) {
      // The keys of the rows that differ between what the window loaded and what the node holds now.
      const TTableDiff others = DiffTable(diff.Name, then, now);
      std::unordered_set<std::string> touched;
      for (const TRowDiff& r : others.Rows) {
        if (r.Before >= 0) touched.insert(RowKeyText(others, *then, r.Before));
        if (r.After >= 0) touched.insert(RowKeyText(others, *now, r.After));
      }
      const TMemData* sent = outgoing.FindTable(diff.Name);
      for (size_t i = 0; i < diff.Rows.size(); ++i) {
        const TRowDiff& r = diff.Rows[i];
        // Removed or edited rows are keyed from the node's current table, added rows from the sent
        // one; any key in touched counts as a conflict.
        const std::string key =
            r.Before >= 0 ? RowKeyText(diff, *now, r.Before) : RowKeyText(diff, *sent, r.After);
        if (touched.contains(key)) {
          table.ChangedOnNode[i] = true;
          ++table.Conflicts;
        }
      }
    }
    table.Diff = std::move(diff);
    preview.Tables.push_back(std::move(table));
  }
  return preview;
}

std::unique_ptr<TNodeTables> TablesOfPackets(const std::vector<TTablePacket>& packets) {
  auto out = std::make_unique<TNodeTables>();
  for (const TTablePacket& packet : packets) {
    auto table = std::make_unique<TMemDataWithXML>();
    // An empty packet still adds its table, keeping the packets' order.
    if (!packet.Packet.empty()) table->LoadFromString(packet.Packet);
    out->Add(packet.Name, std::move(table));
  }
  return out;
}

void KeepMappingVersionRows(TNodeTables& tables) {
  TMemDataWithXML* info = tables.FindTable("INFO");
  if (info == nullptr || !info->Active()) return;
  // An INFO without PARAMETR holds no mapping version row a preview could compare.
  if (info->FindField("PARAMETR") < 0) {
    info->ClearData();
    return;
  }
  // The version rows are copied out, then replace INFO's contents.
  TMemDataWithXML versions;
  CopyINFOData(*info, versions);
  info->CopyFrom(versions);
  info->MergeChangeLog();
}

}  // namespace qel
