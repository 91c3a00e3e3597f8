// Nothing is out of reach on a small logical screen (800x500): each window sized to 800x500 shows every
// button it has, or holds it inside a scroll area.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <functional>
#include <memory>

#include "DemoProgram.h"
#include "app/AboutForm.h"
#include "app/AddCSForm.h"
#include "app/EditorPropertyForm.h"
#include "app/FleetCheckForm.h"
#include "app/SelectGroupForm.h"
#include "app/node/AddMasterForm.h"
#include "app/node/AddSQLForm.h"
#include "app/node/CompareForm.h"
#include "app/node/ConnectionStringForm.h"
#include "app/node/FormCheckMapping.h"
#include "app/node/NodePickerForm.h"
#include "app/node/SlaveServerForm.h"
#include "app/node/SnapshotListForm.h"
#include "app/node/WritePreviewForm.h"
#include "editor/WritePreview.h"

using namespace qel;

namespace {

constexpr QSize kSmall(800, 500);

// True when widget belongs to a scroll area (its content, or its own parts such as a table's corner button)
// below window.
bool InScrollArea(const QWidget* widget, const QWidget* window) {
  for (const QWidget* w = widget->parentWidget(); w != nullptr && w != window; w = w->parentWidget()) {
    // The MDI area scrolls nothing by default: its windows may not count on it.
    if (qobject_cast<const QAbstractScrollArea*>(w) != nullptr && qobject_cast<const QMdiArea*>(w) == nullptr)
      return true;
  }
  return false;
}

QString Name(const QAbstractButton* button) {
  QString name = button->text().isEmpty() ? button->objectName() : button->text();
  if (name.isEmpty()) name = button->toolTip();
  return QStringLiteral("%1 \"%2\"").arg(QLatin1String(button->metaObject()->className()), name);
}

// The buttons of window that are cut off (some of them lies outside the window or outside a parent) or
// squeezed below the least size they can be drawn in.
QStringList Clipped(QWidget* window) {
  QStringList out;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(window) || InScrollArea(button, window)) continue;
    const QSize least = button->minimumSizeHint();
    // A tab bar sizes its scroll arrows itself, narrower than a tool button would be.
    const bool ownSize = qobject_cast<const QTabBar*>(button->parentWidget()) != nullptr;
    if (!ownSize && (button->width() < least.width() || button->height() < least.height())) {
      out << QStringLiteral("%1 squeezed to %2x%3")
                 .arg(Name(button))
                 .arg(button->width())
                 .arg(button->height());
      continue;
    }
    QRect shown(button->mapTo(window, QPoint(0, 0)), button->size());
    const QRect whole = shown;
    for (QWidget* w = button->parentWidget(); w != nullptr && w != window; w = w->parentWidget())
      shown &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    shown &= window->rect();
    if (shown != whole) out << Name(button) + QStringLiteral(" cut off");
  }
  return out;
}

// Every page of every tab widget in window, one after the other; see is called with each shown.
void EachTab(QWidget* window, const std::function<void(const QString&)>& see) {
  see(QStringLiteral("as opened"));
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
    if (!tabs->isVisibleTo(window)) continue;
    const int was = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      see(QStringLiteral("page \"%1\"").arg(tabs->tabText(i)));
    }
    tabs->setCurrentIndex(was);
  }
}

// Sizes window to the small screen and lists what does not fit.
QStringList Problems(QWidget* window, const QString& what) {
  window->resize(kSmall);
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return {what + QStringLiteral(": not shown")};
  QStringList out;
  if (window->width() > kSmall.width() || window->height() > kSmall.height())
    out << QStringLiteral("%1: cannot shrink below %2x%3")
               .arg(what)
               .arg(window->width())
               .arg(window->height());
  EachTab(window, [&](const QString& tab) {
    QCoreApplication::processEvents();
    for (const QString& button : Clipped(window)) out << QStringLiteral("%1, %2: %3").arg(what, tab, button);
  });
  out.removeDuplicates();
  for (const QString& line : out) qInfo().noquote() << line;  // the failure message shows only the start
  return out;
}

}  // namespace

class DesktopFitTest : public QObject {
  Q_OBJECT

 private slots:
  void theScreenIsSmall() { QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kSmall); }

  void mainWindowAndNodeWindowFit() {
    test::TDemoProgram demo;
    QVERIFY(QTest::qWaitForWindowExposed(demo.form.get()));
    QStringList problems;
    // The main window takes the screen; its own tool bars and the browser and viewer inside it.
    problems << Problems(demo.form.get(), QStringLiteral("main window"));
    TStructForm* window = demo.Open(QStringLiteral("MASTER_Moscow"));
    QVERIFY(window != nullptr);
    QVERIFY(demo.Load(window));
    // Where the program puts it: inside the main window, beside the browser.
    problems << Problems(demo.form.get(), QStringLiteral("main window with a node window"));
    // The node window on its own at the small size, every page.
    QMdiSubWindow* sub = demo.form->MdiArea()->activeSubWindow();
    sub->setWidget(nullptr);
    window->setParent(nullptr);
    problems << Problems(window, QStringLiteral("node window"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    window->close();
    delete window;
    delete sub;
  }

  void dialogsFit() {
    test::TDemoProgram demo;
    const QString url = QString::fromStdString(demo.server->URL());
    TNodeTables here, there;
    std::vector<std::pair<QString, std::function<QWidget*()>>> dialogs{
        {"about", [] { return new TAboutForm; }},
        {"add CS", [&] { return new TAddCSForm(demo.form->Client()); }},
        {"server label", [&] { return new TServerLabelForm(demo.form->Client(), url); }},
        {"fleet check", [&] { return new TFleetCheckForm(demo.form->Client(), url); }},
        {"group settings",
         [&] {
           return new TSelectGroupForm(&demo.form->Client(), demo.form->Jobs(), demo.form->ListStructForm(),
                                       false);
         }},
        {"colours", [] { return new TEditorPropertyFrom; }},
        {"add master", [] { return new TAddMasterForm; }},
        {"add SQL", [] { return new TAddSQLForm; }},
        {"slave server", [] { return new TSlaveServerForm; }},
        {"connection string", [] { return new TConnectionStringForm(QString()); }},
        {"snapshots", [] { return new TSnapshotListForm({}); }},
        {"check mapping", [] { return new TFormCheckMapping; }},
        {"node picker", [&] { return new TNodePickerForm(demo.form->Client(), {url}, demo.form->Jobs()); }},
        {"write preview",
         [&] {
           return new TWritePreviewForm(QStringLiteral("Save settings on server"), "NODE", TWritePreview{},
                                        here, there);
         }},
        {"compare",
         [&] {
           return new TCompareForm(here, std::make_unique<TNodeTables>(), QStringLiteral("here"),
                                   QStringLiteral("there"));
         }},
    };
    QStringList problems;
    for (const auto& [name, make] : dialogs) {
      std::unique_ptr<QWidget> dialog(make());
      problems << Problems(dialog.get(), name);
      dialog->close();
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }
};

int main(int argc, char** argv) {
  // An offscreen screen of the small size, described in a file of the test's own.
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screen.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 800, "height": 500,
                             "logicalDpi": 96, "logicalBaseDpi": 96}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  QApplication app(argc, argv);
  DesktopFitTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DesktopFitTest.moc"
