// The node window's "Check Mapping" and its report window, offscreen, over the demo master loaded from the
// stand-in Common Server.
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "CsSim.h"
#include "DemoNodes.h"
#include "app/JobRunner.h"
#include "app/node/FormCheckMapping.h"
#include "app/node/StructForm.h"
#include "app/node/TablePage.h"
#include "logging/Log.h"
#include "protocol/QEL8Client.h"
#include "store/SQLiteDB.h"
#include "support/TempDir.h"

namespace qel {

// Drives TStructForm against the simulated Common Server and reads the Check Mapping report it
// opens.
class MappingCheckWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void reportWindowShowsTheCheckOfWhatTheGridsHold() {
    test::TTempDir dir;
    // The log is opened under the temp dir and closed by DoneLog at the end of the slot.
    InitLogIn("log_Client", dir.Path() + "Logs");
    EnsureLock(SettingsLock());
    sim::TCsSim server(sim::DemoConfig(dir.File("demo")));
    server.Start();
    TQEL8Client client;
    client.SetIGUID("{11111111-2222-3333-4444-555555555555}");
    client.SetTimeouts(10000, 10000, 10000);

    QWidget main;
    main.resize(1200, 900);
    auto* window = new TStructForm(&client, &main);
    // ServiceData names the node the window loads: the demo master's GUID and name.
    window->ServiceData = std::make_shared<TQEL_ServiceData>();
    window->ServiceData->FSGUID = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}";
    window->ServiceData->FSName = "MASTER_Moscow";
    window->SetCommonServerURL(QString::fromStdString(server.URL()));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The load runs on the window's job runner, so the test polls Busy() for up to 20 seconds
    // instead of returning at once.
    window->LoadFromServerClick();
    QVERIFY(QTest::qWaitFor([&] { return !window->Runner().Busy(); }, 20000));
    // The demo master loads as 15 tabs, one per table.
    QCOMPARE(window->Pages()->count(), 15);

    // Triggers the action, then polls for a visible TFormCheckMapping child; if several exist, the
    // last visible one wins, and nullptr comes back if none appears before qWaitFor's default
    // timeout.
    const auto openReport = [&]() -> TFormCheckMapping* {
      window->CheckMappingAction()->trigger();
      TFormCheckMapping* form = nullptr;
      (void)QTest::qWaitFor([&] {
        for (auto* f : window->findChildren<TFormCheckMapping*>()) {
          if (f->isVisible()) form = f;
        }
        return form != nullptr;
      });
      return form;
    };
    QVERIFY(window->CheckMappingAction()->isEnabled());
    TFormCheckMapping* form = openReport();
    QVERIFY(form != nullptr);
    QCOMPARE(form->windowTitle(), QStringLiteral("Check mapping..."));
    QCOMPARE(form->size(), QSize(624, 432));
    QVERIFY(form->isModal());
    // The report is compared exactly: six [GOOD] lines, each ending in a newline.
    QCOMPARE(form->MemoErrorList()->toPlainText(),
             QStringLiteral("[GOOD] Count QEL tables - true\n[GOOD] Self type - MASTER\n"
                            "[GOOD] Transact count - 2048\n[GOOD] Table \"VERSIONS\" - true\n"
                            "[GOOD] Table \"MASTER_CONNECTIONS\" - true\n"
                            "[GOOD] Table \"DB_CONNECTIONS\" - true\n"));
    QVERIFY(form->MemoErrorList()->isReadOnly());
    QCOMPARE(form->MemoErrorList()->font().pixelSize(), 13);
    QCOMPARE(form->MemoErrorList()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form->MemoErrorList()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The report must be centred on the main window to within 2 pixels of Manhattan distance.
    QVERIFY((form->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <= 2);
    QCOMPARE(form->BtnOk()->text(), QStringLiteral("Ok!"));
    // QPointer turns null only when the form is deleted, so the wait checks that closing destroys
    // the report and does not just hide it.
    QPointer<TFormCheckMapping> closing = form;
    QTest::mouseClick(form->BtnOk(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return closing == nullptr; }));

    // A value still in the grid's cell editor is checked as the grid shows it.
    TTablePage* db = nullptr;
    // The page is found by its tab text, so the test does not depend on tab order.
    for (int i = 0; i < window->Pages()->count(); ++i) {
      if (window->Pages()->tabText(i) == QStringLiteral("DB_CONNECTIONS")) db = window->Page(i);
    }
    QVERIFY(db != nullptr);
    window->Pages()->setCurrentWidget(db);
    int active = -1;
    // Finds the ACTIVE column by header; if the header were missing, active would stay -1 and the
    // index below would be invalid.
    for (int c = 0; c < db->model()->columnCount(); ++c) {
      if (db->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("ACTIVE")) active = c;
    }
    const QModelIndex cell = db->model()->index(0, active);
    db->setCurrentIndex(cell);
    db->edit(cell);
    QLineEdit* editor = nullptr;
    for (auto* e : db->viewport()->findChildren<QLineEdit*>()) {
      if (e->isVisible()) editor = e;
    }
    QVERIFY(editor != nullptr);
    // The text is left in the editor and never committed, so the report has to read what the grid
    // shows, not what the table holds.
    editor->setText(QStringLiteral("0"));
    form = openReport();
    QVERIFY(form != nullptr);
    QVERIFY(form->MemoErrorList()->toPlainText().endsWith(
        QStringLiteral("[WARNING] Table \"DB_CONNECTIONS\" - Connection is closed! GUID - "
                       "{E2000000-0000-4000-8000-000000000001}\n")));
    // A [WARNING] line in the report does not put the window's status into an error state.
    QVERIFY(!window->StatusIsError());
    // Enter in the report closes it: the text area does not keep the key.
    closing = form;
    QTest::keyClick(form->MemoErrorList(), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return closing == nullptr; }));

    // Stops the simulated server before the log is closed.
    server.Stop();
    DoneLog();
  }
};

}  // namespace qel

QTEST_MAIN(qel::MappingCheckWindowTest)
#include "MappingCheckWindowTest.moc"
