// TUserText: a text a user reads that a layer below the window composes (an English pattern with %1..%9
// and its arguments), readable in English for the log, exceptions and qel8ctl, and in the interface's
// language for a window. Any thread; the translator is installed once, before other threads start.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "text/Translatable.h"

namespace qel {

// The catalogue context of every pattern below the window: mark them QEL_TRANSLATABLE("qel::editor", "...").
inline constexpr const char* kUserTextContext = "qel::editor";

// Looks a pattern up in the interface's catalogue; returns the translated pattern, or the pattern itself
// when the catalogue has none. Must be callable from any thread.
using TTextTranslator = std::string (*)(const char* context, const char* pattern);

// Installs the translator that Shown() uses (nullptr: Shown() gives English). Call once at start, before any
// thread reads texts; a later call is safe but texts being shown meanwhile may use either.
void SetTextTranslator(TTextTranslator translator);

class TUserText {
 public:
  // The empty text: English() and Shown() give "".
  TUserText() = default;

  // pattern (a literal marked QEL_TRANSLATABLE) with its arguments: texts (shown as they are: names, values,
  // a peer's words), whole numbers, or TUserTexts (each shown in the same language as the whole).
  template <class... TArgs>
  explicit TUserText(const char* pattern, TArgs&&... args) : FPattern(pattern), FTranslate(true) {
    FArgs.reserve(sizeof...(args));
    (FArgs.push_back(ArgOf(std::forward<TArgs>(args))), ...);
  }

  // A text that is never translated (a server's answer, a system message, an already worded line).
  static TUserText Plain(std::string text);
  // The same as Plain: a std::string goes where a TUserText is asked for as the text it is.
  TUserText(std::string text) : FPattern(std::move(text)) {}  // NOLINT(google-explicit-constructor)

  // The pattern in English with the arguments in place. A %N without an argument stays as it is; an
  // argument's own "%1" is never replaced again.
  std::string English() const;
  // The same in the installed translator's language; English when none is installed or it has no entry.
  std::string Shown() const;
  bool Empty() const { return FPattern.empty() && FArgs.empty(); }
  // The untranslated pattern, for tests and lookups.
  const std::string& Pattern() const { return FPattern; }

 private:
  static TUserText ArgOf(const TUserText& text) { return text; }
  static TUserText ArgOf(TUserText&& text) { return std::move(text); }
  static TUserText ArgOf(std::string text) { return Plain(std::move(text)); }
  static TUserText ArgOf(std::string_view text) { return Plain(std::string(text)); }
  static TUserText ArgOf(const char* text) { return Plain(text); }
  template <class TNumber, std::enable_if_t<std::is_integral_v<std::decay_t<TNumber>>, int> = 0>
  static TUserText ArgOf(TNumber number) {
    return Plain(std::to_string(number));
  }
  std::string Compose(bool translated) const;

  std::string FPattern;
  bool FTranslate = false;
  std::vector<TUserText> FArgs;
};

// What an exception of a layer below the window carries besides its English what(): the text to show.
class TUserTextCarrier {
 public:
  explicit TUserTextCarrier(TUserText text) : FText(std::move(text)) {}
  virtual ~TUserTextCarrier() = default;
  const TUserText& Text() const { return FText; }

 private:
  TUserText FText;
};

// An exception of kind E (constructible from its English message) that also carries the text to show; catch
// it as E as before. Any thread.
template <class E>
class TShownError : public E, public TUserTextCarrier {
 public:
  explicit TShownError(TUserText text) : E(text.English()), TUserTextCarrier(std::move(text)) {}
};

// Throws TShownError<E> composed of pattern and args; never returns.
template <class E = std::runtime_error, class... TArgs>
[[noreturn]] void ThrowShown(const char* pattern, TArgs&&... args) {
  throw TShownError<E>(TUserText(pattern, std::forward<TArgs>(args)...));
}

// The text an exception shows: its carried text, else its what() as it stands.
TUserText UserTextOf(const std::exception& error);
// The same for a stored exception; "internal application error" for one that is no std::exception, the
// empty text for none.
TUserText UserTextOf(const std::exception_ptr& error);

}  // namespace qel
