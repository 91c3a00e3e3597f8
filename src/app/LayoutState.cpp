/*
 * Keeps the remembered window layout as a versioned JSON text and moves it to disk and back.
 * LayoutStateToJson writes every field under fixed keys. LayoutStateFromJson checks the format
 * mark and version first, then reads each entry on its own, skipping those of the wrong shape and
 * bounding numbers through Bounded and RectOf. Node places and column layouts are rebuilt through
 * RememberNodePlace and RememberColumns, so the same recency order and caps hold for a state read
 * back as for one built in memory. ReadLayoutState caps the size before parsing, WriteLayoutState
 * goes through QSaveFile, and ClampToArea fits a remembered rect onto a screen.
 */
#include "app/LayoutState.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace qel {
namespace {

// The mark and version a state file must carry; a change of shape bumps the version, and an older
// program then ignores the newer file instead of misreading it.
const QString kFormat = QStringLiteral("qel8manager-layout");
constexpr int kVersion = 1;
// Geometry beyond this is nonsense from any screen; bounding it keeps all later arithmetic in int.
constexpr double kMaxCoordinate = 1000000;
// Column widths read back are bounded to 0..this, as geometry is to kMaxCoordinate.
constexpr int kMaxColumnWidth = 100000;

// Order is x, y, width, height; RectOf reads the same order back.
QJsonArray RectJson(const QRect& r) {
  return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

int Bounded(const QJsonValue& v, double low, double high) {
  const double d = v.toDouble();
  if (!std::isfinite(d)) return 0;
  return static_cast<int>(std::clamp(d, low, high));
}

// A rect of four numbers (a zero size kept, for the clamp to mend), or nothing for anything else.
std::optional<QRect> RectOf(const QJsonValue& value) {
  const QJsonArray a = value.toArray();
  if (a.size() != 4) return std::nullopt;
  for (const QJsonValue& v : a) {
    // One non-number among the four rejects the whole rect instead of reading that value as 0.
    if (!v.isDouble()) return std::nullopt;
  }
  // Width and height are bounded below at 0, so a negative size reads as 0, which ClampToArea
  // later replaces with the minimum.
  return QRect(Bounded(a[0], -kMaxCoordinate, kMaxCoordinate), Bounded(a[1], -kMaxCoordinate, kMaxCoordinate),
               Bounded(a[2], 0, kMaxCoordinate), Bounded(a[3], 0, kMaxCoordinate));
}

// A missing or non-string value reads as an empty array.
QByteArray BytesOf(const QJsonValue& value) {
  return QByteArray::fromBase64(value.toString().toLatin1());
}

}  // namespace

// Both URL and node name must match; the list is capped at kMaxNodePlaces, so the linear search
// stays short.
std::optional<QRect> TLayoutState::NodePlace(const QString& url, const QString& node) const {
  for (const TNodePlace& place : NodePlaces) {
    if (place.Url == url && place.Node == node) return place.Bounds;
  }
  return std::nullopt;
}

void TLayoutState::RememberNodePlace(const QString& url, const QString& node, const QRect& bounds) {
  // Any earlier entry for the same pair goes first, so each window appears at most once and moves
  // to the front.
  NodePlaces.erase(std::remove_if(NodePlaces.begin(), NodePlaces.end(),
                                  [&](const TNodePlace& p) { return p.Url == url && p.Node == node; }),
                   NodePlaces.end());
  NodePlaces.prepend({url, node, bounds});
  while (NodePlaces.size() > kMaxNodePlaces) NodePlaces.removeLast();
}

void TLayoutState::RememberColumns(const QString& table, const TColumnLayout& layout) {
  // An empty layout leaves any earlier one for the table untouched.
  if (layout.IsEmpty()) return;
  Columns.insert(table, layout);
  // Columns and ColumnOrder stay in step: trimming a name from the order removes its layout too,
  // e.g. a 201st new table pushes out the least recent one.
  ColumnOrder.removeAll(table);
  ColumnOrder.prepend(table);
  while (ColumnOrder.size() > kMaxColumnLayouts) Columns.remove(ColumnOrder.takeLast());
}

void TLayoutState::ResetLayout() {
  // Assigning a fresh state clears every field, OpenNodes included; the reopen flag is saved first
  // and put back.
  const bool reopen = ReopenNodeWindows;
  *this = TLayoutState();
  ReopenNodeWindows = reopen;
}

QString LayoutStatePathFor(const QString& iniPath) {
  const QFileInfo info(iniPath);
  // E.g. /home/u/qel8manager.ini gives /home/u/qel8manager.state; a name like ".ini" has an empty
  // complete base name, so the whole name is kept: ".ini.state".
  const QString folder = info.path() + QLatin1Char('/');
  return folder + (info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName()) +
         QStringLiteral(".state");
}

QByteArray LayoutStateToJson(const TLayoutState& state) {
  QJsonObject root;
  root[QStringLiteral("format")] = kFormat;
  root[QStringLiteral("version")] = kVersion;
  // A null rect and empty bytes are left out; the reader turns their absence back into the same
  // values.
  if (!state.MainWindow.isNull()) root[QStringLiteral("mainWindow")] = RectJson(state.MainWindow);
  if (!state.MainWindowState.isEmpty())
    root[QStringLiteral("mainWindowState")] = QString::fromLatin1(state.MainWindowState.toBase64());
  QJsonObject children;
  for (auto it = state.Children.cbegin(); it != state.Children.cend(); ++it) {
    children[it.key()] = QJsonObject{{QStringLiteral("bounds"), RectJson(it->Bounds)},
                                     {QStringLiteral("minimised"), it->Minimised}};
  }
  root[QStringLiteral("children")] = children;
  QJsonObject splitters;
  for (auto it = state.Splitters.cbegin(); it != state.Splitters.cend(); ++it)
    splitters[it.key()] = QString::fromLatin1(it->toBase64());
  root[QStringLiteral("splitters")] = splitters;
  QJsonArray nodes;
  for (const TNodePlace& p : state.NodePlaces) {
    nodes.append(QJsonObject{{QStringLiteral("url"), p.Url},
                             {QStringLiteral("node"), p.Node},
                             {QStringLiteral("bounds"), RectJson(p.Bounds)}});
  }
  root[QStringLiteral("nodeWindows")] = nodes;
  QJsonArray tables;
  // Most recent first, so that reading them back in order keeps what is forgotten first.
  for (const QString& name : state.ColumnOrder) {
    const auto it = state.Columns.constFind(name);
    // A name in the order without a layout is skipped rather than written with no columns.
    if (it == state.Columns.cend()) continue;
    QJsonArray columns;
    for (const auto& [column, width] : it->Columns) columns.append(QJsonArray{column, width});
    tables.append(QJsonObject{{QStringLiteral("table"), name}, {QStringLiteral("columns"), columns}});
  }
  root[QStringLiteral("tables")] = tables;
  root[QStringLiteral("expandedServers")] = QJsonArray::fromStringList(state.ExpandedServers);
  root[QStringLiteral("reopenNodeWindows")] = state.ReopenNodeWindows;
  QJsonArray open;
  for (const TOpenNode& n : state.OpenNodes)
    open.append(QJsonObject{{QStringLiteral("url"), n.Url}, {QStringLiteral("node"), n.Node}});
  root[QStringLiteral("openNodeWindows")] = open;
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<TLayoutState> LayoutStateFromJson(const QByteArray& text, QString* why) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    if (why != nullptr)
      *why = error.error != QJsonParseError::NoError
                 ? QStringLiteral("damaged (%1 at byte %2)").arg(error.errorString()).arg(error.offset)
                 : QStringLiteral("damaged (not a JSON object)");
    return std::nullopt;
  }
  const QJsonObject root = doc.object();
  if (root.value(QStringLiteral("format")).toString() != kFormat) {
    if (why != nullptr) *why = QStringLiteral("not a layout state of this program");
    return std::nullopt;
  }
  const QJsonValue version = root.value(QStringLiteral("version"));
  // The version must be a JSON number equal to kVersion; a string "1" or 1.5 fails, and its text
  // is put into why through toVariant.
  if (!version.isDouble() || version.toDouble() != kVersion) {
    if (why != nullptr)
      *why = QStringLiteral("layout state of another version (%1, this program reads %2)")
                 .arg(version.toVariant().toString())
                 .arg(kVersion);
    return std::nullopt;
  }

