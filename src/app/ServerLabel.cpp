/*
 * Converts a Common Server's stored label settings to a TServerLabel and back. It draws that label
 * as a badge: a rounded box in the label's colour, an optional padlock and the text. It also
 * builds the typed-confirmation dialog that guards writes to protected servers. BadgeSize and
 * PaintBadge use the same padding, gap and lock-width arithmetic, so the pixmap StyleLabelBadge
 * sizes with one is exactly filled by the other. ConfirmProtectedWrite lets unprotected labels
 * straight through; for protected ones it opens a TProtectedWriteDialog expecting
 * ConfirmationText, then logs the answer and reports it through done when the dialog finishes.
 */
#include "app/ServerLabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/JobRunner.h"
#include "app/Palette.h"
#include "logging/Log.h"

namespace qel {
namespace {

// The actions callers name in a protected server's question, collected into the catalogue for it.
[[maybe_unused]] constexpr const char* kProtectedActions[] = {
    QT_TRANSLATE_NOOP("qel::TProtectedWriteDialog", "Start"),
    QT_TRANSLATE_NOOP("qel::TProtectedWriteDialog", "Stop"),
    QT_TRANSLATE_NOOP("qel::TProtectedWriteDialog", "Save settings on server"),
    QT_TRANSLATE_NOOP("qel::TProtectedWriteDialog", "Export mapping"),
};

// Horizontal space inside the badge, applied once on each side of its content.
constexpr int kPadding = 5;
// Space between the padlock and the text, added only when both are drawn.
constexpr int kGap = 3;
constexpr int kListedRows = 6;  // names shown before the list scrolls
// Without a colour of its own a badge still has to stand out from the tree's white.
const QColor kNeutral(0x5F, 0x5F, 0x5F);

// Both sizing and painting use this bold copy, so the measured text width matches the drawn text.
QFont BadgeFont(const QFont& font) {
  QFont bold(font);
  bold.setBold(true);
  return bold;
}

int BadgeHeight(const QFontMetrics& metrics) {
  // Two pixels taller than the font's line height: a line height of 16 gives an 18 pixel badge.
  return metrics.height() + 2;
}

int LockWidth(int height) {
  // The lock is 55% of the badge height in integer arithmetic, but never narrower than 6: height
  // 18 gives 198/20 = 9, and height 10 gives 5, raised to 6.
  return std::max(6, height * 11 / 20);
}

// Draws the body as a rounded box over the lower 55% of box, then the shackle as an open arch
// whose legs stand on the body's top edge, inset 20% of the width on each side.
void PaintLock(QPainter& painter, const QRectF& box, const QColor& colour) {
  const double w = box.width();
  const double bodyTop = box.top() + box.height() * 0.45;
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(box.left(), bodyTop, w, box.bottom() - bodyTop), w * 0.12, w * 0.12);
  // Shackle thickness is 17% of the lock width, at least 1.2; flat caps keep the legs from poking
  // past the body's top edge.
  QPen shackle(colour, std::max(1.2, w * 0.17));
  shackle.setCapStyle(Qt::FlatCap);
  painter.setPen(shackle);
  painter.setBrush(Qt::NoBrush);
  const double inset = w * 0.2;
  // The arc's rectangle is 1.2 times the space above the body, so its centre sits above bodyTop
  // and the straight legs fill the gap.
  const QRectF arc(box.left() + inset, box.top(), w - 2 * inset, (bodyTop - box.top()) * 1.2);
  QPainterPath path;
  path.moveTo(arc.left(), bodyTop);
  path.lineTo(arc.left(), arc.center().y());
  // Qt measures angles counter-clockwise from three o'clock, so a -180 sweep from 180 runs over
  // the top to the right side.
  path.arcTo(arc, 180, -180);
  path.lineTo(arc.right(), bodyTop);
  painter.drawPath(path);
}

// Joins the names with commas and cuts long results to 399 characters plus an ellipsis, so the
// text never exceeds kMaxChars.
QString Joined(const QStringList& names) {
  constexpr qsizetype kMaxChars = 400;  // a log line, not a report
  QString text = names.join(QStringLiteral(", "));
  if (text.size() > kMaxChars) text = text.left(kMaxChars - 1) + QChar(0x2026);
  return text;
}

}  // namespace

