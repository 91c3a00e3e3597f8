/*
 * Builds the Install tab's form and moves its texts to and from a TInstallFields record. The
 * constructor gives each field its starting text from a default-constructed TInstallFields. It
 * lays out a top form and three group boxes in a two-column grid inside a scroll area, sets the
 * Tab order, and wires the role list and both buttons. Fields reads every text back. SetFields
 * writes them without letting the role change touch the Master GUID. The page runs nothing itself:
 * the Generate and Install clicks are passed on as the header's signals for the owner to handle.
 */
#include "app/node/InstallPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qel {
namespace {

// Converts through UTF-8, as S does the other way, so a text read back with S matches the string Q
// was given.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

std::string S(const QLineEdit* edit) {
  return edit->text().toStdString();
}

// Every push button on the page is made here, so none of them can become a default button. The
// object name lets the window find the button by name.
QPushButton* PlainButton(const QString& caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Enter in a field must never install or open anything.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

TInstallPage::TInstallPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tsInstaller"));
  auto* content = new QWidget(this);
  // Only its initial member values are used, as starting texts for the fields that have a default.
  // The other fields start empty.
  const TInstallFields defaults;

  // Widgets are made in the order the Tab key visits them.
  FRole = new QComboBox(content);
  FRole->setObjectName(QStringLiteral("CB_SELF"));
  FRole->addItems({QStringLiteral("MASTER"), QStringLiteral("SLAVE")});
  QFont bold = FRole->font();
  bold.setBold(true);
  FRole->setFont(bold);
  // If defaults.Self matches neither item, setCurrentText changes nothing and the first item,
  // MASTER, stays selected.
  FRole->setCurrentText(Q(defaults.Self));
  FServerName = AddEdit(content, "edtSRVNAME");
  FTransactCount = AddEdit(content, "EdtTransactionCount", Q(defaults.TransactCount));

  // Its edits are created with content as parent. The form layout below moves them into the box
  // when it adds them as rows.
  auto* master = new QGroupBox(tr("4. Master server:"), content);
  FMasterName = AddEdit(content, "EdtName");
  FHost = AddEdit(content, "edtHost");
  FPort = AddEdit(content, "edtPort", Q(defaults.Port));
  FProtocol = AddEdit(content, "edtProtocol", Q(defaults.Protocol));
  FAttempts = AddEdit(content, "edtCountAttempts", Q(defaults.AttemptsCount));
  FTimeUpdate = AddEdit(content, "edtTimeUpdate", Q(defaults.TimeUpdate));
  FMasterTransact = AddEdit(content, "edtMasterTR", Q(defaults.MasterTransact));
  FSlaveTransact = AddEdit(content, "EdtSlaveTr", Q(defaults.SlaveTransact));
  auto* masterForm = new QFormLayout(master);
  masterForm->addRow(tr("Name:"), FMasterName);
  masterForm->addRow(tr("Host:"), FHost);
  masterForm->addRow(tr("Port:"), FPort);
  masterForm->addRow(tr("Protocol:"), FProtocol);
  masterForm->addRow(tr("attempts count:"), FAttempts);
  masterForm->addRow(tr("Time update(s):"), FTimeUpdate);
  masterForm->addRow(tr("№ start transaction (master):"), FMasterTransact);
  masterForm->addRow(tr("№ start transaction (slave):"), FSlaveTransact);

  auto* connection = new QGroupBox(tr("5. Edit connection data:"), content);
  FConnectionName = AddEdit(content, "edtUDLName");
  FUser = AddEdit(content, "edtUserName");
  FPassword = AddEdit(content, "edtUserPassword");
  FPassword->setEchoMode(QLineEdit::Password);
  FPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  FPoolRead = AddEdit(content, "edtPoolRead");
  FPoolWrite = AddEdit(content, "edtPoolWrite");
  FConnection = AddEdit(content, "edtConnection");
  FGenerate = PlainButton(tr("Generate..."), "btnEdit", content);
  FGenerate->setToolTip(tr("Build the connection string; password items are left out of it"));
  // The connection string field takes all the spare width of its row, while Generate keeps its
  // natural size.
  auto* connectionRow = new QHBoxLayout;
  connectionRow->addWidget(FConnection, 1);
  connectionRow->addWidget(FGenerate);
  auto* connectionForm = new QFormLayout(connection);
  connectionForm->addRow(tr("Name:"), FConnectionName);
  connectionForm->addRow(tr("SQL User:"), FUser);
  connectionForm->addRow(tr("SQL Password:"), FPassword);
  connectionForm->addRow(tr("Pool(read):"), FPoolRead);
  connectionForm->addRow(tr("Pool(write):"), FPoolWrite);
  connectionForm->addRow(tr("Connection:"), connectionRow);

  auto* information = new QGroupBox(tr("Information:"), content);
  FSelfGUID = AddEdit(content, "edtSelfGUID");
  FMasterGUID = AddEdit(content, "edtMasterGUID");
  FConnectGUID = AddEdit(content, "edtConnectGUID");
  // Width of a braced GUID made of wide letters, so each read-only field shows a whole GUID
  // without scrolling in any font.
  const int guidWidth =
      fontMetrics().horizontalAdvance(QStringLiteral("{WWWWWWWW-WWWW-WWWW-WWWW-WWWWWWWWWWWW}"));
  for (QLineEdit* guid : {FSelfGUID, FMasterGUID, FConnectGUID}) {
    guid->setReadOnly(true);
    // Read-only fields look it: no white field inviting typing.
    guid->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
    guid->setMinimumWidth(guidWidth);
  }
  auto* informationForm = new QFormLayout(information);
  informationForm->addRow(tr("Self GUID:"), FSelfGUID);
  informationForm->addRow(tr("Master GUID:"), FMasterGUID);
  informationForm->addRow(tr("SQL GUID:"), FConnectGUID);

  auto* top = new QFormLayout;
  top->addRow(tr("1. Select Type:"), FRole);
  top->addRow(tr("2. Set server name:"), FServerName);
  top->addRow(tr("3. Payload packet size (Kb) :"), FTransactCount);

  // Left column: the top form in row 0 and the master box over rows 1–2. Right column: the
  // connection box over rows 0–1 and the information box in row 2. Both columns share the width
  // equally. The empty row 3 takes the spare height, so the boxes stay at the top.
  auto* grid = new QGridLayout(content);
  grid->addLayout(top, 0, 0);
  grid->addWidget(master, 1, 0, 2, 1);
  grid->addWidget(connection, 0, 1, 2, 1);
  grid->addWidget(information, 2, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 1);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Content grows with the viewport, and scroll bars appear only when the window is smaller than
  // the form.
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);

