/*
 * Tests ParseXmlPacket and WriteXmlPacket. Parsing must turn each supported encoding, broken byte
 * and character reference into valid UTF-8, using U+FFFD where a character cannot be kept. It must
 * also refuse nesting past XmlMaxDepth with an EXmlError that leaves the document empty. Writing
 * is checked for its exact layout, for splicing prepared markup into a chosen element, and for
 * deep trees on a small thread stack.
 */
#include "codec/XmlText.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "text/Unicode.h"

namespace qel {
namespace {

constexpr const char* kFFFD = "\xEF\xBF\xBD";

// Converts UTF-8 to UTF-16 units, optionally led by U+FEFF, and writes each unit as two bytes in
// the chosen order. The parser must then detect the encoding from the bytes alone.
std::string Utf16Bytes(std::string_view utf8, bool bigEndian, bool bom) {
  std::u16string units = Utf8ToUtf16(utf8);
  if (bom) units.insert(units.begin(), u'\uFEFF');
  std::string out;
  for (const char16_t u : units) {
    const char hi = static_cast<char>(u >> 8);
    const char lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// The root's attribute v, and every value of the document checked to be well-formed UTF-8.
std::string ValueOf(std::string_view bytes) {
  // Parse errors propagate to the caller. The walker then fails the test for any node or attribute
  // value that is not valid UTF-8.
  pugi::xml_document doc;
  ParseXmlPacket(bytes, doc);
  struct TCheck : pugi::xml_tree_walker {
    bool for_each(pugi::xml_node& node) override {
      EXPECT_TRUE(IsValidUtf8(node.value())) << node.value();
      for (const auto& a : node.attributes()) EXPECT_TRUE(IsValidUtf8(a.value())) << a.value();
      return true;
    }
  } check;
  doc.traverse(check);
  // A root without v gives an empty string.
  return doc.document_element().attribute("v").value();
}

// Returns the error text, or an empty string when parsing succeeds, so tests can expect "" for
// accepted input.
std::string ErrorOf(std::string_view bytes) {
  pugi::xml_document doc;
  try {
    ParseXmlPacket(bytes, doc);
  } catch (const EXmlError& e) {
    EXPECT_FALSE(doc.first_child()) << "a refused document is left empty";
    return e.what();
  }
  return {};
}

TEST(XmlText, ReadsEachEncodingAndNeverYieldsInvalidUtf8) {
  const std::string utf16Doc = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><R v=\"Узел ä €\"/>";
  // A little-endian UTF-16 document with its mark, with a raw unpaired surrogate inserted after
  // "a".
  std::string loneSurrogate = Utf16Bytes("<R v=\"a", false, true);
  loneSurrogate += std::string("\x00\xD8", 2) + Utf16Bytes("b\"/>", false, false);
  const struct {
    const char* what;
    std::string bytes;
    std::string value;
  } cases[] = {
      {"UTF-16LE with BOM", Utf16Bytes(utf16Doc, false, true), "Узел ä €"},
      {"UTF-16BE with BOM", Utf16Bytes(utf16Doc, true, true), "Узел ä €"},
      {"UTF-16LE without BOM", Utf16Bytes(utf16Doc, false, false), "Узел ä €"},
      {"UTF-16 lone surrogate", loneSurrogate, std::string("a") + kFFFD + "b"},
      {"UTF-8 BOM", "\xEF\xBB\xBF<R v=\"ä\"/>", "ä"},
      {"UTF-8 broken bytes",
       "<R v=\"a\xFF\xFE"
       "b\xC3\"/>",
       std::string("a") + kFFFD + kFFFD + "b" + kFFFD},
      {"UTF-8 encoded surrogate", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R v=\"\xED\xA0\x80\"/>",
       std::string(kFFFD) + kFFFD + kFFFD},
      {"windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><R v=\"\xD3\xE7\xE5\xEB\"/>",
       "Узел"},
      {"windows-1251 undefined byte",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><R v=\"\xC0\x98\xC1\"/>",
       std::string("А") + kFFFD + "Б"},
      {"Shift_JIS broken pair", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><R v=\"\x82\xA0\x82\"/>",
       std::string("あ") + kFFFD},
      {"UTF-16 declared on 8-bit text", "<?xml version=\"1.0\" encoding=\"utf-16\"?><R v=\"ä\"/>", "ä"},
      {"UTF-8 under another name, beyond U+10FFFF",
       "<?xml version=\"1.0\" encoding=\"utf 8\"?><R v=\"a\xF4\xB9\xB3\xBB"
       "b\"/>",
       std::string("a") + kFFFD + kFFFD + kFFFD + kFFFD + "b"},
  };
  // Any EXmlError becomes a failure with its message, and value stays empty so the comparison
  // fails too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string value;
    try {
      value = ValueOf(c.bytes);
    } catch (const EXmlError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(value, c.value);
  }
  // An encoding name the reader does not know is refused.
  EXPECT_EQ(ErrorOf("<?xml version=\"1.0\" encoding=\"x-none\"?><R/>"),
            "Unsupported XML encoding \"x-none\"");
}

TEST(XmlText, CharacterReferencesNeverStoreInvalidUtf8) {
  const struct {
    const char* written;
    std::string value;
  } cases[] = {
      {"&#xD800;", kFFFD},
      {"&#xDFFF;x", std::string(kFFFD) + "x"},
      {"&#x110000;", kFFFD},
      {"&#1114112;", kFFFD},
      {"&#99999999999999999999;", kFFFD},
      {"&#x1010000;", kFFFD},  // would wrap round to U+10000 in a 32-bit sum
      {"a&#0;b", std::string("a") + kFFFD + "b"},
      {"&#xD83D;&#xDE00;", "\xF0\x9F\x98\x80"},  // a UTF-16 writer's pair
      {"&#xDE00;&#xD83D;", std::string(kFFFD) + kFFFD},
      {"&#65;&#x42;&#x10FFFF;&#x10fffd;", "AB\xF4\x8F\xBF\xBF\xF4\x8F\xBF\xBD"},
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&amp;amp; &#38;#65;", "&amp; &#65;"},
      {"&#;&#x;&#12a;&#X41;&nope;& &#65", "&#;&#x;&#12a;&#X41;&nope;& &#65"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // In an attribute and in text; alone, and beside a character reference elsewhere in the document, as
    // the reader decodes references itself only where a document has some.
    for (const char* other : {"", " z=\"&#65;\""}) {
      const std::string attr = std::string("<R v=\"") + c.written + "\"" + other + "/>";
      EXPECT_EQ(ValueOf(attr), c.value) << other;
      pugi::xml_document doc;
      ParseXmlPacket(std::string("<R") + other + ">" + c.written + "</R>", doc);
      EXPECT_EQ(std::string(doc.document_element().text().get()), c.value) << other;
    }
  }
  pugi::xml_document doc;
  ParseXmlPacket("<R z=\"&#65;\"><![CDATA[&#xD800;&amp;]]></R>", doc);
  // CDATA content is kept as written, even in a document that has references elsewhere.
  EXPECT_STREQ(doc.document_element().text().get(), "&#xD800;&amp;");
}

// Wraps inner in depth nested a elements.
std::string Nested(std::size_t depth, const char* inner = "") {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += "<a>";
  out += inner;
  for (std::size_t i = 0; i < depth; ++i) out += "</a>";
  return out;
}

TEST(XmlText, DeepNestingIsRefusedWithAClearError) {
  // Exactly XmlMaxDepth levels with text inside are accepted. One more level, whether from an
  // element inside or an extra wrapper, is refused, and a declaration and comment before the root
  // do not change the count.
  EXPECT_EQ(ErrorOf(Nested(XmlMaxDepth, "text")), "");
  EXPECT_EQ(ErrorOf("<?xml version=\"1.0\"?><!-- c -->" + Nested(XmlMaxDepth, "<b x=\"&#65;\"/>")),
            "XML nesting deeper than 256 levels");
  EXPECT_EQ(ErrorOf(Nested(XmlMaxDepth + 1)), "XML nesting deeper than 256 levels");
  // Far deeper input gets the same message.
  EXPECT_EQ(ErrorOf(Nested(35000)), "XML nesting deeper than 256 levels");
}

TEST(XmlText, WritesTheLayoutOfMixedContent) {
  pugi::xml_document doc;
  ParseXmlPacket("<R a=\"1&amp;&#10;\"><B/>t&lt;<C x='\"'><D></D><![CDATA[c]]></C><E> </E></R>",
                 doc);  // blank text is not kept
  // The expected layout has a declaration, CRLF between lines, one tab per level and self-closed
  // empty elements. Text follows the preceding tag directly, and CDATA is written as plain text.
  // In the attribute, the &#10; comes out as a raw newline and a double quote as &quot;.
  EXPECT_EQ(WriteXmlPacket(doc.document_element()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<R a=\"1&amp;\n\">\r\n\t<B/>t&lt;\r\n\t<C "
            "x=\"&quot;\">\r\n\t\t<D/>c\r\n\t</C>\r\n\t<E/>\r\n</R>");
}

// Markup written elsewhere joins the text as the holder's last content: the whole reads as if the markup's
// elements had been parsed into the holder and written with it.
TEST(XmlText, SplicedMarkupStandsWhereItsElementsWould) {
  const std::string markup = "\r\n\t\t\t<X v=\"a&amp;\r\nb\"/>\r\n\t\t\t<Y>\r\n\t\t\t\t<Z/>\r\n\t\t\t</Y>";
  const std::string parsedIn = "<P><C a=\"1\"/><IN><S n=\"t\"><X v=\"a&amp;\r\nb\"/><Y><Z/></Y></S></IN></P>";
  const std::string holderWithChild =
      "<P><C a=\"1\"/><IN><S n=\"t\"><K/><X v=\"a&amp;\r\nb\"/><Y><Z/></Y></S></IN></P>";
  struct TCase {
    const char* what;
    std::string holderDoc;  // the document without the markup; the holder is the S element
    std::string whole;      // the document with the markup's elements parsed in
  } cases[] = {
      {"empty holder", "<P><C a=\"1\"/><IN><S n=\"t\"/></IN></P>", parsedIn},
      {"holder with a child of its own", "<P><C a=\"1\"/><IN><S n=\"t\"><K/></S></IN></P>", holderWithChild},
  };
  for (const auto& c : cases) {
    pugi::xml_document doc, whole;
    ParseXmlPacket(c.holderDoc, doc);
    ParseXmlPacket(c.whole, whole);
    const pugi::xml_node holder = doc.document_element().child("IN").child("S");
    // The markup's line breaks and three tabs match the indentation of the holder's children. So
    // splicing it, after any child the holder already has, must equal writing the same elements
    // parsed into the holder.
    EXPECT_EQ(WriteXmlPacket(doc.document_element(), holder, markup),
              WriteXmlPacket(whole.document_element()))
        << c.what;
    // Empty markup adds nothing, not even a line break.
    EXPECT_EQ(WriteXmlPacket(doc.document_element(), holder, ""), WriteXmlPacket(doc.document_element()))
        << c.what << ": no markup, nothing added";
  }
  // The root itself may hold it.
  pugi::xml_document root;
  root.append_child("R");
  // Under the root, the spliced markup is followed by the root's closing tag on its own line.
  EXPECT_EQ(WriteXmlPacket(root.document_element(), root.document_element(), "\r\n\t<A/>"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<R>\r\n\t<A/>\r\n</R>");
}

// A document built in code has no depth limit; writing it must not need stack in proportion to its depth.
TEST(XmlText, WritesAnyDepthWithoutRecursion) {
  constexpr int kDepth = 3000;
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("a");
  for (int i = 1; i < kDepth; ++i) node = node.append_child("a");
  struct TJob {
    const pugi::xml_document* Doc;
    std::string Out;
  } job{&doc, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);  // far less than kDepth nested calls would take
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  auto* j = static_cast<TJob*>(p);
                  // The lambda captures nothing, so it converts to the plain function pointer
                  // pthread_create needs. Out is read only after pthread_join.
                  j->Out = WriteXmlPacket(j->Doc->document_element());
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // Each of the kDepth - 1 outer elements writes a line break, its open tag, a line break and its
  // close tag; the innermost writes a line break and a self-closed tag. Open tags are indented 0
  // to kDepth - 1 tabs and close tags 0 to kDepth - 2. For kDepth = 3 that is the declaration plus
  // 2 * 11 + 6 bytes and 3 + 1 tabs.
  EXPECT_EQ(job.Out.size(), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>").size() +
                                (kDepth - 1) * (2 + 3 + 2 + 4) + (2 + 4) +
                                std::size_t{kDepth - 1} * kDepth / 2 +
                                std::size_t{kDepth - 1} * (kDepth - 2) / 2);
  // The last lines are the second level's closing tag with one tab and then the root's with none.
  EXPECT_TRUE(job.Out.ends_with("\r\n\t</a>\r\n</a>"));
}

}  // namespace
}  // namespace qel
