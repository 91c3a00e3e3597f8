/*
 * Holds the dialogs that register a Common Server and that set a registered server's label and
 * write protection. TAddCSForm checks the host, port and path, takes a pasted URL apart into those
 * fields, and builds the server URL. It then either registers that URL with its label or, through
 * Test, fetches its node list in a TJobRunner job without saving anything. TServerLabelFields is
 * the label, colour and protection part both dialogs embed, and its Settings feeds the preview and
 * every label write. Problems and test outcomes go to labels under the fields, and are read back
 * only while shown.
 */
#include "app/AddCSForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <optional>

#include "app/Icons.h"
#include "app/JobRunner.h"
#include "app/Language.h"
#include "app/ServerLabel.h"
#include "editor/HostPort.h"
#include "protocol/CommonServerRegistry.h"
#include "protocol/QEL8Client.h"
#include "protocol/ServiceTypes.h"

namespace qel {
namespace {

// Lets through the digits 0 to 9 and backspace only; every other typed key is swallowed.
class TDigitsOnly : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Only key presses are judged. A key counts as typed when its text starts with a printable
  // character, so arrows, Delete, Tab and Return pass and the field's editing and returnPressed
  // keep working. A printable key other than one digit is eaten. Pasted text arrives with no key
  // press at all.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      const bool typed = !text.isEmpty() && text.at(0).isPrint();
      if (key->key() == Qt::Key_Backspace) return false;
      if (typed && !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))) {
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// Builds the dark red, word-wrapped problem line each dialog owns; it starts hidden, and the
// dialogs' Problem() treat a hidden label as no problem, whatever text it still holds.
QLabel* ProblemLabel(QWidget* parent) {
  auto* problem = new QLabel(parent);
  problem->setObjectName(QStringLiteral("lblProblem"));
  problem->setWordWrap(true);
  QPalette warning = problem->palette();
  warning.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
  problem->setPalette(warning);
  problem->hide();
  return problem;
}

// sapNone, and any value not listed, gives an empty string, which AddressProblem hands on as the
// mark of a valid address.
QString AddressProblemText(TServerAddressProblem problem) {
  switch (problem) {
    case TServerAddressProblem::sapNoHost:
      return QObject::tr("Enter the host name or IP address of the Common Server.");
    case TServerAddressProblem::sapBadPort:
      return QObject::tr("The port must be a number from 1 to 65535.");
    case TServerAddressProblem::sapBadHost:
      return QObject::tr(
          "This is not a host name or address. Enter a name such as cs.example.com, an IPv4 "
          "address such as 10.0.0.5, an IPv6 address, or paste the server's whole URL.");
    case TServerAddressProblem::sapBadURL:
      return QObject::tr(
          "Only an http:// or https:// URL without a user name, query or fragment can be "
          "pasted here.");
    case TServerAddressProblem::sapBadPath:
      return QObject::tr("The path must start with \"/\" and hold no blanks, \"?\" or \"#\".");
    case TServerAddressProblem::sapNone:
      break;
  }
  return {};
}

// What "Test" says of a node list: how many nodes and the first few names.
QString NodeListSummary(const TNodeList& nodes) {
  // Example: seven nodes give the first five names joined by commas and then an ellipsis, under
  // the plural form tr picks for %n = 7; four nodes give all four names and no ellipsis.
  if (nodes.empty()) return QObject::tr("Reached: the server lists no node.");
  constexpr std::size_t kNamesShown = 5;
  QStringList names;
  for (std::size_t i = 0; i < nodes.size() && i < kNamesShown; ++i)
    names << QString::fromStdString(nodes[i].first);
  if (nodes.size() > kNamesShown) names << QStringLiteral("\u2026");
  return QObject::tr("Reached: %n node(s): %1", nullptr, static_cast<int>(nodes.size()))
      .arg(names.join(QStringLiteral(", ")));
}

}  // namespace

// Built once on the first call, so the tr names are in the language active then. The order counts:
// ChooseOtherColour puts these colours into the colour dialog's custom slots 0 to 3, and starts
// from the first one, Production, when no colour is set.
const std::vector<TLabelPreset>& LabelPresets() {
  static const std::vector<TLabelPreset> presets = {
      {QObject::tr("Production"), QStringLiteral("PROD"), QColor(0xC0, 0x00, 0x00)},
      {QObject::tr("Staging"), QStringLiteral("STAGE"), QColor(0xE0, 0x8A, 0x00)},
      {QObject::tr("Test"), QStringLiteral("TEST"), QColor(0x2E, 0x7D, 0x32)},
      {QObject::tr("Development"), QStringLiteral("DEV"), QColor(0x15, 0x65, 0xC0)},
  };
  return presets;
}

