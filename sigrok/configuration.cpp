/*
 * Parses a configuration text of statements separated by semicolons or line ends.
 * ParseConfiguration cuts out and trims a statement, ParseStatement picks a parser by its first
 * word, and that parser writes into the shared TConfiguration. The parsers return nothing on
 * success and a reason on failure; the first reason ends the parse and is returned with the
 * statement it belongs to, in place of the configuration.
 */
#include "sigrok/configuration.h"

#include <algorithm>
#include <charconv>

namespace sigrok {

namespace {

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  // A blank text has no first character to keep, and going on would pass npos to substr, which
  // throws.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

/// The first word of `s`, and the rest after it, trimmed.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view s) {
  // Expects `s` to be trimmed already: a leading blank would give an empty first word.
  const auto end = s.find_first_of(" \t");
  if (end == std::string_view::npos) return {s, {}};
  return {s.substr(0, end), Trim(s.substr(end))};
}

std::optional<std::string> ParseDriver(std::string_view text, TConfiguration& config) {
  TScanDriver driver;
  std::size_t start = 0;
  // The <= lets the loop run once for an empty text, which reports the missing name, and once more
  // after a trailing colon, so that `demo:` is refused for its empty option. Without a further
  // colon `start` ends up one past the size and the loop stops.
  for (bool first = true; start <= text.size(); first = false) {
    const auto end = std::min(text.find(':', start), text.size());
    const std::string_view field = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (field.empty()) return "a driver needs a name";
      driver.FName = field;
      continue;
    }
    const auto equals = field.find('=');
    if (equals == std::string_view::npos || equals == 0) return "a driver option is written KEY=VALUE";
    // Split at the first '=', so a value may contain more of them: a=b=c gives key a and value
    // b=c.
    driver.FOptions.emplace_back(field.substr(0, equals), field.substr(equals + 1));
  }
  // Added only after the whole text has parsed. Several driver statements add up, while a later
  // rate, channels or session replaces the earlier one.
  config.FDrivers.push_back(std::move(driver));
  return std::nullopt;
}

std::optional<std::string> ParseRate(std::string_view text, TConfiguration& config) {
  std::uint64_t rate = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  // The end check refuses a unit or fraction after the digits, such as 10k or 1.5.
  if (error != std::errc() || end != text.data() + text.size() || rate < 1 || rate > kMaxRate)
    return "the rate must be a whole number from 1 to 1000000000";
  config.FRate = rate;
  return std::nullopt;
}

std::optional<std::string> ParseChannels(std::string_view text, TConfiguration& config) {
  const auto [first, rest] = SplitWord(text);
  const auto [second, extra] = SplitWord(rest);
  // A non-empty `extra` means a third word.
  if (first.empty() || second.empty() || !extra.empty()) return "channels names two channels";
  config.FChannels = std::array<std::string, 2>{std::string(first), std::string(second)};
  return std::nullopt;
}

std::optional<std::string> ParseGroupSetting(std::string_view group, std::string_view text, TConfiguration& config) {
  const auto equals = text.find('=');
  if (group.empty() || equals == std::string_view::npos || equals == 0)
    return "a channel setting is written GROUP: KEY=VALUE";
  // Blanks around '=' are dropped: `A1: amplitude = 0.5` gives group A1, key amplitude and value
  // 0.5. The key cannot end up empty, since `text` comes trimmed and '=' is not its first
  // character.
  config.FGroupSettings.push_back(
      {std::string(group), std::string(Trim(text.substr(0, equals))), std::string(Trim(text.substr(equals + 1)))});
  return std::nullopt;
}

std::optional<std::string> ParseStatement(std::string_view statement, TConfiguration& config) {
  const auto [word, rest] = SplitWord(statement);
  // Tested before the keywords, so `rate:` names a group called rate. The colon must end the first
  // word; `A1:amplitude=0` without a blank is an unknown statement.
  if (word.ends_with(':')) return ParseGroupSetting(word.substr(0, word.size() - 1), rest, config);
  if (word == "driver") return ParseDriver(rest, config);
  if (word == "rate") return ParseRate(rest, config);
  if (word == "channels") return ParseChannels(rest, config);
  if (word == "session") {
    if (rest.empty()) return "session names a file";
    // Takes the whole rest, so the file name may contain blanks.
    config.FSessionFile = std::string(rest);
    return std::nullopt;
  }
  return "unknown statement";
}

}  // namespace

std::variant<TConfiguration, TConfigurationError> ParseConfiguration(std::string_view text) {
  TConfiguration config;
  while (!text.empty()) {
    // The last statement needs no separator: npos is brought down to the text's size here, and the
    // step past the separator is limited in the same way below.
    const auto end = std::min(text.find_first_of(";\n"), text.size());
    const std::string_view statement = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (statement.empty() || statement.starts_with('#')) continue;
    if (auto reason = ParseStatement(statement, config)) return TConfigurationError{std::string(statement), *reason};
  }
  return config;
}

}  // namespace sigrok
