/*
 * Holds the master and slave grid colours and shows each on a swatch button that opens a colour
 * picker. INI values are turned into colours by DecodeIniColor, which sends a marked value to
 * SystemColor for an application palette colour. LoadColors, SetColors and Pick store the new
 * colours and then call UpdateButtons; only SetColors and Pick also emit ColorsChanged.
 */
#include "app/EditorPropertyForm.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "app/Palette.h"
#include "protocol/IniFile.h"

namespace qel {

QColor SystemColor(int index) {
  // A default-constructed QPalette is the application's current palette, so most results follow
  // the theme; only the inactive caption entries use literal RGB.
  const QPalette p;
  switch (index) {
    case 0:  // scroll bar
      return p.color(QPalette::Button);
    case 1:   // desktop
    case 2:   // active caption
    case 27:  // active caption gradient
      return p.color(QPalette::Highlight);
    case 3:   // inactive caption
    case 28:  // inactive caption gradient
      return QColor(215, 228, 242);
    case 5:  // window
      return p.color(QPalette::Base);
    case 8:  // window text
      return p.color(QPalette::Text);
    case 13:  // highlight
      return p.color(QPalette::Highlight);
    case 14:  // highlight text
      return p.color(QPalette::HighlightedText);
    case 15:  // button face
      return p.color(QPalette::Button);
    case 16:  // button shadow
      return p.color(QPalette::Dark);
    case 17:  // grey text
      return p.color(QPalette::PlaceholderText);
    case 18:  // button text
      return p.color(QPalette::ButtonText);
    case 20:  // 3D highlight
      return p.color(QPalette::Light);
    case 24:  // info background
      return p.color(QPalette::ToolTipBase);
    default:
      return p.color(QPalette::Window);
  }
}

QColor DecodeIniColor(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  // Example: DefaultMasterColor 0xFF00001C has the marker, so index 0x1C (28) goes to SystemColor
  // and yields QColor(215, 228, 242); DefaultSlaveColor has a zero top byte and decodes to RGB
  // 192, 220, 192.
  if ((bits & 0xFF000000u) == 0xFF000000u) return SystemColor(static_cast<int>(bits & 0xFFu));
  return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                static_cast<int>((bits >> 16) & 0xFF));
}

TEditorPropertyFrom::TEditorPropertyFrom(QWidget* parent)
    : QWidget(parent),
      FMaster(DecodeIniColor(DefaultMasterColor)),
      FSlave(DecodeIniColor(DefaultSlaveColor)),
      FMasterButton(new QPushButton(this)),
      FSlaveButton(new QPushButton(this)) {
  setWindowTitle(tr("Options"));
  // Without auto-fill a child widget does not paint its Window colour, so the white palette would
  // not show.
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  // The window stays white on a dark desktop too, so its text must not be the desktop's light text.
  white.setColor(QPalette::WindowText, ReadableTextOn(Qt::white, white.color(QPalette::WindowText)));
  setPalette(white);
  FMasterButton->setObjectName(QStringLiteral("ceMasterColor"));
  FSlaveButton->setObjectName(QStringLiteral("ceSlaveColor"));
  auto* ok = new QPushButton(tr("Ok"), this);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(tr("Colors of grids:"), this), 0, 0, 1, 2);
  grid->addWidget(new QLabel(tr("Master"), this), 1, 0);
  grid->addWidget(FMasterButton, 1, 1);
  grid->addWidget(new QLabel(tr("Slave"), this), 2, 0);
  grid->addWidget(FSlaveButton, 2, 1);
  grid->addWidget(ok, 3, 1, Qt::AlignRight);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  // Both buttons share Pick; the flag chooses which stored colour the dialog starts from and which
  // one it replaces.
  connect(FMasterButton, &QPushButton::clicked, this, [this] { Pick(true); });
  connect(FSlaveButton, &QPushButton::clicked, this, [this] { Pick(false); });
  connect(ok, &QPushButton::clicked, this, &TEditorPropertyFrom::Done);
  // Shows the constructor defaults until LoadColors or SetColors replaces them.
  UpdateButtons();
}

void TEditorPropertyFrom::LoadColors(const std::string& iniPath) {
  const TIniFile ini(iniPath);
  FMaster = DecodeIniColor(ini.ReadInteger("Color", "Master", DefaultMasterColor));
  FSlave = DecodeIniColor(ini.ReadInteger("Color", "Slave", DefaultSlaveColor));
  // Unlike SetColors and Pick, loading emits no ColorsChanged.
  UpdateButtons();
}

void TEditorPropertyFrom::SetColors(const QColor& master, const QColor& slave) {
  FMaster = master;
  FSlave = slave;
  UpdateButtons();
  emit ColorsChanged();
}

void TEditorPropertyFrom::Pick(bool master) {
  const QColor chosen = QColorDialog::getColor(master ? FMaster : FSlave, this);
  // QColorDialog::getColor returns an invalid colour on cancel, which leaves both colours and the
  // buttons as they were.
  if (!chosen.isValid()) return;
  (master ? FMaster : FSlave) = chosen;
  UpdateButtons();
  emit ColorsChanged();
}

void TEditorPropertyFrom::UpdateButtons() {
  for (auto [button, color] : {std::pair{FMasterButton, FMaster}, std::pair{FSlaveButton, FSlave}}) {
    button->setText(color.name());
    // Text colour follows HSL lightness: for (192, 220, 192) lightness is (220 + 192) / 2 = 206,
    // above 128, so the label is black.
    button->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                              .arg(color.name(), color.lightness() > 128 ? "black" : "white"));
  }
}

}  // namespace qel