TServerLabelFields::TServerLabelFields(QWidget* parent)
    : QWidget(parent),
      FLabel(new QLineEdit(this)),
      FColourButton(new QToolButton(this)),
      FProtected(new QCheckBox(tr("P&rotected: ask to type the node's name before every write"), this)),
      FPreview(new QLabel(this)) {
  FLabel->setObjectName(QStringLiteral("edtLabel"));
  FLabel->setPlaceholderText(tr("e.g. PROD, TEST"));
  FLabel->setMaxLength(static_cast<int>(MaxServerLabelChars));
  FColourButton->setObjectName(QStringLiteral("btnLabelColour"));
  FColourButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FColourButton->setPopupMode(QToolButton::InstantPopup);
  FProtected->setObjectName(QStringLiteral("chkProtected"));
  FPreview->setObjectName(QStringLiteral("LabelPreview"));

  auto* menu = new QMenu(FColourButton);
  for (const TLabelPreset& preset : LabelPresets()) {
    QAction* action = menu->addAction(icons::Swatch(preset.Colour), preset.Name);
    connect(action, &QAction::triggered, this, [this, preset] { ApplyPreset(preset); });
  }
  menu->addSeparator();
  connect(menu->addAction(icons::Swatch(QColor()), tr("No colour")), &QAction::triggered, this,
          [this] { SetColour(QColor()); });
  connect(menu->addAction(tr("Other colour\u2026")), &QAction::triggered, this,
          &TServerLabelFields::ChooseOtherColour);
  FColourButton->setMenu(menu);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(FLabel, 1);
  row->addWidget(FColourButton);
  auto* form = new QFormLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  auto* labelCaption = new QLabel(tr("&Label:"), this);
  labelCaption->setBuddy(FLabel);
  form->addRow(labelCaption, row);
  form->addRow(tr("Shown as:"), FPreview);
  form->addRow(FProtected);
  // Text and protection changes redraw the preview through these signals; colour changes redraw it
  // from SetColour itself.
  connect(FLabel, &QLineEdit::textChanged, this, &TServerLabelFields::UpdatePreview);
  connect(FProtected, &QCheckBox::toggled, this, &TServerLabelFields::UpdatePreview);
  // Starting from no colour also gives the button its icon and caption and draws the first
  // preview, which no signal has done yet.
  SetColour(QColor());
}

TServerLabelSettings TServerLabelFields::Settings() const {
  TServerLabel label;
  label.Text = FLabel->text();
  label.Colour = FColour;
  label.Protected = FProtected->isChecked();
  TServerLabelSettings settings = SettingsOf(label);
  // Only the stored label is cleaned, not the field, so what is typed is not rewritten in place;
  // UpdatePreview goes through here and so shows the cleaned form.
  settings.Label = CleanServerLabel(settings.Label);
  return settings;
}

void TServerLabelFields::SetSettings(const TServerLabelSettings& settings) {
  // Setting the text already redraws the preview through textChanged; SetColour, called last,
  // redraws it again with every field in place.
  const TServerLabel label = ServerLabelFrom({}, settings);
  FLabel->setText(label.Text);
  FProtected->setChecked(label.Protected);
  SetColour(label.Colour);
}

void TServerLabelFields::SetColour(const QColor& colour) {
  // A valid colour is turned into RGB, so the caption is its #RRGGBB name in capitals:
  // QColor(0xC0, 0x00, 0x00) reads #C00000. An invalid colour becomes a default QColor, and the
  // caption says no colour.
  FColour = colour.isValid() ? colour.toRgb() : QColor();
  FColourButton->setIcon(icons::Swatch(FColour));
  FColourButton->setText(FColour.isValid() ? FColour.name(QColor::HexRgb).toUpper() : tr("No colour"));
  UpdatePreview();
}

void TServerLabelFields::ApplyPreset(const TLabelPreset& preset) {
  // A preset fills the label only when it is empty or blanks: with the field at EU-PROD, choosing
  // Staging keeps the text and changes only the colour.
  if (FLabel->text().trimmed().isEmpty()) FLabel->setText(preset.Label);
  SetColour(preset.Colour);
}

