// Environment labels in the windows: a Common Server's label, colour and protection as the windows show them,
// the badge that carries them (tree, group dialog, node windows) and the question that guards every write to
// a protected server. UI thread only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <functional>

#include "protocol/ServerLabels.h"

class QFont;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;
class QSize;

namespace qel {

class TQEL8Client;

struct TServerLabel {
  QString Url;
  QString Text;   // "" for none
  QColor Colour;  // invalid for none
  bool Protected = false;
  // Whether there is anything to show: a text, a colour or the protection.
  bool Shown() const { return !Text.isEmpty() || Colour.isValid() || Protected; }
};

// The label of the Common Server url as stored in the client's INI file; an unlabelled, unprotected label for
// a server that has none or is not registered. Never fails.
TServerLabel ServerLabelOf(const TQEL8Client& client, const QString& url);
TServerLabel ServerLabelFrom(const QString& url, const TServerLabelSettings& settings);
TServerLabelSettings SettingsOf(const TServerLabel& label);

// Black or white, whichever contrasts more with background (WCAG contrast ratio).
QColor ContrastingTextColour(const QColor& background);
// The badge's size in font (bold); an empty size when the label shows nothing.
QSize BadgeSize(const TServerLabel& label, const QFont& font);
// Paints the badge (the label's colour, or neutral grey, behind its text in a contrasting colour; a padlock
// in front when protected) in the top left corner of rect, vertically centred.
void PaintBadge(QPainter& painter, const QRect& rect, const TServerLabel& label, const QFont& font);
// One line for tooltips: "PROD — protected: every write asks for the node's name"; "" when nothing is shown.
QString BadgeDescription(const TServerLabel& label);

// Turns badge into the label's badge (a picture of it; the description as tooltip and accessible name) and
// hides it when the label shows nothing.
void StyleLabelBadge(QLabel* badge, const TServerLabel& label);

// What the user must type to confirm a write to nodeNames: the node's name for one node, the number of nodes
// for several, and the server's label (or URL) when no node is named.
QString ConfirmationText(const TServerLabel& label, const QStringList& nodeNames);

// Asks, for a protected server, that the user type ConfirmationText before action (a verb such as "Start" or
// "Save settings") reaches nodeNames; calls done(true) once confirmed, done(false) on Cancel, Esc or close.
// For an unprotected server done(true) is called at once, before this returns. The dialog opens window-modal
// on parent and returns at once; done is not called when parent goes before an answer. Writes the answer to
// the log.
using TConfirmDone = std::function<void(bool confirmed)>;
void ConfirmProtectedWrite(QWidget* parent, const TServerLabel& label, const QString& action,
                           const QStringList& nodeNames, TConfirmDone done);
// The signature of ConfirmProtectedWrite, for windows that let a test answer in place of the user.
using TConfirmWriteFn = std::function<void(QWidget* parent, const TServerLabel& label, const QString& action,
                                           const QStringList& nodeNames, TConfirmDone done)>;

// The question ConfirmProtectedWrite opens: the confirm button is enabled only while the typed text equals
// the expected one exactly; Cancel is the default button and Return in the field confirms only a match.
class TProtectedWriteDialog : public QDialog {
  Q_OBJECT

 public:
  TProtectedWriteDialog(const TServerLabel& label, const QString& action, const QStringList& nodeNames,
                        QWidget* parent = nullptr);

  QString Expected() const { return FExpected; }
  QLineEdit* Field() const { return FField; }
  QPushButton* ConfirmButton() const { return FConfirm; }
  QPushButton* CancelButton() const { return FCancel; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString FExpected;
  QLineEdit* FField;
  QPushButton* FConfirm;
  QPushButton* FCancel;
};

}  // namespace qel

Q_DECLARE_METATYPE(qel::TServerLabel)
