// The node window's connection editors (the context menu of the table pages): a dialog for the current row
// of MASTER_CONNECTIONS, SLAVES or DB_CONNECTIONS, whose Save writes the row through the table, so the grid
// and the change log follow.
#include <QAction>
#include <QMessageBox>
#include <QTabWidget>
#include <exception>
#include <string>

#include "app/JobRunner.h"
#include "app/StructForm.h"
#include "app/node/AddMasterForm.h"
#include "app/node/AddSQLForm.h"
#include "app/node/SlaveServerForm.h"
#include "editor/ConnectionRows.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "store/ScramblePassword.h"

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void TStructForm::SetUpConnectionEditors() {
  FMasterEntry->setObjectName(QStringLiteral("Editmasterserverconnection1"));
  FSlavesEntry->setObjectName(QStringLiteral("Editslaveserverssettings1"));
  FSQLEntry->setObjectName(QStringLiteral("editMSSQLconnections1"));
  connect(FMasterEntry, &QAction::triggered, this, &TStructForm::EditMasterConnection);
  connect(FSlavesEntry, &QAction::triggered, this, &TStructForm::EditSlave);
  connect(FSQLEntry, &QAction::triggered, this, &TStructForm::EditDBConnection);
  // A running save or export reads the tables these editors write.
  connect(FRunner, &TJobRunner::BusyChanged, this, [this] {
    for (QAction* entry : {FMasterEntry, FSlavesEntry, FSQLEntry}) entry->setEnabled(!FRunner->Busy());
  });
}

TMemDataWithXML* TStructForm::ConnectionTable(const char* name) {
  const auto say = [this](const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ConnectionEditorMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  };
  if (FRunner->Busy()) {
    ShowStatus(QStringLiteral("Another action of this window is running: wait for it or cancel it"), true);
    return nullptr;
  }
  const int page = FPages->currentIndex();
  if (page < 0 || FPages->tabText(page) != QLatin1String(name)) {
    say(QStringLiteral("Please, select \"%1\" page!").arg(QLatin1String(name)));
    return nullptr;
  }
  TMemDataWithXML* table = FTables.FindTable(name);
  if (table == nullptr) return nullptr;
  try {
    // The dialog shows the row as the grid shows it, a cell being typed into included.
    SettleEdits();
  } catch (const std::exception& e) {
    ShowStatus(QStringLiteral("The row cannot be edited: %1").arg(Q(e.what())), true);
    return nullptr;
  }
  return table;
}

void TStructForm::OpenConnectionDialog(TConnectionDialog* dialog, TMemDataWithXML* table, const char* module,
                                       const char* action, std::function<void()> write) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const std::string name = table->Name;
  dialog->Commit = [this, table, name, module, action, write = std::move(write)]() -> QString {
    // The dialog is modal to this window, so its table cannot have gone; a reload would have replaced it.
    if (FTables.FindTable(name) != table || FRunner->Busy())
      return QStringLiteral("The table %1 was reloaded meanwhile: nothing was written").arg(Q(name));
    try {
      write();
      return {};
    } catch (const std::exception& e) {
      // The texts of these errors never hold the password.
      WriteErrorLog(e, module, action);
      return Q(e.what());
    }
  };
  dialog->open();
}

void TStructForm::EditMasterConnection() {
  TMemDataWithXML* table = ConnectionTable("MASTER_CONNECTIONS");
  if (table == nullptr) return;
  TMasterConnectionFields fields;
  try {
    fields = ReadMasterConnection(*table);
  } catch (const std::exception& e) {
    WriteErrorLog(e, "uEditMasterServer", "Edit master server connection");
    ShowError(Q(e.what()));
    return;
  }
  auto* dialog = new TAddMasterForm(this);
  dialog->SetFields(fields);
  OpenConnectionDialog(dialog, table, "uEditMasterServer", "Save Master connection",
                       [dialog, table] { WriteMasterConnection(*table, dialog->Fields()); });
}

void TStructForm::EditSlave() {
  TMemDataWithXML* table = ConnectionTable("SLAVES");
  if (table == nullptr) return;
  TSlaveFields fields;
  try {
    fields = ReadSlave(*table);
  } catch (const std::exception& e) {
    WriteErrorLog(e, "TSlaveServerForm", "Edit Slave server");
    ShowError(Q(e.what()));
    return;
  }
  auto* dialog = new TSlaveServerForm(this);
  dialog->SetFields(fields);
  OpenConnectionDialog(dialog, table, "TSlaveServerForm", "Edit Slave server",
                       [dialog, table] { WriteSlave(*table, dialog->Fields()); });
}

void TStructForm::EditDBConnection() {
  TMemDataWithXML* table = ConnectionTable("DB_CONNECTIONS");
  if (table == nullptr) return;
  // Passwords are scrambled with the key of the client INI file, as every program that reads these nodes.
  const TScrambleKey key =
      FClient != nullptr ? TScrambleKey::FromIniFile(FClient->IniPath()) : TScrambleKey::Default();
  TDBConnectionFields fields;
  try {
    fields = ReadDBConnection(*table, key);
  } catch (const std::exception& e) {
    WriteErrorLog(e, "uEditSQLServer", "Edit MS SQL connections");
    ShowError(Q(e.what()));
    return;
  }
  auto* dialog = new TAddSQLForm(this);
  dialog->SetFields(fields);
  OpenConnectionDialog(dialog, table, "uEditSQLServer", "Save ADO connection",
                       [dialog, table, key] { WriteDBConnection(*table, dialog->Fields(), key); });
}

}  // namespace qel
