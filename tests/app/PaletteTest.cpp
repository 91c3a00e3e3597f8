// Colours under light and dark palettes: row tints, text contrast, icons that follow the palette and are
// drawn at the pixel ratio they are shown at.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPalette>
#include <QtTest>
#include <memory>

#include "app/EditorPropertyForm.h"
#include "app/Icons.h"
#include "app/Palette.h"
#include "app/node/AddMasterForm.h"
#include "app/node/DiffModel.h"
#include "app/node/MemTableModel.h"
#include "editor/TableDiff.h"
#include "packets/MemDataWithXML.h"

using namespace qel;

namespace {

QPalette LightPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(239, 239, 239));
  p.setColor(QPalette::WindowText, Qt::black);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Button, QColor(239, 239, 239));
  p.setColor(QPalette::ButtonText, Qt::black);
  return p;
}

// The dark Fusion palette desktops commonly ship.
QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(53, 53, 53));
  p.setColor(QPalette::WindowText, QColor(230, 230, 230));
  p.setColor(QPalette::Base, QColor(42, 42, 42));
  p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
  p.setColor(QPalette::Text, QColor(230, 230, 230));
  p.setColor(QPalette::Button, QColor(53, 53, 53));
  p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  return p;
}

// Sets the application palette for one test and puts the old one back.
struct TPaletteScope {
  explicit TPaletteScope(const QPalette& palette) : FOld(QApplication::palette()) {
    QApplication::setPalette(palette);
  }
  ~TPaletteScope() { QApplication::setPalette(FOld); }
  QPalette FOld;
};

std::unique_ptr<TMemDataWithXML> Table(const std::string& name,
                                       const std::vector<std::pair<std::string, std::string>>& rows) {
  auto table = std::make_unique<TMemDataWithXML>();
  table->Name = name;
  table->AddField({"GUID", TFieldType::ftString, 40, 0});
  table->AddField({"VALUE", TFieldType::ftString, 40, 0});
  table->Open();
  for (const auto& [guid, value] : rows) {
    table->Append();
    table->SetAsString(1, guid);
    table->SetAsString(2, value);
    table->Post();
  }
  table->MergeChangeLog();
  table->First();
  return table;
}

QColor Brush(const QAbstractItemModel& model, int row, int column, int role) {
  return model.data(model.index(row, column), role).value<QBrush>().color();
}

bool HasInk(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() > 0) return true;
  return false;
}

