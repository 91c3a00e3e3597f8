// TLayoutState: what the program remembers of its windows between runs (the main window, its child windows,
// splitters, node windows, grid columns per table, the servers open in the browser), the state file that
// holds it beside the INI file, and the clamping that keeps a remembered window on the screen. UI thread
// only (the file functions may run on any thread).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace qel {

// A grid's columns as the user left them: names in visual order with their widths in pixels.
struct TColumnLayout {
  QList<QPair<QString, int>> Columns;
  bool IsEmpty() const { return Columns.isEmpty(); }
};

// A child window of the main window: its place in the work area and whether it was minimised.
struct TChildPlace {
  QRect Bounds;
  bool Minimised = false;
};

// A node window's place, remembered per Common Server and node name.
struct TNodePlace {
  QString Url;
  QString Node;
  QRect Bounds;
};

// A node window open when the program ended.
struct TOpenNode {
  QString Url;
  QString Node;
};

// Node windows' places kept, most recent first; older ones are forgotten.
inline constexpr int kMaxNodePlaces = 64;
// Tables whose columns are kept; a table seen again moves to the front.
inline constexpr int kMaxColumnLayouts = 200;
// The largest state file read; anything bigger is not this program's.
inline constexpr qint64 kMaxLayoutFileBytes = 4 * 1024 * 1024;

struct TLayoutState {
  QRect MainWindow;                      // null: none remembered
  QByteArray MainWindowState;            // QMainWindow::saveState (tool bars and docks)
  QMap<QString, TChildPlace> Children;   // by role: "browser", "log", "options"
  QMap<QString, QByteArray> Splitters;   // QSplitter::saveState by the splitter's objectName
  QList<TNodePlace> NodePlaces;          // most recent first, at most kMaxNodePlaces
  QMap<QString, TColumnLayout> Columns;  // by table name
  QStringList ColumnOrder;               // table names, most recent first (what is forgotten first)
  QStringList ExpandedServers;           // Common Server URLs open in the browser
  bool ReopenNodeWindows = false;        // "Reopen node windows at start"
  QList<TOpenNode> OpenNodes;            // node windows open at exit (kept only with ReopenNodeWindows)

  // The remembered place of a node window, if there is one.
  std::optional<QRect> NodePlace(const QString& url, const QString& node) const;
  // Remembers a node window's place as the most recent one.
  void RememberNodePlace(const QString& url, const QString& node, const QRect& bounds);
  // Remembers a table's columns; an empty layout is not kept.
  void RememberColumns(const QString& table, const TColumnLayout& layout);
  // Forgets every place, size and open server; the reopen option stays, as a preference.
  void ResetLayout();
};

// The state file of an INI file: the same folder and name with ".state" in place of its extension.
QString LayoutStatePathFor(const QString& iniPath);

// The file's text: JSON with a format mark and version, so that a file of another program or version is told
// apart and ignored.
QByteArray LayoutStateToJson(const TLayoutState& state);
// The state a file's text holds; nullopt with *why set (an English sentence for the log) when it is not
// JSON, not this program's state or of another version. Entries of the wrong shape are skipped one by one;
// numbers are bounded (geometry within +-1000000) so that nothing later can overflow.
std::optional<TLayoutState> LayoutStateFromJson(const QByteArray& text, QString* why);

// Reads the state file; nullopt when there is none (why stays empty) or it cannot be used (why says why:
// unreadable, too large, damaged, foreign, other version). Never throws.
std::optional<TLayoutState> ReadLayoutState(const QString& path, QString* why);
// Replaces the state file at once (a reader sees the old file or the new one, never a half-written one);
// false with *why set when it cannot be written. Never throws.
bool WriteLayoutState(const QString& path, const TLayoutState& state, QString* why);

// Where a window that wants to be at wanted goes in area: no larger than area nor smaller than minimum (as
// far as area allows), then moved the least so that it lies wholly inside area. A wanted size of zero or less
// takes minimum. Pure.
QRect ClampToArea(const QRect& wanted, const QRect& area, const QSize& minimum);

}  // namespace qel
