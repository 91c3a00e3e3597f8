// The host and port rules of every place that takes a server's address (Add CS, the master connection
// dialog's test, qel8ctl probe, the value checks of host and port columns): how a Port field's text is read,
// which ports each place accepts, and when a host counts as missing or unusable. Plain functions without
// state: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel {

// The ports one place accepts, both ends included.
struct TPortRange {
  int Lowest;
  int Highest;
  // Whether port lies within the range.
  constexpr bool Contains(long long port) const { return port >= Lowest && port <= Highest; }
};

// Every TCP port: what a Common Server's address may name.
inline constexpr TPortRange AnyTcpPort{1, 65535};
// The master test refuses 65535 as well, before it connects ("Invalid Host parameters").
inline constexpr TPortRange MasterProbePorts{1, 65534};

// text without the spaces and tabs at either end; never fails.
std::string_view TrimBlanks(std::string_view text);

// UTF-8 text without the white space at either end, the characters a dialog's field trims (QString::trimmed):
// U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and
// U+3000. A byte that is not part of one of these ends the trimming; never fails.
std::string_view TrimWhiteSpace(std::string_view text);

// The master test's Port field read as a whole number: blanks (TrimBlanks) ignored, one optional sign,
// decimal digits, within 32 bits; the range is the caller's to check (MasterProbePorts). Throws
// EConvertError "'<trimmed text>' is not a valid integer value" otherwise, an empty field included.
int ParsePortNumber(std::string_view text);

// A Port field that lets only digits in (Add CS): the number text names, leading zeros ignored; nullopt when
// text is empty, holds anything but the ASCII digits 0-9 (a sign or a blank included), or names a number
// above 65535, which no TCP port has.
std::optional<int> ParsePortDigits(std::string_view text);

// Why a host and a port cannot make a Common Server's URL.
enum class TServerAddressProblem {
  sapNone,
  sapNoHost,   // the host is empty or white space only (TrimWhiteSpace)
  sapBadPort,  // the port is given but is no number in AnyTcpPort as ParsePortDigits reads it
  sapBadHost,  // the host is no host name, IPv4 or IPv6 address (IsHostNameOrAddress)
  sapBadURL,   // the host is a URL SplitServerURL cannot take (another scheme, a user name, a query)
  sapBadPath,  // the service path is no absolute URL path (IsServicePath)
};

// Add CS's check of host and port, the host first; the host is trimmed (TrimWhiteSpace) first. An empty
// port passes: the scheme's default port is meant. Never fails.
TServerAddressProblem CheckServerAddress(std::string_view host, std::string_view port);

// Whether text is a DNS name (ASCII labels of letters, digits, "-" and "_", 1 to 63 characters each, none
// starting or ending with "-", 253 characters at most, one trailing dot allowed), an IPv4 address in dotted
// decimal or an IPv6 address, bare or in brackets. Never fails.
bool IsHostNameOrAddress(std::string_view text);

// Whether text can be a Common Server's service path: it starts with "/" and holds no blank, control
// character, "?", "#" or backslash. Never fails.
bool IsServicePath(std::string_view text);

// A Common Server's address taken apart.
struct TServerAddress {
  bool Secure = false;
  std::string Host;  // an IPv6 address without its brackets
  std::string Port;  // "" for the scheme's default
  std::string Path;  // the service's own path unless the URL named another
};

// Takes apart a URL pasted into a host field ("https://cs.example:8443/soap/VYLCommonWS"): scheme http or
// https in any case, the host, the port after ":" and the path ("" or "/" give the service's own path). The
// parts are not judged here (CheckServerAddress, IsServicePath do that). nullopt when text, trimmed, holds no
// "://", names another scheme, or carries a user name, query or fragment. Never fails.
std::optional<TServerAddress> SplitServerURL(std::string_view text);

// The URL of address: CommonServerURL for the service's own path, so a server added by host and port gets
// the URL it always had, or the scheme, host, port and path joined. An IPv6 host is put in brackets. Nothing
// is validated.
std::string ServerURLOf(const TServerAddress& address);

// What a host column's text holds besides a host name or address.
enum class THostTextProblem {
  htNone,
  htScheme,  // a URL scheme ("http://host")
  htPath,    // a path, query or backslash ("host/soap", "host?x")
  htPort,    // a port ("host:60006", "[::1]:60006"); two or more colons without brackets are an IPv6 address
};

// Whether text is a host name or address alone; the empty text passes (the column's emptiness is the
// dialog's check). Never fails.
THostTextProblem CheckHostText(std::string_view text);

// Whether host is exactly "0.0.0.0", the address that means every interface of the machine it is set on, so
// no slave reaches a master there. Other spellings of it are not recognised.
bool IsAnyAddressHost(std::string_view host);

}  // namespace qel
