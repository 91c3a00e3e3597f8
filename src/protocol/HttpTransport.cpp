/*
 * Performs one SOAP POST through libcurl's multi interface, so the calling thread can check, about
 * every 20 ms, for cancellation, the whole-call deadline and the send and receive inactivity
 * watchdogs it keeps itself. A TTransfer shared by the write and progress callbacks holds the body
 * buffer, the size limit and the last moment bytes moved. The callbacks only record failures
 * there; after the loop the call turns them, or libcurl's result code, into ETransportError or one
 * of its subclasses. libcurl's global state is set up once per process before any handle is made.
 */
#include "protocol/HttpTransport.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

namespace qel {
namespace {

using TClock = std::chrono::steady_clock;

void GlobalInit() {
  static std::once_flag once;
  // call_once keeps the global init to one run even when several threads make their first call at
  // the same moment.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the libcurl callbacks share with the call. The callbacks never throw through libcurl: they record
// why they stopped the transfer here, and the call reports it once libcurl has returned.
struct TTransfer {
  std::string* Body = nullptr;
  std::size_t MaxBody = 0;
  curl_off_t uploaded = 0;
  curl_off_t downloaded = 0;
  // Reset once the connection stands, so the time spent connecting never counts as idle.
  TClock::time_point lastActivity = TClock::now();
  // Set by either callback when the limit is passed; the call checks it before libcurl's result
  // code, which after such a stop only says the transfer was aborted.
  bool tooLarge = false;
  std::exception_ptr error;
};

// Receives the body after HTTP decompression, so the limit holds for what an encoding unpacks as well.
size_t OnData(char* data, size_t size, size_t count, void* user) noexcept {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  // Body never exceeds MaxBody, so the room left cannot wrap and no sum can overflow. For example,
  // with MaxBody 100 and 90 stored, a 20-byte chunk is refused. Returning fewer bytes than offered
  // makes libcurl abort.
  if (n > t->MaxBody - t->Body->size()) {
    t->tooLarge = true;
    return 0;
  }
  try {
    t->Body->append(data, n);
  } catch (...) {
    t->error = std::current_exception();
    return 0;
  }
  return n;
}

// dlnow counts the body as received, before any decompression.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) noexcept {
  auto* t = static_cast<TTransfer*>(user);
  // The dlnow > 0 test keeps negative counts out of the unsigned cast; a nonzero return makes
  // libcurl abort the transfer.
  if (dlnow > 0 && static_cast<std::size_t>(dlnow) > t->MaxBody) {
    t->tooLarge = true;
    return 1;
  }
  // Only a change in either counter counts as activity, because libcurl also calls this with
  // unchanged numbers.
  if (dlnow != t->downloaded || ulnow != t->uploaded) {
    t->downloaded = dlnow;
    t->uploaded = ulnow;
    t->lastActivity = TClock::now();
  }
  return 0;
}

std::string Ms(int64_t ms) {
  return std::to_string(ms) + " ms";
}

std::string Amount(std::size_t bytes) {
  constexpr std::size_t kMB = std::size_t{1} << 20;
  // Whole mebibytes print as MB: 256 << 20 gives "256 MB", while 1000 gives "1000 bytes".
  if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
  return std::to_string(bytes) + " bytes";
}

// The deadline of the whole call in milliseconds, or 0 for none.
int64_t CallTimeout(const TTransportSettings& s) {
  // An explicit TotalTimeout wins, and a negative one means no deadline. With the defaults of
  // 300000 each, TotalTimeout 0 gives 900000 ms.
  if (s.TotalTimeout != 0) return s.TotalTimeout > 0 ? s.TotalTimeout : 0;
  // When any part is unlimited, the sum would bound nothing, so there is no deadline.
  if (s.ConnectTimeout <= 0 || s.SendTimeout <= 0 || s.ReceiveTimeout <= 0) return 0;
  return int64_t{s.ConnectTimeout} + s.SendTimeout + s.ReceiveTimeout;
}

[[noreturn]] void ThrowForCurl(CURLcode code, const char* detail, long osErrno, const std::string& url,
                               const TTransportSettings& s) {
  // libcurl's error buffer, zeroed before the call, is used when it holds text; otherwise the
  // code's generic text is used.
  std::string text = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  // Some libcurl versions say only "Couldn't connect to server"; the system's reason (refused, unreachable)
  // is what an administrator acts on.
  if (osErrno != 0) {
    char buffer[256];
    const std::string reason = strerror_r(static_cast<int>(osErrno), buffer, sizeof buffer);  // GNU form
    // The reason is added only when libcurl's text does not already contain it.
    if (text.find(reason) == std::string::npos) text += " (" + reason + ")";
  }
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      throw ETransportError(TTransportFailure::tfConnect, "Connection to " + url + " failed: " + text);
    // Only the connect time-out is handed to libcurl, and the other limits are enforced in the
    // loop, so a libcurl time-out is reported as a connect time-out.
    case CURLE_OPERATION_TIMEDOUT:
      throw ETransportError(TTransportFailure::tfConnectTimeout,
                            "Connect time-out after " + Ms(s.ConnectTimeout));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      throw ETransportError(TTransportFailure::tfTls, "Secure connection to " + url + " refused: " + text);
    default:
      throw ETransportError(TTransportFailure::tfOther, "HTTP exchange with " + url + " failed: " + text);
  }
}

}  // namespace

