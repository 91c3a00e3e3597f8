/*
 * Wires three context-menu actions to editors for the current row of MASTER_CONNECTIONS, SLAVES or
 * DB_CONNECTIONS. Each editor first asks ConnectionTable for the table of the active page. It
 * reads the row into fields, opens the matching dialog through OpenConnectionDialog, and the
 * dialog's Commit writes the fields back through the table. The actions are disabled while the job
 * runner is busy, and Commit checks both the runner and the table's identity again before it
 * writes.
 */
#include "app/node/ConnectionEditors.h"

#include <QAction>
#include <QMessageBox>
#include <QTabWidget>
#include <exception>
#include <string>

#include "app/JobRunner.h"
#include "app/Language.h"
#include "app/node/AddMasterForm.h"
#include "app/node/AddSQLForm.h"
#include "app/node/SlaveServerForm.h"
#include "editor/ConnectionRows.h"
#include "editor/NodeSession.h"
#include "logging/Log.h"

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// The busy connection uses this as its context object, so it ends when the editors are destroyed.
TConnectionEditors::TConnectionEditors(const TNodeWindowParts& parts, QTabWidget* pages, QAction* master,
                                       QAction* slaves, QAction* sql, QObject* parent)
    : QObject(parent), FParts(parts), FPages(pages) {
  master->setObjectName(QStringLiteral("Editmasterserverconnection1"));
  slaves->setObjectName(QStringLiteral("Editslaveserverssettings1"));
  sql->setObjectName(QStringLiteral("editMSSQLconnections1"));
  connect(master, &QAction::triggered, this, &TConnectionEditors::EditMasterConnection);
  connect(slaves, &QAction::triggered, this, &TConnectionEditors::EditSlave);
  connect(sql, &QAction::triggered, this, &TConnectionEditors::EditDBConnection);
  // A running save or export reads the tables these editors write.
  TJobRunner* runner = FParts.Runner;
  // Each BusyChanged reads Busy() again and sets all three actions alike: disabled while a job
  // runs, enabled otherwise.
  connect(runner, &TJobRunner::BusyChanged, this, [runner, master, slaves, sql] {
    for (QAction* entry : {master, slaves, sql}) entry->setEnabled(!runner->Busy());
  });
}

// Checks in order: a running job gives nullptr silently, then the active caption must equal name
// exactly, then the table must exist in the session, then the pending grid edit must settle. For
// example, with the SLAVES page active, EditMasterConnection gets nullptr and a message naming
// MASTER_CONNECTIONS.
TMemDataWithXML* TConnectionEditors::ConnectionTable(const char* name) {
  if (FParts.Busy()) return nullptr;
  const int page = FPages->currentIndex();
  // currentIndex is -1 when the widget has no tabs, which takes the same message path.
  if (page < 0 || FPages->tabText(page) != QLatin1String(name)) {
    // The message opens without blocking and deletes itself when closed, so this method returns at
    // once.
    auto* box = new QMessageBox(QMessageBox::Information, FParts.Window->windowTitle(),
                                tr("Please, select \"%1\" page!").arg(QLatin1String(name)), QMessageBox::Ok,
                                FParts.Window);
    box->setObjectName(QStringLiteral("ConnectionEditorMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return nullptr;
  }
  TMemDataWithXML* table = FParts.Session().Tables().FindTable(name);
  // A table missing from the session gives nullptr with no message.
  if (table == nullptr) return nullptr;
  // The dialog shows the row as the grid shows it, a cell being typed into included.
  if (const QString failure = FParts.SettleEdits(); !failure.isEmpty()) {
    FParts.ShowStatus(tr("The row cannot be edited: %1").arg(failure), true);
    return nullptr;
  }
  return table;
}

void TConnectionEditors::OpenConnectionDialog(TConnectionDialog* dialog, TMemDataWithXML* table,
                                              const char* module, const char* action,
                                              std::function<void()> write) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The name is copied so that Commit can look the table up again later; if the pointer found
  // differs from table, a reload has replaced the table object.
  const std::string name = table->Name;
  TNodeSession* session = &FParts.Session();
  TJobRunner* runner = FParts.Runner;
  // Returns empty text on success, or the text the dialog shows; module and action are kept as raw
  // pointers, and every caller here passes string literals.
  dialog->Commit = [session, runner, table, name, module, action, write = std::move(write)]() -> QString {
    // The dialog is modal to the window, so its table cannot have gone; a reload would have replaced it.
    if (session->Tables().FindTable(name) != table || runner->Busy())
      return tr("The table %1 was reloaded meanwhile: nothing was written").arg(Q(name));
    // Any std::exception from write is logged and turned into shown text, and the dialog stays
    // open.
    try {
      write();
      return {};
    } catch (const std::exception& e) {
      // The texts of these errors never hold the password.
      WriteErrorLog(e, module, action);
      return ShownError(e);
    }
  };
  dialog->open();
}

void TConnectionEditors::EditMasterConnection() {
  TMemDataWithXML* table = ConnectionTable("MASTER_CONNECTIONS");
  if (table == nullptr) return;
  TMasterConnectionFields fields;
  try {
    // The row is read before the dialog is built, so a row that cannot be read shows an error and
    // no dialog opens.
    fields = ReadMasterConnection(*table);
  } catch (const std::exception& e) {
    WriteErrorLog(e, "uEditMasterServer", "Edit master server connection");
    FParts.ShowError(ShownError(e));
    return;
  }
  auto* dialog = new TAddMasterForm(FParts.Window);
  dialog->SetFields(fields);
  OpenConnectionDialog(dialog, table, "uEditMasterServer", "Save Master connection",
                       [dialog, table] { WriteMasterConnection(*table, dialog->Fields()); });
}

void TConnectionEditors::EditSlave() {
  TMemDataWithXML* table = ConnectionTable("SLAVES");
  if (table == nullptr) return;
  TSlaveFields fields;
  try {
    fields = ReadSlave(*table);
  } catch (const std::exception& e) {
    WriteErrorLog(e, "TSlaveServerForm", "Edit Slave server");
    FParts.ShowError(ShownError(e));
    return;
  }
  auto* dialog = new TSlaveServerForm(FParts.Window);
  dialog->SetFields(fields);
  OpenConnectionDialog(dialog, table, "TSlaveServerForm", "Edit Slave server",
                       [dialog, table] { WriteSlave(*table, dialog->Fields()); });
}

void TConnectionEditors::EditDBConnection() {
  TMemDataWithXML* table = ConnectionTable("DB_CONNECTIONS");
  if (table == nullptr) return;
  // Passwords are scrambled with the key of the client INI file, as every program that reads these nodes.
  const TScrambleKey key = FParts.Session().ScrambleKey();
  TDBConnectionFields fields;
  try {
    fields = ReadDBConnection(*table, key);
  } catch (const std::exception& e) {
    WriteErrorLog(e, "uEditSQLServer", "Edit MS SQL connections");
    FParts.ShowError(ShownError(e));
    return;
  }
  auto* dialog = new TAddSQLForm(FParts.Window);
  dialog->SetFields(fields);
  OpenConnectionDialog(dialog, table, "uEditSQLServer", "Save ADO connection",
                       [dialog, table, key] { WriteDBConnection(*table, dialog->Fields(), key); });
}

}  // namespace qel
