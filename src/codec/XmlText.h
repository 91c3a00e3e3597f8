// XML packets as text: parsing bytes in their declared encoding without DTDs, and the packet layout writer
// (CR LF and one TAB per level, empty-element tags). Any thread.
#pragma once

#include <cstddef>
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

// Elements nested deeper than this are refused: no packet comes near it, and deep input would otherwise
// cost stack or quadratic indentation in whatever walks it.
inline constexpr std::size_t XmlMaxDepth = 256;

// Parses packet bytes into doc. The encoding comes from a UTF-16 or UTF-32 byte-order mark (or UTF-16 "<?"
// without one), else from the XML declaration (UTF-8 when none; a UTF-8 byte-order mark is skipped; other
// encodings such as windows-1251 are converted with iconv; a declared UTF-16 or UTF-32 on text whose
// declaration reads as ASCII is taken as UTF-8). Bytes the encoding does not define become U+FFFD, and so
// do character references to U+0000, to surrogates (except a high-low pair, which gives its character) and
// beyond U+10FFFF: every value in doc is well-formed UTF-8. A document type declaration is refused, so no
// entity can be defined or fetched. Throws EXmlError, also for an unknown encoding and for elements nested
// deeper than XmlMaxDepth; text without any element is an error only when requireRoot is set.
void ParseXmlPacket(std::string_view bytes, pugi::xml_document& doc, bool requireRoot = true);

// The encoding named by the XML declaration at the start of bytes, or "" when there is none.
std::string DeclaredXmlEncoding(std::string_view bytes);

// The declaration <?xml version="1.0" encoding="UTF-8"?>, then root and its subtree: every element on a
// line of its own after CR LF and one TAB per level below the root, childless empty elements as "<X/>",
// attribute values quoted with & < > " escaped (CR and LF kept raw), no line break at the end. Any depth.
std::string WriteXmlPacket(const pugi::xml_node& root);

// As above, with markup written as it stands as the last content of holder (an element in root's subtree),
// after holder's own children: elements already in packet layout for their place, each line opened by CR LF
// and its TABs. A large subtree written elsewhere so joins the text without being parsed and written again.
// An empty markup adds nothing; a holder outside root's subtree is never met.
std::string WriteXmlPacket(const pugi::xml_node& root, const pugi::xml_node& holder, std::string_view markup);

// Attribute value as the packet writer escapes it.
std::string EscapeXmlAttribute(std::string_view value);

}  // namespace qel
