/*
 * Writes and reads SOAP RPC-encoded envelopes for the SetClientRequest operation of the Common
 * Server service, with pugixml. The writers build a Body holding the operation element and its
 * TClientRequest or TServerAnswer, either inline or as a separate element with an id that an href
 * points to. The readers parse the text, find the Body, and read each field by local name through
 * a TReferences that follows href chains, so element prefixes are never checked against
 * namespaces. A Fault as the first Body element becomes ESoapFault, and other shapes that do not
 * fit throw ESoapError.
 */
#include "protocol/SoapEnvelope.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "codec/XmlText.h"

namespace qel {
namespace {

constexpr const char* kEnvNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEncNs = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kXsdNs = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// Drops everything up to the first colon: "SOAP-ENV:Body" gives "Body", and any prefix, bound or
// not, is accepted.
std::string_view LocalName(const char* name) {
  const std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, std::string_view name) {
  for (const auto& child : parent.children()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) == name) return child;
  }
  return {};
}

// Skips text, comments and declarations; with no element it returns an empty node, whose name
// pugixml reports as "".
pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (const auto& child : parent.children()) {
    if (child.type() == pugi::node_element) return child;
  }
  return {};
}

// Body of a parsed envelope.
pugi::xml_node BodyOf(const pugi::xml_document& doc) {
  const pugi::xml_node envelope = doc.document_element();
  // A document without a root also lands here, because its empty name differs from Envelope.
  if (LocalName(envelope.name()) != "Envelope") throw ESoapError("Answer is not a SOAP envelope");
  const pugi::xml_node body = ChildByLocalName(envelope, "Body");
  if (!body) throw ESoapError("SOAP envelope without Body");
  return body;
}

bool IsNil(const pugi::xml_node& node) {
  for (const auto& attr : node.attributes()) {
    // Matches nil by local name, so any prefix counts; only the first such attribute decides.
    if (LocalName(attr.name()) == "nil") {
      const std::string v = attr.value();
      return v == "true" || v == "1";
    }
  }
  return false;
}

// How many references a value may pass through before it is taken for a loop the reader cannot see: real
// envelopes use one.
constexpr size_t kMaxReferenceHops = 8;

// The body's multi-reference values by id, indexed on first use (the first element of an id counts).
class TReferences {
 public:
  explicit TReferences(const pugi::xml_node& body) : FBody(body) {}

  // The element a value stands for: the value itself, or the body element its href names, through a chain of
  // references. An empty node when a reference names no element; ESoapError for a reference that is not
  // local, a loop, or a chain longer than kMaxReferenceHops.
  pugi::xml_node Resolve(pugi::xml_node value) {
    // Views into href values of the document; they stay valid as long as the document does.
    std::vector<std::string_view> seen;
    while (const pugi::xml_attribute href = value.attribute("href")) {
      std::string_view target = href.value();
      if (target.empty() || target.front() != '#')
        throw ESoapError("Unsupported SOAP reference \"" + std::string(target) + "\"");
      target.remove_prefix(1);
      // The loop check comes before the hop limit: #1 pointing to #2 pointing back to #1 reports a
      // cycle at the second #1, while through distinct ids eight hops are followed and a ninth
      // href throws.
      if (std::find(seen.begin(), seen.end(), target) != seen.end())
        throw ESoapError("Cyclic SOAP reference \"#" + std::string(target) + "\"");
      if (seen.size() == kMaxReferenceHops)
        throw ESoapError("SOAP reference chain longer than " + std::to_string(kMaxReferenceHops) + " at \"#" +
                         std::string(target) + "\"");
      seen.push_back(target);
      value = Find(target);
      // A dangling reference ends the chain with an empty node, which callers then treat as a
      // missing field or a missing Value.
      if (!value) return value;
    }
    return value;
  }

 private:
  pugi::xml_node Find(std::string_view id) {
    // The index is built once, on the first reference, so an envelope with no href never builds
    // the map.
    if (!FIndexed) {
      for (const auto& candidate : FBody.children()) {
        const pugi::xml_attribute attr = candidate.attribute("id");
        // Only direct element children of Body are indexed; emplace keeps the first element of a
        // repeated id.
        if (candidate.type() == pugi::node_element && attr) FById.emplace(attr.value(), candidate);
      }
      FIndexed = true;
    }
    const auto it = FById.find(id);
    return it == FById.end() ? pugi::xml_node() : it->second;
  }

  pugi::xml_node FBody;
  bool FIndexed = false;
  std::unordered_map<std::string_view, pugi::xml_node> FById;  // keys point into the document
};

