// The node window's mapping check.
#include <QAction>

#include "app/StructForm.h"

namespace qel {

void TStructForm::SetUpMappingCheck() {
  FCheckMappingAction->setToolTip(
      QStringLiteral("Not available yet: comes with a later version of the node window"));
  FCheckMappingAction->setEnabled(false);
}

}  // namespace qel