THttpResponse HttpPostSoap(const std::string& url, const std::string& soapAction, const std::string& body,
                           const TTransportSettings& settings) {
  GlobalInit();
  // multi is declared after easy, so it is cleaned up first. Every path out of the loop removes
  // the easy handle from multi beforehand.
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!easy || !multi) throw ETransportError(TTransportFailure::tfOther, "HTTP transport cannot be created");

  const TClock::time_point started = TClock::now();
  const int64_t callTimeout = CallTimeout(settings);
  THttpResponse response;
  TTransfer transfer;
  transfer.Body = &response.Body;
  transfer.MaxBody = settings.MaxAnswerBytes;
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: text/xml; charset=\"utf-8\"");
  headers = curl_slist_append(headers, ("SOAPAction: \"" + soapAction + "\"").c_str());
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
  // The header list must outlive the transfer; the guard frees it on every return or throw.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerGuard(headers, curl_slist_free_all);

  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // POSTFIELDS points into body without copying; body outlives the transfer because this call
  // waits for it to end.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  // Keeps libcurl from using signals, which a program calling from several threads cannot share.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  // Every encoding libcurl can unpack is welcome: OnData and OnProgress hold the body to the limit both as
  // received and unpacked. An announced length beyond the limit fails before any body is read.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.MaxAnswerBytes));
  // A value of 0 or less leaves libcurl's own connect time-out in force.
  if (settings.ConnectTimeout > 0)
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.ConnectTimeout));
  if (!settings.CAFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings.CAFile.c_str());

  curl_multi_add_handle(multi.get(), h);
  bool connected = false;
  int running = 1;
  CURLcode result = CURLE_OK;
  while (true) {
    curl_multi_perform(multi.get(), &running);
    int queued = 0;
    bool done = false;
    // Drains every queued message; the DONE message carries the transfer's own CURLcode.
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    // If running drops to 0 without a DONE message, result stays CURLE_OK.
    if (done || running == 0) break;

    if (settings.Cancel != nullptr && settings.Cancel->load()) {
      curl_multi_remove_handle(multi.get(), h);
      // The handle leaves multi before the throw, so the deleters clean up a detached easy handle.
      throw ETransportError(TTransportFailure::tfCancelled, "Request to " + url + " cancelled");
    }
    // A peer that sends a byte now and then never trips the inactivity watchdogs below.
    if (callTimeout > 0 && TClock::now() - started >= std::chrono::milliseconds(callTimeout)) {
      curl_multi_remove_handle(multi.get(), h);
      throw ECallTimeout("Call time-out after " + Ms(callTimeout));
    }
    // The inactivity watchdogs start once the connection (with its TLS handshake) stands.
    if (!connected) {
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      // The pretransfer time stays 0 until connecting and the TLS handshake finish. Idle time is
      // measured from that moment, not from the start of the call.
      if (pretransfer > 0) {
        connected = true;
        transfer.lastActivity = TClock::now();
      }
    }
    if (connected) {
      const auto idle =
          std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - transfer.lastActivity)
              .count();
      // While upload progress is short of body.size(), silence counts against SendTimeout; after
      // that, against ReceiveTimeout. For example, a 4000-byte body fully sent, followed by 30 s
      // without download progress, throws when ReceiveTimeout is 30000.
      const bool sending = transfer.uploaded < static_cast<curl_off_t>(body.size());
      if (sending && settings.SendTimeout > 0 && idle >= settings.SendTimeout) {
        curl_multi_remove_handle(multi.get(), h);
        throw ETransportError(TTransportFailure::tfSendTimeout,
                              "Send time-out after " + Ms(settings.SendTimeout));
      }
      if (!sending && settings.ReceiveTimeout > 0 && idle >= settings.ReceiveTimeout) {
        curl_multi_remove_handle(multi.get(), h);
        throw ETransportError(TTransportFailure::tfReceiveTimeout,
                              "Receive time-out after " + Ms(settings.ReceiveTimeout));
      }
    }
    // Waits up to 20 ms for socket activity, so cancellation and the watchdogs are checked about
    // that often even on a quiet line.
    curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
  }
  curl_multi_remove_handle(multi.get(), h);
  // A refusal from a callback surfaces as an abort code, so tooLarge is tested first.
  // CURLE_FILESIZE_EXCEEDED is libcurl refusing an announced length above MAXFILESIZE.
  if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    throw EAnswerTooLarge("Answer from " + url + " exceeds the limit of " + Amount(settings.MaxAnswerBytes));
  }
  if (transfer.error) {
    std::string reason = "unknown error";
    try {
      // Rethrown only to read its message, which goes into the ETransportError text.
      std::rethrow_exception(transfer.error);
    } catch (const std::exception& e) {
      reason = e.what();
    } catch (...) {
    }
    throw ETransportError(
        TTransportFailure::tfOther,
        "HTTP exchange with " + url + " failed: the answer could not be stored (" + reason + ")");
  }
  if (result != CURLE_OK) {
    long osErrno = 0;
    // The system's errno gives the concrete connect failure, which ThrowForCurl adds to the
    // message.
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
    ThrowForCurl(result, errorText, osErrno, url, settings);
  }
  // Any HTTP status, 500 included, returns normally; reading a fault is left to the caller.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.Status);
  return response;
}

}  // namespace qel
