// TEditorPropertyFrom: the colours window ("Options") with the master and slave colours of the node grids,
// read from the [Color] section of the client INI file. UI thread only.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <string>

class QPushButton;

namespace qel {

// An INI colour: red in the lowest byte, then green, then blue; 0xFF in the top byte marks a system colour
// whose index is in the lowest byte.
QColor DecodeIniColor(int32_t value);
// The colour a system colour index stands for on this desktop (unknown indexes give the window colour).
QColor SystemColor(int index);

inline constexpr int32_t DefaultMasterColor = static_cast<int32_t>(0xFF00001Cu);  // inactive caption gradient
inline constexpr int32_t DefaultSlaveColor = 192 | (220 << 8) | (192 << 16);

class TEditorPropertyFrom : public QWidget {
  Q_OBJECT

 public:
  explicit TEditorPropertyFrom(QWidget* parent = nullptr);

  // Reads [Color] Master and Slave from the INI file; a missing or unreadable key keeps the default.
  void LoadColors(const std::string& iniPath);
  QColor MasterColor() const { return FMaster; }
  QColor SlaveColor() const { return FSlave; }
  void SetColors(const QColor& master, const QColor& slave);

 signals:
  void ColorsChanged();
  // "Ok" was pressed: the window hides itself.
  void Done();

 private:
  void Pick(bool master);
  void UpdateButtons();

  QColor FMaster;
  QColor FSlave;
  QPushButton* FMasterButton;
  QPushButton* FSlaveButton;
};

}  // namespace qel
