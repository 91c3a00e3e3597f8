// The node window's Install tab, offscreen, against the stand-in Common Server with the demo installation:
// entering the tab, a refused value, and Install -> Save -> Start as the user answers the two questions.
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "CsSim.h"
#include "DemoNodes.h"
#include "DemoProgram.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/node/StructForm.h"
#include "codec/XmlText.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "packets/MemDataWithXML.h"
#include "protocol/DataSetPacket.h"
#include "store/ScramblePassword.h"
#include "support/TempDir.h"
#include "text/GuidText.h"

namespace qel {
namespace {

const std::string kKazanGUID = "{6F1D2A10-3B4C-4E5F-8A9B-0C1D2E3F4A02}";
const std::string kKey = "{0123ABCD-4567-89EF-0123-456789ABCDEF}";
const std::string kPassword = "Pa55-Secret!";

// The demo program whose client INI sets a scramble key of its own.
struct TDemo : test::TDemoProgram {
  TDemo() : test::TDemoProgram("[Security]\nScrambleKey=" + kKey + "\n") {}
  // The question box of that name while it is shown.
  static QMessageBox* Question(TStructForm* window, const QString& name) { return VisibleBox(window, name); }
  // The table a write request stored on the node carried.
  std::unique_ptr<TMemDataWithXML> Stored(const std::string& table) const {
    auto out = std::make_unique<TMemDataWithXML>();
    const auto request = server->StoredWrite(kKazanGUID, "sQEL_" + table);
    if (!request) return out;
    pugi::xml_document doc;
    ParseXmlPacket(*request, doc);
    const auto sets = ListDataSets(doc.document_element());
    if (sets.size() == 1) out->LoadFromString(sets.front().Packet);
    return out;
  }
};

QLineEdit* Edit(TStructForm* window, const char* name) {
  return window->findChild<QLineEdit*>(QString::fromLatin1(name));
}

std::string Cell(const TMemData& table, int row, const char* column) {
  return row < table.RecordCount() ? table.CellText(row, table.FieldIndex(column)) : std::string("<no row>");
}

}  // namespace

class InstallTabTest : public QObject {
  Q_OBJECT

