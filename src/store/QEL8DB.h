// T_QEL8_DB: the prepared statements of a node's settings database on DefaultConnection, and the two
// cleanups of runtime data. UI thread only; statements run under SettingsLock.
#pragma once

#include <memory>
#include <string>

#include "store/SQLiteDB.h"

namespace qel {

class T_QEL8_DB : public T_SQLite_DB {
 public:
  T_QEL8_DB() = default;
  // Frees every statement before the base frees TempQuery and its own connection.
  ~T_QEL8_DB() override;

  std::unique_ptr<TSQLiteQuery> qSRV, qVERS, qLIST_GROUP, qGROUP, qLIST_MAPPING, qMAPPING, qREQ_HISTORY,
      qREQ_STATE, qMasters, qDB_Con, qInfo;
  std::unique_ptr<TSQLiteQuery> q_Select_Mapping, q_Select_Group, q_Select_Ver, q_Select_SRV, q_Select_MASTER,
      q_Select_DB;
  // The general statement the node window fills with its own SQL, and the cleanups use.
  std::unique_ptr<TSQLiteQuery> qChangeTAB;
  std::unique_ptr<TSQLiteQuery> qINS_REQ_HIST, qINS_REQ_STATE, qUPD_REQ_STATE;

  // DB_SQLite_Path := QEL_Path + "DB_QEL8.VYL" (the program folder for an empty QEL_Path; no separator is
  // added, the path only appears in messages), connects to DefaultConnection and makes every statement
  // (none is compiled yet). 0 on success; 9003 when the connect fails or on any error (logged, action
  // "Fatal error in create a connection to "QEL8_DB" <QEL_Path>").
  int SetQuery(const std::string& QEL_Path);

  // Empties REQUEST_STATE and REQUEST_HISTORY, removes duplicate LIST_GROUPS and LIST_MAPPING pairs and
  // empties SLAVES_STATE, statement by statement under SettingsLock. 0 on success; 1 without qChangeTAB or
  // on the first failing statement (logged, action "ClearUnnecessaryData"; earlier statements stay done).
  // A settings file has no SLAVES_STATE, so there the result is 1.
  int ClearReqStateAndHistory();

  // Removes VERSIONS rows whose BASE is not 1 or 2 and the LIST_GROUPS rows of versions that are gone.
  // 0 on success; 1 without qChangeTAB or on a failing statement (logged, action "ClearUnnecessaryData").
  int ClearUnnecessaryData();

 private:
  int RunCleanup(std::initializer_list<const char*> statements);
};

}  // namespace qel