// An empty colour string leaves Colour invalid, the "no colour" state; a string QColor::fromString
// cannot parse also gives an invalid colour.
TServerLabel ServerLabelFrom(const QString& url, const TServerLabelSettings& settings) {
  TServerLabel label;
  label.Url = url;
  label.Text = QString::fromStdString(settings.Label);
  if (!settings.Colour.empty()) label.Colour = QColor::fromString(QString::fromStdString(settings.Colour));
  label.Protected = settings.Protected;
  return label;
}

TServerLabelSettings SettingsOf(const TServerLabel& label) {
  TServerLabelSettings settings;
  settings.Label = label.Text.toStdString();
  // Only a valid colour is written, as #rrggbb without alpha; an invalid one leaves the settings'
  // colour at its default, which ServerLabelFrom reads back as no colour.
  if (label.Colour.isValid()) settings.Colour = label.Colour.name(QColor::HexRgb).toStdString();
  settings.Protected = label.Protected;
  return settings;
}

TServerLabel ServerLabelOf(const TQEL8Client& client, const QString& url) {
  return ServerLabelFrom(url, ReadServerLabel(client, url.toStdString()));
}

QColor ContrastingTextColour(const QColor& background) {
  // A tie goes to white because the comparison is >=.
  return ContrastRatio(background, Qt::white) >= ContrastRatio(background, Qt::black) ? QColor(Qt::white)
                                                                                      : QColor(Qt::black);
}

// Worked size: padding 5 on each side, height 18, lock 9, gap 3 and a text advance of 40 give 10 +
// 9 + 3 + 40 = 62 by 18. A colour with no text and no lock gives an 18 by 18 square.
QSize BadgeSize(const TServerLabel& label, const QFont& font) {
  // The empty size here is what PaintBadge tests to draw nothing.
  if (!label.Shown()) return {};
  const QFontMetrics metrics(BadgeFont(font));
  const int height = BadgeHeight(metrics);
  if (label.Text.isEmpty() && !label.Protected) return {height, height};  // a colour alone: a swatch
  int width = 2 * kPadding;
  if (label.Protected) width += LockWidth(height);
  if (label.Protected && !label.Text.isEmpty()) width += kGap;
  if (!label.Text.isEmpty()) width += metrics.horizontalAdvance(label.Text);
  return {width, height};
}

