#include "protocol/SoapEnvelope.h"

#include <gtest/gtest.h>

#include "codec/XmlText.h"

namespace qel {
namespace {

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
  const TClientRequest r = ReadSetClientRequestEnvelope(WriteSetClientRequestEnvelope(SampleRequest()));
  EXPECT_EQ(r.ClientAction, caUpdateOrInsert);
  EXPECT_EQ(r.StructureName, "c1FFTF9JTkZP");
  EXPECT_EQ(r.XMLDataPacket, "PD94bWw+");
  EXPECT_EQ(r.Compression, c_Base64_LZ);
  EXPECT_EQ(r.FSGUID, "e0F9");
}

// Answers as other SOAP stacks write them: other prefixes, the object inline or referenced, whitespace.
TEST(SoapEnvelope, AnswersInlineAndMultiRef) {
  const std::string multiRef =
      "<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n <soap:Body>\n"
      "  <ns1:SetClientRequestResponse xmlns:ns1=\"urn:CommonServicesIntf-VYLCommonWS\">\n"
      "   <return href=\"#7\"/>\n  </ns1:SetClientRequestResponse>\n"
      "  <ns2:TServerAnswer id=\"7\" xmlns:ns2=\"urn:CommonServicesIntf\">\n"
      "   <XMLDataPacket>QQ==</XMLDataPacket><Compression>c_Base64_ZLib</Compression>"
      "<IDRequest>id</IDRequest><CSInfo>cs</CSInfo>\n  </ns2:TServerAnswer>\n </soap:Body>\n</soap:Envelope>";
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
    ReadSetClientRequestResponse(WriteSoapFault("SOAP-ENV:Server", "Node is not registered"));
    FAIL() << "no fault raised";
  } catch (const ESoapFault& e) {
    EXPECT_STREQ(e.what(), "Node is not registered");
    EXPECT_EQ(e.FaultCode, "SOAP-ENV:Server");
  }
  const std::string env = "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body>";
  EXPECT_EQ(ReadSetClientRequestResponse(env + "<SetClientRequestResponse/></E:Body></E:Envelope>"), nullptr);
  EXPECT_EQ(
      ReadSetClientRequestResponse(
          env +
          "<SetClientRequestResponse><return href=\"#9\"/></SetClientRequestResponse></E:Body></E:Envelope>"),
      nullptr);
  EXPECT_EQ(ReadSetClientRequestResponse(
                env + "<SetClientRequestResponse><return xmlns:xsi=\"x\" xsi:nil=\"true\"/>"
                      "</SetClientRequestResponse></E:Body></E:Envelope>"),
            nullptr);
  EXPECT_THROW(
      ReadSetClientRequestResponse(env + "<SetClientRequestResponse><return><Compression>9</Compression>"
                                         "</return></SetClientRequestResponse></E:Body></E:Envelope>"),
      ESoapError);
  EXPECT_THROW(ReadSetClientRequestResponse("<html>Bad gateway</html>"), ESoapError);
  EXPECT_THROW(ReadSetClientRequestResponse("not xml at all"), EXmlError);
  // A document type declaration could define entities: refused before anything is read.
  EXPECT_THROW(ReadSetClientRequestResponse("<?xml version=\"1.0\"?><!DOCTYPE E [<!ENTITY x SYSTEM "
                                            "\"file:///etc/passwd\">]>" +
                                            env + "</E:Body></E:Envelope>"),
               EXmlError);
}

}  // namespace
}  // namespace qel
