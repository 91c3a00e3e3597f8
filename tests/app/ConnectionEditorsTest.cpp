// The node window's connection editors, offscreen, against the stand-in Common Server with the demo
// installation, whose master greets on the stand-in's greeting port.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include "CsSim.h"
#include "DemoNodes.h"
#include "DemoProgram.h"
#include "GreetingServer.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/node/AddMasterForm.h"
#include "app/node/AddSQLForm.h"
#include "app/node/ConnectionStringForm.h"
#include "app/node/SlaveServerForm.h"
#include "app/node/StructForm.h"
#include "app/node/TablePage.h"
#include "editor/HostPort.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "store/ScramblePassword.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// The demo's database password, as its settings files hold it (scrambled with the built-in key).
const QString kDemoPassword = QStringLiteral("Demo-Only-Pa55");

// The demo program whose master answers master tests.
struct TDemo : test::TDemoProgram {
  // The extra text is added to the INI, which lets a test set options such as a scramble key.
  explicit TDemo(const std::string& iniExtra = {}) : test::TDemoProgram(iniExtra, true) {}
  // Opens the master's node window through the browser and loads its tables.
  TStructForm* OpenMaster() {
    // The window is opened by node name through the browser, then its tables are loaded.
    TStructForm* window = Open(QStringLiteral("MASTER_Moscow"));
    if (window == nullptr || !Load(window)) return nullptr;
    // Anything other than all 15 pages gives nullptr, so every caller's QVERIFY fails early.
    return window->Pages()->count() == 15 ? window : nullptr;
  }
  // Joins the current log file's lines with newlines, so tests can search the whole log for a
  // text.
  std::string LogText() const {
    std::string all;
    for (const auto& line : ReadAllLines(AppLog()->CurrentFileName())) all += line + "\n";
    return all;
  }
};

// Finds a popup menu entry by its exact text; nullptr if there is none.
QAction* Entry(TStructForm* window, const QString& text) {
  for (QAction* action : window->PopupMenu()->actions())
    if (action->text() == text) return action;
  return nullptr;
}

// Selects the tab whose text matches; if several match the last one wins, and with no match the
// page stays.
void ShowPage(TStructForm* window, const QString& name) {
  for (int i = 0; i < window->Pages()->count(); ++i)
    if (window->Pages()->tabText(i) == name) window->Pages()->setCurrentIndex(i);
}

// The named table must exist in the window, since the result of FindTable is dereferenced.
TMemDataWithXML& TableOf(TStructForm* window, const char* name) {
  return *window->Tables().FindTable(name);
}

// Every cell of the table as text, row by row.
QStringList Cells(const TMemData& table) {
  QStringList out;
  for (int r = 0; r < table.RecordCount(); ++r)
    for (int c = 1; c < table.FieldCount(); ++c) out << QString::fromStdString(table.CellText(r, c));
  return out;
}

using test::TDemoProgram;
// The message box the window or a dialog shows now (objectName as the window or the dialog names it).
QMessageBox* VisibleBox(QObject* owner, const QString& name) {
  return TDemoProgram::VisibleBox(owner, name);
}

// Returns the first visible child dialog of the type. Dialogs closed earlier can remain children,
// so hidden ones are skipped.
template <class TForm>
TForm* OpenDialog(TStructForm* window) {
  for (TForm* form : window->findChildren<TForm*>())
    if (form->isVisible()) return form;
  return nullptr;
}

// Looks up a line edit by its objectName, as the dialogs name their fields.
QLineEdit* Field(QWidget* dialog, const char* name) {
  return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

}  // namespace

class ConnectionEditorsTest : public QObject {
  Q_OBJECT

