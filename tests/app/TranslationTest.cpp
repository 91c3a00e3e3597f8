// The interface's Russian catalogue: every string of the sources is in it and translated, translations keep
// their placeholders and accelerators, and the main window comes up in Russian.
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>

#include "DemoProgram.h"
#include "app/ClientForm.h"
#include "app/Language.h"
#include "app/node/NodeWindowParts.h"
#include "app/node/StructForm.h"
#include "app/node/TablePage.h"
#include "editor/GridPaste.h"
#include "editor/LoadSettings.h"
#include "editor/NodeSession.h"
#include "editor/ValueRules.h"
#include "logging/Log.h"
#include "logging/LogTail.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// Instruction appended to both failure messages of the catalogue test, so a failing run says how
// to bring the committed catalogue back in line with the sources.
const QString kRefresh = QStringLiteral(
    "run scripts/update-translations.sh, translate its unfinished entries "
    "in translations/qel8manager_ru.ts and commit the file");

// One message of a .ts file, with the name of the context it was read in; Finished is true only
// when its translation element carries no type attribute.
struct TMessage {
  QString Context;
  QString Source;
  QStringList Translations;  // one, or each plural form
  bool Finished = false;
};

// Every message of a .ts file by context, source and disambiguation; false when the file cannot be read.
bool ReadTs(const QString& path, std::map<QString, TMessage>& out) {
  // A file that cannot be opened returns false before any parsing, leaving out untouched.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QXmlStreamReader xml(&file);
  // Parser state lives across elements: context holds the latest name element, and each message
  // start resets message, numerus and comment.
  QString context;
  TMessage message;
  QString comment;
  bool numerus = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto name = xml.name();
      if (name == QLatin1String("name")) {
        context = xml.readElementText();
      } else if (name == QLatin1String("message")) {
        // The reset keeps a source, translations or finished flag of the previous message from
        // leaking into this one; context is copied because the context's name element comes before
        // its messages.
        message = TMessage{context, {}, {}, false};
        numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        // Cleared here so that a message without a comment element does not inherit the previous
        // message's disambiguation and land under the wrong key.
        comment.clear();
      } else if (name == QLatin1String("source")) {
        message.Source = xml.readElementText();
      } else if (name == QLatin1String("comment")) {
        comment = xml.readElementText();
      } else if (name == QLatin1String("translation")) {
        const auto type = xml.attributes().value(QLatin1String("type"));
        // Any type attribute, such as "unfinished", marks the message as not finished; only an
        // attribute-free translation counts as done.
        message.Finished = type.isEmpty();
        // For a plural message the texts sit in numerusform children, read on their own below, so
        // the translation element's text is not taken.
        if (!numerus) message.Translations << xml.readElementText();
      } else if (name == QLatin1String("numerusform")) {
        message.Translations << xml.readElementText();
      }
    } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
      // The 0x1f separator keeps the three parts apart, so context "ab" with source "c" and
      // context "a" with source "bc" get different keys; a duplicate key keeps the last message
      // read.
      out[message.Context + QChar(0x1f) + message.Source + QChar(0x1f) + comment] = message;
    }
  }
  // A malformed file also yields false, even after the messages before the error were stored in
  // out.
  return !xml.hasError();
}

// The %1..%9 markers of a text, each as often as it occurs.
QStringList Placeholders(const QString& text) {
  // Only a single digit is matched, so "%10" counts as "%1"; the expression is built once and
  // reused on every call.
  static const QRegularExpression marker(QStringLiteral("%[1-9]"));
  QStringList out;
  for (const auto& match : marker.globalMatch(text)) out << match.captured();
  // Sorting makes the comparison ignore order but not count: "Open %1 on %2" and "%2: открыть %1"
  // both give [%1, %2], while "%1 %1" and "%1" differ.
  out.sort();
  return out;
}

// The number of accelerator marks: an "&" before anything but another "&" ("&&" is a literal ampersand).
int Accelerators(const QString& text) {
  int count = 0;
  // The loop stops one short of the end, so a trailing "&" with nothing after it is never counted.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      // Skips the second "&" of a pair, so "Tom && Jerry" gives 0 while "&File" gives 1.
      ++i;
      continue;
    }
    // An "&" before a blank marks no letter and is not counted.
    if (!text[i + 1].isSpace()) ++count;
  }
  return count;
}

// What a translation lost or gained against its source; empty when it keeps both.
QString Mismatch(const QString& source, const QString& translation) {
  QStringList problems;
  // Both checks run, so a translation that breaks both gets the two problems joined with "; ".
  if (Placeholders(source) != Placeholders(translation))
    problems << QStringLiteral("placeholders %1 became %2")
                    .arg(Placeholders(source).join(QLatin1Char(' ')),
                         Placeholders(translation).join(QLatin1Char(' ')));
  if (Accelerators(source) != Accelerators(translation))
    problems << QStringLiteral("accelerators %1 became %2")
                    .arg(Accelerators(source))
                    .arg(Accelerators(translation));
  return problems.join(QStringLiteral("; "));
}

