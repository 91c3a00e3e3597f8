/*
 * Implements the connection-string dialog. Two radio modes choose between a data link file path
 * and a builder whose fields, property table and raw text line stay in step. BuilderChanged writes
 * the raw text from the fields, RawChanged refills the fields from the raw text, and FSyncing
 * stops each from re-triggering the other through the signals it causes. Password keys are dropped
 * from the builder in both directions. OK stores either a file reference or the trimmed raw text
 * in FResult, and EditConnectionString removes passwords once more before handing a changed result
 * to its callback.
 */
#include "app/node/ConnectionStringForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Language.h"
#include "app/ScreenFit.h"
#include "editor/ConnectionString.h"
#include "text/Ascii.h"

namespace qel {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Case-insensitive ASCII match of key against each of names; an empty list gives false. IsTrue
// also uses it to compare values.
bool AnyKey(const std::string& key, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names)
    if (AsciiEqualNoCase(key, name)) return true;
  return false;
}

// The keys the builder shows in its own fields, with the other names they go by.
const std::initializer_list<std::string_view> kProviderKeys = {"Provider"};
// Each list holds the aliases of one builder field, so "Server=db1" and "Data Source=db1" both
// fill the server field.
const std::initializer_list<std::string_view> kServerKeys = {"Data Source", "Server", "Address", "Addr",
                                                             "Network Address"};
const std::initializer_list<std::string_view> kDatabaseKeys = {"Initial Catalog", "Database"};
const std::initializer_list<std::string_view> kIntegratedKeys = {"Integrated Security", "Trusted_Connection"};
const std::initializer_list<std::string_view> kUserKeys = {"User ID", "UID", "User"};

// True for any alias that RawChanged places in a builder field rather than in the property table.
bool IsBuilderKey(const std::string& key) {
  return AnyKey(key, kProviderKeys) || AnyKey(key, kServerKeys) || AnyKey(key, kDatabaseKeys) ||
         AnyKey(key, kIntegratedKeys) || AnyKey(key, kUserKeys);
}

// "SSPI", "true" or "yes", in any letter case, count as integrated; any other value, "false"
// included, means a user log-on.
bool IsTrue(const std::string& value) {
  return AnyKey(value, {"SSPI", "true", "yes"});
}

// The path of a "File Name=" string, or nothing for any other string.
std::optional<QString> DataLinkPathOf(const QString& text) {
  // Only a string of exactly one item with the key File Name qualifies; "File
  // Name=a.udl;Provider=X" has two items and opens in the builder instead.
  const auto items = ParseConnectionString(text.toStdString());
  if (items.size() != 1 || !AsciiEqualNoCase(items.front().Key, "File Name")) return std::nullopt;
  return Q(items.front().Value);
}

}  // namespace

void EditConnectionString(QWidget* parent, const QString& current, std::function<void(const QString&)> done) {
  auto* form = new TConnectionStringForm(current, parent);
  form->setAttribute(Qt::WA_DeleteOnClose);
  // accepted fires only through OkClick's accept(), so Result is set by then; Cancel leaves done
  // uncalled. An unchanged result (compared before passwords are removed) or an empty done also
  // skips the call.
  QObject::connect(form, &QDialog::accepted, form, [form, current, done = std::move(done)] {
    const QString result = form->Result();
    if (result == current || !done) return;
    // The callback receives the string with its password items removed, even when the user typed
    // them into the raw text.
    done(Q(RemovePassword(result.toStdString())));
  });
  form->open();
}

