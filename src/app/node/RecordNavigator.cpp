/*
 * Provides the node window's record buttons as QActions that drive a TMemDataWithXML through the
 * bound TTablePage. Each action calls Do with its button. Do first commits or discards the page's
 * cell editor, then runs the matching table operation and reports exceptions through Failed.
 * UpdateStates recomputes every action's enabled state from the table's state, current record and
 * record count. It runs after Bind, SetEnabled and each Do, and on each TableStateChanged signal
 * from the page's model. The glyphs are painted at run time on a 16-pixel icon.
 */
#include "app/node/RecordNavigator.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <exception>

#include "app/Icons.h"
#include "app/Language.h"
#include "app/Palette.h"
#include "app/node/MemTableModel.h"
#include "app/node/TablePage.h"

namespace qel {
namespace {

// The navigator's glyphs, drawn at run time: triangles and bars for moving, plus and minus for rows, a
// pencil tip for edit, a tick and a cross for post and cancel.
void DrawGlyph(QPainter& p, const QPalette& palette, TRecordNavigator::TButton button) {
  // ReadableTextOn derives the fill colour from the palette's window colour and a blue base; Post
  // and Cancel do the same with green and red pens.
  const QColor ink = ReadableTextOn(palette.color(QPalette::Window), QColor(40, 70, 140), kGlyphContrast);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // Draws a triangle 6 wide and 10 high, from y 3 to 13. It points left with its tip at x, or
  // right with its tip at x + 6.
  auto triangle = [&](bool left, qreal x) {
    QPainterPath path;
    if (left) {
      path.moveTo(x + 6, 3);
      path.lineTo(x, 8);
      path.lineTo(x + 6, 13);
    } else {
      path.moveTo(x, 3);
      path.lineTo(x + 6, 8);
      path.lineTo(x, 13);
    }
    path.closeSubpath();
    p.drawPath(path);
  };
  switch (button) {
    case TRecordNavigator::nbFirst:
      // First is a bar from x 3 to 5 followed by a left triangle from 6 to 12; Last mirrors it
      // with a triangle from 4 to 10 and a bar from 11 to 13.
      p.drawRect(QRectF(3, 3, 2, 10));
      triangle(true, 6);
      break;
    case TRecordNavigator::nbPrior:
      triangle(true, 5);
      break;
    case TRecordNavigator::nbNext:
      triangle(false, 5);
      break;
    case TRecordNavigator::nbLast:
      triangle(false, 4);
      p.drawRect(QRectF(11, 3, 2, 10));
      break;
    case TRecordNavigator::nbInsert:
      p.drawRect(QRectF(7, 3, 2, 10));
      p.drawRect(QRectF(3, 7, 10, 2));
      break;
    case TRecordNavigator::nbDelete:
      p.drawRect(QRectF(3, 7, 10, 2));
      break;
    case TRecordNavigator::nbEdit: {
      QPainterPath path;
      path.moveTo(8, 3);
      path.lineTo(13, 12);
      path.lineTo(3, 12);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case TRecordNavigator::nbPost:
      p.setPen(
          QPen(ReadableTextOn(palette.color(QPalette::Window), QColor(30, 130, 40), kGlyphContrast), 2.2));
      p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
      break;
    case TRecordNavigator::nbCancel:
      p.setPen(
          QPen(ReadableTextOn(palette.color(QPalette::Window), QColor(180, 40, 40), kGlyphContrast), 2.2));
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    case TRecordNavigator::nbCount:
      break;
  }
}

QIcon Glyph(TRecordNavigator::TButton button) {
  return icons::Painted(
      QStringLiteral("navigator-%1").arg(static_cast<int>(button)),
      [button](QPainter& p, const QPalette& palette) { DrawGlyph(p, palette, button); }, 16);
}

}  // namespace

TRecordNavigator::TRecordNavigator(QObject* parent) : QObject(parent) {
  struct TSpec {
    const char* text;
    QKeySequence keys;
  };
  // The array is indexed by TButton, so its entries must stay in the enum's order; nbCount only
  // sizes the array and has no action.
  const TSpec specs[nbCount] = {
      {"First record", QKeySequence()},
      {"Prior record", QKeySequence()},
      {"Next record", QKeySequence()},
      {"Last record", QKeySequence()},
      {"Insert record", QKeySequence(Qt::Key_Insert)},
      {"Delete record", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
      {"Edit record", QKeySequence()},
      {"Post edit", QKeySequence()},
      {"Cancel edit", QKeySequence()},
  };
  for (int i = 0; i < nbCount; ++i) {
    // The texts are used as they stand through fromLatin1, not passed through tr.
    auto* action = new QAction(Glyph(static_cast<TButton>(i)), QString::fromLatin1(specs[i].text), this);
    if (!specs[i].keys.isEmpty()) {
      action->setShortcut(specs[i].keys);
      // Only while the Settings tab has focus: the keys mean nothing to other windows.
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      // Only buttons with a shortcut get a tooltip, which names the shortcut in the platform's
      // notation.
      action->setToolTip(
          QStringLiteral("%1 (%2)").arg(action->text(), specs[i].keys.toString(QKeySequence::NativeText)));
    }
    connect(action, &QAction::triggered, this, [this, i] { Do(static_cast<TButton>(i)); });
    FActions << action;
  }
  UpdateStates();
}

void TRecordNavigator::Bind(TTablePage* page) {
  // Connections to the previous page are dropped first, so only the current page's state changes
  // reach UpdateStates.
  for (const auto& c : FBindings) disconnect(c);
  FBindings.clear();
  FPage = page;
  if (page != nullptr) {
    FBindings << connect(page->Model(), &TMemTableModel::TableStateChanged, this,
                         &TRecordNavigator::UpdateStates);
    // A destroyed page unbinds itself, which leaves every button disabled instead of acting on a
    // page that is gone.
    FBindings << connect(page, &QObject::destroyed, this, [this] { Bind(nullptr); });
  }
  UpdateStates();
}

void TRecordNavigator::SetEnabled(bool enabled) {
  FEnabled = enabled;
  UpdateStates();
}

void TRecordNavigator::UpdateStates() {
  // Every button defaults to off and is switched on only while the navigator is enabled and bound
  // to an active table.
  bool on[nbCount] = {};
  if (FEnabled && FPage != nullptr && FPage->Table().Active()) {
    const TMemDataWithXML& table = FPage->Table();
    const bool editing = table.State() == TDataSetState::dsEdit || table.State() == TDataSetState::dsInsert;
    const bool canModify = table.CanModify();
    const int row = table.RecNo();
    const int count = table.RecordCount();
    // RecNo is used as a zero-based index. With 5 records, row 0 enables only Next and Last, and
    // row 4 enables only First and Prior. With no records, Next and Last stay off.
    on[nbFirst] = on[nbPrior] = row > 0;
    on[nbNext] = on[nbLast] = row >= 0 && row < count - 1;
    on[nbInsert] = canModify;
    on[nbDelete] = canModify && count > 0;
    // Edit is offered only outside an edit or insert, and Post and Cancel only inside one.
    on[nbEdit] = canModify && !editing && count > 0;
    on[nbPost] = on[nbCancel] = canModify && editing;
  }
  for (int i = 0; i < nbCount; ++i) FActions.at(i)->setEnabled(on[i]);
}

void TRecordNavigator::Do(TButton button) {
  if (FPage == nullptr) return;
  // FPage is read once, so the same page is used for the whole operation.
  TTablePage* page = FPage;
  TMemDataWithXML& table = page->Table();
  try {
    // What a cell editor holds belongs to the row before any button acts on it (cancel drops it).
    if (button == nbCancel)
      page->DiscardEditor();
    else
      page->CommitEditor();
    switch (button) {
      case nbFirst:
        table.First();
        break;
      case nbPrior:
        table.Prior();
        break;
      case nbNext:
        table.Next();
        break;
      case nbLast:
        table.Last();
        break;
      case nbInsert:
        table.Insert();
        break;
      case nbDelete:
        table.Delete();
        break;
      case nbEdit:
        table.Edit();
        break;
      case nbPost:
        table.Post();
        break;
      case nbCancel:
        table.Cancel();
        break;
      case nbCount:
        break;
    }
    // After Insert or Edit, the current cell is opened for typing, but only when the view's
    // current index maps to the table's current record.
    if (button == nbInsert || button == nbEdit) {
      // The new or edited row is typed into at once, as in a database grid.
      const QModelIndex current = page->currentIndex();
      page->setFocus();
      if (current.isValid() && table.RecNo() == page->TableRow(current)) page->edit(current);
    }
  } catch (const std::exception& e) {
    emit Failed(ShownError(e));
  } catch (...) {
    emit Failed(tr("internal application error"));
  }
  // This runs after success and after failure, so the buttons follow whatever state the table
  // ended in.
  UpdateStates();
}

}  // namespace qel