  // The Install button sits outside the scroll area, so it stays visible at any scroll position.
  // The stretch before it pushes it to the right.
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("InstallPanel"));
  panel->setFrameShape(QFrame::StyledPanel);
  FInstall = PlainButton(tr("Install"), "btnInstall", panel);
  FInstall->setToolTip(
      tr("Rewrite the tables in this window for the role above; saving and starting are asked after"));
  auto* panelRow = new QHBoxLayout(panel);
  panelRow->setContentsMargins(4, 4, 4, 4);
  panelRow->addStretch(1);
  panelRow->addWidget(FInstall);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(scroll, 1);
  layout->addWidget(panel);

  // The Tab key goes down the left column, then down the right one.
  const QList<QWidget*> order = {
      FRole,     FServerName, FTransactCount, FMasterName,     FHost,          FPort,
      FProtocol, FAttempts,   FTimeUpdate,    FMasterTransact, FSlaveTransact, FConnectionName,
      FUser,     FPassword,   FPoolRead,      FPoolWrite,      FConnection,    FGenerate,
      FSelfGUID, FMasterGUID, FConnectGUID,   FInstall};
  // Each call links one widget to the next, so focus follows the list from the role box to
  // Install.
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  // Connected last, so setting the role from the defaults above does not run RoleChanged.
  connect(FRole, &QComboBox::currentTextChanged, this, &TInstallPage::RoleChanged);
  connect(FGenerate, &QPushButton::clicked, this, &TInstallPage::GenerateClicked);
  connect(FInstall, &QPushButton::clicked, this, &TInstallPage::InstallClicked);
}

