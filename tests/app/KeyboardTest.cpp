// The program driven by the keyboard alone, offscreen against the demo Common Server: the browser's arrows
// and Return, the node window's F5, Ctrl+S and Ctrl+W, the log filter's Ctrl+L, the menus' accelerators and
// F10, and every dialog walked with Tab and left with Escape.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "DemoProgram.h"
#include "app/AboutForm.h"
#include "app/AddCSForm.h"
#include "app/LogForm.h"
#include "app/SelectGroupForm.h"
#include "app/ServerLabel.h"
#include "app/node/AddMasterForm.h"
#include "app/node/AddSQLForm.h"
#include "app/node/CompareForm.h"
#include "app/node/ConnectionStringForm.h"
#include "app/node/FormCheckMapping.h"
#include "app/node/NodePickerForm.h"
#include "app/node/SlaveServerForm.h"
#include "app/node/SnapshotListForm.h"
#include "app/node/TablePage.h"
#include "app/node/WritePreviewForm.h"
#include "editor/WritePreview.h"
#include "logging/Log.h"
#include "protocol/CommonServerRegistry.h"
#include "protocol/QEL8Client.h"

namespace qel {
namespace {

using test::TDemoProgram;

QWidget* Focus() {
  return QApplication::focusWidget();
}

void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = Focus();
  QVERIFY2(target != nullptr, "no widget has the keyboard focus");
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// Gives w the focus in an active window, as after the user clicked it (a closed message box or menu leaves no
// window active offscreen).
void FocusOn(QWidget* w) {
  w->window()->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w->window()));
  w->setFocus();
}

// Whether b comes after a when a dialog is read line by line, left to right: b on a lower line, or on the
// same line further right.
bool ReadsAfter(const QRect& a, const QRect& b) {
  const bool sameLine = b.top() < a.bottom() && b.bottom() > a.top();
  if (sameLine) return b.center().x() > a.center().x();
  return b.top() >= a.bottom() - 2;
}

