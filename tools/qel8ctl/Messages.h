// qel8ctl's help in the user's language through gettext (domain "qel8ctl"): the English text is the message
// id, so a missing catalogue or entry prints the English text unchanged. Any thread may call Tr once
// InitMessages has run (or without it: then every text stays English).
#pragma once

#include <string>
#include <string_view>

namespace qel::ctl {

// The gettext domain of qel8ctl's catalogue (translations/qel8ctl_<lang>.po, built into <lang>/LC_MESSAGES/).
inline constexpr const char* kMessageDomain = "qel8ctl";

// Takes the message language from the environment (LC_ALL, LC_MESSAGES, LANG, LANGUAGE; numbers and every
// other category stay in the C locale) and binds the catalogue folder: "locale" beside the program when it
// is there, else the installed "../share/locale". Nothing fails: without a catalogue the help stays English.
void InitMessages();

// The translation of english in the current message language, or english itself.
std::string Tr(std::string_view english);

// Tr(english) with the first placeholder word in it (COMMAND, GROUP) replaced by value, so a sentence naming
// a command is one catalogue entry whatever the command. A translation without the word is returned as it is.
std::string TrWith(std::string_view english, std::string_view word, std::string_view value);

// The catalogue folder InitMessages binds, for the executable at exePath.
std::string MessageFolderFor(const std::string& exePath);

}  // namespace qel::ctl
