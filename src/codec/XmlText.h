// XML packets as text: parsing bytes in their declared encoding without DTDs, and the packet layout writer
// (CR LF and one TAB per level, empty-element tags). Any thread.
#pragma once

#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qel {

// Raised for text that is not well-formed XML, carries a DTD, or declares an encoding that cannot be read.
class EXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses packet bytes into doc. The encoding comes from the XML declaration (UTF-8 when none; a UTF-8 byte-
// order mark is skipped; single-byte encodings such as windows-1251 are converted with iconv). A document
// type declaration is refused, so no entity can be defined or fetched. Throws EXmlError; text without any
// element is an error only when requireRoot is set.
void ParseXmlPacket(std::string_view bytes, pugi::xml_document& doc, bool requireRoot = true);

// The encoding named by the XML declaration at the start of bytes, or "" when there is none.
std::string DeclaredXmlEncoding(std::string_view bytes);

// The declaration <?xml version="1.0" encoding="UTF-8"?>, then root and its subtree: every element on a
// line of its own after CR LF and one TAB per level below the root, childless empty elements as "<X/>",
// attribute values quoted with & < > " escaped (CR and LF kept raw), no line break at the end.
std::string WriteXmlPacket(const pugi::xml_node& root);

// Attribute value as the packet writer escapes it.
std::string EscapeXmlAttribute(std::string_view value);

}  // namespace qel