// A field's text: all of its text and CDATA parts in order, whatever comments or processing instructions
// stand between them (a parser splits text at each of them). A field that is itself a reference is read
// where it points. Markup inside a field is not a string value, so it is refused rather than dropped.
std::string TextOf(TReferences& refs, const pugi::xml_node& object, std::string_view name) {
  // A missing field gives an empty node, whose href lookup and child loop both come out empty, so
  // the field reads as "" instead of throwing.
  const pugi::xml_node field = refs.Resolve(ChildByLocalName(object, name));
  std::string text;
  for (const auto& part : field.children()) {
    if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) {
      text += part.value();
    } else if (part.type() == pugi::node_element) {
      throw ESoapError("SOAP field \"" + std::string(name) + "\" holds the element \"" + part.name() +
                       "\", not text");
    }
  }
  return text;
}

TCompression CompressionOf(TReferences& refs, const pugi::xml_node& object) {
  const std::string text = TextOf(refs, object, "Compression");
  // Exact case is required, and a missing field gives "", which throws below.
  const auto value = CompressionFromIdentifier(text);
  if (!value) throw ESoapError("Invalid TCompression value \"" + text + "\"");
  return *value;
}

pugi::xml_node AddEnvelope(pugi::xml_document& doc) {
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  // Fixed prefixes; the readers in this file match by local name, so they accept the same envelope
  // whatever prefixes a peer uses.
  auto env = doc.append_child("SOAP-ENV:Envelope");
  env.append_attribute("xmlns:SOAP-ENV") = kEnvNs;
  env.append_attribute("xmlns:xsd") = kXsdNs;
  env.append_attribute("xmlns:xsi") = kXsiNs;
  env.append_attribute("xmlns:SOAP-ENC") = kEncNs;
  auto body = env.append_child("SOAP-ENV:Body");
  return body;
}

void AddValue(pugi::xml_node& object, const char* name, const char* type, const std::string& value) {
  auto e = object.append_child(name);
  e.append_attribute("xsi:type") = type;
  // pugixml escapes markup characters when it saves, so a packet holding < or & travels as text.
  e.text().set(value.c_str());
}

std::string Serialise(const pugi::xml_document& doc) {
  std::ostringstream out;
  // format_raw writes no indentation or line breaks, so no whitespace is added around field text
  // that a reader would keep.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

}  // namespace

std::string WriteSetClientRequestEnvelope(const TClientRequest& request) {
  pugi::xml_document doc;
  auto body = AddEnvelope(doc);
  body.append_attribute("SOAP-ENV:encodingStyle") = kEncNs;
  auto op = body.append_child("NS1:SetClientRequest");
  op.append_attribute("xmlns:NS1") = VYLCommonWSNamespace;
  // The request is sent as a multi-reference: Value points to the sibling TClientRequest with id
  // 1, which ReadSetClientRequestEnvelope resolves through TReferences.
  op.append_child("Value").append_attribute("href") = "#1";
  auto obj = body.append_child("NS2:TClientRequest");
  obj.append_attribute("id") = "1";
  obj.append_attribute("xsi:type") = "NS2:TClientRequest";
  obj.append_attribute("xmlns:NS2") = VYLCommonWSTypesNamespace;
  AddValue(obj, "ClientAction", "NS2:TClientAction", ClientActionName(request.ClientAction));
  AddValue(obj, "StructureName", "xsd:string", request.StructureName);
  AddValue(obj, "XMLDataPacket", "xsd:string", request.XMLDataPacket);
  AddValue(obj, "Compression", "NS2:TCompression", CompressionIdentifier(request.Compression));
  AddValue(obj, "IDRequest", "xsd:string", request.IDRequest);
  AddValue(obj, "CSInfo", "xsd:string", request.CSInfo);
  AddValue(obj, "FSGUID", "xsd:string", request.FSGUID);
  AddValue(obj, "FSTypeGUID", "xsd:string", request.FSTypeGUID);
  return Serialise(doc);
}

