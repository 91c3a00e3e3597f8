#include "editor/HostPort.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <system_error>

#include "codec/ConvertError.h"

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
  for (const std::string_view space : kWhiteSpace) {
    if (atEnd ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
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
  const std::string_view t = TrimBlanks(text);
  std::string_view digits = t;
  // from_chars takes a "-" but no "+": a "+" is taken off here, and no second sign may follow it.
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || digits.front() == '+' || (plus && digits.front() == '-') || ec != std::errc() ||
      end != digits.data() + digits.size())
    throw EConvertError("'" + std::string(t) + "' is not a valid integer value");
  return value;
}

std::optional<int> ParsePortDigits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stopping here keeps a long run of digits from overflowing.
    if (value > AnyTcpPort.Highest) return std::nullopt;
  }
  return value;
}

TServerAddressProblem CheckServerAddress(std::string_view host, std::string_view port) {
  if (TrimWhiteSpace(host).empty()) return TServerAddressProblem::sapNoHost;
  if (port.empty()) return TServerAddressProblem::sapNone;
  const std::optional<int> value = ParsePortDigits(port);
  if (!value || !AnyTcpPort.Contains(*value)) return TServerAddressProblem::sapBadPort;
  return TServerAddressProblem::sapNone;
}

THostTextProblem CheckHostText(std::string_view text) {
  if (text.find("://") != std::string_view::npos) return THostTextProblem::htScheme;
  if (text.find_first_of("/\\?#") != std::string_view::npos) return THostTextProblem::htPath;
  if (text.starts_with('[')) {
    // A bracketed IPv6 address: whatever follows the bracket can only be a port.
    const std::size_t close = text.find(']');
    if (close != std::string_view::npos && close + 1 < text.size()) return THostTextProblem::htPort;
    return THostTextProblem::htNone;
  }
  const std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
  return colons == 1 ? THostTextProblem::htPort : THostTextProblem::htNone;
}

bool IsAnyAddressHost(std::string_view host) {
  return host == "0.0.0.0";
}

}  // namespace qel
