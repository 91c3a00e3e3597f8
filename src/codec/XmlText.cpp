#include "codec/XmlText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "text/Ascii.h"
#include "text/Unicode.h"

namespace qel {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A 16- or 32-bit encoding as a byte-order mark or the first characters give it away (the XML
// recommendation's own detection): such text has no ASCII declaration to read.
struct TWideEncoding {
  const char* Name;
  std::size_t Unit;     // bytes per code unit
  std::size_t BomSize;  // bytes to skip before converting
};

std::optional<TWideEncoding> DetectWideEncoding(std::string_view bytes) {
  const auto starts = [&](std::string_view prefix) { return bytes.starts_with(prefix); };
  if (starts("\xFF\xFE\x00\x00"sv)) return TWideEncoding{"UTF-32LE", 4, 4};
  if (starts("\x00\x00\xFE\xFF"sv)) return TWideEncoding{"UTF-32BE", 4, 4};
  if (starts("\xFF\xFE"sv)) return TWideEncoding{"UTF-16LE", 2, 2};
  if (starts("\xFE\xFF"sv)) return TWideEncoding{"UTF-16BE", 2, 2};
  if (starts("<\0?\0"sv)) return TWideEncoding{"UTF-16LE", 2, 0};
  if (starts("\0<\0?"sv)) return TWideEncoding{"UTF-16BE", 2, 0};
  return std::nullopt;
}

bool NamesUtf8(const std::string& encoding) {
  return AsciiEqualNoCase(encoding, "UTF-8") || AsciiEqualNoCase(encoding, "UTF8");
}

// A declaration that names a 16- or 32-bit encoding was itself read as ASCII, so it cannot be true.
bool NamesWideEncoding(const std::string& encoding) {
  for (const std::string_view prefix :
       {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS2", "UCS-4", "UCS4"}) {
    if (AsciiEqualNoCase(std::string_view(encoding).substr(0, prefix.size()), prefix)) return true;
  }
  for (const std::string_view name : {"UNICODE", "UNICODELITTLE", "UNICODEBIG"}) {
    if (AsciiEqualNoCase(encoding, name)) return true;
  }
  return false;
}

// iconv to UTF-8. What the encoding cannot read (a byte it does not define, an unpaired surrogate, a sequence
// cut off at the end) becomes U+FFFD, one per byte or 16/32-bit code unit, so a single odd cell does not cost
// the whole packet.
std::string ConvertToUtf8(std::string_view bytes, const std::string& encoding, std::size_t unit) {
  iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw EXmlError("Unsupported XML encoding \"" + encoding + "\"");
  std::unique_ptr<void, int (*)(iconv_t)> guard(cd, ::iconv_close);
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t done = 0;
  const auto room = [&](std::size_t need) {
    if (out.size() - done < need) out.resize(std::max(out.size() * 2, done + need));
  };
  while (inLeft > 0) {
    char* dst = out.data() + done;
    size_t dstLeft = out.size() - done;
    const size_t r = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
    const int error = errno;
    done = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (error == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    room(kReplacement.size());
    std::memcpy(out.data() + done, kReplacement.data(), kReplacement.size());
    done += kReplacement.size();
    const size_t skip = error == EINVAL ? inLeft : std::min(unit, inLeft);
    in += skip;
    inLeft -= skip;
  }
  // A stateful converter may still hold a character back.
  for (;;) {
    room(16);
    char* dst = out.data() + done;
    size_t dstLeft = out.size() - done;
    const size_t r = ::iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    const int error = errno;
    done = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1) || error != E2BIG) break;
    out.resize(out.size() * 2);
  }
  out.resize(done);
  // iconv's own UTF-8 decoder lets sequences beyond U+10FFFF through, and glibc finds it under names the
  // reader does not take for UTF-8 ("UTF_8", "utf 8"); the document must be well-formed all the same.
  if (!IsValidUtf8(out)) out = ToValidUtf8(out);
  return out;
}

// The document as well-formed UTF-8, converted into storage when it is not that already.
std::string_view AsUtf8Document(std::string_view bytes, std::string& storage) {
  if (const auto wide = DetectWideEncoding(bytes)) {
    storage = ConvertToUtf8(bytes.substr(wide->BomSize), wide->Name, wide->Unit);
    return storage;
  }
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  const std::string encoding = DeclaredXmlEncoding(bytes);
  if (!encoding.empty() && !NamesUtf8(encoding) && !NamesWideEncoding(encoding)) {
    storage = ConvertToUtf8(bytes, encoding, 1);
    return storage;
  }
  if (IsValidUtf8(bytes)) return bytes;
  storage = ToValidUtf8(bytes);
  return storage;
}

bool HasCharacterReference(std::string_view text) {
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    if (at + 1 < text.size() && text[at + 1] == '#') return true;
  }
  return false;
}

// Beyond this every value is as wrong as the next; stops the sum from wrapping round to a valid one.
constexpr char32_t kTooLarge = 0x110000;

// A character reference "&#digits;" or "&#xhex;" at pos (which holds "&"): its value, and end moved past
// the ";". False for anything else, which then stays text as it is.
bool ReadCharacterReference(std::string_view v, std::size_t pos, char32_t& value, std::size_t& end) {
  if (pos + 2 >= v.size() || v[pos + 1] != '#') return false;
  const bool hex = v[pos + 2] == 'x';
  std::size_t i = pos + (hex ? 3 : 2);
  const std::size_t first = i;
  char32_t cp = 0;
  for (; i < v.size() && v[i] != ';'; ++i) {
    const char c = v[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && (c | ' ') >= 'a' && (c | ' ') <= 'f') {
      digit = static_cast<unsigned>((c | ' ') - 'a' + 10);
    } else {
      return false;
    }
    cp = std::min<char32_t>(cp * (hex ? 16 : 10) + digit, kTooLarge);
  }
  if (i == v.size() || i == first) return false;
  value = cp;
  end = i + 1;
  return true;
}

bool IsHighSurrogate(char32_t cp) {
  return cp >= 0xD800 && cp <= 0xDBFF;
}
bool IsLowSurrogate(char32_t cp) {
  return cp >= 0xDC00 && cp <= 0xDFFF;
}

// The value with its references replaced, exactly where pugixml replaces them (the five entities, decimal
// and lower-case "x" hexadecimal character references; anything malformed stays as written), except that a
// reference to a character that UTF-8 cannot carry (a surrogate, beyond U+10FFFF) or that would end the
// value (U+0000) becomes U+FFFD. A high and a low surrogate referenced one after the other, as writers
// working in UTF-16 put a character beyond U+FFFF, become that character.
void DecodeReferences(std::string_view v, std::string& out) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&apos;", '\''}, {"&gt;", '>'}, {"&lt;", '<'}, {"&quot;", '"'}};
  out.clear();
  std::size_t pos = 0;
  for (std::size_t amp = v.find('&'); amp != std::string_view::npos; amp = v.find('&', pos)) {
    out.append(v.substr(pos, amp - pos));
    pos = amp + 1;
    char32_t cp = 0;
    std::size_t end = 0;
    if (ReadCharacterReference(v, amp, cp, end)) {
      char32_t low = 0;
      std::size_t lowEnd = 0;
      if (IsHighSurrogate(cp) && ReadCharacterReference(v, end, low, lowEnd) && IsLowSurrogate(low)) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        end = lowEnd;
      }
      const bool valid = cp != 0 && cp < kTooLarge && !IsHighSurrogate(cp) && !IsLowSurrogate(cp);
      AppendUtf8(out, valid ? cp : U'\uFFFD');
      pos = end;
      continue;
    }
    const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                     [&](const auto& e) { return v.substr(amp).starts_with(e.first); });
    if (entity != std::end(kEntities)) {
      out.push_back(entity->second);
      pos = amp + entity->first.size();
    } else {
      out.push_back('&');
    }
  }
  out.append(v.substr(pos));
}

