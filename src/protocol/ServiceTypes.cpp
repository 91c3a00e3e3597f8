/*
 * Maps client actions and compression modes to and from their wire identifiers, and builds the
 * SOAP action and the endpoint URL of the Common Server service.
 */
#include "protocol/ServiceTypes.h"

#include "text/Ascii.h"

namespace qel {

const char* ClientActionName(TClientAction value) {
  switch (value) {
    case caRead:
      return "caRead";
    case caUpdateOrInsert:
      return "caUpdateOrInsert";
    case ca2pUpdateOrInsert:
      return "ca2pUpdateOrInsert";
    case ca2pCommit:
      return "ca2pCommit";
    case ca2pRollback:
      return "ca2pRollback";
  }
  // Reached only for a value outside the enumerators, such as a cast integer; ClientActionFromName
  // never returns such a value.
  return "";
}

std::optional<TClientAction> ClientActionFromName(const std::string& name) {
  // A linear, case-sensitive match against each enumerator's name: "caread" gives nullopt.
  for (const TClientAction a : {caRead, caUpdateOrInsert, ca2pUpdateOrInsert, ca2pCommit, ca2pRollback}) {
    if (name == ClientActionName(a)) return a;
  }
  return std::nullopt;
}

const char* CompressionIdentifier(TCompression value) {
  switch (value) {
    case c_Base64:
      return "c_Base64";
    case c_Base64_LZ:
      return "c_Base64_LZ";
    case c_Base64_ZLib:
      return "c_Base64_ZLib";
  }
  return "";
}

std::optional<TCompression> CompressionFromIdentifier(const std::string& name, bool ignoreCase) {
  for (const TCompression c : {c_Base64, c_Base64_LZ, c_Base64_ZLib}) {
    const char* id = CompressionIdentifier(c);
    // Uses AsciiEqualNoCase when ignoreCase is set, so "C_BASE64_LZ" matches only then.
    if (ignoreCase ? AsciiEqualNoCase(name, id) : name == id) return c;
  }
  return std::nullopt;
}

std::string SoapActionFor(const std::string& operation) {
  return std::string(VYLCommonWSNamespace) + "#" + operation;
}

std::string CommonServerURL(const std::string& host, const std::string& port, bool secure) {
  return std::string(secure ? "https://" : "http://") + host + ":" + port + VYLCommonWSPath;
}

}  // namespace qel
