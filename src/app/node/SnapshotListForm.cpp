/*
 * Shows a node's snapshots in a five-column tree, one row per entry in the order given, and
 * returns the folder of the row the user loads. Each row keeps its folder in the Time column's
 * user data. accept reads that into FChosen, which ChosenFolder returns. An empty list swaps the
 * tree for an explanatory label and leaves Load disabled.
 */
#include "app/node/SnapshotListForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qel {
namespace {

// These are the column indexes; scFolder is last, which the resize loop relies on.
enum TColumn { scTime, scAction, scTables, scRows, scFolder };

}  // namespace

// Turns a stamp of the shape dddd-dd-dd_dd-dd-dd into "dddd-dd-dd dd:dd:dd", showing an optional
// trailing _n as " (n)". Any other text is returned unchanged.
QString TSnapshotListForm::TimeText(const QString& stamp) {
  static const QRegularExpression shape(
      QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})_(\\d{2})-(\\d{2})-(\\d{2})(?:_(\\d+))?$"));
  const QRegularExpressionMatch m = shape.match(stamp);
  if (!m.hasMatch()) return stamp;
  QString text =
      QStringLiteral("%1 %2:%3:%4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
  if (!m.captured(5).isEmpty()) text += QStringLiteral(" (%1)").arg(m.captured(5));
  return text;
}

TSnapshotListForm::TSnapshotListForm(const std::vector<TSnapshotInfo>& list, QWidget* parent)
    : QDialog(parent),
      FList(new QTreeWidget(this)),
      FEmpty(new QLabel(tr("No snapshots of this node yet (they are taken before every write)"), this)),
      FLoad(new QPushButton(tr("&Load"), this)),
      FCancel(new QPushButton(tr("Cancel"), this)) {
  setObjectName(QStringLiteral("SnapshotListForm"));
  setWindowTitle(tr("Load settings from snapshot..."));
  setModal(true);

  FList->setObjectName(QStringLiteral("SnapshotList"));
  FList->setColumnCount(5);
  FList->setHeaderLabels({tr("Time"), tr("Action"), tr("Tables"), tr("Rows"), tr("Folder")});
  FList->setRootIsDecorated(false);
  FList->setUniformRowHeights(true);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setAllColumnsShowFocus(true);
  for (const TSnapshotInfo& info : list) {
    int tables = 0;
    QStringList parts;
    for (const auto& [table, rows] : info.Tables) {
      const QString name = QString::fromStdString(table);
      // A negative row count marks a table the snapshot does not hold: it is listed in the tooltip
      // but not counted. For example, A with 10 rows and B with -1 give Tables 1 and a tooltip of
      // "A: 10" above "B: not held".
      if (rows < 0) {
        parts << tr("%1: not held").arg(name);
        continue;
      }
      ++tables;
      parts << QStringLiteral("%1: %2").arg(name).arg(rows);
    }
    auto* item = new QTreeWidgetItem(FList);
    item->setText(scTime, TimeText(QString::fromStdString(info.Time)));
    item->setText(scAction, QString::fromStdString(info.Action));
    item->setText(scTables, QString::number(tables));
    item->setText(scRows, QString::number(info.TotalRows()));
    item->setText(scFolder, QString::fromStdString(info.Folder));
    // The folder is stored as data as well as text, so accept does not depend on what the column
    // shows.
    item->setData(scTime, Qt::UserRole, QString::fromStdString(info.Folder));
    item->setTextAlignment(scTables, Qt::AlignRight);
    item->setTextAlignment(scRows, Qt::AlignRight);
    item->setToolTip(scTables, parts.join(QLatin1Char('\n')));
    item->setToolTip(scFolder, QString::fromStdString(info.Folder));
    QString tip = tr("Taken before \"%1\"").arg(QString::fromStdString(info.Action));
    if (!info.URL.empty()) tip += tr(" on %1").arg(QString::fromStdString(info.URL));
    item->setToolTip(scTime, tip);
    item->setToolTip(scAction, tip);
  }
  // The folder column is left at its default width rather than sized to its paths.
  for (int c = 0; c < scFolder; ++c) FList->resizeColumnToContents(c);

  FEmpty->setObjectName(QStringLiteral("NoSnapshots"));
  FEmpty->setAlignment(Qt::AlignCenter);
  FEmpty->setWordWrap(true);
  const bool none = list.empty();
  FList->setVisible(!none);
  FEmpty->setVisible(none);

  FLoad->setObjectName(QStringLiteral("BtnLoad"));
  FLoad->setToolTip(tr("Fill the window with this snapshot's tables; nothing is sent"));
  FCancel->setObjectName(QStringLiteral("BtnCancel"));
  FLoad->setDefault(true);
  FCancel->setAutoDefault(false);
  connect(FLoad, &QPushButton::clicked, this, &TSnapshotListForm::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double-click goes through accept, which reads the current item.
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  // Load is enabled exactly while some row is current.
  connect(FList, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { FLoad->setEnabled(item != nullptr); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FLoad);
  buttons->addWidget(FCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FList, 1);
  layout->addWidget(FEmpty, 1);
  layout->addLayout(buttons);
  resize(760, 380);

  // Load is disabled first. Selecting the first row below fires currentItemChanged and enables it,
  // so only an empty list leaves it off.
  FLoad->setEnabled(false);
  if (!none) {
    FList->setCurrentItem(FList->topLevelItem(0));
    FList->setFocus(Qt::OtherFocusReason);
  }
}

void TSnapshotListForm::accept() {
  const QTreeWidgetItem* item = FList->currentItem();
  if (item == nullptr) return;  // Enter in an empty list chooses nothing
  // The folder comes from the Time column's user data set in the constructor.
  FChosen = item->data(scTime, Qt::UserRole).toString();
  QDialog::accept();
}

}  // namespace qel
