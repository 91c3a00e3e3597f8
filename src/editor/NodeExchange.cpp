/*
 * Builds progress captions and step texts for long node actions, turns caught errors into text,
 * and sends single requests to the Common Server. TryCSAnswer does the sending and catches every
 * failure into an exception_ptr, turning a failure at or near the link's deadline into
 * ENodeDeadline. GetCSAnswer wraps it and adds the log line and the failure text. WithDeadline
 * stamps a copy of a link with an absolute steady-clock deadline that TryCSAnswer later measures
 * against.
 */
#include "editor/NodeExchange.h"

#include <stdexcept>

#include "logging/Log.h"
#include "protocol/VYLCommonWS.h"
#include "text/Translatable.h"

namespace qel {

std::string ProgressCaption(int count, const std::string& text) {
  return text + "(" + std::to_string(count) + ") ...  ";
}

TUserText WaitStepText() {
  return TUserText(QEL_TRANSLATABLE("qel::editor", "please wait"));
}

TUserText CommitStepText(const std::string& table) {
  return TUserText(QEL_TRANSLATABLE("qel::editor", "%1 commit "), table);
}

TUserText SaveToFileStepText(const std::string& table) {
  return TUserText(QEL_TRANSLATABLE("qel::editor", "%1 -> save to file "), table);
}

// A step is recognised by its English form: "please wait" must match exactly, while the commit and
// save texts are made with an empty table name and matched as a suffix, the rest being the table
// name; for example, "ORDERS commit " ends with " commit ", so the step becomes
// CommitStepText("ORDERS").
TUserText ProgressCaptionText(int count, const std::string& text) {
  TUserText step = TUserText::Plain(text);
  const std::string commit = CommitStepText("").English();
  const std::string save = SaveToFileStepText("").English();
  if (text == WaitStepText().English())
    step = WaitStepText();
  else if (text.ends_with(commit))
    step = CommitStepText(text.substr(0, text.size() - commit.size()));
  else if (text.ends_with(save))
    step = SaveToFileStepText(text.substr(0, text.size() - save.size()));
  return TUserText("%1(%2) ...  ", step, count);
}

// A null pointer gives an empty string, so a caller can pass an error that was never set.
std::string ErrorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "internal application error";
  }
}

TNodeLink TNodeLink::WithDeadline(int64_t ms) const {
  TNodeLink link = *this;
  link.DeadlineMs = ms;
  link.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  return link;
}

namespace {

// Whole seconds are shown in seconds and anything else in milliseconds: 30000 gives "30 s", 1500
// gives "1500 ms".
std::string DeadlineText(const TNodeLink& link) {
  const int64_t ms = link.DeadlineMs;
  return "the node did not answer within " +
         (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") +
         " ([CONNECTION] NodeDeadline); its remaining reads were not sent";
}

}  // namespace

std::unique_ptr<TServerAnswer> TryCSAnswer(const TNodeLink& link, const std::string& structName,
                                           const TClientRequest* request, TClientAction action,
                                           std::exception_ptr& error) {
  error = nullptr;
  try {
    if (link.Client == nullptr) throw std::logic_error("No Common Server client");
    // Any action other than caRead, and caUpdateOrInsert without a request, returns nullptr with
    // error left null.
    if (action != caRead && (action != caUpdateOrInsert || request == nullptr)) return nullptr;
    // Without a deadline, left stays 0 and is passed to Service as it is.
    int64_t left = 0;
    if (link.DeadlineMs > 0) {
      left = std::chrono::duration_cast<std::chrono::milliseconds>(link.Deadline -
                                                                   std::chrono::steady_clock::now())
                 .count();
      if (left <= 0) throw ENodeDeadline(DeadlineText(link));
    }
    // A fresh service per call: its transport carries this call's time-outs and cancel flag only.
    const auto service = link.Client->Service(link.URL, link.Cancel, left);
    std::unique_ptr<TServerAnswer> answer;
    if (action == caRead) {
      const auto read = link.Client->CreateClientRequest(structName, caRead, link.Node.FSGUID);
      answer = service->SetClientRequest(*read);
    } else {
      answer = service->SetClientRequest(*request);
    }
    // Callers only see "no answer"; without this the log would not say why.
    if (!answer) throw std::runtime_error("The Common Server sent no answer object");
    return answer;
  } catch (...) {
    // A call cut short by the node's deadline fails for that reason, whatever the transport made of it (its
    // clock may end the call a moment before ours says the deadline has come).
    constexpr std::chrono::milliseconds kSlack{100};
    // A cancelled link keeps its own error instead of being reported as a deadline; kSlack lets a
    // call that ended up to 100 ms before the deadline still count as cut short by it.
    if (link.DeadlineMs > 0 && !link.Cancelled() &&
        std::chrono::steady_clock::now() + kSlack >= link.Deadline)
      error = std::make_exception_ptr(ENodeDeadline(DeadlineText(link)));
    else
      error = std::current_exception();
    return nullptr;
  }
}

std::unique_ptr<TServerAnswer> GetCSAnswer(const TNodeLink& link, const std::string& structName,
                                           const TClientRequest* request, TClientAction action,
                                           std::string* failure) {
  std::exception_ptr error;
  auto answer = TryCSAnswer(link, structName, request, action, error);
  if (error) {
    WriteErrorLog(error, "Viewer Structure", "GetCSAnswer");
    if (failure != nullptr) *failure = ErrorText(error);
  }
  return answer;
}

}  // namespace qel