// The colour at the middle of an icon drawn at size.
QColor Centre(const QIcon& icon, int size) {
  const QImage image = icon.pixmap(QSize(size, size)).toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

class PaletteTest : public QObject {
  Q_OBJECT

 private slots:
  void contrastRatioFollowsTheWcagFormula() {
    QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(ContrastRatio(Qt::white, Qt::black), 21.0);
    QCOMPARE(ContrastRatio(QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)), 1.0);
    // #767676 is the lightest grey that passes 4.5 on white; #777777 just fails.
    QVERIFY(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) >= 4.5);
    QVERIFY(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) < 4.5);
  }

  void rowTintsReadOnEveryPalette() {
    struct TBase {
      const char* Name;
      QColor Base, Text;
    };
    const QList<TBase> bases{
        {"light", Qt::white, Qt::black},
        {"light grey", QColor(239, 239, 239), QColor(20, 20, 20)},
        {"dark", QColor(42, 42, 42), QColor(230, 230, 230)},
        {"black", Qt::black, Qt::white},
        {"mid grey", QColor(128, 128, 128), Qt::black},
        {"saturated blue", QColor(0, 0, 160), Qt::yellow},
    };
    const QList<QColor> tints{
        DecodeIniColor(DefaultMasterColor),
        DecodeIniColor(DefaultSlaveColor),
        Qt::white,
        Qt::black,
        Qt::red,
        Qt::yellow,
        QColor(0, 0, 128),
        QColor(128, 128, 128),
        QColor(0xff, 0xdc, 0x6a),
        QColor(),
    };
    for (const TBase& base : bases) {
      for (const QColor& tint : tints) {
        const QColor background = TintOver(base.Base, tint);
        const QColor text = ReadableTextOn(background, base.Text);
        const QString where = QStringLiteral("%1 base, tint %2: %3 on %4")
                                  .arg(QLatin1String(base.Name), tint.isValid() ? tint.name() : "none",
                                       text.name(), background.name());
        QVERIFY2(background.isValid() && text.isValid(), qPrintable(where));
        QVERIFY2(ContrastRatio(background, text) >= kTextContrast, qPrintable(where));
        // The palette's own text stays where it reads, so light desktops look as before.
        if (ContrastRatio(background, base.Text) >= kTextContrast) QCOMPARE(text, base.Text);
        // Rows laid over a dark base stay dark, whatever light colour the INI holds.
        if (IsDark(base.Base)) QVERIFY2(IsDark(background), qPrintable(where));
      }
    }
    // On white a tint is itself: the INI's colours look on a light desktop as they always did.
    for (const QColor& tint : tints)
      if (tint.isValid()) QCOMPARE(TintOver(Qt::white, tint), tint.toRgb());
    // Master and slave rows stay apart under a dark palette, and keep their hue.
    const QColor dark(42, 42, 42);
    const QColor master = TintOver(dark, DecodeIniColor(DefaultMasterColor));
    const QColor slave = TintOver(dark, DecodeIniColor(DefaultSlaveColor));
    QVERIFY(master != slave);
    QVERIFY(master != dark && slave != dark);
    QVERIFY(slave.green() > slave.red() && slave.green() > slave.blue());
    QVERIFY(master.blue() > master.red());
    // Secondary text is quieter than the main text and still passes.
    for (const QColor& background : {QColor(Qt::white), dark, QColor(0xff, 0xf5, 0xd1)}) {
      const QColor quiet = QuietTextOn(background);
      QVERIFY(ContrastRatio(background, quiet) >= kTextContrast);
      QVERIFY(ContrastRatio(background, quiet) < ContrastRatio(background, ReadableTextOn(background)));
    }
  }

  void gridRowsReadUnderADarkPalette() {
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
      TPaletteScope scope(palette);
      auto table = Table("MAPPING", {{"g1", "a"}, {"g2", "b"}, {"g3", "c"}});
      TMemTableModel model(*table, DecodeIniColor(DefaultMasterColor), DecodeIniColor(DefaultSlaveColor));
      QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
      for (int row = 0; row < model.rowCount(); ++row) {
        const QColor background = Brush(model, row, 0, Qt::BackgroundRole);
        const QColor text = Brush(model, row, 0, Qt::ForegroundRole);
        QVERIFY2(ContrastRatio(background, text) >= kTextContrast,
                 qPrintable(QStringLiteral("row %1: %2 on %3").arg(row).arg(text.name(), background.name())));
        QCOMPARE(IsDark(background), IsDark(palette.color(QPalette::Base)));
      }
      // The INI's colours themselves are kept as they were read: only their drawing follows the palette.
      QCOMPARE(model.MasterColor(), DecodeIniColor(DefaultMasterColor));
      // A palette change at run time re-tints the rows.
      model.SetPalette(palette.color(QPalette::Base) == Qt::white ? DarkPalette() : LightPalette());
      QCOMPARE(IsDark(Brush(model, 0, 0, Qt::BackgroundRole)), !IsDark(palette.color(QPalette::Base)));
    }
  }

  void diffColoursReadUnderADarkPalette() {
    TPaletteScope scope(DarkPalette());
    const auto before = Table("TABLE_X", {{"g1", "a"}, {"g2", "b"}, {"g4", "d"}});
    const auto after = Table("TABLE_X", {{"g1", "A"}, {"g3", "c"}, {"g4", "d"}});
    const TTableDiff diff = DiffTable("TABLE_X", before.get(), after.get());
    QCOMPARE(diff.Rows.size(), size_t(3));
    for (const auto style : {TDiffModel::TStyle::dsWrite, TDiffModel::TStyle::dsCompare}) {
      TDiffModel model(style);
      const std::vector<bool> conflicts(diff.Rows.size(), true);
      model.Show(&diff, before.get(), after.get(), &conflicts, true);
      int tinted = 0;
      for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
          const QVariant back = model.data(model.index(row, column), Qt::BackgroundRole);
          const QVariant fore = model.data(model.index(row, column), Qt::ForegroundRole);
          const QColor background =
              back.isValid() ? back.value<QBrush>().color() : DarkPalette().color(QPalette::Base);
          const QColor text =
              fore.isValid() ? fore.value<QBrush>().color() : DarkPalette().color(QPalette::Text);
          if (back.isValid()) {
            ++tinted;
            QVERIFY(IsDark(background));
          }
          QVERIFY2(ContrastRatio(background, text) >= kTextContrast,
                   qPrintable(QStringLiteral("row %1 column %2: %3 on %4")
                                  .arg(row)
                                  .arg(column)
                                  .arg(text.name(), background.name())));
        }
      }
      QVERIFY(tinted > 0);
    }
  }

  void whiteWindowsKeepDarkText() {
    TPaletteScope scope(DarkPalette());
    TEditorPropertyFrom colours;
    TAddMasterForm connection;
    for (const QWidget* window :
         {static_cast<const QWidget*>(&colours), static_cast<const QWidget*>(&connection)}) {
      const QPalette p = window->palette();
      QCOMPARE(p.color(QPalette::Window), QColor(Qt::white));
      QVERIFY(ContrastRatio(p.color(QPalette::Window), p.color(QPalette::WindowText)) >= kTextContrast);
    }
  }

  void iconsFollowThePalette() {
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
      TPaletteScope scope(palette);
      const QColor window = palette.color(QPalette::Window);
      for (const QIcon& icon : {icons::Stop(), icons::Start()}) {
        const QColor ink = Centre(icon, 32);
        QCOMPARE(ink.alpha(), 255);
        QCOMPARE(ink.rgb(), palette.color(QPalette::WindowText).rgb());
        QVERIFY(ContrastRatio(ink, window) >= kGlyphContrast);
      }
    }
    // The same icon object redraws when the palette changes (a desktop switching to dark at run time).
    const QIcon stop = icons::Stop();
    QColor seen[2];
    int i = 0;
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
      TPaletteScope scope(palette);
      seen[i++] = Centre(stop, 24);
    }
    QVERIFY(seen[0] != seen[1]);
  }

  // Marks take their colours from the palette of the moment; a colour that is data (an outcome, the user's
  // label colour) stays what it is on any palette.
  void marksFollowThePaletteAndDataColoursStay() {
    const QColor good(40, 160, 60), label(0xff, 0xdc, 0x6a);
    const QIcon changed = icons::ChangedMark(), neutral = icons::StatusDot(QColor(), true);
    const QIcon cross = icons::NotFoundCross(), none = icons::Swatch(QColor());
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
      TPaletteScope scope(palette);
      const QColor base = palette.color(QPalette::Base);
      QCOMPARE(Centre(changed, 16).rgb(), palette.color(QPalette::Highlight).rgb());
      QVERIFY(ContrastRatio(Centre(neutral, 16), base) >= kGlyphContrast);
      QVERIFY(ContrastRatio(Centre(cross, 32), base) >= kGlyphContrast);
      // The "no colour" box's diagonal runs through its middle.
      QVERIFY(ContrastRatio(Centre(none, 32), palette.color(QPalette::Button)) >= kGlyphContrast);
      QCOMPARE(Centre(icons::StatusDot(good, true), 16).rgb(), good.rgb());
      QCOMPARE(Centre(icons::Swatch(label), 16).rgb(), label.rgb());
    }
    // Each colour is its own drawing, not a cached copy of another.
    QVERIFY(Centre(icons::Swatch(Qt::red), 16) != Centre(icons::Swatch(Qt::blue), 16));
  }

  void iconsAreDrawnAtThePixelRatioTheyAreShownAt() {
    const QList<QIcon> all{icons::GreenPlus(),
                           icons::OrangeCross(),
                           icons::Gear(),
                           icons::PageWithGear(),
                           icons::NoEntry(),
                           icons::Monitor(),
                           icons::Stop(),
                           icons::Start(),
                           icons::Server(),
                           icons::Node(),
                           icons::NotFoundCross(),
                           icons::StatusDot(QColor(40, 160, 60), true),
                           icons::StatusDot(QColor(50, 120, 220), false, true),
                           icons::StatusDot(QColor(), false),
                           icons::Swatch(QColor(0xff, 0xdc, 0x6a)),
                           icons::Swatch(QColor()),
                           icons::ChangedMark()};
    for (const QIcon& icon : all) {
      for (const qreal ratio : {1.0, 1.5, 2.0}) {
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
        QCOMPARE(pixmap.size(), (QSizeF(16, 16) * ratio).toSize());
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(16, 16));
      }
      // Something is drawn, and the disabled look differs from the normal one.
      const QImage normal = icon.pixmap(QSize(32, 32)).toImage();
      const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
      QVERIFY(HasInk(normal));
      QVERIFY(normal != disabled);
    }
    QVERIFY(icons::Stop().pixmap(QSize()).isNull());
  }
};

QTEST_MAIN(PaletteTest)
#include "PaletteTest.moc"
