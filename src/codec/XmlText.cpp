#include "codec/XmlText.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <memory>

namespace qel {
namespace {

std::string ConvertToUtf8(std::string_view bytes, const std::string& encoding) {
  iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw EXmlError("Unsupported XML encoding \"" + encoding + "\"");
  std::unique_ptr<void, int (*)(iconv_t)> guard(cd, ::iconv_close);
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t done = 0;
  while (inLeft > 0) {
    char* dst = out.data() + done;
    size_t dstLeft = out.size() - done;
    const size_t r = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
    done = out.size() - dstLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      throw EXmlError("XML text is not valid " + encoding);
    }
  }
  out.resize(done);
  return out;
}

void WriteElement(const pugi::xml_node& node, int level, std::string& out) {
  if (level > 0 || !out.empty()) out += "\r\n";
  out.append(static_cast<size_t>(level), '\t');
  out += '<';
  out += node.name();
  for (const auto& attr : node.attributes()) {
    out += ' ';
    out += attr.name();
    out += "=\"";
    out += EscapeXmlAttribute(attr.value());
    out += '"';
  }
  bool hasElements = false;
  std::string text;
  for (const auto& child : node.children()) {
    if (child.type() == pugi::node_element) hasElements = true;
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  if (!hasElements && text.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const auto& child : node.children()) {
    if (child.type() == pugi::node_element) {
      WriteElement(child, level + 1, out);
    } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      // Text content is escaped like attribute values; a double quote is harmless there too.
      out += EscapeXmlAttribute(child.value());
    }
  }
  if (hasElements) {
    out += "\r\n";
    out.append(static_cast<size_t>(level), '\t');
  }
  out += "</";
  out += node.name();
  out += '>';
}

}  // namespace

std::string DeclaredXmlEncoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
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
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::string encoding = DeclaredXmlEncoding(bytes);
  std::string converted;
  if (!encoding.empty() && ::strcasecmp(encoding.c_str(), "UTF-8") != 0 &&
      ::strcasecmp(encoding.c_str(), "UTF8") != 0) {
    converted = ConvertToUtf8(bytes, encoding);
    bytes = converted;
  }
  // No end-of-line or attribute-whitespace normalisation: values carry CR LF that must come back unchanged.
  const unsigned flags =
      pugi::parse_cdata | pugi::parse_escapes | pugi::parse_declaration | pugi::parse_doctype;
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size(), flags, pugi::encoding_utf8);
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
  if (requireRoot && !doc.document_element()) throw EXmlError("XML parse error: no root element");
}

std::string EscapeXmlAttribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string WriteXmlPacket(const pugi::xml_node& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  WriteElement(root, 0, out);
  return out;
}

}  // namespace qel
