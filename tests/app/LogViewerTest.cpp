// The log viewer's level filter and search box, over the program's own log.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include "app/ClientForm.h"
#include "app/LogForm.h"
#include "logging/Log.h"
#include "support/TempDir.h"

namespace qel {

// Checks the log filter two ways: a data-driven call of FilterLogLines on fixed lines, and the
// viewer inside a client form reading the live log.
class LogViewerTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives a level filter (as an int), a search text, and the exact lines the filter must
  // return, in log order; a line without a time stamp that does not start with a level tag stays
  // with the entry above it.
  void filterKeepsWholeEntriesOfTheLevelAndText_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // The lines here must match the ones built in the test function character for character,
    // because QCOMPARE compares whole strings.
    const QString stamp = QStringLiteral("11.12.2015 16:29:00.123> ");
    const QString note = stamp + "[NOTE] Start Application";
    const QString info = stamp + "[LOG] INI file is loaded";
    const QString warning = stamp + "[WARNING] Error occurred. Please, load settings";
    const QString wrn = stamp + "[WRN] CS server not available (code = -1) ";
    const QString error = stamp + "[ERR]  > Module: Structure list > Message: refused";
    const QString masked = stamp + "[\"E R R O R\"] load INI file";
    const QString record = stamp + "[ERR] ";  // a record written with its line breaks
    const QString part = QStringLiteral("> Message: disk full");
    const QString big = QStringLiteral("[WRN] BIG REQUEST!!!");  // no time stamp, an entry of its own
    const QStringList all{note, info, warning, wrn, error, masked, record, part, big};
    // The filters travel as int because the column is declared int; the test function casts them
    // back to TLogLevelFilter.
    const int any = static_cast<int>(TLogLevelFilter::lfAll);
    const int warnings = static_cast<int>(TLogLevelFilter::lfWarnings);
    const int errors = static_cast<int>(TLogLevelFilter::lfErrors);
    QTest::newRow("everything") << any << "" << all;
    // Under lfWarnings, [WARNING] and [WRN] count, and so do all error entries; the stamped "[ERR]
    // " keeps its continuation "> Message: disk full".
    QTest::newRow("warnings and errors")
        << warnings << "" << QStringList{warning, wrn, error, masked, record, part, big};
    QTest::newRow("errors") << errors << "" << QStringList{error, masked, record, part};
    // The match ignores case: "INI FILE" finds "INI file is loaded" and "load INI file".
    QTest::newRow("text in any case") << any << "INI FILE" << QStringList{info, masked};
    QTest::newRow("text on a continuation line keeps the entry")
        << any << "disk full" << QStringList{record, part};
    // "error" appears in "Error occurred"; the [ERR] lines and "E R R O R" do not contain it, so
    // only the [WARNING] entry is left.
    QTest::newRow("text and level") << warnings << "error" << QStringList{warning};
    // No entry matches, so the expected result is an empty list rather than a missing one.
    QTest::newRow("nothing") << errors << "no such text" << QStringList{};
  }
  void filterKeepsWholeEntriesOfTheLevelAndText() {
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const QString stamp = QStringLiteral("11.12.2015 16:29:00.123> ");
    // These are the same nine lines, in the same order, as `all` in the _data slot; a change to
    // one list must be made in the other.
    const QStringList lines{stamp + "[NOTE] Start Application",
                            stamp + "[LOG] INI file is loaded",
                            stamp + "[WARNING] Error occurred. Please, load settings",
                            stamp + "[WRN] CS server not available (code = -1) ",
                            stamp + "[ERR]  > Module: Structure list > Message: refused",
                            stamp + "[\"E R R O R\"] load INI file",
                            stamp + "[ERR] ",
                            QStringLiteral("> Message: disk full"),
                            QStringLiteral("[WRN] BIG REQUEST!!!")};
    QCOMPARE(FilterLogLines(lines, static_cast<TLogLevelFilter>(level), text), expected);
  }

  void viewerShowsWhatTheFilterKeeps() {
    test::TTempDir dir;
    TClientForm form(dir.File("qel8manager"));
    // Discards any message the form would show, so the test never waits on one.
    form.ShowMessage = [](const QString&) {};
    form.show();
    TLogForm* viewer = form.LogForm();
    QCOMPARE(viewer->FilterField()->objectName(), QStringLiteral("logFilter"));
    // The needle sits 201 entries from the end, so it is outside the unfiltered tail but must
    // still be found once the filter searches the whole log.
    for (int i = 0; i < 200; ++i) WriteLog(3, "routine entry " + std::to_string(i), 0);
    WriteLog(2, "[WRN] needle in a warning", 0);
    for (int i = 0; i < 200; ++i) WriteLog(3, "routine entry " + std::to_string(i), 0);
    QPlainTextEdit* memo = viewer->LogMemo();
    // QTRY_VERIFY polls, because the viewer can receive the new lines after WriteLog returns.
    QTRY_VERIFY(memo->toPlainText().contains("routine entry 199"));
    QVERIFY(!memo->toPlainText().contains("needle"));  // older than the 101 lines shown unfiltered

    // The level is chosen by its item data rather than a fixed index, so reordering the combo box
    // does not break the test.
    viewer->LevelBox()->setCurrentIndex(
        viewer->LevelBox()->findData(static_cast<int>(TLogLevelFilter::lfWarnings)));
    QVERIFY(memo->toPlainText().contains("[WRN] needle in a warning"));
    QVERIFY(!memo->toPlainText().contains("routine"));
    viewer->LevelBox()->setCurrentIndex(0);
    // keyClicks types one character at a time, and each keystroke refilters; the upper-case text
    // still matches because the filter ignores case.
    QTest::keyClicks(viewer->FilterField(), "ENTRY 17");
    QStringList shown = memo->toPlainText().split('\n', Qt::SkipEmptyParts);
    // Each run of 200 entries gives 11 matches (17 and 170 to 179), and two runs give 22.
    QCOMPARE(shown.size(), 22);  // 17 and 170 to 179, from both runs of entries
    for (const QString& line : shown) QVERIFY(line.contains("routine entry 17"));
    // A new line that matches shows at once; the filter stays.
    WriteLog(3, "routine entry 17 again", 0);
    // The new entry shows up while the text filter is still active, so incoming lines are filtered
    // too.
    QTRY_VERIFY(memo->toPlainText().contains("routine entry 17 again"));
    viewer->FilterField()->clear();
    QCOMPARE(memo->toPlainText().split('\n').size(), 102);  // back to the tail of 101 lines
    form.activateWindow();
    // hasFocus only holds in the active window, so the form is activated and waited on before
    // FocusFilter is called.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    viewer->FocusFilter();
    QVERIFY(viewer->FilterField()->hasFocus());
    form.close();
  }
};

}  // namespace qel

QTEST_MAIN(qel::LogViewerTest)
#include "LogViewerTest.moc"
