// The node window's connection editors (the context menu of the table pages).
#include <QAction>

#include "app/StructForm.h"

namespace qel {

void TStructForm::SetUpConnectionEditors() {
  for (QAction* entry : {FMasterEntry, FSlavesEntry, FSQLEntry}) {
    entry->setEnabled(false);
    entry->setToolTip(QStringLiteral("Not available yet: comes with a later version of the node window"));
  }
}

}  // namespace qel