// The object name lets the window find the field by name. text is the field's starting value.
QLineEdit* TInstallPage::AddEdit(QWidget* parent, const char* name, const QString& text) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

// Only the MASTER case copies the GUID. Switching back to SLAVE re-enables the name field and
// leaves the Master GUID as it is.
void TInstallPage::RoleChanged() {
  const bool master = FRole->currentText() == QStringLiteral("MASTER");
  FMasterName->setEnabled(!master);
  if (master) FMasterGUID->setText(FSelfGUID->text());
}

// The role is read as its shown item text. The password is included exactly as typed.
TInstallFields TInstallPage::Fields() const {
  TInstallFields f;
  f.Self = FRole->currentText().toStdString();
  f.ServerName = S(FServerName);
  f.TransactCount = S(FTransactCount);
  f.MasterName = S(FMasterName);
  f.Host = S(FHost);
  f.Port = S(FPort);
  f.Protocol = S(FProtocol);
  f.AttemptsCount = S(FAttempts);
  f.TimeUpdate = S(FTimeUpdate);
  f.MasterTransact = S(FMasterTransact);
  f.SlaveTransact = S(FSlaveTransact);
  f.ConnectionName = S(FConnectionName);
  f.User = S(FUser);
  f.Password = S(FPassword);
  f.PoolRead = S(FPoolRead);
  f.PoolWrite = S(FPoolWrite);
  f.Connection = S(FConnection);
  f.SelfGUID = S(FSelfGUID);
  f.MasterGUID = S(FMasterGUID);
  f.ConnectGUID = S(FConnectGUID);
  return f;
}

void TInstallPage::SetFields(const TInstallFields& f) {
  // -1 when f.Self is not an item; the role then stays as it was.
  const int role = FRole->findText(Q(f.Self));
  // The role's own effect is not wanted here: the fields below carry what it would have set.
  FRole->blockSignals(true);
  if (role >= 0) FRole->setCurrentIndex(role);
  FRole->blockSignals(false);
  // Set by hand because RoleChanged was blocked. Unlike RoleChanged, this leaves the Master GUID
  // to the loop below.
  FMasterName->setEnabled(FRole->currentText() != QStringLiteral("MASTER"));
  // Pointers into f are safe here because the array lives only within this call, while f is still
  // valid.
  const std::pair<QLineEdit*, const std::string*> texts[] = {
      {FServerName, &f.ServerName},
      {FTransactCount, &f.TransactCount},
      {FMasterName, &f.MasterName},
      {FHost, &f.Host},
      {FPort, &f.Port},
      {FProtocol, &f.Protocol},
      {FAttempts, &f.AttemptsCount},
      {FTimeUpdate, &f.TimeUpdate},
      {FMasterTransact, &f.MasterTransact},
      {FSlaveTransact, &f.SlaveTransact},
      {FConnectionName, &f.ConnectionName},
      {FUser, &f.User},
      {FPassword, &f.Password},
      {FPoolRead, &f.PoolRead},
      {FPoolWrite, &f.PoolWrite},
      {FConnection, &f.Connection},
      {FSelfGUID, &f.SelfGUID},
      {FMasterGUID, &f.MasterGUID},
      {FConnectGUID, &f.ConnectGUID},
  };
  for (const auto& [edit, text] : texts) {
    // Untouched fields keep their cursor and undo history.
    if (edit->text() == Q(*text)) continue;
    edit->setText(Q(*text));
    // A long connection string shows its beginning, where the provider is.
    edit->setCursorPosition(0);
  }
}

}  // namespace qel