// The badge is anchored at rect's left edge and centred vertically: with a rect 30 high and a
// badge 18 high it starts 6 pixels below rect's top.
void PaintBadge(QPainter& painter, const QRect& rect, const TServerLabel& label, const QFont& font) {
  const QSize size = BadgeSize(label, font);
  if (size.isEmpty()) return;
  const QRect badge(rect.left(), rect.top() + (rect.height() - size.height()) / 2, size.width(),
                    size.height());
  // A label with protection or text but no colour still gets the neutral grey fill.
  const QColor background = label.Colour.isValid() ? label.Colour : kNeutral;
  const QColor text = ContrastingTextColour(background);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The border is a darker shade of the fill, so it stays visible on any colour.
  painter.setPen(background.darker(140));
  painter.setBrush(background);
  // The half-pixel inset puts the antialiased one-pixel border on pixel centres, so it is not cut
  // at the pixmap's edges.
  painter.drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  int x = badge.left() + kPadding;
  if (label.Protected) {
    const int lockWidth = LockWidth(badge.height());
    // The padlock is 62% of the badge height, centred vertically, and painted in the same
    // contrasting colour as the text.
    const double lockHeight = badge.height() * 0.62;
    PaintLock(painter, QRectF(x, badge.top() + (badge.height() - lockHeight) / 2, lockWidth, lockHeight),
              text);
    x += lockWidth + kGap;
  }
  if (!label.Text.isEmpty()) {
    painter.setFont(BadgeFont(font));
    painter.setPen(text);
    painter.drawText(QRect(x, badge.top(), badge.right() - x, badge.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label.Text);
  }
  painter.restore();
}

// Text takes precedence; the colour is named, as upper-case hex, only when there is no text. Parts
// are joined with an em dash, and a label showing nothing yields an empty string.
QString BadgeDescription(const TServerLabel& label) {
  QStringList parts;
  if (!label.Text.isEmpty()) {
    parts << label.Text;
  } else if (label.Colour.isValid()) {
    parts << QObject::tr("Colour %1").arg(label.Colour.name(QColor::HexRgb).toUpper());
  }
  if (label.Protected) parts << QObject::tr("protected: every write asks for the node's name");
  return parts.join(QStringLiteral(" \u2014 "));
}

// The tooltip and accessible name are set before the visibility check, so a hidden badge is left
// with an empty description.
void StyleLabelBadge(QLabel* badge, const TServerLabel& label) {
  if (badge == nullptr) return;
  const QString description = BadgeDescription(label);
  badge->setToolTip(description);
  badge->setAccessibleName(description);
  if (!label.Shown()) {
    badge->clear();
    badge->hide();
    return;
  }
  const QSize size = BadgeSize(label, badge->font());
  // The pixmap is made in device pixels and tagged with the ratio, so the badge stays sharp on
  // scaled screens: 62 by 18 at ratio 2 allocates 124 by 36.
  const qreal ratio = badge->devicePixelRatioF();
  QPixmap picture(size * ratio);
  picture.setDevicePixelRatio(ratio);
  // A transparent fill lets the widget's background show around the rounded corners.
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    PaintBadge(painter, QRect(QPoint(0, 0), size), label, badge->font());
  }
  badge->setPixmap(picture);
  // A badge without a parent would open as a window of its own.
  if (badge->parentWidget() != nullptr) badge->show();
}

// One name gives that name, three names give "3", and no names give the label's text, or the URL
// when the text is empty.
QString ConfirmationText(const TServerLabel& label, const QStringList& nodeNames) {
  if (nodeNames.size() == 1) return nodeNames.first();
  if (nodeNames.size() > 1) return QString::number(nodeNames.size());
  return label.Text.isEmpty() ? label.Url : label.Text;
}

