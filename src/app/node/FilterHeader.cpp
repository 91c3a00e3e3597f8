/*
 * Extends a horizontal header with a row of QLineEdit filters drawn below the column names.
 * SetColumns builds one field per column, each with a single-shot timer that holds back its report
 * until typing pauses; the report goes out through FilterEdited. updateGeometries reserves room
 * for the fields under the names, and PlaceFields lines each field up with its section.
 * PlaceFields runs again on every section resize or move and every horizontal scroll.
 */
#include "app/node/FilterHeader.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace qel {
namespace {

// Typing pauses this long before a filter runs: a big table is not filtered at every key.
constexpr int kSettleMs = 300;

}  // namespace

TFilterHeader::TFilterHeader(QTableView* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  // Field positions come from section positions, so each resize, move or horizontal scroll places
  // the fields again.
  connect(this, &QHeaderView::sectionResized, this, &TFilterHeader::PlaceFields);
  connect(this, &QHeaderView::sectionMoved, this, &TFilterHeader::PlaceFields);
  connect(parent->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TFilterHeader::PlaceFields);
}

void TFilterHeader::SetColumns(int count) {
  // Each field's timer is its child and is deleted along with it.
  qDeleteAll(FFields);
  FFields.clear();
  for (int column = 0; column < count; ++column) {
    auto* field = new QLineEdit(this);
    field->setPlaceholderText(tr("Filter"));
    field->setToolTip(
        tr("Show only rows whose cell in this column matches: text it contains, a "
           "pattern with * and ?, =, <>, <, <=, >, >= a value, or \"empty\""));
    field->setClearButtonEnabled(true);
    auto* settle = new QTimer(field);
    settle->setSingleShot(true);
    settle->setInterval(kSettleMs);
    // Every keystroke restarts the timer, so a report goes out only after kSettleMs without a
    // keystroke.
    connect(field, &QLineEdit::textChanged, settle, qOverload<>(&QTimer::start));
    const auto report = [this, column, field, settle] {
      // Stopping the timer means Enter pressed before it fires reports the text once, not twice.
      settle->stop();
      emit FilterEdited(column, field->text());
    };
    connect(settle, &QTimer::timeout, this, report);
    connect(field, &QLineEdit::returnPressed, this, report);
    field->show();
    FFields << field;
  }
  updateGeometries();
}

void TFilterHeader::ClearFields() {
  for (int column = 0; column < FFields.size(); ++column) {
    if (FFields[column]->text().isEmpty()) continue;
    FFields[column]->clear();
  }
}

QSize TFilterHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // The header grows by one field height plus 2 pixels, which is the room updateGeometries leaves
  // below the names.
  if (!FFields.isEmpty()) size.setHeight(size.height() + FFields.first()->sizeHint().height() + 2);
  return size;
}

void TFilterHeader::updateGeometries() {
  const int fieldHeight = FFields.isEmpty() ? 0 : FFields.first()->sizeHint().height() + 2;
  // The names are drawn above the fields: the viewport ends where the fields begin.
  setViewportMargins(0, 0, 0, fieldHeight);
  QHeaderView::updateGeometries();
  PlaceFields();
}

void TFilterHeader::PlaceFields() {
  // The base class's size hint is read on purpose, not this class's override: it gives the height
  // where the names end and the fields begin.
  const int top = QHeaderView::sizeHint().height();
  for (int column = 0; column < FFields.size(); ++column) {
    QLineEdit* field = FFields[column];
    if (isSectionHidden(column)) {
      field->hide();
      continue;
    }
    // The one-pixel inset on each side keeps the field off the section borders.
    field->setGeometry(sectionViewportPosition(column) + 1, top + 1, sectionSize(column) - 2,
                       field->sizeHint().height());
    field->show();
  }
}

}  // namespace qel
