#include "editor/NodeExchange.h"

#include <stdexcept>

#include "logging/Log.h"
#include "protocol/VYLCommonWS.h"

namespace qel {

std::string ProgressCaption(int count, const std::string& text) {
  return text + "(" + std::to_string(count) + ") ...  ";
}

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

std::unique_ptr<TServerAnswer> TryCSAnswer(const TNodeLink& link, const std::string& structName,
                                           const TClientRequest* request, TClientAction action,
                                           std::exception_ptr& error) {
  error = nullptr;
  try {
    if (link.Client == nullptr) throw std::logic_error("No Common Server client");
    if (action != caRead && (action != caUpdateOrInsert || request == nullptr)) return nullptr;
    // A fresh service per call: its transport carries this call's time-outs and cancel flag only.
    const auto service = link.Client->Service(link.URL, link.Cancel);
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