// Walks the whole document without recursion: refuses nesting deeper than XmlMaxDepth, so nothing that
// walks it later can run out of stack or write megabytes of indentation, and decodes references in
// attribute values and text when the parser was told to leave them.
void FinishDocument(pugi::xml_document& doc, bool decodeReferences) {
  std::string decoded;
  const auto decode = [&](auto item) {
    const char* value = item.value();
    if (std::strchr(value, '&') == nullptr) return;
    DecodeReferences(value, decoded);
    item.set_value(decoded.c_str());
  };
  std::size_t depth = 0;  // levels below the top-level nodes
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (decodeReferences) {
      if (node.type() == pugi::node_element) {
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) decode(a);
      } else if (node.type() == pugi::node_pcdata) {
        decode(node);
      }
    }
    if (const pugi::xml_node child = node.first_child()) {
      if (++depth >= XmlMaxDepth && child.type() == pugi::node_element) {
        throw EXmlError("XML nesting deeper than " + std::to_string(XmlMaxDepth) + " levels");
      }
      node = child;
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node) node = node.next_sibling();
  }
}

// As EscapeXmlAttribute, appended to out. A byte at a time against a switch: a search for any of four
// characters costs several times that per byte, and packets are mostly attribute values.
void AppendEscaped(std::string& out, std::string_view value) {
  const char* run = value.data();
  const char* const end = run + value.size();
  for (const char* p = run; p != end; ++p) {
    std::string_view entity;
    switch (*p) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      default:
        continue;
    }
    out.append(run, static_cast<std::size_t>(p - run));
    out.append(entity);
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

bool IsText(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

}  // namespace

std::string DeclaredXmlEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (bytes.substr(0, 5) != "<?xml") return {};
  const auto end = bytes.find("?>");
  const std::string_view decl = bytes.substr(0, end);
  const auto pos = decl.find("encoding");
  if (pos == std::string_view::npos) return {};
  auto q = decl.find_first_of("\"'", pos);
  if (q == std::string_view::npos) return {};
  const auto close = decl.find(decl[q], q + 1);
  if (close == std::string_view::npos) return {};
  return std::string(decl.substr(q + 1, close - q - 1));
}

