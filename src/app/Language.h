// The interface language: chosen from the client INI's [Language] Ui or the system locale, and the catalogues
// that put it on screen. UI thread only, before the first window is built.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <exception>
#include <string>

#include "text/UserText.h"

namespace qel {

// The languages the interface speaks; English is the source text and needs no catalogue.
inline constexpr const char* kLanguageEnglish = "en";
inline constexpr const char* kLanguageRussian = "ru";

// "ru" or "en": the INI's [Language] Ui when it names one of them (any case, spaces around ignored), else
// "ru" for a Russian system locale and "en" for any other. A missing or unreadable INI, or another value,
// reads as no choice.
QString UiLanguageFor(const std::string& iniPath, const QLocale& system = QLocale::system());

// Where the program's catalogues are looked for, in order: "translations" beside the program, then the
// installed data folder ("<prefix>/share/qel8manager/translations").
QStringList TranslationFolders();

// Installs the program's catalogue for language on the application (and Qt's own, for its standard buttons,
// when the system has it), and has the texts of the layers below the window (TUserText) translated through
// it. English installs no catalogue and returns true. False when the program's catalogue is
// not found or not readable: the interface then stays English.
bool InstallTranslation(const QString& language);

// A text of the layers below the window in the interface's language. Any thread.
QString ShownText(const TUserText& text);
// What a window shows for a failure: the exception's carried text in the interface's language, else its
// what() as it stands ("internal application error" for one that is no std::exception). Any thread.
QString ShownError(const std::exception& error);
QString ShownError(const std::exception_ptr& error);

// The INI file the main window will read for an executable at exePath (beside it, or in the user's XDG
// config folder when the executable's folder is not writable).
std::string ClientIniPathFor(const std::string& exePath);

}  // namespace qel
