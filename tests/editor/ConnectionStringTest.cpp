/*
 * Tests the connection-string helpers. RemovePassword drops password items and keeps every other
 * byte as it was. ParseConnectionString splits a string into key/value items, honouring quotes,
 * braces and their doubled escapes. BuildConnectionString quotes values again, so that parsing
 * what it builds gives the same items. Data link files are decoded from UTF-16LE, and the first
 * line after the [oledb] header that is not a comment is taken as the connection string.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor/ConnectionString.h"
#include "support/TempDir.h"

namespace qel {
namespace {

// Name only labels a case in the failure output.
struct TRemoveCase {
  const char* Name;
  std::string Input;
  std::string Expected;
};

// Keys Password and PWD match in any case and only as the whole key, so "Encrypt Password" stays.
// An item goes together with its own ";". When the last item goes, the ";" before it stays:
// "...User ID=sa;Password=s3cret" becomes "...User ID=sa;". A password inside a quoted value is
// removed from inside the quotes.
TEST(ConnectionStringTest, RemovePasswordDropsEveryPasswordItemAndKeepsTheRestByteForByte) {
  const std::vector<TRemoveCase> cases = {
      {"middle", "Provider=SQLOLEDB.1;Password=s3cret;User ID=sa;Data Source=db",
       "Provider=SQLOLEDB.1;User ID=sa;Data Source=db"},
      {"end, to the end of the string", "Provider=SQLOLEDB.1;User ID=sa;Password=s3cret",
       "Provider=SQLOLEDB.1;User ID=sa;"},
      {"first", "Password=s3cret;Provider=X", "Provider=X"},
      {"lower case", "Provider=X;password=s3cret;Data Source=db", "Provider=X;Data Source=db"},
      {"PWD", "Driver={SQL Server};Server=db;UID=sa;PWD=s3cret;", "Driver={SQL Server};Server=db;UID=sa;"},
      {"quoted with ;", "Provider=X;Password=\"se;cr=et\";Data Source=db", "Provider=X;Data Source=db"},
      {"single quotes, doubled inside", "Password='it''s;x';Data Source=db", "Data Source=db"},
      {"braces", "Server=db;Pwd={a;b}}c};UID=u", "Server=db;UID=u"},
      {"several", "PASSWORD=a;User ID=u;PWD=b;Jet OLEDB:Database Password=c", "User ID=u;"},
      {"inside a quoted string", "Provider=MSDASQL.1;Extended Properties=\"DSN=shop;UID=u;PWD=p\";Mode=Read",
       "Provider=MSDASQL.1;Extended Properties=\"DSN=shop;UID=u;\";Mode=Read"},
      {"unterminated quote runs to the end", "Provider=X;Password=\"abc;Data Source=db", "Provider=X;"},
      {"blanks around items stay", "Provider=X; Password = s ; Data Source = db ;",
       "Provider=X; Data Source = db ;"},
      {"similar keys stay", "Encrypt Password=False;Mask Password=True;Password=x",
       "Encrypt Password=False;Mask Password=True;"},
      {"nothing to remove", "Provider=X;;Data Source=\"a;b\";Integrated Security=SSPI",
       "Provider=X;;Data Source=\"a;b\";Integrated Security=SSPI"},
      {"bare key without a value", "Provider=X;PWD;Data Source=db;Password", "Provider=X;Data Source=db;"},
      {"text behind a closing quote stays with its item", "Extended Properties=\"DSN=x;PWD=y\"junk;PWD",
       "Extended Properties=\"DSN=x;\"junk;"},
      {"empty", "", ""},
  };
  for (const TRemoveCase& c : cases) EXPECT_EQ(RemovePassword(c.Input), c.Expected) << c.Name;
}

TEST(ConnectionStringTest, DeepNestingCannotHideAPassword) {
  // An unterminated brace in each value nests one level per item: far too deep to take apart.
  std::string text;
  // 2000 items, each opening a brace that never closes. Whatever the output is, the hidden value
  // must not be in it.
  for (int i = 0; i < 2000; ++i) text += "K" + std::to_string(i) + "={";
  text += "PWD=hidden";
  const std::string out = RemovePassword(text);
  EXPECT_EQ(out.find("hidden"), std::string::npos);
}

TEST(ConnectionStringTest, ParseHonoursQuotesAndBuildReadsBack) {
  // Blanks around keys and values are trimmed. '' and }} unescape to ' and }. The empty item
  // between ";;" is dropped, and a bare key gets an empty value.
  const auto items = ParseConnectionString(
      " Provider = SQLOLEDB.1 ;Data Source=\"db;1\";Initial Catalog='O''Hara';Driver={SQL}}Server};Flag;;");
  const std::vector<TConnectionItem> expected = {{"Provider", "SQLOLEDB.1"},
                                                 {"Data Source", "db;1"},
                                                 {"Initial Catalog", "O'Hara"},
                                                 {"Driver", "SQL}Server"},
                                                 {"Flag", ""}};
  EXPECT_EQ(items, expected);
  // The key lookup ignores case, and a key that is not there gives the empty text.
  EXPECT_EQ(ConnectionValue(items, "data source"), "db;1");
  EXPECT_EQ(ConnectionValue(items, "User ID"), "");

  // Values that need quoting come back as they were.
  const std::vector<TConnectionItem> awkward = {{"A", "x;y"},   {"B", "\"q\""}, {"C", " padded "},
                                                {"D", "{br}"},  {"E", ""},      {"F", "it's"},
                                                {"G", "plain"}, {"H", "a=b"}};
  // The values hold a separator, quotes, padding, braces, an empty text and "=". Each must survive
  // building and parsing again.
  EXPECT_EQ(ParseConnectionString(BuildConnectionString(awkward)), awkward);
  // A string already in the built form is rebuilt unchanged.
  const std::string canonical = "Provider=SQLOLEDB.1;Data Source=db;Extended Properties=\"a=1;b=2\"";
  EXPECT_EQ(BuildConnectionString(ParseConnectionString(canonical)), canonical);

  // The path holds ";", so the reference quotes it, and parsing gives the path back unchanged.
  const std::string reference = DataLinkFileReference("/srv/links/shop;1.udl");
  EXPECT_EQ(reference, "File Name=\"/srv/links/shop;1.udl\"");
  EXPECT_EQ(ConnectionValue(ParseConnectionString(reference), "File Name"), "/srv/links/shop;1.udl");
}

// Each code unit is written low byte first. The optional FF FE pair in front marks the byte order.
std::string Utf16Le(const std::u16string& text, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (const char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

TEST(ConnectionStringTest, DataLinkFileGivesTheLineAfterItsHeaderAndComments) {
  const std::u16string body =
      u"[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n\r\n"
      u"Provider=SQLOLEDB.1;Data Source=db-Москва;Initial Catalog=RETAIL\r\n";
  const std::string expected = "Provider=SQLOLEDB.1;Data Source=db-Москва;Initial Catalog=RETAIL";
  // The same text with and without the byte-order mark must give the same string. The blank line
  // and the ";" comment line after the header are skipped.
  EXPECT_EQ(DataLinkConnectionString(Utf16Le(body, true)), expected);
  EXPECT_EQ(DataLinkConnectionString(Utf16Le(body, false)), expected);

  try {
    DataLinkConnectionString(Utf16Le(u"[other]\r\nProvider=X\r\n", true));
    ADD_FAILURE() << "a file without [oledb] was read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The file is not a data link file: no [oledb] section");
  }
  try {
    DataLinkConnectionString(Utf16Le(u"[oledb]\r\n; only a comment\r\n", true));
    ADD_FAILURE() << "a file without a string was read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The data link file holds no connection string");
  }

  test::TTempDir dir;
  const std::string path = dir.Path() + "shop.udl";
  std::ofstream(path, std::ios::binary) << Utf16Le(body, true);
  EXPECT_EQ(ReadDataLinkFile(path), expected);
  // A file of 70000 blanks is refused, as is a file that does not exist.
  std::ofstream(path, std::ios::binary) << std::string(70000, ' ');
  EXPECT_THROW(ReadDataLinkFile(path), std::runtime_error);
  EXPECT_THROW(ReadDataLinkFile(dir.Path() + "missing.udl"), std::runtime_error);
}

}  // namespace
}  // namespace qel