  TLayoutState state;
  // A missing or malformed rect gives a null QRect, the same value the writer leaves out.
  state.MainWindow = RectOf(root.value(QStringLiteral("mainWindow"))).value_or(QRect());
  state.MainWindowState = BytesOf(root.value(QStringLiteral("mainWindowState")));
  const QJsonObject children = root.value(QStringLiteral("children")).toObject();
  for (auto it = children.begin(); it != children.end(); ++it) {
    const QJsonObject child = it.value().toObject();
    const auto bounds = RectOf(child.value(QStringLiteral("bounds")));
    // A child without usable bounds is dropped; a missing "minimised" reads as false.
    if (!bounds) continue;
    state.Children.insert(it.key(), {*bounds, child.value(QStringLiteral("minimised")).toBool()});
  }
  const QJsonObject splitters = root.value(QStringLiteral("splitters")).toObject();
  for (auto it = splitters.begin(); it != splitters.end(); ++it) {
    // An empty key or a non-string value is skipped; a string that is not valid base64 is still
    // kept as whatever it decodes to.
    if (it.key().isEmpty() || !it.value().isString()) continue;
    state.Splitters.insert(it.key(), BytesOf(it.value()));
  }
  const QJsonArray nodes = root.value(QStringLiteral("nodeWindows")).toArray();
  // Read oldest first so that remembering each keeps the file's order and its bound.
  for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
    const QJsonObject node = nodes.at(i).toObject();
    const auto bounds = RectOf(node.value(QStringLiteral("bounds")));
    const QString name = node.value(QStringLiteral("node")).toString();
    // A place without a node name is dropped, while an empty URL is kept.
    if (!bounds || name.isEmpty()) continue;
    state.RememberNodePlace(node.value(QStringLiteral("url")).toString(), name, *bounds);
  }
  const QJsonArray tables = root.value(QStringLiteral("tables")).toArray();
  // Walked from the end, like node places, so the first table in the file ends as the most recent
  // in ColumnOrder.
  for (qsizetype i = tables.size() - 1; i >= 0; --i) {
    const QJsonObject table = tables.at(i).toObject();
    const QString name = table.value(QStringLiteral("table")).toString();
    if (name.isEmpty()) continue;
    TColumnLayout layout;
    for (const QJsonValue& c : table.value(QStringLiteral("columns")).toArray()) {
      const QJsonArray pair = c.toArray();
      // A malformed pair drops only that column; a table left with no columns is then not kept,
      // since RememberColumns ignores an empty layout.
      if (pair.size() != 2 || !pair[0].isString() || !pair[1].isDouble()) continue;
      layout.Columns.append({pair[0].toString(), Bounded(pair[1], 0, kMaxColumnWidth)});
    }
    state.RememberColumns(name, layout);
  }
  for (const QJsonValue& url : root.value(QStringLiteral("expandedServers")).toArray()) {
    if (url.isString() && !url.toString().isEmpty()) state.ExpandedServers.append(url.toString());
  }
  // Missing or non-boolean reads as false.
  state.ReopenNodeWindows = root.value(QStringLiteral("reopenNodeWindows")).toBool();
  for (const QJsonValue& v : root.value(QStringLiteral("openNodeWindows")).toArray()) {
    const QJsonObject node = v.toObject();
    const QString name = node.value(QStringLiteral("node")).toString();
    if (!name.isEmpty()) state.OpenNodes.append({node.value(QStringLiteral("url")).toString(), name});
  }
  return state;
}

