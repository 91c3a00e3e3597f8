#include "app/node/NodeWindowParts.h"

#include <QCoreApplication>

#include "app/JobRunner.h"

namespace qel {

bool TNodeWindowParts::Busy() const {
  if (!Runner->Busy()) return false;
  ShowStatus(
      QCoreApplication::translate("qel::TNodeWindowParts",
                                  "Another action of this window is running: wait for it or cancel it"),
      true);
  return true;
}

}  // namespace qel
