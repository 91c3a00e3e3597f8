/*
 * Composes the texts a user reads from a pattern and its arguments, either in English or through a
 * translator function that SetTextTranslator stores in a process-wide atomic pointer and Compose
 * loads on each call. Arguments are TUserTexts themselves, so Compose recurses into each one with
 * the same language flag. UserTextOf recovers such a text from an exception, falling back to its
 * what().
 */
#include "text/UserText.h"

namespace qel {
namespace {

std::atomic<TTextTranslator>& Translator() {
  // A function-local static, so the pointer is zero-initialised before any caller can reach it,
  // whatever the order of static initialisation.
  static std::atomic<TTextTranslator> translator{nullptr};
  return translator;
}

}  // namespace

void SetTextTranslator(TTextTranslator translator) {
  Translator().store(translator);
}

TUserText TUserText::Plain(std::string text) {
  TUserText out;
  out.FPattern = std::move(text);
  return out;
}

std::string TUserText::English() const {
  return Compose(false);
}

std::string TUserText::Shown() const {
  return Compose(true);
}

std::string TUserText::Compose(bool translated) const {
  if (!FTranslate) return FPattern;
  std::string pattern = FPattern;
  if (translated) {
    if (const TTextTranslator translator = Translator().load()) {
      std::string local = translator(kUserTextContext, FPattern.c_str());
      // An empty lookup result keeps the English pattern, so a catalogue without an entry never
      // shows an empty text.
      if (!local.empty()) pattern = std::move(local);
    }
  }
  // One pass, so that an argument holding "%2" (a value the user typed) is never taken for a placeholder.
  std::string out;
  out.reserve(pattern.size() + 16 * FArgs.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      // "%1" gives index 0 and "%9" gives index 8; with two arguments "%3" fails the bound check
      // below and is copied one character at a time, so it stays "%3".
      const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (index < FArgs.size()) {
        out += FArgs[index].Compose(translated);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

TUserText UserTextOf(const std::exception& error) {
  if (const auto* carrier = dynamic_cast<const TUserTextCarrier*>(&error)) return carrier->Text();
  return TUserText::Plain(error.what());
}

TUserText UserTextOf(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return UserTextOf(e);
  } catch (...) {
    return TUserText::Plain("internal application error");
  }
}

}  // namespace qel