TConnectionStringForm::TConnectionStringForm(const QString& current, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConnectionStringForm"));
  setWindowTitle(tr("Connection string"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The default opens a non-blocking file dialog that deletes itself; an empty selection is
  // ignored, so chosen runs only with a path. Tests may replace ChooseFile before Browse is
  // clicked.
  ChooseFile = [this](std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(this, tr("Data link file"));
    dialog->setNameFilters({tr("Data link files (*.udl)"), tr("All files (*)")});
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [chosen = std::move(chosen)](const QString& path) {
      if (!path.isEmpty()) chosen(path);
    });
    dialog->open();
  };

  FFileMode = new QRadioButton(tr("Use &data link file:"), this);
  FStringMode = new QRadioButton(tr("Use &connection string:"), this);
  // The group makes the two modes exclusive, so a toggled signal from FFileMode covers a change in
  // either direction.
  auto* modes = new QButtonGroup(this);
  modes->addButton(FFileMode);
  modes->addButton(FStringMode);

  FFileBox = new QWidget(this);
  FFilePath = new QLineEdit(FFileBox);
  FFilePath->setObjectName(QStringLiteral("edtDataLinkFile"));
  FBrowse = new QPushButton(tr("&Browse..."), FFileBox);
  FBrowse->setObjectName(QStringLiteral("btnBrowse"));
  // Not auto-default, so pressing Enter while Browse has focus still means OK, the dialog's
  // default button.
  FBrowse->setAutoDefault(false);
  FPreview = new QLabel(FFileBox);
  FPreview->setWordWrap(true);
  FPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(FFilePath, 1);
  fileRow->addWidget(FBrowse);
  auto* fileLayout = new QVBoxLayout(FFileBox);
  fileLayout->setContentsMargins(20, 0, 0, 0);
  fileLayout->addLayout(fileRow);
  fileLayout->addWidget(FPreview);

  FStringBox = new QWidget(this);
  FProvider = new QComboBox(FStringBox);
  // Editable, so a provider outside the list can be typed; currentTextChanged fires on typing as
  // well as on picking.
  FProvider->setEditable(true);
  FProvider->addItems({QStringLiteral("SQLOLEDB.1"), QStringLiteral("MSOLEDBSQL"),
                       QStringLiteral("SQLNCLI11"), QStringLiteral("MSDASQL.1")});
  FServer = new QLineEdit(FStringBox);
  FDatabase = new QLineEdit(FStringBox);
  FIntegrated = new QRadioButton(tr("&Integrated security"), FStringBox);
  FUserLogon = new QRadioButton(tr("&User name:"), FStringBox);
  auto* logons = new QButtonGroup(this);
  logons->addButton(FIntegrated);
  logons->addButton(FUserLogon);
  FUser = new QLineEdit(FStringBox);
  auto* logonRow = new QHBoxLayout;
  logonRow->addWidget(FIntegrated);
  logonRow->addWidget(FUserLogon);
  logonRow->addWidget(FUser, 1);
  FProperties = new QTableWidget(0, 2, FStringBox);
  FProperties->setHorizontalHeaderLabels({tr("Property"), tr("Value")});
  FProperties->horizontalHeader()->setStretchLastSection(true);
  FProperties->verticalHeader()->hide();
  FProperties->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tab leaves the table instead of walking its cells.
  FProperties->setTabKeyNavigation(false);
  FProperties->setMinimumHeight(110);
  auto* addRow = new QPushButton(tr("&Add"), FStringBox);
  auto* removeRow = new QPushButton(tr("&Remove"), FStringBox);
  for (QPushButton* b : {addRow, removeRow}) b->setAutoDefault(false);
  auto* rowButtons = new QVBoxLayout;
  rowButtons->addWidget(addRow);
  rowButtons->addWidget(removeRow);
  rowButtons->addStretch(1);
  auto* propertiesRow = new QHBoxLayout;
  propertiesRow->addWidget(FProperties, 1);
  propertiesRow->addLayout(rowButtons);
  FRaw = new QLineEdit(FStringBox);
  FRaw->setObjectName(QStringLiteral("edtConnectionString"));
  auto* note = new QLabel(
      tr("The password is not kept here: it goes in \"SQL Password:\", which is stored scrambled."),
      FStringBox);
  note->setWordWrap(true);
  auto* builder = new QFormLayout(FStringBox);
  builder->setContentsMargins(20, 0, 0, 0);
  builder->addRow(tr("&Provider:"), FProvider);
  builder->addRow(tr("&Server:"), FServer);
  builder->addRow(tr("Data&base:"), FDatabase);
  builder->addRow(tr("Log on:"), logonRow);
  builder->addRow(tr("Further properties:"), propertiesRow);
  builder->addRow(tr("Connection &string:"), FRaw);
  builder->addRow(note);

  FOk = new QPushButton(tr("&OK"), this);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  FOk->setDefault(true);
  cancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FOk);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FFileMode);
  layout->addWidget(FFileBox);
  layout->addWidget(FStringMode);
  layout->addWidget(FStringBox, 1);
  layout->addLayout(buttons);
  resize(FitToScreen(this, QSize(600, 500)));

  connect(FFileMode, &QRadioButton::toggled, this, &TConnectionStringForm::ModeChanged);
  connect(FFilePath, &QLineEdit::textChanged, this, &TConnectionStringForm::ShowFilePreview);
  connect(FBrowse, &QPushButton::clicked, this,
          [this] { ChooseFile([this](const QString& path) { FFilePath->setText(path); }); });
  connect(FProvider, &QComboBox::currentTextChanged, this, &TConnectionStringForm::BuilderChanged);
  // textEdited, not textChanged, so RawChanged's own setText calls on these fields do not call
  // BuilderChanged back; the combo box and the table also signal on changes made by code, and
  // FSyncing stops those.
  connect(FServer, &QLineEdit::textEdited, this, &TConnectionStringForm::BuilderChanged);
  connect(FDatabase, &QLineEdit::textEdited, this, &TConnectionStringForm::BuilderChanged);
  connect(FUser, &QLineEdit::textEdited, this, &TConnectionStringForm::BuilderChanged);
  // One handler serves both radios, because in the exclusive group a change of either one toggles
  // FIntegrated.
  connect(FIntegrated, &QRadioButton::toggled, this, [this] {
    FUser->setEnabled(FUserLogon->isChecked());
    BuilderChanged();
  });
  connect(FProperties, &QTableWidget::itemChanged, this, &TConnectionStringForm::BuilderChanged);
  connect(addRow, &QPushButton::clicked, this, [this] {
    // The empty row adds nothing to the string until a key is typed, since BuilderChanged skips
    // empty keys.
    AddPropertyRow({}, {});
    FProperties->setCurrentCell(FProperties->rowCount() - 1, 0);
    FProperties->editItem(FProperties->currentItem());
  });
  connect(removeRow, &QPushButton::clicked, this, [this] {
    const int row = FProperties->currentRow();
    // With no current row there is nothing to remove.
    if (row < 0) return;
    FProperties->removeRow(row);
    BuilderChanged();
  });
  connect(FRaw, &QLineEdit::textEdited, this, &TConnectionStringForm::RawChanged);
  connect(FOk, &QPushButton::clicked, this, &TConnectionStringForm::OkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // For a data link string the builder still starts with SQLOLEDB.1 and integrated security, and
  // BuilderChanged fills the raw text from those, so switching to string mode offers a starting
  // point.
  if (const auto path = DataLinkPathOf(current)) {
    FFileMode->setChecked(true);
    FFilePath->setText(*path);
    FProvider->setCurrentText(QStringLiteral("SQLOLEDB.1"));
    FIntegrated->setChecked(true);
    BuilderChanged();
  } else {
    FStringMode->setChecked(true);
    // An empty current leaves every builder field empty and selects user log-on, because
    // RawChanged finds no integrated key.
    FRaw->setText(current.trimmed());
    FRaw->setCursorPosition(0);
    RawChanged();
  }
  // Checking FStringMode leaves FFileMode unchecked without emitting toggled, so the boxes are
  // enabled here directly.
  ModeChanged();
  ShowFilePreview();
}

