// SOAP 1.1 RPC/encoded envelopes of SetClientRequest, both directions (the client and the stand-in server
// share them). Pure functions, any thread.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/ServiceTypes.h"

namespace qel {

// A SOAP Fault sent by the server; what() is its faultstring.
class ESoapFault : public std::runtime_error {
 public:
  ESoapFault(const std::string& faultCode, const std::string& faultString)
      : std::runtime_error(faultString), FaultCode(faultCode) {}
  std::string FaultCode;
};

// An answer that is not a SOAP envelope of the expected shape.
class ESoapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The request envelope: UTF-8, the request as a multi-reference value after the operation element.
std::string WriteSetClientRequestEnvelope(const TClientRequest& request);

// Reads a SetClientRequestResponse, its object multi-referenced or inline, any field possibly a reference
// too. A field's text is all of its text and CDATA parts. nullptr when the envelope carries no answer object
// (an absent or nil "return", or a reference to no element). Throws ESoapFault for a Fault, ESoapError (or
// EXmlError) for anything that is not such an envelope: a reference loop or a chain of more than 8
// references, markup inside a field.
std::unique_ptr<TServerAnswer> ReadSetClientRequestResponse(std::string_view envelope);

// Server side: the request object of a SetClientRequest envelope, read by the same rules; throws
// ESoapError/EXmlError.
TClientRequest ReadSetClientRequestEnvelope(std::string_view envelope);
// Server side: the response envelope, the answer multi-referenced or inline.
std::string WriteSetClientRequestResponse(const TServerAnswer& answer, bool multiRef);
// Server side: a SOAP 1.1 Fault envelope.
std::string WriteSoapFault(const std::string& faultCode, const std::string& faultString);

}  // namespace qel
