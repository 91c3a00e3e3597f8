/*
 * Checks and takes apart the host, port and URL text a user types for a server. Port text is read
 * in one of two ways: ParsePortNumber throws on bad input, and ParsePortDigits returns nullopt.
 * CheckServerAddress runs a fixed order of checks: the host is trimmed, then tested for a scheme
 * and for its form, and only then is the port read. SplitServerURL and ServerURLOf convert between
 * one URL string and a TServerAddress. All functions work only on the text they are given and keep
 * no state between calls.
 */
#include "editor/HostPort.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <system_error>

#include "codec/ConvertError.h"
#include "protocol/ServiceTypes.h"
#include "text/Translatable.h"
#include "text/UserText.h"

namespace qel {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The white space of TrimWhiteSpace in UTF-8. No sequence begins or ends another, so their order is free.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// The length of the white space text starts (atEnd: ends) with, 0 when none.
std::size_t WhiteSpaceAt(std::string_view text, bool atEnd) {
  // The first entry that matches wins; because no entry is a prefix or suffix of another, at most
  // one can match, so the loop order does not change the result.
  for (const std::string_view space : kWhiteSpace) {
    if (atEnd ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsIPv4(std::string_view text) {
  int parts = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    // The digits < 4 limit reads at most one digit too many and then rejects the part, so value
    // never exceeds 9999. For example, "1234" gives digits 4 and fails, and "256" gives value 256
    // and fails.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 4) {
      value = value * 10 + (text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    text.remove_prefix(digits);
    // Exactly four parts must be present and the text must end after the last one. "10.0.0" runs
    // out after three parts, and "1.2.3.4.5" fails at the fifth dot.
    if (text.empty()) return parts == 4;
    if (text.front() != '.' || parts == 4) return false;
    text.remove_prefix(1);
  }
}

bool IsIPv6(std::string_view text) {
  // An embedded IPv4 tail ("::ffff:10.0.0.1") counts as two groups.
  int groups = 0;
  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon > dot || !IsIPv4(text.substr(colon + 1))) return false;
    text = text.substr(0, colon + 1);
    if (!text.ends_with("::")) text.remove_suffix(1);
    groups = 2;
  }
  const std::size_t gap = text.find("::");
  // A second "::" is refused, because only one gap is allowed.
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return false;
  if (text.empty()) return groups > 0 && gap != std::string_view::npos;
  std::size_t start = 0;
  // Using <= lets a text ending in ":" produce one last empty group, which the gap test then
  // judges. For "::", starts 0, 1 and 2 are all within gap..gap+2, so the text passes with 0
  // groups.
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view group = text.substr(start, end - start);
    if (group.empty()) {
      // Only the "::" gap (and the ends it touches) may leave a group empty.
      const bool inGap = gap != std::string_view::npos && start >= gap && start <= gap + 2;
      if (!inGap) return false;
    } else {
      if (group.size() > 4 || !std::all_of(group.begin(), group.end(), IsHexDigit)) return false;
      ++groups;
    }
    start = end + 1;
  }
  return gap != std::string_view::npos ? groups <= 7 : groups == 8;
}

bool IsDnsName(std::string_view text) {
  // Only one trailing dot is dropped, so "host.." still ends in an empty label and fails.
  if (text.ends_with('.')) text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view label = text.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      if (!IsAsciiAlnum(c) && c != '-' && c != '_') return false;
    }
    start = end + 1;
  }
  // All digits and dots is a mistyped address ("10.0.0.256"), not a name.
  return !std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimWhiteSpace(std::string_view text) {
  while (const std::size_t n = WhiteSpaceAt(text, false)) text.remove_prefix(n);
  while (const std::size_t n = WhiteSpaceAt(text, true)) text.remove_suffix(n);
  return text;
}

int ParsePortNumber(std::string_view text) {
  // Only spaces and tabs are trimmed here, not the wider TrimWhiteSpace set, and the trimmed text
  // is what the error message quotes.
  const std::string_view t = TrimBlanks(text);
  std::string_view digits = t;
  // from_chars takes a "-" but no "+": a "+" is taken off here, and no second sign may follow it.
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The conditions work like this: "+5" gives 5. "++5" and "+-5" are refused by the sign tests.
  // "-7" gives -7, and the caller's range check rejects it. A value too large for int sets ec and
  // is refused. "5x" stops before the end and is refused.
  if (digits.empty() || digits.front() == '+' || (plus && digits.front() == '-') || ec != std::errc() ||
      end != digits.data() + digits.size())
    ThrowShown<EConvertError>(QEL_TRANSLATABLE("qel::editor", "'%1' is not a valid integer value"), t);
  return value;
}

