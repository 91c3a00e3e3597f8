// Environment labels and protected Common Servers in the windows: the badge in the browser and the group
// dialog, setting labels when registering and afterwards, and the typed confirmation that guards group
// start/stop, offscreen against the stand-in Common Server.
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "CsSim.h"
#include "app/AddCSForm.h"
#include "app/ClientForm.h"
#include "app/JobRunner.h"
#include "app/ListStructForm.h"
#include "app/SelectGroupForm.h"
#include "app/ServerLabel.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "protocol/IniFile.h"
#include "protocol/ServerLabels.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// The three nodes every test here works with. The group grid lists them in this order: row 0 is
// MASTER_Moscow, row 1 is SLAVE_Kazan and row 2 is SLAVE_Samara. The ticked rows and expected
// names below rely on that.
constexpr const char* kNodes[] = {"MASTER_Moscow", "SLAVE_Kazan", "SLAVE_Samara"};

// Builds the node list for the simulated Common Server. Each node gets the GUID "{GUID-" + name +
// "}", for example "{GUID-SLAVE_Kazan}".
sim::TSimConfig Nodes() {
  sim::TSimConfig config;
  for (const char* name : kNodes) {
    sim::TSimNode node;
    node.Name = name;
    node.GUID = std::string("{GUID-") + name + "}";
    config.Nodes.push_back(node);
  }
  return config;
}

// The program in a folder of its own with one Common Server; labels is the INI text after [CS].
struct TProgram {
  // The server goes under url1, and the label sections are spliced in between [CS] and
  // [CONNECTION], so labels must end in a newline or be empty. ShowMessage is redirected into
  // messages, so no message box blocks the offscreen run.
  TProgram(const std::string& url, const std::string& labels) {
    test::WriteBytes(dir.File("qel8manager.ini"),
                     "[CS]\nurl1=" + url + "\n" + labels +
                         "[CONNECTION]\nConnectTimeout=5000\nReceiveTimeout=5000\nSendTimeout=5000\n");
    form = std::make_unique<TClientForm>(dir.File("qel8manager"));
    form->ShowMessage = [this](const QString& text) { messages << text; };
    form->show();
  }
  // Closes the window before releasing it. Because dir is declared before form, the temporary
  // folder is destroyed after the form.
  ~TProgram() {
    form->close();
    form.reset();
  }
  QTreeWidget* Tree() const { return form->ListStructForm()->StructTree(); }
  bool Idle() const { return !form->Jobs().Busy(); }
  // "Group settings" on the Common Server with the given rows ticked; nullptr when the rows never come.
  TSelectGroupForm* OpenGroup(std::initializer_list<int> tickedRows) {
    // The click selects and expands the first Common Server. The wait asks for exactly three
    // children because Nodes() supplies three.
    QTreeWidgetItem* server = Tree()->topLevelItem(0);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(server).center());
    if (!QTest::qWaitFor([&] { return Idle() && server->childCount() == 3; })) return nullptr;
    // Opens the dialog for the selected server, which the click above made the first one.
    form->GroupSettingsClick();
    TSelectGroupForm* dialog = form->SelectGroupForm();
    // The grid fills through the job runner, so both the idle state and the row count are awaited
    // before any row is ticked.
    if (!QTest::qWaitFor([&] { return Idle() && dialog->Grid()->rowCount() == 3; })) return nullptr;
    for (const int row : tickedRows) dialog->SetTicked(row, true);
    return dialog;
  }
  // Compares each log line from its 26th character on with body, so a line's first 25 characters
  // never take part. Lines of 25 characters or fewer never match.
  bool Logged(const std::string& body) const {
    for (const auto& line : ReadAllLines(AppLog()->CurrentFileName())) {
      if (line.size() > 25 && line.substr(25) == body) return true;
    }
    return false;
  }
  // Rereads the INI from disk on each call and returns "(none)" when the key is absent. The tests
  // use that to prove a key was removed.
  std::string Ini(const char* section, const char* key) const {
    return TIniFile(form->IniPath()).ReadString(section, key, "(none)");
  }

  test::TTempDir dir;
  std::unique_ptr<TClientForm> form;
  QStringList messages;
};

