#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "codec/ConvertError.h"
#include "editor/HostPort.h"

namespace qel {
namespace {

using namespace std::string_literals;

TEST(HostPortTest, MasterTestPortIsAWholeNumberWithin32Bits) {
  struct TCase {
    std::string Text;
    std::optional<int> Value;  // nullopt: refused, and the message quotes the text without its blanks
  };
  const TCase cases[] = {
      {"\t 60006 \t", 60006},
      {"0080", 80},
      {"+0", 0},
      {"-0", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"+2147483647", INT_MAX},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"00000000000000000000000000000001", 1},
      {"", std::nullopt},
      {"\t", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"+ 5", std::nullopt},
      {"- 5", std::nullopt},
      {" 60 006 ", std::nullopt},
      {"\n5", std::nullopt},  // only spaces and tabs are blanks
      {"5\r", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"5\0"s, std::nullopt},
      {"\xEF\xBC\x95", std::nullopt},  // a full-width digit
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("'" + c.Text + "'");
    if (c.Value) {
      EXPECT_EQ(ParsePortNumber(c.Text), *c.Value);
      continue;
    }
    try {
      ParsePortNumber(c.Text);
      ADD_FAILURE() << "read as a port";
    } catch (const EConvertError& e) {
      const std::string message = "'" + std::string(TrimBlanks(c.Text)) + "' is not a valid integer value";
      // what() ends at the first NUL the text holds.
      EXPECT_EQ(std::string(e.what()), message.substr(0, message.find('\0')));
    }
  }
}

TEST(HostPortTest, EachPlaceHasItsOwnPortRange) {
  struct TCase {
    long long Port;
    bool Any;    // AnyTcpPort (Add CS)
    bool Probe;  // MasterProbePorts (the master test)
  };
  const TCase cases[] = {
      {LLONG_MIN, false, false}, {-1, false, false},   {0, false, false},     {1, true, true},
      {65534, true, true},       {65535, true, false}, {65536, false, false}, {LLONG_MAX, false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(AnyTcpPort.Contains(c.Port), c.Any) << c.Port;
    EXPECT_EQ(MasterProbePorts.Contains(c.Port), c.Probe) << c.Port;
  }
}

TEST(HostPortTest, CommonServerAddressNeedsAHostAndADigitsOnlyPort) {
  using P = TServerAddressProblem;
  struct TCase {
    std::string Host;
    std::string Port;
    P Problem;
  };
  const TCase cases[] = {
      {"srv", "80", P::sapNone},
      {"srv", "", P::sapNone},  // the scheme's default port
      {"srv", "1", P::sapNone},
      {"srv", "65535", P::sapNone},
      {"srv", "00080", P::sapNone},
      {"srv", "0000000000000000000065535", P::sapNone},
      {"srv", "0", P::sapBadPort},
      {"srv", "000", P::sapBadPort},
      {"srv", "65536", P::sapBadPort},
      {"srv", "127001", P::sapBadPort},
      {"srv", "99999999999999999999999999", P::sapBadPort},  // must not wrap round into range
      {"srv", "4294967376", P::sapBadPort},                  // 2^32 + 80
      {"srv", "+80", P::sapBadPort},
      {"srv", "-80", P::sapBadPort},
      {"srv", "+-80", P::sapBadPort},
      {"srv", " 80", P::sapBadPort},
      {"srv", "80 ", P::sapBadPort},
      {"srv", "8o", P::sapBadPort},
      {"srv", "\xD9\xA8\xD9\xA0", P::sapBadPort},  // Arabic-Indic digits
      {"", "80", P::sapNoHost},
      {" \t", "80", P::sapNoHost},
      {"\xC2\xA0\xE3\x80\x80", "80", P::sapNoHost},  // no-break and ideographic spaces
      {"", "0", P::sapNoHost},                       // the host is named first
      {"\xE2\x80\x8B", "80", P::sapBadHost},         // a zero-width space is no white space, nor a host
      {"srv x", "80", P::sapBadHost},
      {"http://srv:80/soap/VYLCommonWS", "", P::sapBadURL},  // a URL the dialog could not take apart
      {"  srv ", "80", P::sapNone},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CheckServerAddress(c.Host, c.Port), c.Problem) << "'" << c.Host << "' '" << c.Port << "'";
}

TEST(HostPortTest, HostsAreTrimmedOfWhiteSpaceOrOfBlanksOnly) {
  struct TCase {
    std::string Text;
    std::string WhiteSpace;  // TrimWhiteSpace, the dialogs
    std::string Blanks;      // TrimBlanks, qel8ctl and the Port field
  };
  const TCase cases[] = {
      {"", "", ""},
      {" \t10.1.2.3\t ", "10.1.2.3", "10.1.2.3"},
      {"a b", "a b", "a b"},
      {"\r\nhost\n\v\f", "host", "\r\nhost\n\v\f"},
      {"\xC2\x85\xE1\x9A\x80host\xE2\x80\x80\xE2\x80\x8A", "host",
       "\xC2\x85\xE1\x9A\x80host\xE2\x80\x80\xE2\x80\x8A"},
      {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF host \xE2\x81\x9F", "host",
       "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF host \xE2\x81\x9F"},
      {"\xE2\x80\x8Bhost\xEF\xBB\xBF", "\xE2\x80\x8Bhost\xEF\xBB\xBF", "\xE2\x80\x8Bhost\xEF\xBB\xBF"},
      {"\xC2", "\xC2", "\xC2"},                 // a cut sequence is kept as it is
      {"\x80\xA0h", "\x80\xA0h", "\x80\xA0h"},  // and so are stray continuation bytes
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TrimWhiteSpace(c.Text), c.WhiteSpace) << "'" << c.Text << "'";
    EXPECT_EQ(TrimBlanks(c.Text), c.Blanks) << "'" << c.Text << "'";
  }
}

TEST(HostPortTest, HostNamesAndAddressesAreToldApartFromEverythingElse) {
  for (const std::string_view host :
       {"srv", "SRV-01.corp.example", "db_01", "host.", "a", "10.1.2.3", "255.255.255.255", "::1",
        "::", "fe80::1", "[::1]", "2001:db8:0:0:0:0:0:1", "::ffff:10.0.0.1", "1::", "xn--d1acufc.xn--p1ai"})
    EXPECT_TRUE(IsHostNameOrAddress(host)) << "'" << host << "'";
  for (const std::string_view host :
       std::initializer_list<std::string_view>{"",
                                               ".",
                                               "srv x",
                                               "-srv",
                                               "srv-",
                                               "a..b",
                                               "10.0.0.256",
                                               "10.0.0",
                                               "1.2.3.4.5",
                                               "srv:80",
                                               "[::1]:80",
                                               "1:2:3:4:5:6:7:8:9",
                                               "1::2::3",
                                               "12345::1",
                                               "::g",
                                               "[::1",
                                               "host/path",
                                               "http://srv",
                                               "\xD1\x81\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80",
                                               "srv\x01",
                                               std::string_view("s\0v", 3)})
    EXPECT_FALSE(IsHostNameOrAddress(host)) << "'" << host << "'";
  EXPECT_FALSE(IsHostNameOrAddress(std::string(64, 'a')));
  EXPECT_TRUE(IsHostNameOrAddress(std::string(63, 'a')));
}

TEST(HostPortTest, PastedURLIsTakenApartAndJoinedAgain) {
  struct TCase {
    std::string Text;
    std::optional<TServerAddress> Parts;  // nullopt: not a URL the dialog takes
    std::string URL;                      // what ServerURLOf makes of the parts
  };
  const std::string own = "/soap/VYLCommonWS";
  const TCase cases[] = {
      {"http://127.0.0.1:18311/soap/VYLCommonWS", TServerAddress{false, "127.0.0.1", "18311", own},
       "http://127.0.0.1:18311/soap/VYLCommonWS"},
      {" HTTPS://cs.example:8443 ", TServerAddress{true, "cs.example", "8443", own},
       "https://cs.example:8443/soap/VYLCommonWS"},
      {"http://cs/", TServerAddress{false, "cs", "", own}, "http://cs:/soap/VYLCommonWS"},
      {"http://cs:8080/other/Path", TServerAddress{false, "cs", "8080", "/other/Path"},
       "http://cs:8080/other/Path"},
      {"https://[::1]:9443/soap/VYLCommonWS", TServerAddress{true, "::1", "9443", own},
       "https://[::1]:9443/soap/VYLCommonWS"},
      {"http://cs:abc/", TServerAddress{false, "cs", "abc", own}, ""},  // the port is judged by its own check
      {"srv", std::nullopt, ""},
      {"srv:80", std::nullopt, ""},
      {"ftp://srv/", std::nullopt, ""},
      {"http://user:secret@srv:80/", std::nullopt, ""},
      {"http://srv:80/soap?wsdl", std::nullopt, ""},
      {"http://[::1:80/", std::nullopt, ""},
  };
  for (const TCase& c : cases) {
    const std::optional<TServerAddress> parts = SplitServerURL(c.Text);
    ASSERT_EQ(parts.has_value(), c.Parts.has_value()) << c.Text;
    if (!parts) continue;
    EXPECT_EQ(parts->Secure, c.Parts->Secure) << c.Text;
    EXPECT_EQ(parts->Host, c.Parts->Host) << c.Text;
    EXPECT_EQ(parts->Port, c.Parts->Port) << c.Text;
    EXPECT_EQ(parts->Path, c.Parts->Path) << c.Text;
    if (!c.URL.empty()) {
      EXPECT_EQ(ServerURLOf(*parts), c.URL) << c.Text;
    }
  }
  // A path that could not be a service's.
  EXPECT_TRUE(IsServicePath("/soap/VYLCommonWS"));
  for (const std::string_view path : {"", "soap", "/a b", "/a?b", "/a#b", "/a\\b", "/a\tb"})
    EXPECT_FALSE(IsServicePath(path)) << "'" << path << "'";
}

TEST(HostPortTest, OnlyTheExactAnyAddressIsRefusedForAMaster) {
  EXPECT_TRUE(IsAnyAddressHost("0.0.0.0"));
  for (const std::string_view host : {"", " 0.0.0.0", "0.0.0.0 ", "0", "0.0.0.00", "::", "127.0.0.1"})
    EXPECT_FALSE(IsAnyAddressHost(host)) << "'" << host << "'";
}

}  // namespace
}  // namespace qel
