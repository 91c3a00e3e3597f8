// The one exchange between a node window and its Common Server (GetCSAnswer), and what every node action
// needs to make it: the client, the Common Server URL, the node and a cancel flag. Runs on a worker thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "protocol/QEL8Client.h"
#include "protocol/ServiceData.h"
#include "protocol/ServiceTypes.h"
#include "text/UserText.h"

namespace qel {

// Everything a node action sends with. Plain values: a worker takes a copy.
struct TNodeLink {
  TQEL8Client* Client = nullptr;
  std::string URL;        // the Common Server every request goes to
  TQEL_ServiceData Node;  // the window's own node
  const std::atomic<bool>* Cancel =
      nullptr;  // set from another thread to stop between requests and in the transport
  // When DeadlineMs is above 0, no request is sent after Deadline and none runs past it (ENodeDeadline).
  int64_t DeadlineMs = 0;
  std::chrono::steady_clock::time_point Deadline{};
  bool Cancelled() const { return Cancel != nullptr && Cancel->load(); }
  // This link with a deadline ms milliseconds from now.
  TNodeLink WithDeadline(int64_t ms) const;
};

// A request not sent, or given up, because the node's deadline had passed: the node did not answer in time.
class ENodeDeadline : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a long action reports after each step: the count and text of the node window's progress panel.
using TProgressFn = std::function<void(int count, const std::string& text)>;

// The progress panel's caption: text + "(" + count + ") ...  ".
std::string ProgressCaption(int count, const std::string& text);

// The steps a long action reports: "please wait" (a table read), "<table> commit " (a table sent),
// "<table> -> save to file " (a table written to a settings file). TProgressFn gets their English().
TUserText WaitStepText();
TUserText CommitStepText(const std::string& table);
TUserText SaveToFileStepText(const std::string& table);

// The caption ProgressCaption gives, with a step's words (one of the three above, recognised by its English)
// shown in the window's language; any other text as it stands. Its English() is ProgressCaption's.
TUserText ProgressCaptionText(int count, const std::string& text);

// Sends one request to link.URL with a fresh service: for caRead a request for structName about link.Node is
// built here; for caUpdateOrInsert the caller's request is sent; any other action sends nothing. A failure
// is logged (module "Viewer Structure", action "GetCSAnswer") and gives nullptr, its text in *failure when
// given. Never throws.
std::unique_ptr<TServerAnswer> GetCSAnswer(const TNodeLink& link, const std::string& structName,
                                           const TClientRequest* request, TClientAction action,
                                           std::string* failure = nullptr);

// GetCSAnswer without the log line: the failure comes back in error, so a caller that reads several tables at
// once can log failures in table order. With a deadline on link, a request is not sent once it has passed
// and a call runs no longer than the time left; either gives an ENodeDeadline in error. Never throws.
std::unique_ptr<TServerAnswer> TryCSAnswer(const TNodeLink& link, const std::string& structName,
                                           const TClientRequest* request, TClientAction action,
                                           std::exception_ptr& error);

// The text of a caught error ("internal application error" for one that is not a std::exception).
std::string ErrorText(const std::exception_ptr& error);

}  // namespace qel
