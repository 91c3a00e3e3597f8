/*
 * Tests the SOAP envelope codec. It checks the exact bytes of a written SetClientRequest envelope
 * and that the server-side reader reads that envelope back. It also checks how
 * SetClientRequestResponse answers are read: inline or through href/id references, with foreign
 * prefixes, faults, malformed or non-SOAP text, text split by comments, CDATA or processing
 * instructions, bounded reference chains and nesting, and UTF-16 input. InlineAnswer, Nested and
 * Utf16 build the inputs, and kEnv/kEnvEnd wrap a body.
 */
#include "protocol/SoapEnvelope.h"

#include <gtest/gtest.h>

#include "codec/XmlText.h"

namespace qel {
namespace {

// Every field is set except CSInfo and FSTypeGUID, so the pinned envelope shows those two as empty
// elements. The same request also feeds the round trip and the split-text test.
TClientRequest SampleRequest() {
  TClientRequest r;
  r.ClientAction = caUpdateOrInsert;
  r.StructureName = "c1FFTF9JTkZP";
  r.XMLDataPacket = "PD94bWw+";
  r.Compression = c_Base64_LZ;
  r.IDRequest = "{11111111-2222-3333-4444-555555555555}";
  r.FSGUID = "e0F9";
  return r;
}

// Pins the writer's output byte for byte: prefixes, the order of namespaces and the multi-ref
// layout, where SetClientRequest's Value points with href="#1" to the TClientRequest carrying
// id="1". Any change to the written format fails here.
TEST(SoapEnvelope, RequestEnvelopeIsPinned) {
  EXPECT_EQ(
      WriteSetClientRequestEnvelope(SampleRequest()),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<NS1:SetClientRequest xmlns:NS1=\"urn:CommonServicesIntf-VYLCommonWS\"><Value href=\"#1\"/>"
      "</NS1:SetClientRequest>"
      "<NS2:TClientRequest id=\"1\" xsi:type=\"NS2:TClientRequest\" xmlns:NS2=\"urn:CommonServicesIntf\">"
      "<ClientAction xsi:type=\"NS2:TClientAction\">caUpdateOrInsert</ClientAction>"
      "<StructureName xsi:type=\"xsd:string\">c1FFTF9JTkZP</StructureName>"
      "<XMLDataPacket xsi:type=\"xsd:string\">PD94bWw+</XMLDataPacket>"
      "<Compression xsi:type=\"NS2:TCompression\">c_Base64_LZ</Compression>"
      "<IDRequest xsi:type=\"xsd:string\">{11111111-2222-3333-4444-555555555555}</IDRequest>"
      "<CSInfo xsi:type=\"xsd:string\"></CSInfo>"
      "<FSGUID xsi:type=\"xsd:string\">e0F9</FSGUID>"
      "<FSTypeGUID xsi:type=\"xsd:string\"></FSTypeGUID>"
      "</NS2:TClientRequest></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

TEST(SoapEnvelope, RequestRoundTripsThroughTheServerReader) {
  // The request goes through the writer and then the server reader. IDRequest is set but not
  // compared.
  const TClientRequest r = ReadSetClientRequestEnvelope(WriteSetClientRequestEnvelope(SampleRequest()));
  EXPECT_EQ(r.ClientAction, caUpdateOrInsert);
  EXPECT_EQ(r.StructureName, "c1FFTF9JTkZP");
  EXPECT_EQ(r.XMLDataPacket, "PD94bWw+");
  EXPECT_EQ(r.Compression, c_Base64_LZ);
  EXPECT_EQ(r.FSGUID, "e0F9");
}

// Answers as other SOAP stacks write them: other prefixes, the object inline or referenced, whitespace.
TEST(SoapEnvelope, AnswersInlineAndMultiRef) {
  // Lowercase prefixes, whitespace between elements and no xsi:type on the fields. The object sits
  // beside the response element and is found by matching return's href "#7" to its id.
  const std::string multiRef =
      "<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n <soap:Body>\n"
      "  <ns1:SetClientRequestResponse xmlns:ns1=\"urn:CommonServicesIntf-VYLCommonWS\">\n"
      "   <return href=\"#7\"/>\n  </ns1:SetClientRequestResponse>\n"
      "  <ns2:TServerAnswer id=\"7\" xmlns:ns2=\"urn:CommonServicesIntf\">\n"
      "   <XMLDataPacket>QQ==</XMLDataPacket><Compression>c_Base64_ZLib</Compression>"
      "<IDRequest>id</IDRequest><CSInfo>cs</CSInfo>\n  </ns2:TServerAnswer>\n </soap:Body>\n</soap:Envelope>";
  // No XML declaration, and the fields sit directly inside return, without IDRequest or CSInfo.
  const std::string inlined =
      "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body>"
      "<m:SetClientRequestResponse xmlns:m=\"urn:CommonServicesIntf-VYLCommonWS\"><return>"
      "<XMLDataPacket>QQ==</XMLDataPacket><Compression>c_Base64_ZLib</Compression></return>"
      "</m:SetClientRequestResponse></E:Body></E:Envelope>";
  for (const auto& text : {multiRef, inlined}) {
    const auto answer = ReadSetClientRequestResponse(text);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->XMLDataPacket, "QQ==");
    EXPECT_EQ(answer->Compression, c_Base64_ZLib);
  }
  // For both values of the writer's flag, the reader must turn the written text back into the same
  // three fields.
  for (const bool multi : {true, false}) {
    TServerAnswer a;
    a.XMLDataPacket = "eJwDAAAAAAE=";
    a.Compression = c_Base64_LZ;
    a.IDRequest = "x";
    const auto back = ReadSetClientRequestResponse(WriteSetClientRequestResponse(a, multi));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->XMLDataPacket, a.XMLDataPacket);
    EXPECT_EQ(back->Compression, c_Base64_LZ);
    EXPECT_EQ(back->IDRequest, "x");
  }
}

TEST(SoapEnvelope, FaultsMissingObjectsAndForeignText) {
  try {
    // A fault body becomes an ESoapFault rather than a null answer: faultstring turns into what()
    // and faultcode into FaultCode.
    ReadSetClientRequestResponse(WriteSoapFault("SOAP-ENV:Server", "Node is not registered"));
    FAIL() << "no fault raised";
  } catch (const ESoapFault& e) {
    EXPECT_STREQ(e.what(), "Node is not registered");
    EXPECT_EQ(e.FaultCode, "SOAP-ENV:Server");
  }
  const std::string env = "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body>";
  // A response element without a return reads as no answer, not as an error.
  EXPECT_EQ(ReadSetClientRequestResponse(env + "<SetClientRequestResponse/></E:Body></E:Envelope>"), nullptr);
  // A reference whose id is absent from the body also reads as no answer.
  EXPECT_EQ(
      ReadSetClientRequestResponse(
          env +
          "<SetClientRequestResponse><return href=\"#9\"/></SetClientRequestResponse></E:Body></E:Envelope>"),
      nullptr);
  // A return marked xsi:nil="true" yields no answer.
  EXPECT_EQ(ReadSetClientRequestResponse(
                env + "<SetClientRequestResponse><return xmlns:xsi=\"x\" xsi:nil=\"true\"/>"
                      "</SetClientRequestResponse></E:Body></E:Envelope>"),
            nullptr);
  // A Compression value that is not one of the enumeration's names raises ESoapError instead of
  // falling back to a default.
  EXPECT_THROW(
      ReadSetClientRequestResponse(env + "<SetClientRequestResponse><return><Compression>9</Compression>"
                                         "</return></SetClientRequestResponse></E:Body></E:Envelope>"),
      ESoapError);
  // Well-formed XML that is not a SOAP envelope is an ESoapError, while text that is not XML at
  // all fails earlier, in the XML layer, as EXmlError.
  EXPECT_THROW(ReadSetClientRequestResponse("<html>Bad gateway</html>"), ESoapError);
  EXPECT_THROW(ReadSetClientRequestResponse("not xml at all"), EXmlError);
  // A document type declaration could define entities: refused before anything is read.
  EXPECT_THROW(ReadSetClientRequestResponse("<?xml version=\"1.0\"?><!DOCTYPE E [<!ENTITY x SYSTEM "
                                            "\"file:///etc/passwd\">]>" +
                                            env + "</E:Body></E:Envelope>"),
               EXmlError);
}

const std::string kEnv = "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body>";
const std::string kEnvEnd = "</E:Body></E:Envelope>";

// An answer whose object is inline, its fields given as raw XML, with more body elements after it.
std::string InlineAnswer(const std::string& fields, const std::string& more = "") {
  // The fields go inside an inline return, and more is placed after the response element, still
  // inside Body.
  return kEnv + "<SetClientRequestResponse><return>" + fields + "</return></SetClientRequestResponse>" +
         more + kEnvEnd;
}

// A parser hands a field's text over in pieces wherever a comment, a processing instruction or a CDATA
// section stands in it; the value is all of them.
TEST(SoapEnvelope, FieldTextIsEveryTextAndCdataPart) {
  // The cases cover one comment, one CDATA section, several mixed parts, split CDATA carrying
  // "]]>", a processing instruction, entity references with an empty comment, and an empty field.
  // The CR LF pair comes back as both bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"QQ<!-- a comment -->==", "QQ=="},
      {"<![CDATA[QQ]]>==", "QQ=="},
      {"Q<![CDATA[Q=]]><!-- c --><![CDATA[=]]>", "QQ=="},
      {"<![CDATA[a]]]]><![CDATA[>b]]>", "a]]>b"},  // the usual way to carry "]]>"
      {"QQ<?pi data?>==", "QQ=="},
      {"&lt;Q&amp;&gt;<!---->\r\nx", "<Q&>\r\nx"},
      {"", ""},
  };
  for (const auto& [raw, expected] : cases) {
    // Compression is also split by a comment, so "c_" and "Base64" must be joined before the name
    // is matched.
    const auto answer = ReadSetClientRequestResponse(InlineAnswer(
        "<XMLDataPacket>" + raw + "</XMLDataPacket><Compression>c_<!-- x -->Base64</Compression>"));
    ASSERT_NE(answer, nullptr) << raw;
    EXPECT_EQ(answer->XMLDataPacket, expected) << raw;
    EXPECT_EQ(answer->Compression, c_Base64);
  }
  try {
    // faultstring is put together from text, comment-split and CDATA parts by the same rule as the
    // fields.
    ReadSetClientRequestResponse(kEnv +
                                 "<E:Fault><faultcode>E:Server</faultcode><faultstring>Node <!-- x -->is "
                                 "not<![CDATA[ registered]]></faultstring></E:Fault>" +
                                 kEnvEnd);
    FAIL() << "no fault raised";
  } catch (const ESoapFault& e) {
    EXPECT_STREQ(e.what(), "Node is not registered");
  }
  // The stand-in server reads requests with the same rules.
  std::string request = WriteSetClientRequestEnvelope(SampleRequest());
  // 12 is the length of the StructureName value, so exactly that value is replaced by three parts.
  request.replace(request.find("c1FFTF9JTkZP"), 12, "c1FF<!-- -->TF9<![CDATA[JTkZP]]>");
  EXPECT_EQ(ReadSetClientRequestEnvelope(request).StructureName, "c1FFTF9JTkZP");
}

// References: to the object, through a chain, and from a field to a separate string value; loops and
// endless chains end with an error that says so, never a hang or a crash.
TEST(SoapEnvelope, ReferencesAreFollowedAndBounded) {
  // ret is placed inside the response element, and more follows it as separate body elements for
  // the references to point at.
  auto withReturn = [](const std::string& ret, const std::string& more) {
    return kEnv + "<SetClientRequestResponse>" + ret + "</SetClientRequestResponse>" + more + kEnvEnd;
  };
  // The object's XMLDataPacket field refers on to a separate string element. The element names A,
  // R and xsd:string play no part; only id and href link them.
  const std::string object =
      "<A id=\"o\"><XMLDataPacket href=\"#s\"/><Compression>c_Base64_LZ</Compression></A>"
      "<xsd:string id=\"s\" xmlns:xsd=\"x\">QQ==</xsd:string>";
  // A direct reference, and a two-hop chain r1 to r2 to o, must both reach the same object.
  for (const std::string& text :
       {withReturn("<return href=\"#o\"/>", object),
        withReturn("<return href=\"#r1\"/>",
                   "<R id=\"r1\" href=\"#r2\"/><R id=\"r2\" href=\"#o\"/>" + object)}) {
    const auto answer = ReadSetClientRequestResponse(text);
    ASSERT_NE(answer, nullptr) << text;
    EXPECT_EQ(answer->XMLDataPacket, "QQ==");
    EXPECT_EQ(answer->Compression, c_Base64_LZ);
  }
  // The chain runs c0 to c20, and c20 never exists. The reader stops with the limit of 8 at "#c8",
  // well before it would find the missing end.
  std::string longChain;
  for (int i = 0; i < 20; ++i)
    longChain += "<R id=\"c" + std::to_string(i) + "\" href=\"#c" + std::to_string(i + 1) + "\"/>";
  // The cases are a self-loop, a two-element loop reported at its first id, a loop from a field's
  // reference, the long chain, an href that is not a fragment, and an element inside a field.
  const std::pair<std::string, std::string> failures[] = {
      {withReturn("<return href=\"#1\"/>", "<A id=\"1\" href=\"#1\"/>"), "Cyclic SOAP reference \"#1\""},
      {withReturn("<return href=\"#a\"/>", "<A id=\"a\" href=\"#b\"/><B id=\"b\" href=\"#a\"/>"),
       "Cyclic SOAP reference \"#a\""},
      {withReturn("<return><XMLDataPacket href=\"#f\"/></return>", "<S id=\"f\" href=\"#f\"/>"),
       "Cyclic SOAP reference \"#f\""},
      {withReturn("<return href=\"#c0\"/>", longChain), "SOAP reference chain longer than 8 at \"#c8\""},
      {withReturn("<return href=\"http://elsewhere/x\"/>", ""),
       "Unsupported SOAP reference \"http://elsewhere/x\""},
      {InlineAnswer("<XMLDataPacket>QQ<b>x</b>==</XMLDataPacket>"),
       "SOAP field \"XMLDataPacket\" holds the element \"b\", not text"},
  };
  // ADD_FAILURE rather than FAIL, so that one missing error does not skip the remaining cases.
  for (const auto& [text, message] : failures) {
    try {
      ReadSetClientRequestResponse(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const ESoapError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

// depth opening tags, then as many closing tags, so depth 3 gives "<d><d><d></d></d></d>". Each
// level adds 7 bytes.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<d>";
  for (int i = 0; i < depth; ++i) text += "</d>";
  return text;
}

// An envelope nested far too deep ends with a clear error, not a stack overflow; ordinary depth beside the
// answer is read past.
TEST(SoapEnvelope, DeepNestingIsBounded) {
  const std::string fields = "<XMLDataPacket>QQ==</XMLDataPacket><Compression>c_Base64</Compression>";
  // 150 levels inside the unknown Extra field are skipped, and the known fields are still read.
  const auto answer =
      ReadSetClientRequestResponse(InlineAnswer(fields + "<Extra>" + Nested(150) + "</Extra>"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->XMLDataPacket, "QQ==");
  // 200000 levels after the response end in EXmlError from the parser's depth bound.
  EXPECT_THROW(ReadSetClientRequestResponse(InlineAnswer(fields, Nested(200000))), EXmlError);
  // Nesting inside a known field is the "element, not text" case and raises ESoapError instead.
  EXPECT_THROW(ReadSetClientRequestResponse(InlineAnswer("<CSInfo>" + Nested(3) + "</CSInfo>")), ESoapError);
}

// Widens each ASCII byte to two, with the zero byte first for big-endian and second for
// little-endian; for example 'A' becomes "\0A" or "A\0". Bytes above 127 would not give valid
// UTF-16.
std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out;
  for (const char c : ascii) {
    out += bigEndian ? '\0' : c;
    out += bigEndian ? c : '\0';
  }
  return out;
}

// Some SOAP stacks answer in UTF-16, with a byte-order mark and a declaration that says so.
TEST(SoapEnvelope, Utf16AnswersAreRead) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
      InlineAnswer("<XMLDataPacket>QQ==</XMLDataPacket><Compression>c_Base64_ZLib</Compression>");
  for (const bool bigEndian : {false, true}) {
    // FE FF marks big-endian and FF FE little-endian. The declaration inside the text is also
    // widened.
    const std::string bytes = (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + Utf16(text, bigEndian);
    const auto answer = ReadSetClientRequestResponse(bytes);
    ASSERT_NE(answer, nullptr) << bigEndian;
    EXPECT_EQ(answer->XMLDataPacket, "QQ==");
    EXPECT_EQ(answer->Compression, c_Base64_ZLib);
  }
}

}  // namespace
}  // namespace qel