QRect GlobalRect(const QWidget* w) {
  return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString Describe(const QWidget* w) {
  QString text;
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
  return QStringLiteral("%1 \"%2\" %3 at %4,%5")
      .arg(QString::fromLatin1(w->metaObject()->className()), text, w->objectName())
      .arg(GlobalRect(w).x())
      .arg(GlobalRect(w).y());
}

// Shows dialog, walks its focus chain with Tab and returns the widgets in the order Tab reached them,
// starting at the one read first; an empty list (after a failure) when Tab never came back round.
QList<QWidget*> TabChain(QDialog* dialog) {
  dialog->show();
  dialog->activateWindow();
  if (!QTest::qWaitForWindowActive(dialog)) return {};
  QWidget* first = Focus();
  if (first == nullptr || first->window() != dialog) {
    QTest::keyClick(dialog, Qt::Key_Tab);
    first = Focus();
  }
  QList<QWidget*> chain{first};
  for (int i = 0; i < 80; ++i) {
    QTest::keyClick(Focus(), Qt::Key_Tab);
    QWidget* next = Focus();
    if (next == first) break;
    if (next == nullptr || next->window() != dialog || chain.contains(next)) return {};
    chain << next;
  }
  // Start where a reader starts: the top left widget of the chain.
  qsizetype start = 0;
  for (qsizetype i = 1; i < chain.size(); ++i) {
    if (!ReadsAfter(GlobalRect(chain[start]), GlobalRect(chain[i]))) start = i;
  }
  QList<QWidget*> ordered = chain.mid(start) + chain.first(start);
  return ordered;
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void browserArrowsMoveWithoutLoadingAndReturnOpens() {
    TDemoProgram program;
    // A second server that does not answer: arrowing onto it must not try it.
    AddCommonServer(program.form->Client(), "http://127.0.0.1:1/soap/VYLCommonWS");
    TListStructForm* browser = program.form->ListStructForm();
    browser->Init();
    program.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.form.get()));
    QTreeWidget* tree = browser->StructTree();
    QTreeWidgetItem* demo = tree->topLevelItem(0);
    QTreeWidgetItem* dead = tree->topLevelItem(1);
    tree->setFocus();
    tree->setCurrentItem(demo, 0, QItemSelectionModel::NoUpdate);
    program.server->ClearRequests();

    Press(Qt::Key_Down);
    QCOMPARE(tree->currentItem(), dead);
    QVERIFY(dead->isSelected());
    Press(Qt::Key_Up);
    QCOMPARE(tree->currentItem(), demo);
    QTest::qWait(50);
    for (QTreeWidgetItem* server : {demo, dead}) {
      QVERIFY(!server->isExpanded());
      QCOMPARE(TListStructForm::StateOf(server), TListStructForm::TServerState::ssNotLoaded);
    }
    QVERIFY(!program.form->Jobs().Busy());
    QVERIFY(program.server->Requests().empty());

    // Right expands and so loads; the arrows then go through the nodes without opening any.
    Press(Qt::Key_Right);
    QVERIFY(demo->isExpanded());
    QTRY_COMPARE(TListStructForm::StateOf(demo), TListStructForm::TServerState::ssLoaded);
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    QCOMPARE(tree->currentItem(), demo->child(1));
    for (QMdiSubWindow* sub : program.form->MdiArea()->subWindowList())
      QVERIFY(qobject_cast<TStructForm*>(sub->widget()) == nullptr);

    Press(Qt::Key_Return);
    auto* window = qobject_cast<TStructForm*>(program.form->MdiArea()->activeSubWindow()->widget());
    QVERIFY(window != nullptr);
    QCOMPARE(window->Title(), demo->child(1)->text(0));

    // Return on a server opens or closes it.
    tree->setFocus();
    tree->setCurrentItem(demo);
    Press(Qt::Key_Return);
    QVERIFY(!demo->isExpanded());
  }

  void nodeWindowKeysGoTheButtonsWay() {
    TDemoProgram program({}, false, true);
    program.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.form.get()));
    TStructForm* window = program.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QStringList previews;
    window->ShowPreview = [&](const QString& action, const QString&, const TWritePreview&, const TNodeTables&,
                              const TNodeTables&, std::function<void(bool)> answer) {
      previews << action;
      answer(false);
    };
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(window->LoadFromServerButton()),
                                    static_cast<QAbstractButton*>(window->SaveButton())})
      QVERIFY2(button->toolTip().contains(QLatin1Char('(')), qPrintable(button->toolTip()));
    QVERIFY(window->LoadFromServerButton()->toolTip().contains(QStringLiteral("F5")));
    QVERIFY(window->SaveButton()->toolTip().contains(QStringLiteral("Ctrl+S")));

    program.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.form.get()));
    window->Pages()->setFocus();
    Press(Qt::Key_F5);
    QVERIFY(TDemoProgram::Idle(window));
    QVERIFY(window->Pages()->count() > 0);

    // An edit: F5 asks before dropping it, and No keeps it.
    TMemDataWithXML* mapping = window->Tables().FindTable("MAPPING");
    QVERIFY(mapping != nullptr);
    mapping->First();
    mapping->Edit();
    mapping->SetAsString("SOURCE_FIELD", "EDITED_BY_KEYBOARD");
    mapping->Post();
    QVERIFY(window->HasUnsentEdits());
    TTablePage* page = window->Page(window->Pages()->currentIndex());
    FocusOn(page);
    Press(Qt::Key_F5);
    QMessageBox* question = TDemoProgram::VisibleBox(window, QStringLiteral("DiscardQuestion"));
    QVERIFY(question != nullptr);
    question->button(QMessageBox::No)->click();
    QVERIFY(window->HasUnsentEdits());

    // The main window's Edit menu holds the actions of the grid in front, and they act on that grid.
    QMenu* editMenu = program.form->menuBar()->findChild<QMenu*>(QStringLiteral("EditMenu"));
    QVERIFY(editMenu != nullptr);
    const auto editItems = [&] {
      emit editMenu->aboutToShow();
      QMap<QString, QAction*> items;
      // Every entry has its accelerator, and no two share one.
      QSet<QChar> keys;
      for (QAction* a : editMenu->actions()) {
        if (a->isSeparator()) continue;
        const qsizetype amp = a->text().indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= a->text().size()) {
          QTest::qFail(qPrintable(QStringLiteral("no accelerator: ") + a->text()), __FILE__, __LINE__);
          continue;
        }
        const QChar key = a->text().at(amp + 1).toLower();
        if (keys.contains(key))
          QTest::qFail(qPrintable(QStringLiteral("accelerator taken twice: ") + a->text()), __FILE__,
                       __LINE__);
        keys.insert(key);
        items.insert(QString(a->text()).remove(QLatin1Char('&')), a);
      }
      return items;
    };
    for (int i = 0; i < window->Pages()->count(); ++i)
      if (window->Pages()->tabText(i).startsWith(QStringLiteral("MAPPING")))
        window->Pages()->setCurrentIndex(i);
    auto items = editItems();
    for (const char* name : {"Copy", "Paste", "Paste as new rows", "Redo", "Revert table", "Find..."})
      QVERIFY2(items.contains(QString::fromLatin1(name)), qPrintable(QStringList(items.keys()).join(", ")));
    QVERIFY(items.contains(QStringLiteral("Undo cell edit")) &&
            items[QStringLiteral("Undo cell edit")]->isEnabled());
    const auto firstSource = [&] {
      return QString::fromStdString(mapping->CellText(0, mapping->FieldIndex("SOURCE_FIELD")));
    };
    items[QStringLiteral("Undo cell edit")]->trigger();
    QVERIFY(firstSource() != QStringLiteral("EDITED_BY_KEYBOARD"));
    items = editItems();
    QVERIFY(items.contains(QStringLiteral("Redo cell edit")));
    items[QStringLiteral("Redo cell edit")]->trigger();
    QCOMPARE(firstSource(), QStringLiteral("EDITED_BY_KEYBOARD"));
    window->Pages()->setCurrentIndex(0);
    QVERIFY(editItems().contains(QStringLiteral("Undo")));  // that page's own history: nothing to undo

    // Ctrl+S goes through the preview, as the button does; declining it sends nothing.
    program.server->ClearRequests();
    FocusOn(page);
    Press(Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(previews, QStringList{QStringLiteral("Save settings on server")});
    QVERIFY(TDemoProgram::Idle(window));
    for (const auto& request : program.server->Requests()) QCOMPARE(request.Action, caRead);
    QVERIFY(window->StatusText().contains(QStringLiteral("preview was cancelled")));
    QVERIFY(window->HasUnsentEdits());

    // Ctrl+W closes the window, after the same question as its close button.
    QPointer<TStructForm> guard(window);
    FocusOn(page);
    Press(Qt::Key_W, Qt::ControlModifier);
    question = TDemoProgram::VisibleBox(window, QStringLiteral("DiscardQuestion"));
    QVERIFY(question != nullptr);
    question->button(QMessageBox::Yes)->click();
    QTRY_VERIFY(guard.isNull());
  }

  void menusAndLogFilterAnswerTheirKeys() {
    TDemoProgram program;
    program.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(program.form.get()));
    QMenuBar* bar = program.form->menuBar();
    QStringList accelerated;
    for (QAction* menu : bar->actions()) {
      QVERIFY2(menu->text().contains(QLatin1Char('&')), qPrintable(menu->text()));
      if (QMenu* items = menu->menu()) {
        for (QAction* item : items->actions())
          QVERIFY2(item->isSeparator() || item->text().contains(QLatin1Char('&')), qPrintable(item->text()));
      }
    }
    for (const QString& button :
         {QStringLiteral("Add CS"), QStringLiteral("Delete CS"), QStringLiteral("Group settings")}) {
      bool found = false;
      for (QAbstractButton* b : program.form->findChildren<QAbstractButton*>()) {
        if (b->text().remove(QLatin1Char('&')) == button) found = b->text().contains(QLatin1Char('&'));
      }
      QVERIFY2(found, qPrintable(button));
    }

    WriteLog(0, "keyboard test marker", 0);
    QPlainTextEdit* memo = program.form->LogForm()->LogMemo();
    QTRY_VERIFY(memo->toPlainText().contains(QStringLiteral("keyboard test marker")));
    const qsizetype allLines = memo->toPlainText().trimmed().count(QLatin1Char('\n')) + 1;
    QVERIFY(allLines > 1);
    FocusOn(program.form->ListStructForm()->StructTree());
    Press(Qt::Key_L, Qt::ControlModifier);
    QLineEdit* filter = program.form->LogForm()->FilterField();
    QCOMPARE(Focus(), filter);
    QTest::keyClicks(filter, "TEST MARKER");  // any letter case
    const QStringList shown = memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().contains(QStringLiteral("keyboard test marker")));
    filter->clear();
    QCOMPARE(memo->toPlainText().trimmed().count(QLatin1Char('\n')) + 1, allLines);

    // Last: offscreen, a closed menu leaves no window active.
    FocusOn(program.form->ListStructForm()->StructTree());
    Press(Qt::Key_F10);
    QTRY_VERIFY(bar->activeAction() != nullptr && bar->activeAction()->menu() != nullptr &&
                bar->activeAction()->menu()->isVisible());
    QCOMPARE(bar->activeAction(), bar->actions().constFirst());
    QTest::keyClick(bar->activeAction()->menu(), Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_VERIFY(bar->activeAction() == nullptr || !bar->activeAction()->menu()->isVisible());
  }

  // Each dialog: Tab reaches its widgets in the order they are read, Escape cancels it, and no button that
  // writes to a node is its default.
  void everyDialogWalksInReadingOrderAndEscapes() {
    TDemoProgram program;
    TQEL8Client& client = program.form->Client();
    const QString url = QString::fromStdString(program.server->URL());
    TNodeTables live;
    TNodeTables outgoing;
    const TWritePreview preview = PreviewWrite(nullptr, live, outgoing);
    // The compare window with one table that differs, so that its list and copy buttons take part.
    const auto oneRow = [](const char* value) {
      auto table = std::make_unique<TMemDataWithXML>();
      table->AddField({"SOURCE_FIELD", TFieldType::ftString, 20, 0});
      table->Open();
      table->Append();
      table->SetAsString(1, value);
      table->Post();
      return table;
    };
    TNodeTables compareHere;
    compareHere.Add("MAPPING", oneRow("here"));
    struct TCase {
      const char* Name;
      std::function<QDialog*()> Make;
      QStringList Writers;  // buttons that send something: never the default
    };
    const std::vector<TCase> cases = {
        {"Add CS", [&] { return new TAddCSForm(client, program.form.get()); }, {}},
        {"Label and protection", [&] { return new TServerLabelForm(client, url, program.form.get()); }, {}},
        {"About", [&] { return new TAboutForm(program.form.get()); }, {}},
        {"Master connection", [&] { return new TAddMasterForm(program.form.get()); }, {}},
        {"MS SQL connection", [&] { return new TAddSQLForm(program.form.get()); }, {}},
        {"Slave server", [&] { return new TSlaveServerForm(program.form.get()); }, {}},
        {"Connection string", [&] { return new TConnectionStringForm({}, program.form.get()); }, {}},
        {"Check mapping", [&] { return new TFormCheckMapping(program.form.get()); }, {}},
        {"Snapshots", [&] { return new TSnapshotListForm({}, program.form.get()); }, {}},
        {"Node picker",
         [&] { return new TNodePickerForm(client, {url}, program.form->Jobs(), program.form.get()); },
         {}},
        {"Write preview",
         [&] {
           return new TWritePreviewForm(QStringLiteral("Save settings on server"),
                                        QStringLiteral("SLAVE_Kazan"), preview, live, outgoing,
                                        program.form.get());
         },
         {QStringLiteral("Write")}},
        {"Compare",
         [&] {
           auto other = std::make_unique<TNodeTables>();
           other->Add("MAPPING", oneRow("there"));
           return new TCompareForm(compareHere, std::move(other), QStringLiteral("this window"),
                                   QStringLiteral("snapshot"), program.form.get());
         },
         {QStringLiteral("Copy")}},
        {"Protected write",
         [&] {
           TServerLabel label;
           label.Text = QStringLiteral("PROD");
           label.Protected = true;
           return new TProtectedWriteDialog(label, QStringLiteral("Save settings"),
                                            {QStringLiteral("SLAVE_Kazan")}, program.form.get());
         },
         {QStringLiteral("Save settings")}},
        {"Group settings",
         [&] {
           TSelectGroupForm* group = program.form->SelectGroupForm();
           group->PrepareList(url);
           return static_cast<QDialog*>(group);
         },
         {QStringLiteral("Start"), QStringLiteral("Stop")}},
    };
    for (const TCase& c : cases) {
      QDialog* dialog = c.Make();
      const QList<QWidget*> chain = TabChain(dialog);
      QVERIFY2(chain.size() >= 1, c.Name);
      qInfo("%s: %d widgets take Tab", c.Name, static_cast<int>(chain.size()));
      for (qsizetype i = 1; i < chain.size(); ++i) {
        QVERIFY2(
            ReadsAfter(GlobalRect(chain[i - 1]), GlobalRect(chain[i])),
            qPrintable(QStringLiteral("%1: %2 before %3")
                           .arg(QString::fromLatin1(c.Name), Describe(chain[i - 1]), Describe(chain[i]))));
      }
      for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (!button->isDefault()) continue;
        const QString text = button->text().remove(QLatin1Char('&'));
        for (const QString& writer : c.Writers)
          QVERIFY2(!text.startsWith(writer), qPrintable(QStringLiteral("%1: default %2").arg(c.Name, text)));
      }
      Press(Qt::Key_Escape);
      QTRY_VERIFY2(!dialog->isVisible(), c.Name);
      QCOMPARE(dialog->result(), int(QDialog::Rejected));
      if (dialog != program.form->SelectGroupForm()) delete dialog;
      QTRY_VERIFY(!program.form->Jobs().Busy());
    }
  }
};

}  // namespace qel

QTEST_MAIN(qel::KeyboardTest)
#include "KeyboardTest.moc"
