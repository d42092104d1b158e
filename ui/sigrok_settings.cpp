/*
 * Converts the window's sigrok settings to and from the text of KELVUS_SIGROK, checks them, stores
 * them and puts them into the process environment. Split() does the parsing for the text and for
 * the checks. NoteSigrokEnvironment() has to run before the first ApplySigrokSettings(), because
 * the noted value decides whether the variable may be overwritten.
 */
#include "ui/sigrok_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/stored_settings.h"

namespace {

constexpr std::uint64_t kMaxRate = 1'000'000'000;

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Any one character of `separators` ends a part, and blank parts are dropped, so repeated
// separators do no harm. The parts are views into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const auto end = std::min(text.find_first_of(separators), text.size());
    if (const std::string_view part = Trim(text.substr(0, end)); !part.empty()) parts.push_back(part);
    // The last part has no separator after it, so the step past one is bounded to the text's end.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return parts;
}

// Expects a driver that is not empty, as Split() yields them. In "demo:analog_channels=2" field 0
// is the name and the check of options starts at field 1.
std::optional<std::string> DriverProblem(std::string_view driver) {
  const std::vector<std::string_view> fields = Split(driver, ":");
  // Split() drops the empty name before a leading colon, which would make the first option look
  // like the name, so the colon is tested on the text itself.
  if (driver.front() == ':') return "a driver needs a name: " + std::string(driver);
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const auto equals = fields[i].find('=');
    if (equals == std::string_view::npos || equals == 0)
      return "a driver option is written KEY=VALUE: " + std::string(fields[i]);
  }
  return std::nullopt;
}

// The number must use up the whole text: "1000k" stops at the k and is refused, as are "0", a sign
// and a leading blank.
bool WholeRate(std::string_view text) {
  std::uint64_t rate = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  return error == std::errc() && end == text.data() + text.size() && rate >= 1 && rate <= kMaxRate;
}

std::optional<std::string>& NotedEnvironment() {
  static std::optional<std::string> noted;
  return noted;
}

}  // namespace

std::string SigrokSettingsText(const TSigrokSettings& settings) {
  std::string text;
  const auto add = [&text](const std::string& statement) { text += (text.empty() ? "" : "; ") + statement; };
  for (std::string_view driver : Split(settings.Drivers, " \t")) add("driver " + std::string(driver));
  if (!settings.Rate.empty()) add("rate " + settings.Rate);
  if (!settings.Channel0.empty() || !settings.Channel1.empty())
    add("channels " + settings.Channel0 + " " + settings.Channel1);
  return text;
}

TSigrokSettings SigrokSettingsOf(std::string_view text) {
  TSigrokSettings settings;
  for (std::string_view statement : Split(text, ";\n")) {
    const auto space = statement.find_first_of(" \t");
    // A word with nothing after it states no value and is skipped.
    if (space == std::string_view::npos) continue;
    const std::string_view word = statement.substr(0, space);
    const std::string_view rest = Trim(statement.substr(space));
    if (word == "driver") {
      // Several driver statements add up to one list separated by spaces, whereas a later rate or
      // channels statement replaces the earlier one.
      if (!settings.Drivers.empty()) settings.Drivers += ' ';
      settings.Drivers += rest;
    } else if (word == "rate") {
      settings.Rate = rest;
    } else if (word == "channels") {
      const std::vector<std::string_view> names = Split(rest, " \t");
      if (names.size() != 2) continue;
      settings.Channel0 = names[0];
      settings.Channel1 = names[1];
    }
  }
  return settings;
}

std::optional<std::string> SigrokSettingsProblem(const TSigrokSettings& settings) {
  for (std::string_view driver : Split(settings.Drivers, " \t")) {
    if (auto problem = DriverProblem(driver)) return problem;
  }
  if (!settings.Rate.empty() && !WholeRate(settings.Rate))
    return "the rate must be a whole number from 1 to 1000000000";
  // A name made only of blanks splits into no words, so it is refused just like one of two words.
  const auto oneName = [](const std::string& name) { return Split(name, " \t").size() == 1; };
  if (settings.Channel0.empty() != settings.Channel1.empty()) return "give both channels, or neither";
  if (!settings.Channel0.empty() && !(oneName(settings.Channel0) && oneName(settings.Channel1)))
    return "a channel is named by one word";
  return std::nullopt;
}

void NoteSigrokEnvironment() {
  const char* value = std::getenv("KELVUS_SIGROK");
  // Keeps a copy, since a later setenv() may change or invalidate what getenv() returned.
  NotedEnvironment() = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

const std::optional<std::string>& SigrokEnvironment() { return NotedEnvironment(); }

std::optional<std::string> StoredSigrokSettings() {
  return TStoredSettings(TStoredSettings::TAccess::Read).Text(SigrokSettingsValue);
}

void StoreSigrokSettings(const std::string& text) {
  TStoredSettings(TStoredSettings::TAccess::Store).StoreText(SigrokSettingsValue, text);
}

void ApplySigrokSettings(const std::string& text) {
  // Asks for the noted value, not the current one: after the first setenv() below the variable is
  // set, and a live check would block every later change.
  if (SigrokEnvironment()) return;
  // The library reads it at each call, and starts afresh when it changed.
  setenv("KELVUS_SIGROK", text.c_str(), 1);
}
