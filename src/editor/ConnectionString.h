// Database connection strings ("Provider=...;Data Source=...") as the connection editors see them: items
// split with their quoting honoured, passwords taken out before a string is stored in CON_STR, and the
// string of a data link file (*.udl). Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel {

// One "Key=Value" item: the key trimmed of blanks, the value trimmed and without its quotes.
struct TConnectionItem {
  std::string Key;
  std::string Value;
  bool operator==(const TConnectionItem&) const = default;
};

// The items of a connection string in their order. Items are separated by ";" outside quotes; a value that
// starts with ' or " runs to the matching quote (a doubled quote inside stands for one), one that starts
// with "{" runs to the matching "}". Empty items are skipped; an item without "=" gives a key with an empty
// value. An unterminated quote runs to the end of the string. Never throws.
std::vector<TConnectionItem> ParseConnectionString(std::string_view text);

// The items joined as "Key=Value;Key=Value"; a value that would not read back as itself (";", quotes,
// blanks at its ends, a leading "{") is put in double quotes with inner ones doubled. ParseConnectionString
// of the result gives the items back (keys must hold neither "=" nor ";").
std::string BuildConnectionString(const std::vector<TConnectionItem>& items);

// The value of the first item whose key equals key (letter case ignored), or "" when there is none.
std::string ConnectionValue(const std::vector<TConnectionItem>& items, std::string_view key);

// True for a key that carries a password: Password, PWD and the database passwords of Jet, in any letter
// case.
bool IsPasswordKey(std::string_view key);

// The string without any password item (a bare password key without "=" included): each one is removed
// together with the ";" that ends it, also where its key is spelled in another letter case or its quoted
// value holds ";". A quoted value that is itself a connection string (Extended Properties="DSN=x;PWD=y")
// loses its password items too; four levels down such values are no longer taken apart, and an item whose
// value mentions a password there goes whole. Everything else stays byte for byte, in its order.
std::string RemovePassword(std::string_view text);

// "File Name=<path>": the string that makes a provider read the data link file at path.
std::string DataLinkFileReference(const std::string& path);

// The connection string held in the bytes of a data link file: UTF-16 text (byte-order mark LE or BE; LE
// without one; UTF-8 when it has the UTF-8 mark) whose first line that is neither blank nor a comment (";")
// after the "[oledb]" header is the string. Throws std::runtime_error "The file is not a data link file: no
// [oledb] section" or "The data link file holds no connection string".
std::string DataLinkConnectionString(std::string_view fileBytes);

// Reads the data link file at path (at most 64 KiB) with DataLinkConnectionString. Throws
// std::runtime_error naming the file when it cannot be read or is larger.
std::string ReadDataLinkFile(const std::string& path);

}  // namespace qel
