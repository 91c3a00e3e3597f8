// TNodeTables: the node window's table pages as data: each page's in-memory table in page order, found by
// its exact name. The window's pages show these tables; once attached to a page only the UI thread touches
// them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "packets/MemDataWithXML.h"

namespace qel {

// The thirteen tables every node must have, in the order the presence check reports them.
const std::vector<std::string>& RequiredTables();
// Whether name is one of them (letter case counts).
bool IsRequiredTable(std::string_view name);

class TNodeTables {
 public:
  TNodeTables() = default;
  TNodeTables(const TNodeTables&) = delete;
  TNodeTables& operator=(const TNodeTables&) = delete;

  // Frees every page's table, from the last page to the first.
  void Clear();
  // Adds a page at the end; the table takes name as its name. Returns the table.
  TMemDataWithXML& Add(const std::string& name, std::unique_ptr<TMemDataWithXML> table);
  int Count() const { return static_cast<int>(FTables.size()); }
  // Table of page index (from 0); throws std::out_of_range for a page that does not exist.
  TMemDataWithXML& Table(int index) const;
  // The first page's table whose name equals name exactly (letter case counts), or nullptr.
  TMemDataWithXML* FindTable(std::string_view name) const;
  // Looks up each required table in order and logs "Check table "<table>" - successfully" or
  // "[ERROR] Check table "<table>" - not found" at level 4, all thirteen even after a miss; true when all
  // were found.
  bool CheckTables() const;
  // Whether any table holds a change not yet sent anywhere: a change-log entry, a typed value not yet posted,
  // or a deleted row (the change log keeps deletions only for tables with a row-status column).
  bool HasEdits() const;
  // Forgets the recorded changes of the named tables (all tables when names is empty): they have been sent.
  void MarkSent(const std::vector<std::string>& names = {});

 private:
  std::vector<std::unique_ptr<TMemDataWithXML>> FTables;
  // Per page: whether a row was deleted since the page was added or last sent.
  std::vector<std::shared_ptr<bool>> FDeleted;
};

// The node's role as its INFO table states it: the DESCRIPTION of the first row whose PARAMETR is "SELF"
// ("MASTER", "SLAVE" or whatever the node holds); "" without an INFO table, its columns or such a row.
std::string NodeRoleOf(const TNodeTables& tables);

// Fills to (cleared first) with copies of from's tables, pages in the same order with the same names: a table
// without data stays a table without data. The copies record no changes.
void CopyTables(const TNodeTables& from, TNodeTables& to);
// A copy of table as CopyTables makes it. Throws what copying the rows throws (memory).
std::unique_ptr<TMemDataWithXML> CopyOfTable(const TMemDataWithXML& table);

}  // namespace qel