TProtectedWriteDialog::TProtectedWriteDialog(const TServerLabel& label, const QString& action,
                                             const QStringList& nodeNames, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FExpected(ConfirmationText(label, nodeNames)),
      FField(new QLineEdit(this)),
      FConfirm(new QPushButton(
          QCoreApplication::translate("qel::TProtectedWriteDialog", action.toUtf8().constData()), this)),
      FCancel(new QPushButton(tr("Cancel"), this)) {
  setWindowTitle(tr("Protected server"));
  setObjectName(QStringLiteral("ProtectedWriteDialog"));

  auto* badge = new QLabel(this);
  badge->setObjectName(QStringLiteral("ServerBadge"));
  StyleLabelBadge(badge, label);
  auto* url = new TElidedLabel(this);
  url->SetFullText(label.Url);
  auto* server = new QHBoxLayout;
  server->addWidget(badge);
  server->addWidget(url, 1);

  // Node names come from the Common Server: shown as plain text, never as markup.
  auto* question = new QLabel(this);
  question->setTextFormat(Qt::PlainText);
  question->setWordWrap(true);
  auto* prompt = new QLabel(this);
  prompt->setTextFormat(Qt::PlainText);
  prompt->setWordWrap(true);
  // The buddy ties the prompt to the field it describes.
  prompt->setBuddy(FField);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(server);
  layout->addWidget(question);
  // Callers name the action in English, as the log keeps it; the question shows it in the interface's
  // language.
  const QString shown =
      QCoreApplication::translate("qel::TProtectedWriteDialog", action.toUtf8().constData());
  if (nodeNames.size() == 1) {
    question->setText(tr("%1 %2 on this protected server?").arg(shown, nodeNames.first()));
    prompt->setText(tr("Type the node's name, %1, to confirm:").arg(FExpected));
  } else if (nodeNames.size() > 1) {
    question->setText(
        tr("%1 these %2 nodes on this protected server?").arg(shown, QString::number(nodeNames.size())));
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("ProtectedNodes"));
    list->addItems(nodeNames);
    // The list is for reading only; without focus, typing and Return stay with the confirmation
    // field.
    list->setFocusPolicy(Qt::NoFocus);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is as tall as at most six rows plus its frame on both sides: 10 names give a
    // six-row list that scrolls, and 2 names give two rows.
    const int rows = std::min(kListedRows, int(nodeNames.size()));
    list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth());
    layout->addWidget(list);
    prompt->setText(tr("Type the number of nodes, %1, to confirm:").arg(FExpected));
  } else {
    question->setText(tr("%1 on this protected server?").arg(shown));
    prompt->setText(tr("Type %1 to confirm:").arg(FExpected));
  }
  layout->addWidget(prompt);
  FField->setObjectName(QStringLiteral("ConfirmField"));
  layout->addWidget(FField);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FConfirm);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);

  FConfirm->setObjectName(QStringLiteral("ConfirmButton"));
  // Disabled until the field's text matches; the textChanged connection below keeps it in step.
  FConfirm->setEnabled(false);
  // Return anywhere but in the field means Cancel, even with the confirm button focused.
  FConfirm->setAutoDefault(false);
  // With the confirm button not auto-default, Cancel is what Return triggers outside the field.
  FCancel->setDefault(true);
  // The filter sees Return in the field before QDialog's default-button handling does.
  FField->installEventFilter(this);
  connect(FField, &QLineEdit::textChanged, this,
          [this](const QString& text) { FConfirm->setEnabled(text == FExpected); });
  connect(FConfirm, &QPushButton::clicked, this, [this] {
    // Applies the same exact-match test as the field before accepting.
    if (FField->text() == FExpected) accept();
  });
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(360);
  FField->setFocus();
}

// Return or Enter in the field is consumed, returning true, whether or not it matches; all other
// keys and widgets go to QDialog's normal handling.
bool TProtectedWriteDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FField && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Typing the name and pressing Return is the natural way to confirm; short of a match it does nothing
      // rather than fall through to Cancel and throw the typing away.
      if (FField->text() == FExpected) accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ConfirmProtectedWrite(QWidget* parent, const TServerLabel& label, const QString& action,
                           const QStringList& nodeNames, TConfirmDone done) {
  // Unprotected servers get no dialog and no log line; done runs synchronously before returning.
  if (!label.Protected) {
    if (done) done(true);
    return;
  }
  auto* dialog = new TProtectedWriteDialog(label, action, nodeNames, parent);
  // The dialog deletes itself when it closes; nothing else owns it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Built once for both outcomes, e.g. "Stop of A, B on protected server " followed by the URL;
  // Joined bounds the name list.
  const std::string what = action.toStdString() + " of " + Joined(nodeNames).toStdString() +
                           " on protected server " + label.Url.toStdString();
  // The handler copies what and done, and uses the dialog as context, so it lives exactly as long
  // as the dialog.
  QObject::connect(dialog, &QDialog::finished, dialog, [what, done](int result) {
    const bool confirmed = result == QDialog::Accepted;
    // A refusal is marked "[WRN]" and says nothing was sent.
    WriteLog(0, confirmed ? what + " confirmed" : "[WRN] " + what + " not confirmed: nothing sent", 0);
    if (done) done(confirmed);
  });
  // open() shows the dialog window-modal and returns at once; the answer arrives only through
  // finished.
  dialog->open();
}

}  // namespace qel