 private slots:
  // The dialogs trim a host through the editor's rule, which must take off exactly what the field's own
  // QString::trimmed would: every code point alone at both ends, and doubled with nothing between.
  void hostTrimmingMatchesQt() {
    // Every Unicode code point is tried except the surrogate range, since a lone surrogate has no
    // UTF-8 form.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      const QString c = QString::fromUcs4(&cp, 1);
      // Each code point is tried around a letter and doubled with nothing between; both must trim
      // exactly as QString::trimmed does.
      for (const QString& text : {c + QStringLiteral("h") + c, c + c}) {
        // The text goes to UTF-8, through TrimWhiteSpace, and back, so any mismatch in the
        // byte-level rule shows up.
        const QString ours = QString::fromStdString(std::string(TrimWhiteSpace(text.toStdString())));
        if (ours != text.trimmed())
          QFAIL(qPrintable(QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0'))));
      }
    }
  }

  void editorOnAnotherPageOnlyAsksForItsPage() {
    TDemo demo;
    TStructForm* window = demo.OpenMaster();
    QVERIFY(window != nullptr);
    // Each case gives an editor's menu entry, a page it does not belong to, and the message it
    // must show there.
    const struct {
      QString Entry, Wrong, Message;
    } cases[] = {
        {QStringLiteral("Edit master server connection"), QStringLiteral("DB_CONNECTIONS"),
         QStringLiteral("Please, select \"MASTER_CONNECTIONS\" page!")},
        {QStringLiteral("Edit slave servers settings"), QStringLiteral("MASTER_CONNECTIONS"),
         QStringLiteral("Please, select \"SLAVES\" page!")},
        {QStringLiteral("Edit MS SQL connections"), QStringLiteral("SLAVES"),
         QStringLiteral("Please, select \"DB_CONNECTIONS\" page!")},
    };
    for (const auto& c : cases) {
      ShowPage(window, c.Wrong);
      QAction* entry = Entry(window, c.Entry);
      QVERIFY(entry != nullptr && entry->isEnabled());
      entry->trigger();
      QMessageBox* box = VisibleBox(window, QStringLiteral("ConnectionEditorMessage"));
      QVERIFY2(box != nullptr, qPrintable(c.Entry));
      QCOMPARE(box->text(), c.Message);
      // No TConnectionDialog is created when the page is wrong; the three editors are found by
      // this type.
      QVERIFY(window->findChildren<TConnectionDialog*>().isEmpty());
      box->accept();
    }

    // While a job of the window runs, the editors are off.
    window->LoadFromServerClick();
    QVERIFY(window->Runner().Busy());
    QVERIFY(!Entry(window, QStringLiteral("Edit master server connection"))->isEnabled());
    QVERIFY(!Entry(window, QStringLiteral("Edit MS SQL connections"))->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return !window->Runner().Busy(); }, 20000));
    QVERIFY(Entry(window, QStringLiteral("Edit slave servers settings"))->isEnabled());
  }

  void cancelLeavesTheRowAsItWas() {
    TDemo demo;
    TStructForm* window = demo.OpenMaster();
    QVERIFY(window != nullptr);
    // Each editor gets one field changed and its Active box toggled before Cancel.
    const struct {
      QString Entry;
      const char* Table;
      const char* Field;
    } cases[] = {{QStringLiteral("Edit master server connection"), "MASTER_CONNECTIONS", "edtHost"},
                 {QStringLiteral("Edit slave servers settings"), "SLAVES", "EdtName"},
                 {QStringLiteral("Edit MS SQL connections"), "DB_CONNECTIONS", "edtUserPassword"}};
    for (const auto& c : cases) {
      ShowPage(window, QString::fromLatin1(c.Table));
      const QStringList before = Cells(TableOf(window, c.Table));
      Entry(window, c.Entry)->trigger();
      auto* dialog = OpenDialog<TConnectionDialog>(window);
      QVERIFY2(dialog != nullptr, c.Table);
      Field(dialog, c.Field)->setText(QStringLiteral("changed"));
      dialog->findChild<QCheckBox*>(QStringLiteral("CbActiveServer"))->toggle();
      dialog->CancelButton()->click();
      QVERIFY(!dialog->isVisible());
      QCOMPARE(Cells(TableOf(window, c.Table)), before);
      // Cancel must leave both the cells and the table's change count untouched.
      QCOMPARE(TableOf(window, c.Table).CountChange(), 0);
    }
    QVERIFY(!window->HasUnsentEdits());
  }

  void saveWritesTheRowOnceTheDialogsCheckPasses() {
    TDemo demo;
    TStructForm* window = demo.OpenMaster();
    QVERIFY(window != nullptr);

    // Slave: unticking "Active Server" writes STATE "0"; the other columns stay.
    ShowPage(window, QStringLiteral("SLAVES"));
    TMemDataWithXML& slaves = TableOf(window, "SLAVES");
    // The editor opens on the table's current record, so moving first picks the row being edited;
    // the grid check below reads model row 1.
    slaves.MoveTo(1);
    const std::string id = slaves.AsString("ID");
    Entry(window, QStringLiteral("Edit slave servers settings"))->trigger();
    auto* slave = OpenDialog<TSlaveServerForm>(window);
    QVERIFY(slave != nullptr);
    QCOMPARE(slave->windowTitle(), QStringLiteral("Edit Slave"));
    QCOMPARE(Field(slave, "EdtName")->text(), QStringLiteral("SLAVE_Samara"));
    QVERIFY(slave->ActiveBox()->isChecked());
    // With the master GUID cleared, Save shows the required-fields message and the dialog stays
    // open.
    Field(slave, "edtMasterGUID")->clear();
    slave->SaveButton()->click();
    QVERIFY(slave->Message() != nullptr);
    QCOMPARE(slave->Message()->text(), QStringLiteral("Заполните обязательные поля"));
    slave->Message()->accept();
    QVERIFY(slave->isVisible());
    Field(slave, "edtMasterGUID")->setText(QStringLiteral("{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}"));
    slave->ActiveBox()->setChecked(false);
    slave->SaveButton()->click();
    QVERIFY(!slave->isVisible());
    QCOMPARE(slaves.AsString("STATE"), std::string("0"));
    QCOMPARE(slaves.AsString("ID"), id);
    // Only STATE changed, and the table counts one changed record.
    QCOMPARE(slaves.CountChange(), 1);
    // The grid shows what the table holds.
    TTablePage* page = window->Page(window->Pages()->currentIndex());
    // FieldIndex is 1-based, while model columns are 0-based.
    const int state = slaves.FieldIndex("STATE") - 1;
    QCOMPARE(page->model()->data(page->model()->index(1, state)).toString(), QStringLiteral("0"));
    QVERIFY(window->HasUnsentEdits());

    // Master: an empty field and the any-address host keep the dialog open; digits only in Port.
    ShowPage(window, QStringLiteral("MASTER_CONNECTIONS"));
    Entry(window, QStringLiteral("Edit master server connection"))->trigger();
    auto* master = OpenDialog<TAddMasterForm>(window);
    QVERIFY(master != nullptr);
    QCOMPARE(master->windowTitle(), QStringLiteral("Edit master server"));
    QCOMPARE(Field(master, "edtName")->text(), QStringLiteral("Moscow master"));
    QLineEdit* port = Field(master, "edtPort");
    port->clear();
    // The port field drops non-digits as they are typed, so "6a0-0b07" becomes "60007".
    QTest::keyClicks(port, QStringLiteral("6a0-0b07"));
    QCOMPARE(port->text(), QStringLiteral("60007"));
    // The any-address host is refused before any other check runs.
    Field(master, "edtHost")->setText(QStringLiteral("0.0.0.0"));
    master->SaveButton()->click();
    QCOMPARE(master->Message()->text(), QStringLiteral("is not valid IP \"0.0.0.0\" "));
    master->Message()->accept();
    // An empty Protocol gives the generic "Check all fields" message, and nothing is written.
    Field(master, "edtProtocol")->clear();
    master->SaveButton()->click();
    QCOMPARE(master->Message()->text(), QStringLiteral("Check all fields"));
    master->Message()->accept();
    QCOMPARE(TableOf(window, "MASTER_CONNECTIONS").CountChange(), 0);
    Field(master, "edtProtocol")->setText(QStringLiteral("TCP\\IP"));
    Field(master, "edtHost")->setText(QStringLiteral("qel-master-2"));
    // Values the columns' rules refuse keep the dialog open and the row as it was, and say why.
    const struct {
      const char* Field;
      QString Text;
      QString Message;
    } refused[] = {
        {"edtPort", QStringLiteral("70000"),
         QStringLiteral(
             "Port: MASTER_CONNECTIONS, row 1, column PORT: \"70000\" is not a TCP port (1 to 65535)")},
        {"edtHost", QStringLiteral("qel-master-2:60007"),
         QStringLiteral(
             "Host: MASTER_CONNECTIONS, row 1, column HOST: \"qel-master-2:60007\" holds a port: give "
             "the host name or address alone")},
    };
    // For each refused value, the field's text is kept, the bad value is saved, the message and
    // the unchanged table are checked, and then the kept text is restored, so the next case starts
    // from valid fields.
    for (const auto& r : refused) {
      const QString kept = Field(master, r.Field)->text();
      Field(master, r.Field)->setText(r.Text);
      master->SaveButton()->click();
      QVERIFY(master->isVisible());
      QCOMPARE(master->Message()->text(), r.Message);
      master->Message()->accept();
      QCOMPARE(TableOf(window, "MASTER_CONNECTIONS").CountChange(), 0);
      Field(master, r.Field)->setText(kept);
    }
    // With valid fields restored, Save writes the row and closes the dialog.
    master->SaveButton()->click();
    QVERIFY(!master->isVisible());
    TMemDataWithXML& masters = TableOf(window, "MASTER_CONNECTIONS");
    QCOMPARE(masters.AsString("HOST"), std::string("qel-master-2"));
    QCOMPARE(masters.AsString("PORT"), std::string("60007"));
    QCOMPARE(masters.AsString("GUID"), std::string("{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A01}"));
    // No error was collected by the demo program during the whole test.
    QVERIFY(demo.errors.isEmpty());
  }

  void databaseDialogKeepsThePasswordOutOfTheConnectionAndTheLog() {
    TDemo demo;
    TStructForm* window = demo.OpenMaster();
    QVERIFY(window != nullptr);
    ShowPage(window, QStringLiteral("DB_CONNECTIONS"));
    TMemDataWithXML& table = TableOf(window, "DB_CONNECTIONS");
    const QStringList before = Cells(table);
    Entry(window, QStringLiteral("Edit MS SQL connections"))->trigger();
    auto* dialog = OpenDialog<TAddSQLForm>(window);
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit connect"));
    // The field shows the unscrambled password, masked by the Password echo mode.
    QCOMPARE(dialog->PasswordField()->text(), kDemoPassword);
    QCOMPARE(dialog->PasswordField()->echoMode(), QLineEdit::Password);

    // "Generate..." wants a connection name first.
    QLineEdit* name = Field(dialog, "edtUDLName");
    // With the name empty, Generate shows a message and no editor is created.
    name->clear();
    dialog->GenerateButton()->click();
    QCOMPARE(dialog->Message()->text(), QStringLiteral("Заполните поле - \"имя соединения\""));
    dialog->Message()->accept();
    QVERIFY(dialog->findChild<TConnectionStringForm*>() == nullptr);

    // The editor's string reaches the field without its password.
    name->setText(QStringLiteral("Shop database"));
    dialog->GenerateButton()->click();
    auto* editor = dialog->findChild<TConnectionStringForm*>();
    QVERIFY(editor != nullptr && editor->isVisible());
    QCOMPARE(editor->ServerEdit()->text(), QStringLiteral("db-MASTER_Moscow"));
    QCOMPARE(editor->ProviderBox()->currentText(), QStringLiteral("SQLOLEDB.1"));
    // The password here is quoted and holds a semicolon; it must still be removed whole when OK
    // passes the string back.
    editor->RawEdit()->setText(QStringLiteral("Provider=SQLOLEDB.1;Password=\"typed;pw\";Data Source=db2"));
    editor->OkButton()->click();
    QCOMPARE(dialog->ConnectionField()->text(), QStringLiteral("Provider=SQLOLEDB.1;Data Source=db2"));
    // A password typed into the field itself is taken out at Save, and said so.
    dialog->ConnectionField()->setText(QStringLiteral("Provider=SQLOLEDB.1;PWD=typed-pw;Data Source=db2"));
    dialog->SaveButton()->click();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->Message()->text().contains(QStringLiteral("SQL Password:")));
    dialog->Message()->accept();
    QCOMPARE(dialog->ConnectionField()->text(), QStringLiteral("Provider=SQLOLEDB.1;Data Source=db2"));

    // A value its column refuses keeps the dialog open and the row as it was.
    Field(dialog, "edtPoolRead")->setText(QStringLiteral("abc"));
    dialog->PasswordField()->setText(QStringLiteral("New-Pa55-word"));
    dialog->SaveButton()->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->Message()->text(), QStringLiteral("Pool(read): 'abc' is not a valid integer value"));
    dialog->Message()->accept();
    QCOMPARE(Cells(table), before);

    Field(dialog, "edtPoolRead")->setText(QStringLiteral("8"));
    dialog->SaveButton()->click();
    QVERIFY(!dialog->isVisible());
    // A false flag scrambles and true unscrambles, as the keyed round trip further down shows.
    QCOMPARE(table.AsString("PASS"), ScramblePassword("New-Pa55-word", false));
    QCOMPARE(table.AsString("CON_STR"), std::string("Provider=SQLOLEDB.1;Data Source=db2"));
    QCOMPARE(table.AsString("POOL_CREATE_PACKET"), std::string("8"));
    QCOMPARE(table.AsString("GUID_DB"), std::string("{E3000000-0000-4000-8000-000000000001}"));

    // The log must name the refused value's source, yet hold none of the passwords, neither plain
    // nor scrambled.
    const std::string log = demo.LogText();
    QVERIFY2(log.find("uEditSQLServer") != std::string::npos, "the refused value is logged");
    for (const std::string& secret :
         {std::string("Demo-Only-Pa55"), ScramblePassword("Demo-Only-Pa55", false),
          std::string("New-Pa55-word"), ScramblePassword("New-Pa55-word", false), std::string("typed-pw"),
          std::string("typed;pw")}) {
      QVERIFY2(log.find(secret) == std::string::npos, secret.c_str());
    }
  }

  void databaseDialogUsesTheConfiguredScrambleKey() {
    const std::string keyText = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    TDemo demo("[Security]\nScrambleKey=" + keyText + "\n");
    // The same key text is parsed here so the stored value can be checked against it.
    const TScrambleKey key = TScrambleKey::FromSetting(keyText);
    TStructForm* window = demo.OpenMaster();
    QVERIFY(window != nullptr);
    ShowPage(window, QStringLiteral("DB_CONNECTIONS"));
    Entry(window, QStringLiteral("Edit MS SQL connections"))->trigger();
    auto* dialog = OpenDialog<TAddSQLForm>(window);
    QVERIFY(dialog != nullptr);
    // The demo's files were scrambled with the built-in key, so this key reads them wrongly.
    QVERIFY(dialog->PasswordField()->text() != kDemoPassword);
    dialog->PasswordField()->setText(QStringLiteral("Keyed-Pa55"));
    dialog->SaveButton()->click();
    QVERIFY(!dialog->isVisible());
    const std::string stored = TableOf(window, "DB_CONNECTIONS").AsString("PASS");
    // The stored value must be the new password scrambled with the configured key, and
    // unscrambling it with that key must give it back.
    QCOMPARE(stored, ScramblePassword("Keyed-Pa55", false, key));
    QCOMPARE(ScramblePassword(stored, true, key), std::string("Keyed-Pa55"));
  }

  void connectionStringEditorGivesAFileReferenceOrABuiltString() {
    test::TTempDir dir;
    const QString udl = QString::fromStdString(dir.File("shop.udl"));
    // The file is written as UTF-16 little-endian, with the byte order mark first and a zero byte
    // after each ASCII character.
    std::string bytes("\xFF\xFE", 2);
    for (const char c : std::string("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                    "Provider=SQLOLEDB.1;Password=file-pw;Data Source=db-file\r\n")) {
      bytes.push_back(c);
      bytes.push_back('\0');
    }
    test::WriteBytes(udl.toStdString(), bytes);

    QWidget host;
    QStringList results;
    // Collects every string the editor hands back when OK is pressed.
    const auto record = [&](const QString& text) { results << text; };
    const QString current =
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=db;Integrated Security=SSPI;Timeout=30");

    // A data link file chosen with "Browse..." gives "File Name=<path>"; its string is shown without
    // password.
    EditConnectionString(&host, current, record);
    auto* editor = host.findChild<TConnectionStringForm*>();
    QVERIFY(editor != nullptr);
    QVERIFY(editor->StringModeButton()->isChecked());
    QVERIFY(editor->IntegratedButton()->isChecked());
    QCOMPARE(editor->PropertiesTable()->rowCount(), 1);
    QCOMPARE(editor->PropertiesTable()->item(0, 0)->text(), QStringLiteral("Timeout"));
    // Browse calls ChooseFile, which is replaced here to hand back the file's path at once,
    // without a file dialog.
    editor->ChooseFile = [&](std::function<void(const QString&)> chosen) { chosen(udl); };
    editor->FileModeButton()->setChecked(true);
    editor->findChild<QPushButton*>(QStringLiteral("btnBrowse"))->click();
    QCOMPARE(editor->FilePathEdit()->text(), udl);
    // The preview shows the file's string with its Password removed.
    QCOMPARE(editor->FilePreview()->text(),
             QStringLiteral("The file holds: Provider=SQLOLEDB.1;Data Source=db-file"));
    editor->OkButton()->click();
    QCOMPARE(results, QStringList{QStringLiteral("File Name=") + udl});

    // The builder writes the string; confirming the string it was opened with changes nothing.
    EditConnectionString(&host, results.front(), record);
    editor = nullptr;
    // Editors from earlier calls remain children of host; the visible one is the one just opened.
    for (auto* form : host.findChildren<TConnectionStringForm*>())
      if (form->isVisible()) editor = form;
    QVERIFY(editor != nullptr);
    QVERIFY(editor->FileModeButton()->isChecked());
    QCOMPARE(editor->FilePathEdit()->text(), udl);
    editor->OkButton()->click();
    QCOMPARE(results.size(), 1);

    EditConnectionString(&host, current, record);
    editor = nullptr;
    for (auto* form : host.findChildren<TConnectionStringForm*>())
      if (form->isVisible()) editor = form;
    QVERIFY(editor != nullptr);
    editor->ServerEdit()->clear();
    // The server text holds a semicolon, so the built string quotes it, and the raw field updates
    // as keys are typed.
    QTest::keyClicks(editor->ServerEdit(), QStringLiteral("db;2"));
    editor->UserNameButton()->setChecked(true);
    QTest::keyClicks(editor->UserEdit(), QStringLiteral("repl"));
    QCOMPARE(editor->RawEdit()->text(),
             QStringLiteral("Provider=SQLOLEDB.1;Data Source=\"db;2\";User ID=repl;Timeout=30"));
    editor->OkButton()->click();
    QCOMPARE(results.last(),
             QStringLiteral("Provider=SQLOLEDB.1;Data Source=\"db;2\";User ID=repl;Timeout=30"));
  }

  void testAsksTheMasterForItsGreeting() {
    TDemo demo;
    TStructForm* window = demo.OpenMaster();
    QVERIFY(window != nullptr);
    ShowPage(window, QStringLiteral("MASTER_CONNECTIONS"));
    Entry(window, QStringLiteral("Edit master server connection"))->trigger();
    auto* master = OpenDialog<TAddMasterForm>(window);
    QVERIFY(master != nullptr);
    // The demo master points at the stand-in's greeting port.
    QCOMPARE(master->PortField()->text(), QString::number(demo.server->GreetingPort()));
    master->HostField()->setText(QStringLiteral("  127.0.0.1 "));
    master->TestButton()->click();
    // Test trims the host in the field before it connects.
    QCOMPARE(master->HostField()->text(), QStringLiteral("127.0.0.1"));
    // The test runs as a job; a greeting within 10000 ms gives "Master Server online".
    QVERIFY(QTest::qWaitFor([&] { return !master->Runner().Busy(); }, 10000));
    QVERIFY(master->Message() != nullptr);
    QCOMPARE(master->Message()->text(), QStringLiteral("Master Server online"));
    master->Message()->accept();

    master->PortField()->setText(QStringLiteral("65535"));
    master->TestButton()->click();
    // This time no job is started, and the message shows at once.
    QVERIFY(!master->Runner().Busy());
    QCOMPARE(master->Message()->text(), QStringLiteral("Invalid Host parameters"));
    master->Message()->accept();

    // A master that never greets: Cancel ends the wait, and says nothing.
    sim::TGreetingServer silent("", true);
    // Start() returns the silent server's port, which is used for the next test.
    master->PortField()->setText(QString::number(silent.Start()));
    master->TestButton()->click();
    QVERIFY(master->Runner().Busy());
    // While the test waits, the runner's panel is shown and Save is hidden.
    QVERIFY(master->Runner().Panel()->isVisible());
    QVERIFY(!master->SaveButton()->isVisible());
    // The short wait lets the job get under way before it is cancelled.
    QTest::qWait(100);
    master->Runner().Cancel();
    QVERIFY(QTest::qWaitFor([&] { return !master->Runner().Busy(); }, 3000));
    QVERIFY(master->Message() == nullptr || !master->Message()->isVisible());
    QVERIFY(master->isVisible() && master->SaveButton()->isVisible());

    // Closing the dialog while a test waits stops the test, then closes.
    master->TestButton()->click();
    QVERIFY(master->Runner().Busy());
    // Rejecting while a test waits does not hide the dialog at once; the QPointer tracks whether
    // it is deleted, and the dialog must be gone or hidden within 3000 ms.
    master->reject();
    QVERIFY(master->isVisible());
    QPointer<TAddMasterForm> closing(master);
    QVERIFY(QTest::qWaitFor([&] { return closing.isNull() || !closing->isVisible(); }, 3000));
    // Neither the test nor the close writes the master row.
    QCOMPARE(TableOf(window, "MASTER_CONNECTIONS").CountChange(), 0);
  }
};

}  // namespace qel

QTEST_MAIN(qel::ConnectionEditorsTest)
#include "ConnectionEditorsTest.moc"