void TConnectionStringForm::ModeChanged() {
  const bool file = FFileMode->isChecked();
  FFileBox->setEnabled(file);
  FStringBox->setEnabled(!file);
}

// Shows one of four texts: a prompt for an empty path, a note when the path does not exist here,
// the file's content without its password, or the reading error.
void TConnectionStringForm::ShowFilePreview() {
  const QString path = FFilePath->text().trimmed();
  if (path.isEmpty()) {
    FPreview->setText(tr("Choose the data link file the node's provider reads."));
    return;
  }
  if (!QFileInfo::exists(path)) {
    FPreview->setText(tr("The file is not on this computer; the node reads it where it runs."));
    return;
  }
  try {
    // What a file holds is shown without its password.
    FPreview->setText(tr("The file holds: %1").arg(Q(RemovePassword(ReadDataLinkFile(path.toStdString())))));
  } catch (const std::exception& e) {
    FPreview->setText(ShownError(e));
  }
}

void TConnectionStringForm::AddPropertyRow(const QString& key, const QString& value) {
  const int row = FProperties->rowCount();
  FProperties->insertRow(row);
  FProperties->setItem(row, 0, new QTableWidgetItem(key));
  FProperties->setItem(row, 1, new QTableWidgetItem(value));
}

// Builds the items in a fixed order: provider, Data Source, Initial Catalog, then either
// Integrated Security=SSPI or User ID, then the table rows in row order. Empty fields are left
// out; provider SQLOLEDB.1, server db1 and integrated security give the three items Provider, Data
// Source and Integrated Security, joined by BuildConnectionString.
void TConnectionStringForm::BuilderChanged() {
  // RawChanged sets the combo box, the radios and the table while FSyncing is true; the signals
  // this causes land here and return at once.
  if (FSyncing) return;
  FSyncing = true;
  std::vector<TConnectionItem> items;
  const auto add = [&](const char* key, const QString& value) {
    if (!value.trimmed().isEmpty()) items.push_back({key, value.trimmed().toStdString()});
  };
  add("Provider", FProvider->currentText());
  add("Data Source", FServer->text());
  add("Initial Catalog", FDatabase->text());
  if (FIntegrated->isChecked())
    items.push_back({"Integrated Security", "SSPI"});
  else
    add("User ID", FUser->text());
  for (int row = 0; row < FProperties->rowCount(); ++row) {
    const QTableWidgetItem* key = FProperties->item(row, 0);
    const QTableWidgetItem* value = FProperties->item(row, 1);
    const std::string name = key != nullptr ? key->text().trimmed().toStdString() : std::string();
    // A key with "=" or ";" cannot be written; a password is not kept here.
    if (name.empty() || name.find_first_of("=;") != std::string::npos || IsPasswordKey(name)) continue;
    // Values are kept untrimmed, unlike the fields above, and a row without a value item gives an
    // empty value.
    items.push_back({name, value != nullptr ? value->text().toStdString() : std::string()});
  }
  FRaw->setText(Q(BuildConnectionString(items)));
  // The start of a long string says most: provider and server.
  FRaw->setCursorPosition(0);
  FSyncing = false;
}

