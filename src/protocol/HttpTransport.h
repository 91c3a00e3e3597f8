// One HTTP(S) POST over libcurl with connect, send and receive time-outs, a deadline for the whole call, a
// limit on the answer's size and a cancel flag. A fresh transfer per call; the calling thread waits. Any
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qel {

enum class TTransportFailure {
  tfConnect,         // no connection (refused, unknown host, unreachable)
  tfConnectTimeout,  // connecting took longer than the connect time-out
  tfSendTimeout,     // sending stalled longer than the send time-out
  tfReceiveTimeout,  // the answer stalled longer than the receive time-out
  tfTls,             // certificate or handshake refused
  tfHttpStatus,      // the server answered with an HTTP error status
  tfCancelled,       // the caller set the cancel flag
  tfOther,
};

// A failed exchange; what() says which failure and, for time-outs and the size limit, how much was allowed.
class ETransportError : public std::runtime_error {
 public:
  ETransportError(TTransportFailure failure, const std::string& message, long httpStatus = 0)
      : std::runtime_error(message), Failure(failure), HttpStatus(httpStatus) {}
  TTransportFailure Failure;
  long HttpStatus;
};

// The whole call took longer than its deadline, however steadily data came (Failure tfOther).
class ECallTimeout : public ETransportError {
 public:
  explicit ECallTimeout(const std::string& message) : ETransportError(TTransportFailure::tfOther, message) {}
};

// The answer body passed the size limit, as received or after HTTP decompression (Failure tfOther).
class EAnswerTooLarge : public ETransportError {
 public:
  explicit EAnswerTooLarge(const std::string& message)
      : ETransportError(TTransportFailure::tfOther, message) {}
};

// The answer body a call accepts unless told otherwise.
inline constexpr std::size_t DefaultMaxAnswerBytes = std::size_t{256} << 20;

struct TTransportSettings {
  int32_t ConnectTimeout = 300000;  // milliseconds; 0 or less: libcurl's default
  int32_t SendTimeout = 300000;     // milliseconds without upload progress; 0 or less: none
  int32_t ReceiveTimeout = 300000;  // milliseconds without download progress; 0 or less: none
  // Milliseconds for the whole call. 0: ConnectTimeout + SendTimeout + ReceiveTimeout when all three are
  // above 0, else none; below 0: none.
  int64_t TotalTimeout = 0;
  // Largest answer body in bytes, both as received and after HTTP decompression.
  std::size_t MaxAnswerBytes = DefaultMaxAnswerBytes;
  std::string CAFile;                         // extra trusted certificates (PEM); empty: the system's store
  const std::atomic<bool>* Cancel = nullptr;  // checked while waiting
};

struct THttpResponse {
  long Status = 0;
  std::string Body;
};

// POSTs body as text/xml with the SOAPAction header. Returns the answer of any HTTP status (the caller reads
// SOAP faults sent with status 500). Throws ETransportError for everything that prevented an answer:
// ECallTimeout past the whole-call deadline, EAnswerTooLarge for a body beyond MaxAnswerBytes.
THttpResponse HttpPostSoap(const std::string& url, const std::string& soapAction, const std::string& body,
                           const TTransportSettings& settings);

}  // namespace qel
