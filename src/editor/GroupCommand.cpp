/*
 * Sends a start, stop or other structure request to a list of nodes, one after another, through a
 * TQEL8Client, and turns the outcomes into log lines and window texts. RunGroupCommand first marks
 * every target waiting. For each node it then checks the stop and abandon flags, sends, records
 * the outcome and calls changed after each change of kind, and at the end it logs one warning
 * naming nodes not sent or not awaited. FailureReason and TransportReason turn exceptions into
 * short phrases. The Shown functions build translatable texts, their std::string counterparts
 * return the English, and GroupTargets and SelectTickedNodes pick ticked nodes out of a listing.
 */
#include "editor/GroupCommand.h"

#include <algorithm>

#include "codec/ConvertError.h"
#include "codec/XmlText.h"
#include "codec/Zlib.h"
#include "logging/Log.h"
#include "packets/Errors.h"
#include "protocol/HttpTransport.h"
#include "protocol/QEL8Client.h"
#include "protocol/SoapEnvelope.h"
#include "text/Ascii.h"
#include "text/Translatable.h"

namespace qel {
namespace {

struct TVerbs {
  std::string Name;  // "Start", as the log names the command
};

// Start and Stop get fixed names; any other command is named by its structure name.
TVerbs VerbsOf(TQEL_STRUTURES command) {
  if (command == sQEL_START) return {"Start"};
  if (command == sQEL_STOP) return {"Stop"};
  return {std::string(StructureNameOf(command))};
}

std::string LowerFirst(std::string text) {
  if (!text.empty()) text[0] = AsciiLower(text[0]);
  return text;
}

// The transport's own words after "<what> <url> <verb>: ", which repeat the URL the user already sees.
std::string DetailAfter(const std::string& message, const std::string& marker) {
  // With the marker " failed: ", a message "connect to X failed: refused" gives "refused". When
  // the marker is absent, the whole message is returned.
  const size_t at = message.find(marker);
  return at == std::string::npos ? message : message.substr(at + marker.size());
}

std::string TransportReason(const ETransportError& e) {
  const std::string message = e.what();
  switch (e.Failure) {
    case TTransportFailure::tfConnect: {
      const std::string detail = DetailAfter(message, " failed: ");
      // Both matches ignore case, and "refused" is tested before "resolve".
      if (AsciiContainsNoCase(detail, "refused")) return "connection refused";
      if (AsciiContainsNoCase(detail, "resolve")) return "host not found";
      return "no connection: " + detail;
    }
    case TTransportFailure::tfConnectTimeout:
    case TTransportFailure::tfSendTimeout:
    case TTransportFailure::tfReceiveTimeout:
      // Timeouts keep the transport's whole message, with only its first letter lowered so it
      // reads on after a colon.
      return LowerFirst(message);
    case TTransportFailure::tfTls:
      return "secure connection refused: " + DetailAfter(message, " refused: ");
    case TTransportFailure::tfHttpStatus:
      // Only the status code is kept, for example "HTTP status 503".
      return "HTTP status " + std::to_string(e.HttpStatus);
    case TTransportFailure::tfCancelled:
      return "cancelled";
    case TTransportFailure::tfOther:
      break;
  }
  return message;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

std::pair<int32_t, std::string> SendNodeCommand(TQEL8Client& client, const std::string& url,
                                                const std::string& structure, const TQEL_ServiceData& node,
                                                const std::atomic<bool>* cancel) {
  // The request is read-only (caRead) and addressed by the node's FSGUID; cancel goes to the
  // transport, and the pair returned is LogCSAnswer's result for the node's name.
  return LogCSAnswer(client.SendRequest(url, structure, caRead, node.FSGUID, cancel), node.FSName);
}

// Targets follow the order of tickedNames. Listed entries with an empty second are skipped, and
// duplicate names on either side give repeated targets.
TNodeList GroupTargets(const std::vector<std::string>& tickedNames, const TNodeList& listed) {
  TNodeList targets;
  for (const auto& name : tickedNames) {
    for (const auto& entry : listed) {
      if (entry.first == name && entry.second) targets.push_back(entry);
    }
  }
  return targets;
}

std::vector<TGroupOutcome> RunGroupCommand(TQEL8Client& client, const std::string& url,
                                           TQEL_STRUTURES command, const TNodeList& targets,
                                           const std::atomic<bool>* stop, const std::atomic<bool>* abandon,
                                           const TGroupOutcomeFn& changed) {
  // A null flag counts as not set.
  const auto set = [](const std::atomic<bool>* flag) { return flag != nullptr && flag->load(); };
  const TVerbs verbs = VerbsOf(command);
  const std::string structure(StructureNameOf(command));
  std::vector<TGroupOutcome> outcomes;
  outcomes.reserve(targets.size());
  // Every outcome exists before any sending, so the index passed to changed always names an entry
  // of the final result.
  for (const auto& target : targets) outcomes.push_back({target.first, TGroupOutcomeKind::gkWaiting, 0, {}});
  const auto report = [&](size_t i) {
    if (changed) changed(i, outcomes[i]);
  };

  std::vector<std::string> notSent;
  std::vector<std::string> abandoned;
  for (size_t i = 0; i < targets.size(); ++i) {
    TGroupOutcome& outcome = outcomes[i];
    // Once stop or abandon is set, every remaining node becomes NotSent without being sent. Stop
    // takes effect only between nodes, while abandon also goes to the transport so that it can cut
    // a wait short.
    if (set(stop) || set(abandon)) {
      outcome.Kind = TGroupOutcomeKind::gkNotSent;
      notSent.push_back(outcome.Node);
      report(i);
      continue;
    }
    outcome.Kind = TGroupOutcomeKind::gkSending;
    report(i);
    try {
      const auto answer = SendNodeCommand(client, url, structure, *targets[i].second, abandon);
      outcome.Kind = TGroupOutcomeKind::gkAnswered;
      outcome.Code = answer.first;
      outcome.Message = answer.second;
    } catch (const ETransportError& e) {
      // A cancelled transport counts as abandoned only while abandon is set; any other
      // cancellation is logged and shown as a failure.
      if (e.Failure == TTransportFailure::tfCancelled && set(abandon)) {
        // The user gave up waiting: not a failure of the node, so no error record; the warning below says it.
        outcome.Kind = TGroupOutcomeKind::gkAbandoned;
        abandoned.push_back(outcome.Node);
      } else {
        WriteErrorLog(e, "GroupForm", "\"Get CS Answer\"");
        outcome.Kind = TGroupOutcomeKind::gkFailed;
        outcome.Message = TransportReason(e);
      }
    } catch (...) {
      WriteErrorLog(std::current_exception(), "GroupForm", "\"Get CS Answer\"");
      outcome.Kind = TGroupOutcomeKind::gkFailed;
      outcome.Message = FailureReason(std::current_exception());
    }
    // The error record names neither the node nor the action; this line ties them together.
    if (outcome.Kind == TGroupOutcomeKind::gkFailed)
      WriteLog(0, "[ERR] " + verbs.Name + " of " + outcome.Node + " failed: " + outcome.Message, 0);
    // The second call reports the node's final kind, after the first one reported Sending.
    report(i);
  }

  if (!notSent.empty() || !abandoned.empty()) {
    // For example: "[WRN] Start cancelled: no answer awaited from a; not sent to b, c", written at
    // level 2.
    std::string line = "[WRN] " + verbs.Name + " cancelled:";
    if (!abandoned.empty()) line += " no answer awaited from " + JoinNames(abandoned);
    if (!abandoned.empty() && !notSent.empty()) line += ";";
    if (!notSent.empty()) line += " not sent to " + JoinNames(notSent);
    WriteLog(2, line, 0);
  }
  return outcomes;
}

std::string FailureReason(const std::exception_ptr& error) {
  // A null error returns an empty string. The first handler that matches wins, so the order of the
  // handlers decides which phrase is used.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ETransportError& e) {
    return TransportReason(e);
  } catch (const ESoapFault& e) {
    return std::string("SOAP fault: ") + e.what();
  } catch (const ESoapError& e) {
    return std::string("undecodable answer: ") + e.what();
  } catch (const EXmlError& e) {
    return std::string("undecodable answer: ") + e.what();
  } catch (const EConvertError& e) {
    return std::string("undecodable answer: ") + e.what();
  } catch (const EZlibError& e) {
    return std::string("undecodable answer: ") + e.what();
  } catch (const EDataPacketError& e) {
    return std::string("undecodable answer: ") + e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "internal application error";
  }
  return {};
}

std::string GroupProgressText(TQEL_STRUTURES command, const std::string& node, std::size_t index,
                              std::size_t count) {
  return ShownGroupProgress(command, node, index, count).English();
}

TUserText ShownGroupProgress(TQEL_STRUTURES command, const std::string& node, std::size_t index,
                             std::size_t count) {
  if (command == sQEL_START)
    return TUserText(QEL_TRANSLATABLE("qel::editor", "Starting %1 (%2 of %3)"), node, index + 1, count);
  if (command == sQEL_STOP)
    return TUserText(QEL_TRANSLATABLE("qel::editor", "Stopping %1 (%2 of %3)"), node, index + 1, count);
  return TUserText(QEL_TRANSLATABLE("qel::editor", "Sending %1 to %2 (%3 of %4)"), VerbsOf(command).Name,
                   node, index + 1, count);
}

std::string GroupOutcomeText(TQEL_STRUTURES command, const TGroupOutcome& outcome) {
  return ShownGroupOutcome(command, outcome).English();
}

namespace {

// What the window says of a node the command reached: "started", "stopped", "answered".
TUserText DoneWord(TQEL_STRUTURES command) {
  if (command == sQEL_START) return TUserText(QEL_TRANSLATABLE("qel::editor", "started"));
  if (command == sQEL_STOP) return TUserText(QEL_TRANSLATABLE("qel::editor", "stopped"));
  return TUserText(QEL_TRANSLATABLE("qel::editor", "answered"));
}

}  // namespace

TUserText ShownGroupOutcome(TQEL_STRUTURES command, const TGroupOutcome& outcome) {
  TUserText state;
  switch (outcome.Kind) {
    case TGroupOutcomeKind::gkWaiting:
      state = TUserText(QEL_TRANSLATABLE("qel::editor", "waiting"));
      break;
    case TGroupOutcomeKind::gkSending:
      if (command == sQEL_START)
        state = TUserText(QEL_TRANSLATABLE("qel::editor", "starting\u2026"));
      else if (command == sQEL_STOP)
        state = TUserText(QEL_TRANSLATABLE("qel::editor", "stopping\u2026"));
      else
        state = TUserText(QEL_TRANSLATABLE("qel::editor", "sending %1 to\u2026"), VerbsOf(command).Name);
      break;
    case TGroupOutcomeKind::gkAnswered:
      // Code 0 counts as done; any other code is shown together with the node's message.
      state = outcome.Code == 0 ? DoneWord(command)
                                : TUserText(QEL_TRANSLATABLE("qel::editor", "answered code %1 \u2014 %2"),
                                            outcome.Code, outcome.Message);
      break;
    case TGroupOutcomeKind::gkFailed:
      state = TUserText(QEL_TRANSLATABLE("qel::editor", "failed \u2014 %1"), outcome.Message);
      break;
    case TGroupOutcomeKind::gkAbandoned:
      state = TUserText(QEL_TRANSLATABLE(
          "qel::editor", "no answer (cancelled while waiting; the node may have received the request)"));
      break;
    case TGroupOutcomeKind::gkNotSent:
      state = TUserText(QEL_TRANSLATABLE("qel::editor", "not sent (cancelled)"));
      break;
    case TGroupOutcomeKind::gkNotListed:
      state = TUserText(QEL_TRANSLATABLE("qel::editor", "not sent (not listed under this Common Server)"));
      break;
  }
  // Every state, in all kinds, is prefixed by the node's name.
  return TUserText("%1: %2", outcome.Node, state);
}

std::string GroupSummary(TQEL_STRUTURES command, const std::vector<TGroupOutcome>& outcomes) {
  return ShownGroupSummary(command, outcomes).English();
}

TUserText ShownGroupSummary(TQEL_STRUTURES command, const std::vector<TGroupOutcome>& outcomes) {
  // An empty list gives "No node ticked". NotListed counts with NotSent, and Waiting and Sending
  // count as under way, so a summary taken mid-run still covers every node.
  if (outcomes.empty()) return TUserText(QEL_TRANSLATABLE("qel::editor", "No node ticked; nothing sent."));
  int done = 0, otherCode = 0, failed = 0, abandoned = 0, notSent = 0, pending = 0;
  for (const auto& o : outcomes) {
    switch (o.Kind) {
      case TGroupOutcomeKind::gkAnswered:
        ++(o.Code == 0 ? done : otherCode);
        break;
      case TGroupOutcomeKind::gkFailed:
        ++failed;
        break;
      case TGroupOutcomeKind::gkAbandoned:
        ++abandoned;
        break;
      case TGroupOutcomeKind::gkNotSent:
      case TGroupOutcomeKind::gkNotListed:
        ++notSent;
        break;
      case TGroupOutcomeKind::gkWaiting:
      case TGroupOutcomeKind::gkSending:
        ++pending;
        break;
    }
  }
  TUserText out;
  // Zero counts are skipped and the rest are joined by ", ", so 2 done and 1 failed of a Start
  // read "2 started, 1 failed".
  const auto add = [&out](int n, const TUserText& what) {
    if (n == 0) return;
    const TUserText count("%1 %2", n, what);
    out = out.Empty() ? count : TUserText("%1, %2", out, count);
  };
  add(done, DoneWord(command));
  add(otherCode, TUserText(QEL_TRANSLATABLE("qel::editor", "answered with a non-zero code")));
  add(failed, TUserText(QEL_TRANSLATABLE("qel::editor", "failed")));
  add(abandoned, TUserText(QEL_TRANSLATABLE("qel::editor", "without answer (cancelled)")));
  add(notSent, TUserText(QEL_TRANSLATABLE("qel::editor", "not sent")));
  add(pending, TUserText(QEL_TRANSLATABLE("qel::editor", "under way")));
  return out;
}

TNodeList SelectTickedNodes(TNodeList fresh, const std::vector<std::string>& tickedNames) {
  // The fresh list is sorted first, so the selection follows the sorted order, not the tick order.
  // Unlike GroupTargets, entries with an empty second are not filtered out here.
  SortNodeList(fresh);
  TNodeList selected;
  for (auto& entry : fresh) {
    for (const auto& name : tickedNames) {
      if (name == entry.first) selected.push_back(entry);
    }
  }
  return selected;
}

}  // namespace qel
