// VYLCommonWS: the Common Server's SOAP interface. The client calls only SetClientRequest; the other
// operations are declared for completeness and refuse to run. One object per exchange; any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "protocol/HttpTransport.h"
#include "protocol/ServiceTypes.h"

namespace qel {

class VYLCommonWS {
 public:
  virtual ~VYLCommonWS() = default;
  virtual std::unique_ptr<TServerAnswer> SetFSAvailableStructures(const TFeatureServer& Value) = 0;
  virtual std::unique_ptr<TClientRequest> SetFSAvailableStructures2(const TFeatureServer& Value) = 0;
  virtual std::unique_ptr<TServerAnswer> RemoveFS(const std::string& FSInstanceGUID) = 0;
  virtual std::unique_ptr<TServerAnswer> GetStructuresList() = 0;
  // Sends one request and returns the server's answer object (nullptr when the server sent none).
  // Throws ETransportError, ESoapFault, ESoapError or EXmlError.
  virtual std::unique_ptr<TServerAnswer> SetClientRequest(const TClientRequest& Value) = 0;
  virtual std::string Echo(const std::string& Value) = 0;
  virtual int32_t GetCertificate(std::string& RootCert, std::string& CertFile) = 0;
};

// Raised by the operations this client does not use.
class ENotSupported : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Options of the transport beyond the three time-outs.
struct TServiceOptions {
  std::string CAFile;                                  // extra trusted certificates for HTTPS
  const std::atomic<bool>* Cancel = nullptr;           // set from another thread to abandon the exchange
  std::size_t MaxAnswerBytes = DefaultMaxAnswerBytes;  // largest answer body, as received and unpacked
  int64_t TotalTimeout =
      0;  // whole-call deadline in ms; 0: the sum of the three time-outs (TTransportSettings)
};

// A callable interface for the server at URL with its own transport; no WSDL is fetched and nothing is sent
// until an operation is called.
std::shared_ptr<VYLCommonWS> GetVYLCommonWS(const std::string& URL, int32_t ConnectTimeout,
                                            int32_t ReceiveTimeout, int32_t SendTimeout,
                                            const TServiceOptions& options = {});

}  // namespace qel