// Clears every builder field and the property table, then routes each parsed item by its alias; a
// later alias wins, so "Server=a;Data Source=b" shows b. Password keys go nowhere in the builder
// but stay in FRaw, and EditConnectionString removes them from the result.
void TConnectionStringForm::RawChanged() {
  if (FSyncing) return;
  FSyncing = true;
  const auto items = ParseConnectionString(FRaw->text().toStdString());
  FProvider->setCurrentText({});
  FServer->clear();
  FDatabase->clear();
  FUser->clear();
  // With no integrated key in the text, the log-on falls back to user name.
  bool integrated = false;
  FProperties->setRowCount(0);
  for (const TConnectionItem& item : items) {
    if (AnyKey(item.Key, kProviderKeys))
      FProvider->setCurrentText(Q(item.Value));
    else if (AnyKey(item.Key, kServerKeys))
      FServer->setText(Q(item.Value));
    else if (AnyKey(item.Key, kDatabaseKeys))
      FDatabase->setText(Q(item.Value));
    else if (AnyKey(item.Key, kIntegratedKeys))
      integrated = IsTrue(item.Value);
    else if (AnyKey(item.Key, kUserKeys))
      FUser->setText(Q(item.Value));
    else if (!IsBuilderKey(item.Key) && !IsPasswordKey(item.Key))
      AddPropertyRow(Q(item.Key), Q(item.Value));
  }
  // Both radios are set explicitly; FIntegrated's toggled handler then calls BuilderChanged, which
  // returns because FSyncing is still true.
  FIntegrated->setChecked(integrated);
  FUserLogon->setChecked(!integrated);
  FUser->setEnabled(!integrated);
  FSyncing = false;
}

// In file mode, an empty path shows a non-blocking message and keeps the dialog open; otherwise
// FResult becomes the reference built from the trimmed path. In string mode the trimmed raw text
// is taken as it stands.
void TConnectionStringForm::OkClick() {
  if (FFileMode->isChecked()) {
    const QString path = FFilePath->text().trimmed();
    if (path.isEmpty()) {
      auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), tr("Choose a data link file"),
                                  QMessageBox::Ok, this);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
      return;
    }
    FResult = Q(DataLinkFileReference(path.toStdString()));
  } else {
    FResult = FRaw->text().trimmed();
  }
  accept();
}

}  // namespace qel
