#include "app/node/NodeWindowParts.h"

#include "app/JobRunner.h"

namespace qel {

bool TNodeWindowParts::Busy() const {
  if (!Runner->Busy()) return false;
  ShowStatus(QStringLiteral("Another action of this window is running: wait for it or cancel it"), true);
  return true;
}

}  // namespace qel
