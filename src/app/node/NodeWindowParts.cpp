/*
 * Builds the status-bar summary of a table load and implements the Busy check that the node
 * window's parts share.
 */
#include "app/node/NodeWindowParts.h"

#include <QCoreApplication>

#include "app/JobRunner.h"
#include "editor/LoadSettings.h"

namespace qel {

QString LoadSummaryText(const TLoadReport& report) {
  // A refused load is reported on its own, and none of the counts follow.
  if (!report.Refused.empty())
    return QCoreApplication::translate("qel::TNodeWindowParts", "Nothing loaded: %1")
        .arg(QString::fromStdString(report.Refused));
  const auto count = [](std::size_t n) { return QString::number(n); };
  // The pieces are appended in a fixed order. For example, 3 tables, 1 failed and 2 skipped after
  // a cancel give "3 tables loaded, 1 failed, 2 not asked for (cancelled) - see the log". A load
  // with no tables still reads "0 tables loaded".
  QString text = report.Tables.size() == 1
                     ? QCoreApplication::translate("qel::TNodeWindowParts", "1 table loaded")
                     : QCoreApplication::translate("qel::TNodeWindowParts", "%1 tables loaded")
                           .arg(count(report.Tables.size()));
  if (!report.Failed.empty())
    text +=
        QCoreApplication::translate("qel::TNodeWindowParts", ", %1 failed").arg(count(report.Failed.size()));
  if (!report.Damaged.empty())
    text += QCoreApplication::translate("qel::TNodeWindowParts", ", %1 unreadable (empty page)")
                .arg(count(report.Damaged.size()));
  if (report.Cancelled)
    text += QCoreApplication::translate("qel::TNodeWindowParts", ", %1 not asked for (cancelled)")
                .arg(count(report.Skipped.size()));
  if (!report.Failed.empty() || !report.Damaged.empty())
    text += QCoreApplication::translate("qel::TNodeWindowParts", " - see the log");
  return text;
}

bool TNodeWindowParts::Busy() const {
  // An idle runner returns false without touching the status bar.
  if (!Runner->Busy()) return false;
  ShowStatus(
      QCoreApplication::translate("qel::TNodeWindowParts",
                                  "Another action of this window is running: wait for it or cancel it"),
      true);
  return true;
}

}  // namespace qel