// Returns the first visible confirmation dialog owned by owner, or nullptr. Hidden ones left from
// an earlier question are skipped.
TProtectedWriteDialog* Question(QWidget* owner) {
  for (auto* dialog : owner->findChildren<TProtectedWriteDialog*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// Replaces the field's text by typing, as the user does.
void Retype(QLineEdit* field, const QString& text) {
  // Clearing first makes the typed text the whole content, so each near miss below is checked
  // alone rather than appended to the previous one.
  field->clear();
  QTest::keyClicks(field, text);
}

}  // namespace

class ServerLabelTest : public QObject {
  Q_OBJECT

 private slots:
  // Row 1 is SLAVE_Kazan, so the question for this single node must expect exactly that name.
  void protectedServerStartsNothingUntilTheNodeNameIsTyped() {
    sim::TCsSim server(Nodes());
    server.Start();
    // A labelled and protected server, so the badge shows and Start must ask before anything is
    // sent.
    TProgram program(server.URL(), "[CS_LABELS]\nurl1=PROD,#C00000\n[CS_PROTECT]\nurl1=1\n");
    TSelectGroupForm* dialog = program.OpenGroup({1});
    QVERIFY(dialog != nullptr);
    QVERIFY(!dialog->ServerBadge()->isHidden());
    QCOMPARE(dialog->ServerBadge()->toolTip(),
             QStringLiteral("PROD \u2014 protected: every write asks for the node's name"));
    server.ClearRequests();
    // The click only opens the question. The cleared request list lets the test prove nothing is
    // sent until the answer matches.
    dialog->StartButton()->click();

    TProtectedWriteDialog* question = Question(dialog);
    QVERIFY(question != nullptr);
    QCOMPARE(question->Expected(), QStringLiteral("SLAVE_Kazan"));
    // Cancel is the default button, so a Return that reaches the dialog without a match cannot
    // confirm.
    QVERIFY(question->CancelButton()->isDefault());
    QCOMPARE(question->focusWidget(), question->Field());  // typing goes straight into the field
    // Near misses: another case, a trailing blank, a prefix, a longer name, the other node.
    for (const char* typed : {"slave_kazan", "SLAVE_Kazan ", "SLAVE_Kaza", "SLAVE_Kazan2", "SLAVE_Samara"}) {
      Retype(question->Field(), QString::fromLatin1(typed));
      QVERIFY2(!question->ConfirmButton()->isEnabled(), typed);
      QTest::keyClick(question->Field(), Qt::Key_Return);  // neither confirms nor throws the typing away
      QVERIFY2(question->isVisible(), typed);
      // Clicking the disabled Confirm button does nothing, so the question stays open.
      question->ConfirmButton()->click();
      QVERIFY2(question->isVisible(), typed);
    }
    // Gives any wrongly sent request time to reach the server before the request list is checked.
    QTest::qWait(100);
    QVERIFY(server.Requests().empty());
    QVERIFY(program.Idle());

    Retype(question->Field(), QStringLiteral("SLAVE_Kazan"));
    QVERIFY(question->ConfirmButton()->isEnabled());
    question->ConfirmButton()->click();
    // Confirming runs the start through the job runner, hence the waits for idle and for the
    // summary.
    QTRY_VERIFY(program.Idle());
    QTRY_COMPARE(dialog->SummaryText(), QStringLiteral("1 started"));
    QCOMPARE(server.Requests().size(), size_t{1});
    // The confirmed write is logged with the node name and the server URL.
    QVERIFY(program.Logged("[LOG] Start of SLAVE_Kazan on protected server " + server.URL() + " confirmed"));
  }

  void cancelledConfirmationSendsNothingAndSeveralNodesAskForTheirNumber() {
    sim::TCsSim server(Nodes());
    server.Start();
    // No label section here: protection alone is enough to make Stop ask.
    TProgram program(server.URL(), "[CS_PROTECT]\nurl1=1\n");
    TSelectGroupForm* dialog = program.OpenGroup({0, 1, 2});
    QVERIFY(dialog != nullptr);
    server.ClearRequests();

    dialog->StopButton()->click();
    TProtectedWriteDialog* question = Question(dialog);
    QVERIFY(question != nullptr);
    // With several nodes the expected answer is their count, here "3". The names are listed in
    // "ProtectedNodes" in grid order.
    QCOMPARE(question->Expected(), QStringLiteral("3"));
    auto* listed = question->findChild<QListWidget*>(QStringLiteral("ProtectedNodes"));
    QVERIFY(listed != nullptr);
    QCOMPARE(listed->count(), 3);
    QCOMPARE(listed->item(1)->text(), QStringLiteral("SLAVE_Kazan"));
    QTest::keyClicks(question->Field(), "3");
    // Escape cancels even though the right number is already typed.
    QTest::keyClick(question, Qt::Key_Escape);
    QTRY_VERIFY(Question(dialog) == nullptr);
    // The summary is set at once and the outcome list stays hidden, since nothing ran.
    QCOMPARE(dialog->SummaryText(), QStringLiteral("Not confirmed: nothing was sent."));
    QVERIFY(dialog->OutcomeList()->isHidden());
    QVERIFY(program.Logged("[WRN] Stop of MASTER_Moscow, SLAVE_Kazan, SLAVE_Samara on protected server " +
                           server.URL() + " not confirmed: nothing sent"));

    // Return on the focused Cancel button cancels too.
    dialog->StopButton()->click();
    question = Question(dialog);
    QVERIFY(question != nullptr);
    question->CancelButton()->setFocus();
    QTest::keyClick(question->CancelButton(), Qt::Key_Return);
    QTRY_VERIFY(Question(dialog) == nullptr);
    // Gives a wrongly sent request time to arrive before checking that none did.
    QTest::qWait(100);
    QVERIFY(server.Requests().empty());

    // The number and Return: all three are stopped.
    dialog->StopButton()->click();
    question = Question(dialog);
    QVERIFY(question != nullptr);
    // Typing the count and pressing Return in the field confirms, unlike the near misses of the
    // first test.
    QTest::keyClicks(question->Field(), "3");
    QTest::keyClick(question->Field(), Qt::Key_Return);
    QTRY_VERIFY(program.Idle());
    QTRY_COMPARE(dialog->SummaryText(), QStringLiteral("3 stopped"));
    // One request per ticked node, three in all.
    QCOMPARE(server.Requests().size(), size_t{3});
  }

  void unprotectedServerIsNotAskedAndTheHookCanAnswer() {
    sim::TCsSim server(Nodes());
    server.Start();
    // Labelled but not protected, so Start goes straight to the server and the badge tooltip is
    // just the label text.
    TProgram program(server.URL(), "[CS_LABELS]\nurl1=TEST,#2E7D32\n");
    TSelectGroupForm* dialog = program.OpenGroup({0});
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->ServerBadge()->toolTip(), QStringLiteral("TEST"));
    server.ClearRequests();
    dialog->StartButton()->click();
    QVERIFY(Question(dialog) == nullptr);
    QTRY_VERIFY(program.Idle());
    QTRY_COMPARE(dialog->SummaryText(), QStringLiteral("1 started"));

    // Protected from now on (read when Start is clicked); a test hook answers "no" in place of the user.
    TIniFile(program.form->IniPath()).WriteString(IniSectionCSProtect, "url1", "1");
    QStringList asked;
    // The hook receives what the confirmation dialog would get, and calling done(false) answers
    // "no" in place of the user.
    dialog->ConfirmWrite = [&](QWidget*, const TServerLabel& label, const QString& action,
                               const QStringList& names, TConfirmDone done) {
      asked << action << names << (label.Protected ? "protected" : "open");
      done(false);
    };
    server.ClearRequests();
    dialog->StartButton()->click();
    // Only row 0 was ticked, so the names hold MASTER_Moscow alone. The label passed in already
    // carries the protection just written to the INI.
    QCOMPARE(asked, (QStringList{"Start", "MASTER_Moscow", "protected"}));
    // Declining sets the summary synchronously, so it is compared without waiting.
    QCOMPARE(dialog->SummaryText(), QStringLiteral("Not confirmed: nothing was sent."));
    QTest::qWait(100);
    QVERIFY(server.Requests().empty());
  }

  void labelShownInTheBrowserAndChangedFromItsContextMenu() {
    // Port 1 on the local host, where no server listens. This test needs only the browser item and
    // its label, not any answer.
    const std::string url = "http://127.0.0.1:1/soap/VYLCommonWS";
    TProgram program(url, "[CS_LABELS]\nurl1=PROD,#C00000\n[CS_PROTECT]\nurl1=1\n");
    QTreeWidgetItem* item = program.Tree()->topLevelItem(0);
    QCOMPARE(item->text(0), QString::fromStdString(url));  // the item's text stays the URL others look up
    // LabelOf reads the label kept on the item, parsed from "PROD,#C00000": the text before the
    // comma, the colour after it, and Protected from the CS_PROTECT key.
    const TServerLabel shown = TListStructForm::LabelOf(item);
    QCOMPARE(shown.Text, QStringLiteral("PROD"));
    QCOMPARE(shown.Colour, QColor(0xC0, 0x00, 0x00));
    QVERIFY(shown.Protected);
    QVERIFY(item->toolTip(0).contains(QStringLiteral("PROD \u2014 protected")));

    TListStructForm* browser = program.form->ListStructForm();
    // Counts LabelChanged emissions so the test can prove OK emits exactly one.
    QSignalSpy changed(browser, &TListStructForm::LabelChanged);
    const QPoint at = program.Tree()->visualItemRect(item).center();
    // A mouse context-menu event at the item's centre, sent to the viewport as a right click would
    // deliver it.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, program.Tree()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(program.Tree()->viewport(), &menuEvent);
    QTRY_VERIFY(browser->ServerMenu()->isVisible());
    // The menu is hidden before its action is triggered directly, so no popup stays open while the
    // label form is shown.
    browser->ServerMenu()->hide();
    browser->LabelAction()->trigger();
    auto* form = browser->findChild<TServerLabelForm*>();
    QVERIFY(form != nullptr);
    QTRY_VERIFY(form->isVisible());
    // The form opens prefilled from the stored label.
    TServerLabelFields* fields = form->Fields();
    QCOMPARE(fields->LabelEdit()->text(), QStringLiteral("PROD"));
    QVERIFY(fields->ProtectedBox()->isChecked());

    fields->LabelEdit()->setText(QStringLiteral("TEST"));
    fields->ColourButton()->menu()->actions().at(2)->trigger();  // the "Test" preset keeps the typed label
    fields->ProtectedBox()->setChecked(false);
    // OK writes the label line as "TEST," plus the preset's colour. Unticking Protected removes
    // the CS_PROTECT key rather than storing a zero, so reading it gives "(none)".
    form->OkButton()->click();
    QCOMPARE(program.Ini("CS_LABELS", "url1"), std::string("TEST,#2E7D32"));
    QCOMPARE(program.Ini("CS_PROTECT", "url1"), std::string("(none)"));
    // Exactly one change is reported, and the item's label, protection and tooltip are refreshed
    // in place.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(TListStructForm::LabelOf(item).Text, QStringLiteral("TEST"));
    QVERIFY(!TListStructForm::LabelOf(item).Protected);
    QVERIFY(!item->toolTip(0).contains(QStringLiteral("protected")));
  }

  void registeringStoresTheLabelAndRemovingTheServerDropsIt() {
    const std::string first = "http://127.0.0.1:1/soap/VYLCommonWS";
    // Empty label text, so the first server carries no label.
    TProgram program(first, "");
    program.form->AddCommonServerClick();
    auto* dialog = program.form->findChild<TAddCSForm*>();
    QVERIFY(dialog != nullptr);
    dialog->HostEdit()->setText(QStringLiteral("127.0.0.1"));
    dialog->PortEdit()->setText(QStringLiteral("2"));
    TServerLabelFields* fields = dialog->LabelFields();
    fields->ColourButton()->menu()->actions().at(0)->trigger();  // Production: fills the empty label
    QCOMPARE(fields->LabelEdit()->text(), QStringLiteral("PROD"));
    fields->ProtectedBox()->setChecked(true);
    // Add stores the URL, the label "PROD,#C00000" and the protection flag "1", all under the same
    // key, url2.
    dialog->AddButton()->click();
    QCOMPARE(program.Ini("CS", "url2"), std::string("http://127.0.0.1:2/soap/VYLCommonWS"));
    QCOMPARE(program.Ini("CS_LABELS", "url2"), std::string("PROD,#C00000"));
    QCOMPARE(program.Ini("CS_PROTECT", "url2"), std::string("1"));
    // The new server is appended as the second top-level item, already carrying its label.
    QTreeWidgetItem* added = program.Tree()->topLevelItem(1);
    QVERIFY(added != nullptr);
    QCOMPARE(TListStructForm::LabelOf(added).Text, QStringLiteral("PROD"));
    QVERIFY(TListStructForm::LabelOf(added).Protected);
    QVERIFY(!TListStructForm::LabelOf(program.Tree()->topLevelItem(0)).Shown());

    program.Tree()->setCurrentItem(added);  // selecting it loads its list: wait until that gives up
    QTRY_VERIFY_WITH_TIMEOUT(program.Idle(), 10000);
    // Deleting the selected server removes its key from all three sections. messages stays empty,
    // so no message box was raised.
    program.form->DeleteCommonServerClick();
    QCOMPARE(program.Ini("CS", "url2"), std::string("(none)"));
    QCOMPARE(program.Ini("CS_LABELS", "url2"), std::string("(none)"));
    QCOMPARE(program.Ini("CS_PROTECT", "url2"), std::string("(none)"));
    QVERIFY(program.messages.isEmpty());
  }

  // The colour swatches of the label's menu and button are drawn at the screen's pixel ratio (sharp at
  // 200 %), and the button's swatch follows the colour chosen.
  void colourSwatchesAreSharpAtEveryPixelRatio() {
    // A standalone label editor, not placed in any dialog.
    TServerLabelFields fields;
    QList<QIcon> swatches;
    // Only actions with an icon count, so entries without a swatch are left out.
    for (const QAction* action : fields.ColourButton()->menu()->actions())
      if (!action->icon().isNull()) swatches.append(action->icon());
    QVERIFY(swatches.size() >= 2);  // the presets and "No colour"
    fields.SetColour(QColor(0x15, 0x65, 0xC0));
    // Keeps the blue swatch as an image to compare with after the colour is cleared.
    const QImage blue = fields.ColourButton()->icon().pixmap(QSize(16, 16)).toImage();
    // The screenshot is taken only when QEL_SCREENSHOT_DIR is set. Otherwise the widget is never
    // shown.
    const QString shots = qEnvironmentVariable("QEL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
      fields.LabelEdit()->setText(QStringLiteral("TEST"));
      fields.show();
      QVERIFY(QTest::qWaitForWindowExposed(&fields));
      QVERIFY(fields.grab().save(QDir(shots).filePath(QStringLiteral("label-colour.png"))));
    }
    swatches.append(fields.ColourButton()->icon());
    // An invalid QColor means no colour, and the button's swatch must then differ from the blue
    // one.
    fields.SetColour(QColor());
    QVERIFY(fields.ColourButton()->icon().pixmap(QSize(16, 16)).toImage() != blue);
    swatches.append(fields.ColourButton()->icon());
    for (const QIcon& icon : swatches) {
      for (const qreal ratio : {1.0, 2.0}) {
        // At ratio 2 each swatch must be 32 by 32 device pixels yet still 16 by 16 logical pixels.
        // That means it is drawn for the ratio, not scaled up.
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
        QCOMPARE(pixmap.size(), QSize(16, 16) * ratio);
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(16, 16));
      }
    }
  }

  void badgeTextContrastsWithItsColour() {
    // Pairs of background and expected text colour. Grey 0x80 takes black while the darker 0x5F
    // takes white, so the switch lies between those two greys.
    const std::pair<QColor, QColor> cases[] = {
        {QColor(0xC0, 0x00, 0x00), Qt::white}, {QColor(0xE0, 0x8A, 0x00), Qt::black},
        {QColor(0x2E, 0x7D, 0x32), Qt::white}, {QColor(0x15, 0x65, 0xC0), Qt::white},
        {QColor(0xFF, 0xFF, 0x00), Qt::black}, {QColor(0x00, 0xFF, 0xFF), Qt::black},
        {QColor(0x80, 0x80, 0x80), Qt::black}, {QColor(0x5F, 0x5F, 0x5F), Qt::white},
    };
    for (const auto& [background, text] : cases)
      QVERIFY2(ContrastingTextColour(background) == text, qPrintable(background.name()));

    // The badge paints its colour and, on it, its text in the contrasting colour.
    TServerLabel label;
    label.Text = QStringLiteral("PROD");
    label.Colour = QColor(0xFF, 0xFF, 0x00);
    const QFont font;
    // The image is made exactly the size BadgeSize asks for and starts transparent, so any opaque
    // pixel was painted by PaintBadge.
    const QSize size = BadgeSize(label, font);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      PaintBadge(painter, QRect(QPoint(0, 0), size), label, font);
    }
    // yellow counts pixels of the exact badge colour. dark counts opaque pixels with lightness
    // below 60, which on this yellow can only come from the text.
    int yellow = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (pixel == QColor(0xFF, 0xFF, 0x00)) ++yellow;
        if (pixel.alpha() == 255 && pixel.lightness() < 60) ++dark;
      }
    }
    // Yellow must fill more than a third of the image, and more than ten dark pixels must show, so
    // both the colour and the black text chosen for yellow were painted.
    QVERIFY(yellow > size.width() * size.height() / 3);
    QVERIFY(dark > 10);
  }
};

}  // namespace qel

// QTEST_MAIN creates the application and runs each private slot in declaration order.
QTEST_MAIN(qel::ServerLabelTest)
#include "ServerLabelTest.moc"