std::optional<int> ParsePortDigits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros drop out of the sum, so "00080" gives 80.
    value = value * 10 + (c - '0');
    // Stopping here keeps a long run of digits from overflowing.
    if (value > AnyTcpPort.Highest) return std::nullopt;
  }
  return value;
}

TServerAddressProblem CheckServerAddress(std::string_view host, std::string_view port) {
  // Only the host is trimmed; the port must be exactly digits, so " 80" is a bad port.
  host = TrimWhiteSpace(host);
  if (host.empty()) return TServerAddressProblem::sapNoHost;
  if (host.find("://") != std::string_view::npos) return TServerAddressProblem::sapBadURL;
  if (!IsHostNameOrAddress(host)) return TServerAddressProblem::sapBadHost;
  if (port.empty()) return TServerAddressProblem::sapNone;
  const std::optional<int> value = ParsePortDigits(port);
  // "0" parses as 0, which is outside AnyTcpPort, so it gives sapBadPort.
  if (!value || !AnyTcpPort.Contains(*value)) return TServerAddressProblem::sapBadPort;
  return TServerAddressProblem::sapNone;
}

bool IsHostNameOrAddress(std::string_view text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']')
    return IsIPv6(text.substr(1, text.size() - 2));
  // Any colon outside brackets sends the text to the IPv6 check, so "host:80" is refused.
  if (text.find(':') != std::string_view::npos) return IsIPv6(text);
  return IsIPv4(text) || IsDnsName(text);
}

bool IsServicePath(std::string_view text) {
  if (!text.starts_with('/')) return false;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Only bytes that are ASCII controls, space or DEL are refused, along with ?, # and backslash.
    // Bytes of 0x80 and above pass, so UTF-8 letters are allowed in the path.
    if (u <= 0x20 || u == 0x7F || c == '?' || c == '#' || c == '\\') return false;
  }
  return true;
}

std::optional<TServerAddress> SplitServerURL(std::string_view text) {
  text = TrimWhiteSpace(text);
  const std::size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  std::string scheme(text.substr(0, schemeEnd));
  // The scheme is lowercased byte by byte in ASCII, so "HTTPS" matches "https".
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(schemeEnd + 3);
  // A query or fragment anywhere after the scheme refuses the whole text, path included.
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // credentials never go in the INI
  TServerAddress address;
  address.Secure = scheme == "https";
  // For "[::1]:8443", Host becomes "::1" and Port becomes "8443". The port text is not checked
  // here; CheckServerAddress does that.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    address.Host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (!authority.empty() && !authority.starts_with(':')) return std::nullopt;
    if (!authority.empty()) address.Port = std::string(authority.substr(1));
  } else if (std::count(authority.begin(), authority.end(), ':') == 1) {
    const std::size_t colon = authority.find(':');
    address.Host = std::string(authority.substr(0, colon));
    address.Port = std::string(authority.substr(colon + 1));
  } else {
    address.Host = std::string(authority);  // a bare IPv6 address, taken whole
  }
  address.Path = path.empty() || path == "/" ? std::string(VYLCommonWSPath) : std::string(path);
  return address;
}

std::string ServerURLOf(const TServerAddress& address) {
  std::string host(TrimWhiteSpace(address.Host));
  // "::1" becomes "[::1]", and a host that is already bracketed is left as it is.
  if (host.find(':') != std::string::npos && !host.starts_with('[')) host = "[" + host + "]";
  // The service's own path, or an empty one, goes through CommonServerURL; only a path the user
  // named is joined here.
  if (address.Path.empty() || address.Path == VYLCommonWSPath)
    return CommonServerURL(host, address.Port, address.Secure);
  return std::string(address.Secure ? "https://" : "http://") + host + ":" + address.Port + address.Path;
}

THostTextProblem CheckHostText(std::string_view text) {
  if (text.find("://") != std::string_view::npos) return THostTextProblem::htScheme;
  if (text.find_first_of("/\\?#") != std::string_view::npos) return THostTextProblem::htPath;
  if (text.starts_with('[')) {
    // A bracketed IPv6 address: whatever follows the bracket can only be a port.
    const std::size_t close = text.find(']');
    // "[::1]:60006" has close 4 with text after it, so it is htPort. "[::1" with no closing
    // bracket is htNone, and the host check decides it.
    if (close != std::string_view::npos && close + 1 < text.size()) return THostTextProblem::htPort;
    return THostTextProblem::htNone;
  }
  const std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
  // "host:60006" has one colon and gives htPort. "fe80::1" has three colons and counts as an IPv6
  // address, giving htNone.
  return colons == 1 ? THostTextProblem::htPort : THostTextProblem::htNone;
}

bool IsAnyAddressHost(std::string_view host) {
  return host == "0.0.0.0";
}

}  // namespace qel