std::unique_ptr<TServerAnswer> ReadSetClientRequestResponse(std::string_view envelope) {
  pugi::xml_document doc;
  ParseXmlPacket(envelope, doc);
  const pugi::xml_node body = BodyOf(doc);
  TReferences refs(body);
  const pugi::xml_node first = FirstElement(body);
  // Only the first Body element decides; a Fault's faultcode and faultstring are read like any
  // other field, so missing ones give "".
  if (LocalName(first.name()) == "Fault") {
    throw ESoapFault(TextOf(refs, first, "faultcode"), TextOf(refs, first, "faultstring"));
  }
  if (LocalName(first.name()) != "SetClientRequestResponse") {
    throw ESoapError("Unexpected SOAP response element \"" + std::string(first.name()) + "\"");
  }
  const pugi::xml_node ret = ChildByLocalName(first, "return");
  // A missing or nil return, or one whose reference leads nowhere or to a nil element, yields
  // nullptr instead of an answer with empty fields.
  if (!ret || IsNil(ret)) return nullptr;
  const pugi::xml_node object = refs.Resolve(ret);
  if (!object || IsNil(object)) return nullptr;
  auto answer = std::make_unique<TServerAnswer>();
  answer->XMLDataPacket = TextOf(refs, object, "XMLDataPacket");
  answer->Compression = CompressionOf(refs, object);
  answer->IDRequest = TextOf(refs, object, "IDRequest");
  answer->CSInfo = TextOf(refs, object, "CSInfo");
  return answer;
}

TClientRequest ReadSetClientRequestEnvelope(std::string_view envelope) {
  pugi::xml_document doc;
  ParseXmlPacket(envelope, doc);
  const pugi::xml_node body = BodyOf(doc);
  TReferences refs(body);
  const pugi::xml_node op = FirstElement(body);
  // An empty Body yields an element named "" and is reported as an unsupported operation.
  if (LocalName(op.name()) != "SetClientRequest") {
    throw ESoapError("Unsupported operation \"" + std::string(op.name()) + "\"");
  }
  const pugi::xml_node value = ChildByLocalName(op, "Value");
  // Value may hold the fields inline or point to them with href; Resolve covers both cases.
  const pugi::xml_node object = value ? refs.Resolve(value) : pugi::xml_node();
  if (!object) throw ESoapError("SetClientRequest without its Value");
  TClientRequest request;
  const std::string action = TextOf(refs, object, "ClientAction");
  const auto parsedAction = ClientActionFromName(action);
  if (!parsedAction) throw ESoapError("Invalid TClientAction value \"" + action + "\"");
  request.ClientAction = *parsedAction;
  request.StructureName = TextOf(refs, object, "StructureName");
  request.XMLDataPacket = TextOf(refs, object, "XMLDataPacket");
  request.Compression = CompressionOf(refs, object);
  request.IDRequest = TextOf(refs, object, "IDRequest");
  request.CSInfo = TextOf(refs, object, "CSInfo");
  request.FSGUID = TextOf(refs, object, "FSGUID");
  request.FSTypeGUID = TextOf(refs, object, "FSTypeGUID");
  return request;
}

std::string WriteSetClientRequestResponse(const TServerAnswer& answer, bool multiRef) {
  pugi::xml_document doc;
  auto body = AddEnvelope(doc);
  body.append_attribute("SOAP-ENV:encodingStyle") = kEncNs;
  auto op = body.append_child("NS1:SetClientRequestResponse");
  op.append_attribute("xmlns:NS1") = VYLCommonWSNamespace;
  auto ret = op.append_child("return");
  pugi::xml_node obj;
  if (multiRef) {
    ret.append_attribute("href") = "#1";
    obj = body.append_child("NS2:TServerAnswer");
    obj.append_attribute("id") = "1";
    obj.append_attribute("xsi:type") = "NS2:TServerAnswer";
    obj.append_attribute("xmlns:NS2") = VYLCommonWSTypesNamespace;
  } else {
    // Without multiRef the fields sit inline in return, which ReadSetClientRequestResponse reads
    // just as well.
    obj = ret;
    obj.append_attribute("xsi:type") = "NS2:TServerAnswer";
    obj.append_attribute("xmlns:NS2") = VYLCommonWSTypesNamespace;
  }
  AddValue(obj, "XMLDataPacket", "xsd:string", answer.XMLDataPacket);
  AddValue(obj, "Compression", "NS2:TCompression", CompressionIdentifier(answer.Compression));
  AddValue(obj, "IDRequest", "xsd:string", answer.IDRequest);
  AddValue(obj, "CSInfo", "xsd:string", answer.CSInfo);
  return Serialise(doc);
}

std::string WriteSoapFault(const std::string& faultCode, const std::string& faultString) {
  pugi::xml_document doc;
  auto body = AddEnvelope(doc);
  // A fault carries no encodingStyle, and faultcode and faultstring are written unqualified,
  // matching the local-name lookup in ReadSetClientRequestResponse.
  auto fault = body.append_child("SOAP-ENV:Fault");
  fault.append_child("faultcode").text().set(faultCode.c_str());
  fault.append_child("faultstring").text().set(faultString.c_str());
  return Serialise(doc);
}

}  // namespace qel