// How a message is named in the failure lists: context, colon and quoted source.
QString Where(const TMessage& m) {
  return m.Context + QStringLiteral(": \"") + m.Source + QLatin1Char('"');
}

}  // namespace

class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs lupdate over the sources into a fresh file and requires every message it finds to be
  // present and finished in the committed Russian catalogue.
  void catalogueHoldsEveryStringTranslated() {
    test::TTempDir dir;
    // The extraction writes into a temporary file so the committed catalogue is only read, never
    // rewritten.
    const QString fresh = QString::fromStdString(dir.File("fresh_ru.ts"));
    const QString source = QStringLiteral(QEL_SOURCE_DIR);
    // The same extraction as scripts/update-translations.sh, into a file of its own.
    QProcess lupdate;
    lupdate.setWorkingDirectory(source);
    lupdate.start(
        QStringLiteral(QEL_LUPDATE),
        {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
         QStringLiteral("-extensions"), QStringLiteral("cpp,h"), QStringLiteral("-I"), QStringLiteral("src"),
         QStringLiteral("-tr-function-alias"), QStringLiteral("QT_TRANSLATE_NOOP+=QEL_TRANSLATABLE"),
         QStringLiteral("src/app"), QStringLiteral("src/editor"), QStringLiteral("-ts"), fresh});
    // Waits up to 120 seconds; a non-zero exit code fails the test before any comparison.
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
    QCOMPARE(lupdate.exitCode(), 0);

    std::map<QString, TMessage> inSources;
    std::map<QString, TMessage> kept;
    QVERIFY(ReadTs(fresh, inSources));
    QVERIFY(ReadTs(source + QStringLiteral("/translations/qel8manager_ru.ts"), kept));
    // Guards against a vacuous pass: a wrong source folder would extract almost nothing and every
    // check below would succeed.
    QVERIFY2(inSources.size() > 100, "lupdate found almost no strings: is the source folder right?");

    QStringList missing;
    QStringList unfinished;
    // Only keys found in the sources are checked; catalogue entries the sources no longer contain
    // are ignored.
    for (const auto& [key, message] : inSources) {
      const auto it = kept.find(key);
      if (it == kept.end())
        missing << Where(message);
      else if (!it->second.Finished || it->second.Translations.join(QString()).trimmed().isEmpty())
        unfinished << Where(message);
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("%1 string(s) of the sources are not in the catalogue (%2):\n")
                            .arg(missing.size())
                            .arg(kRefresh) +
                        missing.join(QLatin1Char('\n'))));
    QVERIFY2(
        unfinished.isEmpty(),
        qPrintable(
            QStringLiteral("%1 string(s) are not translated (%2):\n").arg(unfinished.size()).arg(kRefresh) +
            unfinished.join(QLatin1Char('\n'))));
  }

  // First checks Mismatch itself, then applies it to every finished message of the committed
  // catalogue.
  void translationsKeepPlaceholdersAndAccelerators() {
    // The check itself, on cases it must catch and cases it must let through.
    QVERIFY(Mismatch(QStringLiteral("Open %1 on %2"), QStringLiteral("Открыть %1 на %2")).isEmpty());
    QVERIFY(Mismatch(QStringLiteral("Open %1 on %2"), QStringLiteral("%2: открыть %1")).isEmpty());
    QVERIFY(!Mismatch(QStringLiteral("Open %1 on %2"), QStringLiteral("Открыть %1")).isEmpty());
    // A placeholder gained counts as a mismatch just like one lost.
    QVERIFY(!Mismatch(QStringLiteral("Open"), QStringLiteral("Открыть %1")).isEmpty());
    QVERIFY(Mismatch(QStringLiteral("&File"), QStringLiteral("&Файл")).isEmpty());
    QVERIFY(!Mismatch(QStringLiteral("&File"), QStringLiteral("Файл")).isEmpty());
    // An accelerator gained is reported too, not only one lost.
    QVERIFY(!Mismatch(QStringLiteral("Save"), QStringLiteral("&Сохранить")).isEmpty());
    QVERIFY(Mismatch(QStringLiteral("Tom && Jerry"), QStringLiteral("Том && Джерри")).isEmpty());

    std::map<QString, TMessage> kept;
    QVERIFY(ReadTs(QStringLiteral(QEL_SOURCE_DIR "/translations/qel8manager_ru.ts"), kept));
    QStringList broken;
    for (const auto& [key, message] : kept) {
      // Unfinished entries are skipped here; the catalogue test reports them.
      if (!message.Finished) continue;
      // Each plural form is compared with the one source text on its own.
      for (const QString& translation : message.Translations) {
        const QString problem = Mismatch(message.Source, translation);
        if (!problem.isEmpty())
          broken << Where(message) + QStringLiteral(" -> \"") + translation + QStringLiteral("\": ") +
                        problem;
      }
    }
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
  }

  // Each case sets up the INI (or its absence) and a system locale, and checks the language
  // UiLanguageFor picks.
  void languageFollowsIniThenLocale() {
    test::TTempDir dir;
    const std::string ini = dir.File("qel8manager.ini");
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct TCase {
      const char* Ini;
      QLocale System;
      const char* Expected;
    };
    const TCase cases[] = {
        {nullptr, russian, "ru"},                 // no INI: the locale
        {"[CS]\n", german, "en"},                 // no choice, a locale without a catalogue
        {"[Language]\nUi=en\n", russian, "en"},   // the INI wins over the locale
        {"[language]\nui= RU \n", german, "ru"},  // names without case, the value trimmed
        {"[Language]\nUi=fr\n", russian, "ru"},   // an unknown value is no choice
    };
    for (const TCase& c : cases) {
      // The INI is removed first, so the nullptr case really runs without a file and no case sees
      // the text of the one before.
      std::filesystem::remove(ini);
      if (c.Ini != nullptr) test::WriteBytes(ini, c.Ini);
      QCOMPARE(UiLanguageFor(ini, c.System), QString::fromLatin1(c.Expected));
    }
  }

  // QtTest runs private slots in declaration order, so this slot runs before the ones that install
  // the Russian catalogue and LoadSummaryText still yields English.
  void loadSummaryReadsAsTheNodeActionsWordItInEnglish() {
    // The window words a load's outcome itself so that it can be translated; in English it must stay the
    // node actions' own text, which the log and qel8ctl use.
    TLoadReport one;
    one.Tables.resize(1);
    TLoadReport mixed;
    mixed.Tables.resize(4);
    mixed.Failed = {"B"};
    mixed.Damaged = {"C"};
    mixed.Cancelled = true;
    mixed.Skipped = {"D"};
    TLoadReport refused;
    refused.Refused = "the snapshot belongs to another node";
    // A default report, with no tables, failures or refusal, is compared as well.
    const TLoadReport none;
    for (const TLoadReport* report : std::initializer_list<const TLoadReport*>{&one, &mixed, &refused, &none})
      QCOMPARE(LoadSummaryText(*report), QString::fromStdString(report->Summary()));
  }

  void editorMessagesShowInRussianWhileTheLogKeepsEnglish() {
    QVERIFY(InstallTranslation(QStringLiteral("ru")));
    test::TTempDir dir;
    // The log goes into the temporary folder so the test can read back the line the save writes.
    InitLogIn("log_Translation", dir.Path() + "Logs");

    // A save the node took in part: the status bar and the log line word the same outcome.
    TNodeSession session;
    TWriteGuard guard("Save settings on server", "save", {}, std::make_shared<TNodeTables>());
    // "SLAVES" is left out of the write, which is what makes the message's "left out" clause
    // appear.
    guard.LeaveOut({"SLAVES"});
    TSaveReport report;
    report.Outcomes = {{"INFO", "SLAVE_Kazan", true, false, 3, "access denied", false},
                       {"VERSIONS", "SLAVE_Kazan", true, true, 0, "", false}};
    // The two outcomes produce one table saved and one failed with "access denied", as the
    // expected texts show.
    const TSendOutcome outcome = session.SendDone(guard, report);
    QCOMPARE(ShownText(outcome.Shown),
             QStringLiteral(
                 "Таблиц сохранено: 1 на SLAVE_Kazan, 1 с ошибкой: INFO на SLAVE_Kazan (access denied); "
                 "пропущены (не прочитаны при загрузке и с тех пор не изменены): SLAVES"));
    const std::string english =
        "1 table saved on SLAVE_Kazan, 1 failed: INFO on SLAVE_Kazan (access denied); left out, unreadable "
        "when "
        "loaded and not changed since: SLAVES";
    // The shown text is Russian while Text keeps the English wording, the same sentence the log
    // receives.
    QCOMPARE(outcome.Text, english);
    const auto lines = ReadAllLines(AppLog()->CurrentFileName());
    // The log line is matched by its ending after "[ERROR] ", so whatever prefix comes before it
    // does not matter.
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.ends_with("[ERROR] " + english); }),
             "the log keeps the English line");

    // A paste refused by the column's rules names the table, row, column and value in the Russian sentence.
    TMemDataWithXML table;
    table.Name = "MASTER_CONNECTIONS";
    table.AddField({"PORT", TFieldType::ftInteger, 0, 0});
    table.Open();
    const TValueRules rules = TValueRules::Of(table);
    // "abc" goes into the integer column PORT; the callback passes each cell to the column's rules
    // and returns their refusal text.
    const TPasteResult paste =
        PasteRows(table, nullptr, 1, {{"abc"}}, [&rules](int col, std::string_view text, TValue& stored) {
          return rules.RefusalText(col, text, &stored);
        });
    QVERIFY(!paste.Ok);
    QCOMPARE(ShownText(paste.ShownError),
             QStringLiteral("MASTER_CONNECTIONS, строка 1, столбец PORT: \"abc\" не является целым числом; "
                            "ничего не вставлено"));
    QCOMPARE(paste.Error,
             std::string(
                 "MASTER_CONNECTIONS, row 1, column PORT: \"abc\" is not a valid integer value; nothing was "
                 "pasted"));
    // Closes the log before the temporary folder holding it is removed at the end of the scope.
    DoneLog();
  }

  void mainWindowComesUpInRussian() {
    QVERIFY2(
        InstallTranslation(QStringLiteral("ru")),
        qPrintable(QStringLiteral("no catalogue in ") + TranslationFolders().join(QStringLiteral(", "))));
    test::TTempDir dir;
    test::WriteBytes(dir.File("qel8manager.ini"), "[CS]\n");
    QStringList menus;
    {
      TClientForm form(dir.File("qel8manager"));
      form.show();
      // Removing "&" keeps accelerators out of the comparison: "&Файл" is compared as "Файл".
      for (QAction* a : form.menuBar()->actions()) menus << a->text().remove(QLatin1Char('&'));
      QVERIFY2(!form.windowTitle().contains(QStringLiteral("manager")), qPrintable(form.windowTitle()));
      form.close();
    }
    // The menu bar's captions, whatever accelerators and items other changes add around them.
    for (const QString& caption : {QStringLiteral("Файл"), QStringLiteral("Окно")})
      QVERIFY2(menus.contains(caption), qPrintable(menus.join(QStringLiteral(", "))));
    // The English captions must be absent, so a bar with both languages still fails.
    for (const QString& english :
         {QStringLiteral("File"), QStringLiteral("Window"), QStringLiteral("Settings")})
      QVERIFY2(!menus.contains(english), qPrintable(menus.join(QStringLiteral(", "))));
  }

  // The whole program as an administrator on a dark Russian desktop sees it: a node loaded, its status in
  // Russian, the grid's rows dark with light text.
  void aNodeWindowReadsInRussianOnADarkDesktop() {
    QVERIFY(InstallTranslation(QStringLiteral("ru")));
    // The current palette is kept so it can be restored after the dark one.
    const QPalette light = QApplication::palette();
    // QPalette(button, window) derives the remaining roles from these two colours; the roles set
    // below then override some of them.
    QPalette dark(QColor(53, 53, 56), QColor(40, 40, 43));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      dark.setColor(role, QColor(225, 225, 225));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    // Set before the program is built, so its windows and the grid's colours come from the dark
    // palette.
    QApplication::setPalette(dark);
    {
      // The scope destroys the program before the light palette is restored.
      test::TDemoProgram program;
      program.form->resize(1180, 720);
      TStructForm* window = program.Open(QStringLiteral("SLAVE_Kazan"));
      QVERIFY(window != nullptr);
      window->LoadFromServerButton()->click();
      // Waits for the load started by the click to finish before the status and grid are read.
      QVERIFY(test::TDemoProgram::Idle(window));
      QVERIFY2(window->StatusText().startsWith(QStringLiteral("Загружено таблиц: ")),
               qPrintable(window->StatusText()));
      QCOMPARE(window->SaveButton()->text().remove(QLatin1Char('&')),
               QStringLiteral("Сохранить настройки на сервере"));
      TTablePage* page = window->Page(window->Pages()->currentIndex());
      QVERIFY(page != nullptr && page->model()->rowCount() > 0);
      const QColor back =
          page->model()->data(page->model()->index(0, 0), Qt::BackgroundRole).value<QBrush>().color();
      const QColor text =
          page->model()->data(page->model()->index(0, 0), Qt::ForegroundRole).value<QBrush>().color();
      // Lightness runs from 0 to 255: the first row's background must be under 100 and its text
      // above 150, light text on dark.
      QVERIFY2(back.lightness() < 100 && text.lightness() > 150,
               qPrintable(QStringLiteral("row %1 on %2").arg(text.name(), back.name())));
      // A screenshot is saved only when QEL_SCREENSHOT_DIR is set and not empty.
      if (const QString shots = qEnvironmentVariable("QEL_SCREENSHOT_DIR"); !shots.isEmpty())
        QVERIFY(program.form->grab().save(QDir(shots).filePath(QStringLiteral("node-window-ru-dark.png"))));
    }
    QApplication::setPalette(light);
  }
};

}  // namespace qel

QTEST_MAIN(qel::TranslationTest)
#include "TranslationTest.moc"