void ParseXmlPacket(std::string_view bytes, pugi::xml_document& doc, bool requireRoot) {
  std::string converted;
  const std::string_view text = AsUtf8Document(bytes, converted);
  // pugixml writes every character reference out as it stands, surrogates and values past U+10FFFF
  // included, and a reference to U+0000 ends the value; text that has any is decoded here instead.
  const bool ownReferences = HasCharacterReference(text);
  // No end-of-line or attribute-whitespace normalisation: values carry CR LF that must come back unchanged.
  unsigned flags = pugi::parse_cdata | pugi::parse_declaration | pugi::parse_doctype;
  if (!ownReferences) flags |= pugi::parse_escapes;
  const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
  if (!requireRoot && result.status == pugi::status_no_document_element) {
    doc.reset();
    return;
  }
  if (!result) {
    doc.reset();
    throw EXmlError(std::string("XML parse error: ") + result.description() + " at offset " +
                    std::to_string(result.offset));
  }
  for (const auto& child : doc.children()) {
    if (child.type() == pugi::node_doctype) {
      doc.reset();
      throw EXmlError("XML document type declarations are not accepted");
    }
  }
  try {
    FinishDocument(doc, ownReferences);
  } catch (...) {
    doc.reset();
    throw;
  }
  if (requireRoot && !doc.document_element()) throw EXmlError("XML parse error: no root element");
}

std::string EscapeXmlAttribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendEscaped(out, value);
  return out;
}

std::string WriteXmlPacket(const pugi::xml_node& root) {
  return WriteXmlPacket(root, pugi::xml_node(), {});
}

std::string WriteXmlPacket(const pugi::xml_node& root, const pugi::xml_node& holder,
                           std::string_view markup) {
  // The markup counts as the holder's last child element.
  const bool splice = holder && !markup.empty();
  std::string out;
  if (splice) out.reserve(markup.size() + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // The elements whose end tag is still due, innermost last, each with the child to write next; a loop
  // rather than recursion, so no document is too deep to write.
  struct TOpen {
    pugi::xml_node Element;
    pugi::xml_node Next;
    bool HasElements;
  };
  std::vector<TOpen> open;
  const auto start = [&](const pugi::xml_node& node) {
    out += "\r\n";
    out.append(open.size(), '\t');
    out += '<';
    out += node.name();
    for (const auto& attr : node.attributes()) {
      out += ' ';
      out += attr.name();
      out += "=\"";
      AppendEscaped(out, attr.value());
      out += '"';
    }
    bool hasElements = false;
    bool hasText = false;
    for (const auto& child : node.children()) {
      hasElements = hasElements || child.type() == pugi::node_element;
      hasText = hasText || (IsText(child) && *child.value() != '\0');
    }
    if (splice && node == holder) hasElements = true;
    if (!hasElements && !hasText) {
      out += "/>";
      return;
    }
    out += '>';
    open.push_back({node, node.first_child(), hasElements});
  };
  start(root);
  while (!open.empty()) {
    const pugi::xml_node child = open.back().Next;
    if (!child) {
      if (splice && open.back().Element == holder) out.append(markup);
      if (open.back().HasElements) {
        out += "\r\n";
        out.append(open.size() - 1, '\t');
      }
      out += "</";
      out += open.back().Element.name();
      out += '>';
      open.pop_back();
      continue;
    }
    open.back().Next = child.next_sibling();
    if (child.type() == pugi::node_element) {
      start(child);
    } else if (IsText(child)) {
      // Text content is escaped like attribute values; a double quote is harmless there too.
      AppendEscaped(out, child.value());
    }
  }
  return out;
}

}  // namespace qel
