// TConnectionEditors: the node window's connection editors (the context menu of the table pages): a dialog
// for the current row of MASTER_CONNECTIONS, SLAVES or DB_CONNECTIONS, whose Save writes the row through the
// table, so the grid and the change log follow. UI thread only.
#pragma once

#include <QObject>
#include <functional>

#include "app/node/NodeWindowParts.h"

class QAction;
class QTabWidget;

namespace qel {

class TConnectionDialog;
class TMemDataWithXML;

class TConnectionEditors : public QObject {
  Q_OBJECT

 public:
  // pages: the window's table pages, whose active caption tells which table an entry edits.
  TConnectionEditors(const TNodeWindowParts& parts, QTabWidget* pages, QAction* master, QAction* slaves,
                     QAction* sql, QObject* parent);

  void EditMasterConnection();
  void EditSlave();
  void EditDBConnection();

 private:
  // The table of the active page when its caption is exactly name, its pending edit stored; else nullptr
  // after the "Please, select ..." message (or the reason the row cannot be edited).
  TMemDataWithXML* ConnectionTable(const char* name);
  // Opens dialog window-modally; Save stores through write, which the table may refuse (logged under module
  // and action, then shown in the dialog, which stays open).
  void OpenConnectionDialog(TConnectionDialog* dialog, TMemDataWithXML* table, const char* module,
                            const char* action, std::function<void()> write);

  TNodeWindowParts FParts;
  QTabWidget* FPages;
};

}  // namespace qel
