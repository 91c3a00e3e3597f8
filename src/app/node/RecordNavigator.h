// TRecordNavigator: the record buttons of the node window (first, prior, next, last, insert, delete, edit,
// post, cancel), bound to the table page the user sees; their enabled states follow that table. UI thread
// only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;

namespace qel {

class TTablePage;

class TRecordNavigator : public QObject {
  Q_OBJECT

 public:
  enum TButton { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbCount };

  explicit TRecordNavigator(QObject* parent = nullptr);

  // The buttons in the order above, for a tool bar.
  const QList<QAction*>& Actions() const { return FActions; }
  QAction* Action(TButton button) const { return FActions.at(button); }
  // Works on page from now on (nullptr: no table, every button disabled).
  void Bind(TTablePage* page);
  TTablePage* Page() const { return FPage; }
  // Off while the window runs an action; on again restores the states the table gives.
  void SetEnabled(bool enabled);
  void UpdateStates();

 signals:
  // A button's operation failed; message says why.
  void Failed(const QString& message);

 private:
  void Do(TButton button);

  QList<QAction*> FActions;
  QPointer<TTablePage> FPage;
  QList<QMetaObject::Connection> FBindings;
  bool FEnabled = true;
};

}  // namespace qel
