/*
 * Builds the node's prepared statements on the shared default connection and runs the cleanups of
 * runtime data. SetQuery must run first: it binds the base class to DefaultConnection, and each
 * statement it makes stays attached to that connection. Both cleanups reuse qChangeTAB, one SQL
 * text after another, and take the settings lock once for each text.
 */
#include "store/QEL8DB.h"

#include <exception>

#include "logging/Log.h"
#include "store/Schema.h"

namespace qel {

T_QEL8_DB::~T_QEL8_DB() {
  // Each statement is released here because the base destructor runs only after this body, and its
  // TempQuery and own connection go away there.
  for (auto* q :
       {&qSRV,           &qVERS,           &qLIST_GROUP,  &qGROUP,        &qLIST_MAPPING,  &qMAPPING,
        &qREQ_HISTORY,   &qREQ_STATE,      &qMasters,     &qDB_Con,       &qInfo,          &q_Select_Mapping,
        &q_Select_Group, &q_Select_Ver,    &q_Select_SRV, &qINS_REQ_HIST, &qINS_REQ_STATE, &qUPD_REQ_STATE,
        &qChangeTAB,     &q_Select_MASTER, &q_Select_DB})
    q->reset();
}

int T_QEL8_DB::SetQuery(const std::string& QEL_Path) {
  try {
    // Example: "/opt/qel/" gives "/opt/qel/DB_QEL8.VYL", while "/opt/qel" with no trailing
    // separator gives "/opt/qelDB_QEL8.VYL".
    DB_SQLite_Path =
        (QEL_Path.empty() ? ExecutableFolder() : QEL_Path) + std::string(DefaultSettingsFileName);
    // An empty path and a missing DefaultConnection both end here as sqlPrepareFailed, and no
    // statement is made.
    if (SetConnect(true) != sqlOK) return sqlPrepareFailed;
    // CreateQuery keeps a statement that already exists, so a second SetQuery leaves every text
    // and binding as it was.
    CreateQuery(qSRV, "select * from SRV_EXCHANGE2");
    CreateQuery(qVERS, "select * from VERSIONS");
    CreateQuery(qLIST_GROUP, "select * from LIST_GROUPS");
    // Nothing runs these two; they get the texts of their neighbours.
    CreateQuery(qGROUP, "select * from LIST_GROUPS");
    CreateQuery(qLIST_MAPPING, "select * from LIST_MAPPING");
    CreateQuery(qMAPPING, "select * from MAPPING");
    CreateQuery(qREQ_HISTORY, "select * from REQUEST_HISTORY");
    CreateQuery(qREQ_STATE, "select * from REQUEST_HISTORY");
    CreateQuery(qMasters, "select * from MASTER_CONNECTIONS");
    CreateQuery(qDB_Con, "select * from DB_CONNECTIONS");
    CreateQuery(qInfo, "select * from INFO");
    CreateQuery(
        q_Select_Mapping,
        " SELECT map.* FROM MAPPING map  JOIN LIST_MAPPING lm ON  map.GUID = lm.MAPPING_GUID  JOIN GROUPS "
        "gr ON lm.GROUP_GUID = gr.GUID  where gr.GUID = :P");
    CreateQuery(
        q_Select_Group,
        "select * from GROUPS gr join LIST_GROUPS lg on gr.GUID = lg.GROUP_GUID where lg.VERS_GUID  = "
        ":VERS_GUID ");
    CreateQuery(q_Select_Ver,
                "select distinct VER.* from VERSIONS VER where VER.GUID = (select SRV.VERSION_GUID from "
                "SRV_EXCHANGE SRV where SRV.GUID = :SRV_GUID)");
    // Both GUID parameters must be bound by the caller before opening; the query returns only NAME
    // and CURRENT_N.
    CreateQuery(
        q_Select_SRV,
        "select NAME, CURRENT_N from SRV_EXCHANGE where GUID = :SRV_GUID and VERSION_GUID = :VERS_GUID");
    CreateQuery(
        qINS_REQ_HIST,
        "INSERT INTO REQUEST_HISTORY(SERVER_GUID, LAST_N, PACKET_GUID, DTS, GUID_REQUEST, VERSION_REQUEST "
        ",PACKET_STATE) VALUES (:SERVER_GUID, :LAST_N, :PACKET_GUID, :DTS,:GUID_REQUEST, "
        ":VERSION_REQUEST,:PACKET_STATE)");
    CreateQuery(
        qINS_REQ_STATE,
        "INSERT INTO REQUEST_STATE(SERVER_GUID, LAST_N, PACKET_GUID, DTS, GUID_REQUEST, "
        "VERSION_REQUEST,COUNT_ATTEMPTS,PACKET_STATE,TARGET_GUID )  VALUES (:SERVER_GUID, :LAST_N, "
        ":PACKET_GUID, :DTS,:GUID_REQUEST, :VERSION_REQUEST,:COUNT_ATTEMPTS, :PACKET_STATE, :TARGET_GUID)");
    // Set once here, so inserts that never touch COUNT_ATTEMPTS record 0. A value a caller sets
    // stays for every later insert.
    qINS_REQ_STATE->SetParam("COUNT_ATTEMPTS", int64_t{0});
    CreateQuery(qUPD_REQ_STATE,
                " update REQUEST_STATE set  SERVER_GUID = :SERVER_GUID, LAST_N = :LAST_N,  PACKET_GUID = "
                ":PACKET_GUID, PACKET_STATE = :PACKET_STATE,  DTS = :DTS, COUNT_ATTEMPTS = :COUNT_ATTEMPTS,  "
                "VERSION_REQUEST = :VERSION_REQUEST,  TARGET_GUID = :TARGET_GUID   where GUID_REQUEST = "
                ":GUID_REQUEST  ");
    // These three start with no SQL; a text is given to them later with SetQueryText.
    CreateQuery(qChangeTAB);
    CreateQuery(q_Select_MASTER);
    CreateQuery(q_Select_DB);
    return sqlOK;
  } catch (...) {
    // The message shows the argument as passed, not the composed file path.
    WriteErrorLog(std::current_exception(), "QEL Utils",
                  "Fatal error in create a connection to \"QEL8_DB\" " + QEL_Path);
    return sqlPrepareFailed;
  }
}

int T_QEL8_DB::RunCleanup(std::initializer_list<const char*> statements) {
  // Before SetQuery there is no qChangeTAB, so the result is 1 with nothing logged.
  if (!qChangeTAB) return sqlCleanupFailed;
  try {
    for (const char* sql : statements) {
      // Each cleanup statement replaces whatever SQL qChangeTAB held, including the node window's
      // own text.
      SetQueryText(*qChangeTAB, sql);
      // With no SettingsLock created, ExecuteQuery logs and skips the statement, and 0 is still
      // returned.
      ExecuteQuery(qChangeTAB.get(), SettingsLock().get());
    }
    return sqlOK;
  } catch (...) {
    WriteErrorLog(std::current_exception(), "QEL Utils", "ClearUnnecessaryData");
    return sqlCleanupFailed;
  }
}

int T_QEL8_DB::ClearReqStateAndHistory() {
  // For each (GROUP_GUID, VERS_GUID) or (GROUP_GUID, MAPPING_GUID) pair, the grouped subquery
  // keeps one rowid, so exactly one row of each duplicate set survives.
  return RunCleanup({
      "delete from REQUEST_STATE ",
      "delete from REQUEST_HISTORY",
      "delete from LIST_GROUPS where rowid not in (select rowid from  LIST_GROUPS  group by GROUP_GUID, "
      "VERS_GUID)",
      "delete from LIST_MAPPING where rowid not in (select rowid from  LIST_MAPPING  group by GROUP_GUID, "
      "MAPPING_GUID)",
      "delete from SLAVES_STATE",
  });
}

int T_QEL8_DB::ClearUnnecessaryData() {
  // VERSIONS is trimmed first so that the second statement also removes the groups of the versions
  // just deleted.
  return RunCleanup({
      "delete from VERSIONS where BASE not in (1,2)  ",
      "delete from LIST_GROUPS where VERS_GUID not in (Select GUID from VERSIONS)",
  });
}

}  // namespace qel