std::optional<TLayoutState> ReadLayoutState(const QString& path, QString* why) {
  // Cleared first so a caller can tell "no file" (empty) from a failure (set).
  if (why != nullptr) why->clear();
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  const QFileInfo info(path);
  // A directory or other non-file at the path is reported rather than opened.
  if (!info.isFile()) {
    if (why != nullptr) *why = QStringLiteral("not a regular file");
    return std::nullopt;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    if (why != nullptr) *why = QStringLiteral("not readable (%1)").arg(file.errorString());
    return std::nullopt;
  }
  // Read one byte past the limit: a file that grows while read is still caught.
  const QByteArray text = file.read(kMaxLayoutFileBytes + 1);
  if (text.size() > kMaxLayoutFileBytes) {
    if (why != nullptr) *why = QStringLiteral("larger than %1 bytes").arg(kMaxLayoutFileBytes);
    return std::nullopt;
  }
  // A read that stopped on an error may have returned part of the file; that part is not parsed.
  if (file.error() != QFileDevice::NoError) {
    if (why != nullptr) *why = QStringLiteral("not readable (%1)").arg(file.errorString());
    return std::nullopt;
  }
  return LayoutStateFromJson(text, why);
}

bool WriteLayoutState(const QString& path, const TLayoutState& state, QString* why) {
  // QSaveFile writes to a separate file and only replaces the target on commit, so a failure
  // anywhere leaves the old state file in place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (why != nullptr) *why = file.errorString();
    return false;
  }
  const QByteArray text = LayoutStateToJson(state);
  if (file.write(text) != text.size() || !file.commit()) {
    // The error text is taken before cancelWriting.
    if (why != nullptr) *why = file.errorString();
    file.cancelWriting();
    return false;
  }
  return true;
}

QRect ClampToArea(const QRect& wanted, const QRect& area, const QSize& minimum) {
  // An empty area, with no screen to fit into, leaves wanted as it is.
  if (area.isEmpty()) return wanted;
  // 64-bit: a remembered rect near the int limits must not wrap while it is moved.
  auto clampAxis = [](qint64 pos, qint64 size, qint64 minSize, qint64 areaPos, qint64 areaSize) {
    // A size of zero or less takes the minimum, which is at least 1.
    if (size <= 0) size = minSize;
    // The lower bound is min(minSize, areaSize), so a minimum wider than the area still fits:
    // minSize 800 in a 600-wide area gives 600.
    size = std::clamp(size, std::min(minSize, areaSize), areaSize);
    // Since size is at most areaSize the range is never empty; e.g. area x 0 width 1920, window x
    // 1800 width 400: pos becomes 1520.
    pos = std::clamp(pos, areaPos, areaPos + areaSize - size);
    return std::pair<int, int>(static_cast<int>(pos), static_cast<int>(size));
  };
  const auto [x, w] =
      clampAxis(wanted.x(), wanted.width(), std::max(1, minimum.width()), area.x(), area.width());
  const auto [y, h] =
      clampAxis(wanted.y(), wanted.height(), std::max(1, minimum.height()), area.y(), area.height());
  return QRect(x, y, w, h);
}

}  // namespace qel