 private slots:
  void installSavesAndStartsOnlyWhenTheUserSaysYes() {
    TDemo demo;
    TStructForm* window = demo.Open(QStringLiteral("SLAVE_Kazan"));
    QVERIFY(window != nullptr);
    QCOMPARE(window->NameField()->text(), QStringLiteral("SLAVE_Kazan"));
    QCOMPARE(window->GuidField()->text(), QString::fromStdString(kKazanGUID));

    // Without tables the tab cannot be entered.
    window->WorkTabs()->setCurrentIndex(1);
    QCOMPARE(window->WorkTabs()->currentIndex(), 0);
    QCOMPARE(window->StatusText(), QStringLiteral("Error occurred. Please, load settings"));

    window->LoadFromServerClick();
    QVERIFY(TDemo::Idle(window));
    window->WorkTabs()->setCurrentIndex(1);
    QCOMPARE(window->WorkTabs()->currentIndex(), 1);
    const TMemData& masters = *window->Tables().FindTable("MASTER_CONNECTIONS");
    QCOMPARE(Edit(window, "edtHost")->text().toStdString(), Cell(masters, 0, "HOST"));
    QCOMPARE(Edit(window, "edtMasterGUID")->text().toStdString(), Cell(masters, 0, "GUID"));
    QCOMPARE(Edit(window, "edtUDLName")->text(), QStringLiteral("Shop database SLAVE_Kazan"));
    QCOMPARE(Edit(window, "edtUserPassword")->text(), QString());
    QCOMPARE(Edit(window, "edtUserPassword")->echoMode(), QLineEdit::Password);

    // Choosing MASTER names the master connection after the node; back to SLAVE keeps that GUID.
    auto* role = window->findChild<QComboBox*>(QStringLiteral("CB_SELF"));
    QCOMPARE(role->currentText(), QStringLiteral("SLAVE"));
    const QString masterGuid = Edit(window, "edtMasterGUID")->text();
    role->setCurrentText(QStringLiteral("MASTER"));
    QVERIFY(!Edit(window, "EdtName")->isEnabled());
    QCOMPARE(Edit(window, "edtMasterGUID")->text(), QString::fromStdString(kKazanGUID));
    role->setCurrentText(QStringLiteral("SLAVE"));
    QVERIFY(Edit(window, "EdtName")->isEnabled());
    Edit(window, "edtMasterGUID")->setText(masterGuid);

    // A refused value: a message naming field and value, no question, the tables as loaded.
    auto* install = window->findChild<QPushButton*>(QStringLiteral("btnInstall"));
    Edit(window, "edtPort")->setText(QStringLiteral("abc"));
    Edit(window, "edtUserPassword")->setText(QString::fromStdString(kPassword));
    demo.server->ClearRequests();
    install->click();
    QCOMPARE(demo.errors.size(), 1);
    QVERIFY2(demo.errors[0].startsWith(QStringLiteral("Port \"abc\" is refused by MASTER_CONNECTIONS.PORT")),
             qPrintable(demo.errors[0]));
    QVERIFY(TDemo::Question(window, QStringLiteral("InstallSaveQuestion")) == nullptr);
    QCOMPARE(window->Tables().FindTable("INFO")->RecordCount(), 3);
    QVERIFY(!window->HasUnsentEdits());

    // A value the column's rules refuse: table, row, column, value and rule; the tables as loaded.
    Edit(window, "edtPort")->setText(QStringLiteral("70000"));
    install->click();
    QCOMPARE(demo.errors.size(), 2);
    QCOMPARE(demo.errors[1],
             QStringLiteral("Port: MASTER_CONNECTIONS, row 1, column PORT: \"70000\" is not a TCP "
                            "port (1 to 65535): nothing was installed"));
    QVERIFY(TDemo::Question(window, QStringLiteral("InstallSaveQuestion")) == nullptr);
    QCOMPARE(window->Tables().FindTable("INFO")->RecordCount(), 3);
    QVERIFY(!window->HasUnsentEdits());

    // Install -> No: the tables hold the installation, nothing is sent.
    Edit(window, "edtPort")->setText(QStringLiteral("60006"));
    Edit(window, "EdtName")->setText(QStringLiteral("Moscow master"));
    install->click();
    QMessageBox* save = TDemo::Question(window, QStringLiteral("InstallSaveQuestion"));
    QVERIFY(save != nullptr);
    QCOMPARE(save->text(), QStringLiteral("Save settings?"));
    QCOMPARE(save->windowTitle(), QStringLiteral("Instal successfully"));
    QCOMPARE(save->defaultButton(), save->button(QMessageBox::No));
    save->button(QMessageBox::No)->click();
    QTest::qWait(50);
    QVERIFY(demo.server->Requests().empty());
    QVERIFY(window->HasUnsentEdits());
    QCOMPARE(window->Tables().FindTable("SLAVES")->RecordCount(), 1);

    // Install -> Yes -> (saved) -> Yes: every page reaches the node, then the start.
    install->click();
    const std::string sqlGuid = Edit(window, "edtConnectGUID")->text().toStdString();
    QVERIFY(IsGUIDString(sqlGuid));
    TDemo::Question(window, QStringLiteral("InstallSaveQuestion"))->button(QMessageBox::Yes)->click();
    QTRY_VERIFY_WITH_TIMEOUT(TDemo::Question(window, QStringLiteral("InstallStartQuestion")) != nullptr,
                             20000);
    QMessageBox* start = TDemo::Question(window, QStringLiteral("InstallStartQuestion"));
    QCOMPARE(start->text(), QStringLiteral("Start server?"));
    QCOMPARE(start->windowTitle(), QStringLiteral("Save settings successfully"));
    QVERIFY(!window->Runner().Busy());  // asked only once the save has ended
    // A snapshot of the node's tables first, then every page.
    size_t writes = 0;
    for (const auto& r : demo.server->Requests()) writes += r.Action == caUpdateOrInsert ? 1 : 0;
    QCOMPARE(writes, static_cast<size_t>(window->Pages()->count()));
    QVERIFY(window->StatusText().contains(QStringLiteral("are in snapshot")));
    QVERIFY(!window->HasUnsentEdits());
    start->button(QMessageBox::Yes)->click();
    QVERIFY(TDemo::Idle(window));
    const auto requests = demo.server->Requests();
    QCOMPARE(requests.back().StructureName, std::string("sQEL_START"));
    QCOMPARE(requests.back().FSGUID, kKazanGUID);
    QVERIFY2(!window->StatusIsError(), qPrintable(window->StatusText()));

    const auto info = demo.Stored("INFO");
    QCOMPARE(info->RecordCount(), 3);
    QCOMPARE(Cell(*info, 1, "DESCRIPTION"), std::string("SLAVE"));
    const auto slaves = demo.Stored("SLAVES");
    QCOMPARE(slaves->RecordCount(), 1);
    QCOMPARE(Cell(*slaves, 0, "GUID"), kKazanGUID);
    QCOMPARE(Cell(*slaves, 0, "NAME"), std::string("SLAVE_Kazan"));
    QCOMPARE(Cell(*slaves, 0, "MASTER_GUID"), masterGuid.toStdString());
    const auto stored = demo.Stored("MASTER_CONNECTIONS");
    QCOMPARE(Cell(*stored, 0, "NAME"), std::string("Moscow master"));
    QCOMPARE(Cell(*stored, 0, "PORT"), std::string("60006"));
    const auto connections = demo.Stored("DB_CONNECTIONS");
    QCOMPARE(Cell(*connections, 0, "GUID"), sqlGuid);
    QCOMPARE(ScramblePassword(Cell(*connections, 0, "PASS"), true, TScrambleKey::FromSetting(kKey)),
             kPassword);
    const auto versions = demo.Stored("VERSIONS");
    QCOMPARE(Cell(*versions, 0, "GUID_DB_CONNECT"), sqlGuid);

    // Neither form of the password reaches the log.
    const std::string scrambled = ScramblePassword(kPassword, false, TScrambleKey::FromSetting(kKey));
    int installLines = 0;
    for (const std::string& line : ReadAllLines(AppLog()->CurrentFileName())) {
      QVERIFY2(line.find(kPassword) == std::string::npos, line.c_str());
      QVERIFY2(line.find(scrambled) == std::string::npos, line.c_str());
      installLines += line.find("[LOG] Set DB settings - Shop database SLAVE_Kazan") != std::string::npos;
    }
    QCOMPARE(installLines, 2);

    // A node that refuses a table: no start is offered for settings it holds only in part.
    sim::TSimBehaviour refusing;
    refusing.StatusCode = 7;
    refusing.StatusMessage = "VERSIONS is locked";
    demo.server->SetTableBehaviour(kKazanGUID, "VERSIONS", refusing);
    install->click();
    TDemo::Question(window, QStringLiteral("InstallSaveQuestion"))->button(QMessageBox::Yes)->click();
    QVERIFY(window->Runner().Busy());  // the save job started at once
    QVERIFY(TDemo::Idle(window));
    // The refused reads leave no snapshot; the user chooses to write without one.
    QMessageBox* noSnapshot = TDemo::Question(window, QStringLiteral("NoSnapshotQuestion"));
    QVERIFY(noSnapshot != nullptr);
    QVERIFY(noSnapshot->text().contains(QStringLiteral("VERSIONS")));
    noSnapshot->button(QMessageBox::Yes)->click();
    QVERIFY(TDemo::Idle(window));
    QTest::qWait(50);
    QVERIFY(TDemo::Question(window, QStringLiteral("InstallStartQuestion")) == nullptr);
    QVERIFY(window->StatusIsError());
    QVERIFY2(window->StatusText().contains(QStringLiteral("VERSIONS")), qPrintable(window->StatusText()));
    QVERIFY(window->HasUnsentEdits());

    // A password item typed into the connection string is taken out, and the status bar says so.
    demo.server->SetTableBehaviour(kKazanGUID, "VERSIONS", std::nullopt);
    Edit(window, "edtConnection")->setText(QStringLiteral("Provider=SQLOLEDB.1;PWD=typed-pw;Data Source=db"));
    install->click();
    QCOMPARE(Edit(window, "edtConnection")->text(), QStringLiteral("Provider=SQLOLEDB.1;Data Source=db"));
    QVERIFY2(window->StatusText().contains(
                 QStringLiteral("The password item was taken out of Connection as typed")),
             qPrintable(window->StatusText()));
    // A node that takes every table without a status: the tables count as sent, so the start is offered.
    sim::TSimBehaviour silent;
    silent.EmptyWriteAnswer = true;
    demo.server->SetNodeBehaviour(kKazanGUID, silent);
    TDemo::Question(window, QStringLiteral("InstallSaveQuestion"))->button(QMessageBox::Yes)->click();
    QTRY_VERIFY_WITH_TIMEOUT(TDemo::Question(window, QStringLiteral("InstallStartQuestion")) != nullptr,
                             20000);
    QVERIFY2(window->StatusText().contains(QStringLiteral("sent without confirmation")),
             qPrintable(window->StatusText()));
    QVERIFY(!window->StatusIsError());
    QVERIFY(!window->HasUnsentEdits());
    TDemo::Question(window, QStringLiteral("InstallStartQuestion"))->button(QMessageBox::No)->click();
  }
};

}  // namespace qel

QTEST_MAIN(qel::InstallTabTest)
#include "InstallTabTest.moc"
