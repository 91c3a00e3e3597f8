/*
 * Implements the SOAP interface over HTTP for one URL and one set of transport settings fixed at
 * construction. Only SetClientRequest does any work: it writes the request envelope, posts it
 * through HttpPostSoap and reads the answer envelope. Every other operation throws ENotSupported.
 * GetVYLCommonWS copies the time-outs and options into the settings and sends nothing.
 */
#include "protocol/VYLCommonWS.h"

#include "protocol/SoapEnvelope.h"

namespace qel {
namespace {

class THttpVYLCommonWS final : public VYLCommonWS {
 public:
  THttpVYLCommonWS(std::string url, TTransportSettings settings)
      : FURL(std::move(url)), FSettings(std::move(settings)) {}

  std::unique_ptr<TServerAnswer> SetFSAvailableStructures(const TFeatureServer&) override {
    throw Unsupported("SetFSAvailableStructures");
  }
  std::unique_ptr<TClientRequest> SetFSAvailableStructures2(const TFeatureServer&) override {
    throw Unsupported("SetFSAvailableStructures2");
  }
  std::unique_ptr<TServerAnswer> RemoveFS(const std::string&) override { throw Unsupported("RemoveFS"); }
  std::unique_ptr<TServerAnswer> GetStructuresList() override { throw Unsupported("GetStructuresList"); }
  std::string Echo(const std::string&) override { throw Unsupported("Echo"); }
  int32_t GetCertificate(std::string&, std::string&) override { throw Unsupported("GetCertificate"); }

  std::unique_ptr<TServerAnswer> SetClientRequest(const TClientRequest& Value) override {
    const THttpResponse response = HttpPostSoap(FURL, SoapActionFor("SetClientRequest"),
                                                WriteSetClientRequestEnvelope(Value), FSettings);
    // A 200 answer is parsed as is; it may still give nullptr or throw a fault or parse error to
    // the caller.
    if (response.Status == 200) return ReadSetClientRequestResponse(response.Body);
    // SOAP 1.1 sends faults with status 500; anything else is an HTTP failure.
    if (response.Status == 500) {
      try {
        // The body is parsed only to find a Fault. If a status-500 body reads as an ordinary
        // response, its result is dropped and the HTTP error below is thrown.
        ReadSetClientRequestResponse(response.Body);
      } catch (const ESoapFault&) {
        throw;
      } catch (const std::exception&) {
        // Not a fault envelope: report the status below.
      }
    }
    // The status also travels as the error's third argument, so callers can tell 500 from 404
    // without parsing the message.
    throw ETransportError(TTransportFailure::tfHttpStatus,
                          "HTTP error " + std::to_string(response.Status) + " from " + FURL, response.Status);
  }

 private:
  // Returns the exception rather than throwing it, so each override shows its own throw.
  static ENotSupported Unsupported(const char* operation) {
    return ENotSupported(std::string("VYLCommonWS.") + operation + " is not used by this client");
  }
  std::string FURL;
  TTransportSettings FSettings;
};

}  // namespace

std::shared_ptr<VYLCommonWS> GetVYLCommonWS(const std::string& URL, int32_t ConnectTimeout,
                                            int32_t ReceiveTimeout, int32_t SendTimeout,
                                            const TServiceOptions& options) {
  TTransportSettings settings;
  settings.ConnectTimeout = ConnectTimeout;
  settings.ReceiveTimeout = ReceiveTimeout;
  settings.SendTimeout = SendTimeout;
  settings.TotalTimeout = options.TotalTimeout;
  settings.MaxAnswerBytes = options.MaxAnswerBytes;
  settings.CAFile = options.CAFile;
  // Only the pointer is copied; setting the flag it points to is what the transport sees.
  settings.Cancel = options.Cancel;
  return std::make_shared<THttpVYLCommonWS>(URL, std::move(settings));
}

}  // namespace qel
