/*
 * Keeps a node's tables as an ordered list of owned in-memory tables, each paired by index with a
 * shared flag that the table's BeforeDelete event sets. HasEdits reads both the change logs and
 * these flags, and MarkSent clears both once tables have gone out. Lookups match names exactly.
 * CheckTables and NodeRoleOf only read the tables, while CopyTables builds copies that record no
 * changes.
 */
#include "editor/NodeTables.h"

#include <algorithm>
#include <stdexcept>

#include "logging/Log.h"

namespace qel {

const std::vector<std::string>& RequiredTables() {
  // A function-local static is built once, on the first call. CheckTables walks this order, so its
  // log lines come out in the same order.
  static const std::vector<std::string> names = {"INFO",
                                                 "GROUPS",
                                                 "DB_CONNECTIONS",
                                                 "LIST_GROUPS",
                                                 "LIST_MAPPING",
                                                 "MAPPING",
                                                 "MASTER_CONNECTIONS",
                                                 "REQUEST_HISTORY",
                                                 "REQUEST_STATE",
                                                 "QEL_TYPES",
                                                 "SLAVES",
                                                 "SRV_EXCHANGE",
                                                 "VERSIONS"};
  return names;
}

bool IsRequiredTable(std::string_view name) {
  const auto& required = RequiredTables();
  return std::find(required.begin(), required.end(), name) != required.end();
}

void TNodeTables::Clear() {
  while (!FTables.empty()) FTables.pop_back();
  FDeleted.clear();
}

TMemDataWithXML& TNodeTables::Add(const std::string& name, std::unique_ptr<TMemDataWithXML> table) {
  // A null table is replaced by an empty one, so every page holds a table and Table and FindTable
  // never hand out null.
  if (!table) table = std::make_unique<TMemDataWithXML>();
  table->Name = name;
  // The flag is shared because the table's event lambda and FDeleted both hold it. Pushing it
  // alongside the table keeps FDeleted[i] belonging to page i, which MarkSent relies on.
  auto deleted = std::make_shared<bool>(false);
  table->Events.BeforeDelete = [deleted](TMemData&) { *deleted = true; };
  FDeleted.push_back(std::move(deleted));
  FTables.push_back(std::move(table));
  return *FTables.back();
}

TMemDataWithXML& TNodeTables::Table(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("No table page " + std::to_string(index));
  return *FTables[static_cast<size_t>(index)];
}

TMemDataWithXML* TNodeTables::FindTable(std::string_view name) const {
  for (const auto& table : FTables) {
    if (table->Name == name) return table.get();
  }
  return nullptr;
}

std::string NodeRoleOf(const TNodeTables& tables) {
  const TMemDataWithXML* info = tables.FindTable("INFO");
  if (info == nullptr || !info->Active()) return {};
  const int parameter = info->FindField("PARAMETR");
  const int description = info->FindField("DESCRIPTION");
  if (parameter < 0 || description < 0) return {};
  for (int row = 0; row < info->RecordCount(); ++row) {
    // The first SELF row wins, and the match is exact, so "self" is not found.
    if (info->CellText(row, parameter) == "SELF") return info->CellText(row, description);
  }
  return {};
}

bool TNodeTables::CheckTables() const {
  bool all = true;
  for (const auto& name : RequiredTables()) {
    if (FindTable(name) != nullptr) {
      WriteLog(4, "Check table \"" + name + "\" - successfully");
    } else {
      WriteLog(4, "[ERROR] Check table \"" + name + "\" - not found");
      all = false;
    }
  }
  return all;
}

bool TNodeTables::HasEdits() const {
  if (std::any_of(FDeleted.begin(), FDeleted.end(), [](const auto& deleted) { return *deleted; }))
    return true;
  return std::any_of(FTables.begin(), FTables.end(), [](const auto& table) {
    // A row being edited whose typed values are not yet posted counts even before it enters the
    // change log.
    return table->CountChange() > 0 || (table->State() != TDataSetState::dsBrowse &&
                                        table->State() != TDataSetState::dsInactive && table->Modified());
  });
}

void TNodeTables::MarkSent(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < FTables.size(); ++i) {
    TMemDataWithXML& table = *FTables[i];
    // An empty list means every table.
    if (!names.empty() && std::find(names.begin(), names.end(), table.Name) == names.end()) continue;
    // An inactive table has no change log to merge, but its deleted flag is still cleared.
    if (table.Active()) table.MergeChangeLog();
    *FDeleted[i] = false;
  }
}

std::unique_ptr<TMemDataWithXML> CopyOfTable(const TMemDataWithXML& table) {
  auto copy = std::make_unique<TMemDataWithXML>();
  if (table.Active()) {
    copy->CopyFrom(table);
    // Merging the change log makes the copy start with no recorded changes, so it never reports
    // edits of its own.
    copy->MergeChangeLog();
  }
  return copy;
}

void CopyTables(const TNodeTables& from, TNodeTables& to) {
  to.Clear();
  for (int i = 0; i < from.Count(); ++i) to.Add(from.Table(i).Name, CopyOfTable(from.Table(i)));
}

}  // namespace qel