void TServerLabelFields::ChooseOtherColour() {
  auto* dialog = new QColorDialog(FColour.isValid() ? FColour : LabelPresets().front().Colour, this);
  // Opened without blocking and deleted when closed; only colorSelected changes the colour, so
  // Cancel leaves it as it was.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(tr("Label colour"));
  // The presets head the dialog's own custom colours, so the full chooser offers them too.
  for (std::size_t i = 0; i < LabelPresets().size(); ++i)
    QColorDialog::setCustomColor(static_cast<int>(i), LabelPresets()[i].Colour);
  connect(dialog, &QColorDialog::colorSelected, this, &TServerLabelFields::SetColour);
  dialog->open();
}

void TServerLabelFields::UpdatePreview() {
  TServerLabel label = ServerLabelFrom({}, Settings());
  StyleLabelBadge(FPreview, label);
  if (!label.Shown()) {
    // The row keeps its place, so the dialog does not jump while the label is typed.
    FPreview->setText(tr("(no label)"));
    FPreview->show();
  }
}

TServerLabelForm::TServerLabelForm(TQEL8Client& client, const QString& url, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      FClient(client),
      FUrl(url),
      FFields(new TServerLabelFields(this)),
      FOk(new QPushButton(tr("OK"), this)),
      FProblem(ProblemLabel(this)) {
  setWindowTitle(tr("Label and protection"));
  setObjectName(QStringLiteral("ServerLabelForm"));
  auto* server = new TElidedLabel(this);
  server->SetFullText(url);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FOk);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(server);
  layout->addWidget(FFields);
  layout->addWidget(FProblem);
  layout->addLayout(buttons);
  setMinimumWidth(420);
  // The label stored for this URL is read once, when the dialog is built; OK writes the fields
  // back whole.
  FFields->SetSettings(ReadServerLabel(client, url.toStdString()));
  FOk->setDefault(true);
  connect(FOk, &QPushButton::clicked, this, &TServerLabelForm::OkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TServerLabelForm::Problem() const {
  return FProblem->isHidden() ? QString() : FProblem->text();
}

// On failure the dialog stays open with the reason shown. False from WriteServerLabel means the
// URL is no longer registered, and an exception carries its own message. Saved is emitted only
// after a successful write, before the dialog closes.
void TServerLabelForm::OkClick() {
  try {
    if (!WriteServerLabel(FClient, FUrl.toStdString(), FFields->Settings())) {
      FProblem->setText(tr("%1 is no longer registered.").arg(FUrl));
      FProblem->show();
      return;
    }
  } catch (const std::exception& e) {
    FProblem->setText(ShownError(e));
    FProblem->show();
    return;
  }
  emit Saved(FUrl);
  accept();
}

// Empty when host and port pass CheckServerAddress; the path is not checked here.
QString AddressProblem(const QString& host, const QString& port) {
  return AddressProblemText(CheckServerAddress(host.toStdString(), port.toStdString()));
}

TAddCSForm::TAddCSForm(TQEL8Client& client, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      FClient(client),
      FHost(new QLineEdit(this)),
      FPort(new QLineEdit(this)),
      FPath(new QLineEdit(QString::fromLatin1(VYLCommonWSPath), this)),
      FSsl(new QCheckBox(tr("Use connection with &SSL"), this)),
      FFields(new TServerLabelFields(this)),
      FAdd(new QPushButton(tr("&Add CS"), this)),
      FTest(new QPushButton(tr("T&est"), this)),
      FCancel(new QPushButton(tr("Cancel"), this)),
      FProblem(ProblemLabel(this)),
      FOutcome(new QLabel(this)),
      FRunner(nullptr) {
  setWindowTitle(tr("Add Common Server"));
  FHost->setObjectName(QStringLiteral("edtHost"));
  FHost->setToolTip(tr("A host name or address, or the server's whole URL (it is taken apart)"));
  FPort->setObjectName(QStringLiteral("edtPort"));
  FPort->installEventFilter(new TDigitsOnly(FPort));
  FPath->setObjectName(QStringLiteral("edtPath"));
  FTest->setObjectName(QStringLiteral("btnTest"));
  FTest->setToolTip(tr("Fetch the node list of this address; nothing is saved"));
  FOutcome->setObjectName(QStringLiteral("lblTestOutcome"));
  FOutcome->setWordWrap(true);
  FOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FOutcome->hide();
  FRunner = new TJobRunner(this, this);
  FRunner->SetPlainCaption(true);
  auto* form = new QFormLayout;
  form->addRow(tr("&Host or IP:"), FHost);
  form->addRow(tr("&Port:"), FPort);
  form->addRow(tr("Pa&th:"), FPath);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(FSsl);
  // Optional: most servers need no label; the ones that do are where mistakes cost most.
  auto* environment = new QGroupBox(tr("Environment (optional)"), this);
  auto* environmentLayout = new QVBoxLayout(environment);
  environmentLayout->addWidget(FFields);
  layout->addWidget(environment);
  layout->addWidget(FProblem);
  layout->addWidget(FOutcome);
  layout->addWidget(FRunner->Panel());
  FRunner->Panel()->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FTest);
  buttons->addStretch(1);
  buttons->addWidget(FAdd);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // No default button: Return in the host field would otherwise register a server before its port is typed.
  // Return moves on to the port; Return in the port field, the last one, means "Add CS".
  FAdd->setAutoDefault(false);
  FTest->setAutoDefault(false);
  FCancel->setAutoDefault(false);
  // The visual order: fields top down, then Test at the left and Add CS, Cancel at the right.
  setTabOrder(FPath, FSsl);
  setTabOrder(FFields->ProtectedBox(), FTest);
  setTabOrder(FTest, FAdd);
  setTabOrder(FAdd, FCancel);
  connect(FHost, &QLineEdit::returnPressed, FPort, [this] { FPort->setFocus(); });
  connect(FPort, &QLineEdit::returnPressed, this, &TAddCSForm::AddClick);
  connect(FHost, &QLineEdit::textChanged, this, &TAddCSForm::HostChanged);
  connect(FHost, &QLineEdit::editingFinished, this, &TAddCSForm::SplitHost);
  connect(FAdd, &QPushButton::clicked, this, &TAddCSForm::AddClick);
  connect(FTest, &QPushButton::clicked, this, &TAddCSForm::TestClick);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (QLineEdit* field : {FHost, FPort, FPath}) {
    // textEdited fires only for the user's own edits, so the fields SplitHost rewrites do not hide
    // a problem CheckedURL then shows. textChanged fires for those rewrites too, and FSplitting
    // keeps them from hiding the outcome; SplitHost hides it itself once done.
    connect(field, &QLineEdit::textEdited, FProblem, &QWidget::hide);
    // An outcome belongs to the address it was found for.
    connect(field, &QLineEdit::textChanged, FOutcome, [this] {
      if (!FSplitting) FOutcome->hide();
    });
  }
  connect(FSsl, &QCheckBox::toggled, FOutcome, [this] {
    if (!FSplitting) FOutcome->hide();
  });
}

QString TAddCSForm::TestOutcome() const {
  return FOutcome->isHidden() ? QString() : FOutcome->text();
}

void TAddCSForm::HostChanged(const QString& text) {
  // A URL arrives whole when pasted; one typed key by key is taken apart when the field is left, or by
  // "Add CS" and "Test", not at its first "://".
  const qsizetype grown = text.size() - FHostLength;
  FHostLength = text.size();
  if (grown <= 1) return;
  SplitHost();
}

void TAddCSForm::SplitHost() {
  const QString text = FHost->text();
  // FSplitting stops the re-entry that the setText calls below cause through textChanged and
  // HostChanged.
  if (FSplitting || !text.contains(QStringLiteral("://"))) return;
  const std::optional<TServerAddress> parts = SplitServerURL(text.toStdString());
  if (!parts) return;  // said on "Add CS": the host field shows what was pasted
  // The host is set last and FHostLength refreshed after it, so the next change is measured
  // against the split host, not the pasted URL.
  FSplitting = true;
  FSsl->setChecked(parts->Secure);
  FPort->setText(QString::fromStdString(parts->Port));
  FPath->setText(QString::fromStdString(parts->Path));
  FHost->setText(QString::fromStdString(parts->Host));
  FHostLength = FHost->text().size();
  FSplitting = false;
  FOutcome->hide();
}

QString TAddCSForm::CheckedURL() {
  // A URL typed key by key is taken apart first, so the checks below see its host, port and path
  // in their own fields.
  SplitHost();
  // Pasted text passes the key filter: anything but digits is as wrong as a number out of range.
  const TServerAddressProblem problem =
      CheckServerAddress(FHost->text().toStdString(), FPort->text().toStdString());
  if (problem != TServerAddressProblem::sapNone) {
    // A port problem puts the cursor in the port field; every other address problem puts it in the
    // host field.
    ShowProblem(AddressProblemText(problem), problem == TServerAddressProblem::sapBadPort ? FPort : FHost);
    // An empty string means a problem was shown; TestClick and AddClick stop on it.
    return {};
  }
  if (!IsServicePath(FPath->text().toStdString())) {
    ShowProblem(AddressProblemText(TServerAddressProblem::sapBadPath), FPath);
    return {};
  }
  FProblem->hide();
  TServerAddress address;
  address.Secure = FSsl->isChecked();
  address.Host = std::string(TrimWhiteSpace(FHost->text().toStdString()));
  address.Port = FPort->text().toStdString();
  address.Path = FPath->text().toStdString();
  return QString::fromStdString(ServerURLOf(address));
}

void TAddCSForm::TestClick() {
  const QString url = CheckedURL();
  // The address is checked first, so a bad one still shows its problem; while the runner is busy,
  // a click does nothing more.
  if (url.isEmpty() || FRunner->Busy()) return;
  struct TResult {
    // Starts non-zero: only LoadList returning 0 counts as reached.
    int32_t code = 1;
    TNodeList nodes;
    std::string failure;
  };
  // The job and the completion both hold this shared result, so it lives until both are gone; the
  // job captures only copies and the client pointer, not the form's widgets.
  auto result = std::make_shared<TResult>();
  TQEL8Client* client = &FClient;
  const std::atomic<bool>* cancel = FRunner->CancelFlag();
  FOutcome->hide();
  // Test stays disabled until the completion runs, which enables it again before showing the
  // outcome.
  FTest->setEnabled(false);
  FRunner->Run(
      tr("Fetching the node list of %1").arg(url), this,
      [client, url, result, cancel] {
        std::unique_ptr<TServerAnswer> answer;
        result->code = client->LoadList(url.toStdString(), answer, result->nodes, cancel, &result->failure);
      },
      [this, result] {
        FTest->setEnabled(true);
        if (result->code == 0) {
          FOutcome->setText(NodeListSummary(result->nodes));
        } else {
          const QString reason = result->failure.empty() ? tr("no answer (details in the log)")
                                                         : QString::fromStdString(result->failure);
          FOutcome->setText(tr("Not reached: %1").arg(reason));
        }
        FOutcome->show();
        // Tested comes after the outcome is shown, so a receiver can read it through TestOutcome.
        emit Tested();
      });
}

QString TAddCSForm::Problem() const {
  return FProblem->isHidden() ? QString() : FProblem->text();
}

void TAddCSForm::ShowProblem(const QString& text, QLineEdit* field) {
  FProblem->setText(text);
  FProblem->show();
  // Focus and selection let the next keystrokes replace the wrong value.
  field->setFocus();
  field->selectAll();
}

void TAddCSForm::AddClick() {
  // Reached from the button and from Return in the port field.
  const QString checked = CheckedURL();
  if (checked.isEmpty()) return;
  const std::string url = checked.toStdString();
  TRegisterResult result;
  try {
    // Registration comes first; the label is written only for a newly registered URL.
    result = AddCommonServer(FClient, url);
  } catch (const std::exception& e) {
    emit Message(ShownError(e));  // the INI file cannot be written: nothing was registered
    return;
  }
  // A duplicate keeps the dialog open with the address as typed, so it can be changed.
  if (result == TRegisterResult::rrDuplicate) {
    emit Message(tr("Common Server %1 already used!").arg(QString::fromStdString(url)));
    return;
  }
  QString labelFailure;
  try {
    WriteServerLabel(FClient, url, FFields->Settings());
  } catch (const std::exception& e) {
    labelFailure = ShownError(e);  // registered all the same: the label can be set later
  }
  // Registered is emitted even when the label write failed, and before that failure's message,
  // since the server is registered either way.
  emit Registered(QString::fromStdString(url));
  if (!labelFailure.isEmpty()) emit Message(labelFailure);
  accept();
}

}  // namespace qel
