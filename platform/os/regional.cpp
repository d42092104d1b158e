/*
 * Reads the decimal symbol and digit grouping of the locale that the environment names, turns each
 * symbol into one Windows-1252 character and caches the results for the process. The functions
 * that take a locale name do the reading and touch no cache. The cached getters call them at first
 * use, and a refresh calls them again and replaces both caches. The decimal symbol is an atomic
 * character; the grouping holds a string, so a mutex guards it.
 */
#include "platform/os/regional.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr char FallbackSymbol = '.';
std::atomic<char> cachedSymbol{'\0'};  // '\0': not read yet
/// Guards the grouping as last read; groupingRead says whether it was.
std::mutex groupingMutex;
TDigitGrouping cachedGrouping;
bool groupingRead = false;
/// Stands in for a separator that Windows-1252 cannot hold (U+202F, U+066C).
constexpr char kNoBreakSpace = '\xA0';

const char* LocaleNameFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Windows-1252 text of `text` in `codeset`; empty when it cannot be converted.
std::string ToCp1252(const std::string& text, const char* codeset) {
  iconv_t converter = iconv_open("CP1252", codeset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string input = text;
  char output[16];
  char* in = input.data();
  char* out = output;
  std::size_t inLeft = input.size();
  std::size_t outLeft = sizeof output;
  // On success iconv returns a count, so only -1 means failure; a result longer than output fails
  // too. The second call, without input, flushes what the converter still holds.
  const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                         iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(converter);
  return converted ? std::string(output, out) : std::string();
}

char ReadDecimalSymbol() { return DecimalSymbolOfLocale(LocaleNameFromEnvironment()); }

TDigitGrouping ReadDigitGrouping() { return DigitGroupingOfLocale(LocaleNameFromEnvironment()); }

}  // namespace

char DecimalSymbolOfLocale(const char* localeName) {
  // The symbol's bytes are in the codeset of its own locale, so load both categories by the same name.
  locale_t locale = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, localeName, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return FallbackSymbol;
  // The strings of nl_langinfo_l belong to the locale, so they are used before freelocale.
  const std::string symbol = ToCp1252(nl_langinfo_l(RADIXCHAR, locale), nl_langinfo_l(CODESET, locale));
  freelocale(locale);
  return symbol.size() == 1 && symbol[0] != '\0' ? symbol[0] : FallbackSymbol;
}

TDigitGrouping DigitGroupingOfLocale(const char* localeName) {
  locale_t locale = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, localeName, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return {};
  const std::string separator = nl_langinfo_l(THOUSEP, locale);
  TDigitGrouping grouping{'\0', nl_langinfo_l(GROUPING, locale)};
  if (!separator.empty()) {
    const std::string symbol = ToCp1252(separator, nl_langinfo_l(CODESET, locale));
    grouping.Separator = symbol.size() == 1 && symbol[0] != '\0' ? symbol[0] : kNoBreakSpace;
  }
  freelocale(locale);
  // Without a separator the sizes have no use, so a grouping of none has both members empty.
  if (grouping.Separator == '\0') grouping.Sizes.clear();
  return grouping;
}

TDigitGrouping DigitGrouping() {
  std::lock_guard lock(groupingMutex);
  if (!groupingRead) {
    // Read under the lock, so threads that arrive together load the locale once.
    cachedGrouping = ReadDigitGrouping();
    groupingRead = true;
  }
  return cachedGrouping;
}

char DecimalSymbol() {
  char symbol = cachedSymbol.load(std::memory_order_relaxed);
  // Several threads may read the locale here at once, without harm. The result is never '\0', so a
  // stored symbol cannot look unread.
  if (symbol == '\0') {
    symbol = ReadDecimalSymbol();
    cachedSymbol.store(symbol, std::memory_order_relaxed);
  }
  return symbol;
}

void RefreshRegionalSettings() {
  cachedSymbol.store(ReadDecimalSymbol(), std::memory_order_relaxed);
  // Loaded before locking, so DigitGrouping() waits only for the move.
  TDigitGrouping grouping = ReadDigitGrouping();
  std::lock_guard lock(groupingMutex);
  cachedGrouping = std::move(grouping);
  groupingRead = true;
}
