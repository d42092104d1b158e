/*
 * Reads configuration text into the settings of every device slot, or stops at the first bad
 * statement. The text is cut at newlines and semicolons, and Apply() sends each piece to an
 * include, a device declaration or SettingOf(). The last checks the words and returns a setter, so
 * that one reading can be applied to a single slot or to all. Readers report a fault as Malformed,
 * which Statement() ties to the statement at hand. Statements take effect in order, so a later one
 * overrides an earlier one.
 */
#include "simulator/configuration.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <new>
#include <vector>

#include "files/plain_file.h"

namespace simulator {
namespace {

// The main text is depth 0, and a file read at depth 8 can include nothing more. This also ends
// the recursion of a file that includes itself.
constexpr int kMaxIncludeDepth = 8;
// No newline here, as Statements() has already split on it. The carriage return is trimmed so that
// files with CRLF line ends read the same.
constexpr std::string_view kSpace = " \t\r\v\f";

// Thrown by the statement readers below; never leaves this file.
struct Malformed {
  std::string reason;
};

// An error found in an included file, already tied to its statement.
struct NestedError {
  // A type apart from Malformed, so the handlers of the enclosing includes let it pass and the
  // innermost statement is the one reported.
  ConfigurationError error;
};

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Splits off the first word of `rest`; `rest` keeps what follows, trimmed.
std::string_view NextWord(std::string_view& rest) {
  // `rest` must start with a word: a leading space would give an empty one. The min() covers the
  // last word, after which no space is found.
  const auto end = std::min(rest.find_first_of(kSpace), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest = Trim(rest.substr(end));
  return word;
}

// The words are views into the statement, so a setter that outlives it must hold converted values
// or copies.
std::vector<std::string_view> Words(std::string_view rest) {
  std::vector<std::string_view> words;
  while (!rest.empty()) words.push_back(NextWord(rest));
  return words;
}

// Decimal, or hexadecimal after "0x".
template <class Unsigned>
std::optional<Unsigned> ToUnsigned(std::string_view word) {
  int base = 10;
  // from_chars takes no "0x" itself, so it is cut off first. A bare "0x" stays decimal and is
  // refused at the x.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  Unsigned value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  // from_chars stops at the first character it cannot use, so without the check of `end` "10k"
  // would pass as 10. A minus sign, or a value too large for the type, gives nothing too.
  if (word.empty() || ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::uint32_t ParseInRange(std::string_view word, std::string_view what, std::uint32_t low, std::uint32_t high,
                           std::string_view alternative = {}) {
  const std::optional<std::uint32_t> value = ToUnsigned<std::uint32_t>(word);
  if (!value || *value < low || *value > high)
    throw Malformed{std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high) + std::string(alternative)};
  return *value;
}

std::uint32_t ParseUnsigned(std::string_view word, std::string_view what) {
  return ParseInRange(word, what, 0, 0xFFFFFFFF);
}

std::uint64_t ParseSeed(std::string_view word) {
  const std::optional<std::uint64_t> value = ToUnsigned<std::uint64_t>(word);
  if (!value) throw Malformed{"SEED must be a whole number from 0 to 18446744073709551615"};
  return *value;
}

double ParseVolts(std::string_view word, std::string_view what) {
  double value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars also reads "inf" and "nan", which are refused here.
  if (word.empty() || ec != std::errc{} || end != word.data() + word.size() || !std::isfinite(value))
    throw Malformed{std::string(what) + " must be a decimal number"};
  return value;
}

void ExpectCount(const std::vector<std::string_view>& words, std::size_t low, std::size_t high,
                 const std::string& usage) {
  if (words.size() < low || words.size() > high) throw Malformed{"expected " + std::string(usage)};
}

class Parser {
 public:
  explicit Parser(const FileReader& readFile) : FReadFile(readFile) {}

  // Applies every statement of `text`; `source` names an included file.
  void Statements(std::string_view text, int depth, std::string_view source) {
    while (!text.empty()) {
      // A semicolon ends a statement wherever it stands, even in a comment or a path: "#a;rate 5"
      // still sets the rate.
      const auto end = std::min(text.find_first_of(";\n"), text.size());
      Statement(text.substr(0, end), depth, source);
      // The last statement may have no separator after it, and removing more than the text holds
      // would be undefined.
      text.remove_prefix(std::min(end + 1, text.size()));
    }
  }

  Configuration& Result() { return FConfig; }

 private:
  void Statement(std::string_view raw, int depth, std::string_view source) {
    const std::string_view statement = Trim(raw);
    if (statement.empty() || statement.front() == '#') return;
    try {
      Apply(statement, depth);
    } catch (const Malformed& m) {
      std::string reason = m.reason;
      if (!source.empty()) reason += " (in " + std::string(source) + ")";
      throw NestedError{ConfigurationError{std::string(statement), std::move(reason)}};
    }
  }

  void Apply(std::string_view statement, int depth) {
    // Looked for before the device prefix, so a path is taken whole, colons and all.
    if (statement.front() == '@') return Include(Trim(statement.substr(1)), depth);
    std::string_view rest = statement;
    const std::optional<int> index = DevicePrefix(rest);
    const std::string_view keyword = NextWord(rest);
    if (keyword == "device" || keyword == "nodevice") {
      if (index) throw Malformed{std::string(kOneDevice)};
      return keyword == "device" ? Device(rest) : NoDevice(rest);
    }
    // The values are checked by the time there is a setter; running it only assigns.
    const Setter set = SettingOf(keyword, rest, index.has_value());
    if (index) return set(FConfig.perIndex[*index]);
    set(FConfig.all);
    // This overrides what an earlier statement set for one index: "3: rate 5" and then "rate 7"
    // leave index 3 at 7.
    for (DeviceSettings& settings : FConfig.perIndex) set(settings);
  }

  static constexpr std::string_view kOneDevice =
      "only rate, chunk, replay, signal0, signal1, fail, iostatus and start can be given for one device";

  // "I:" before a statement: the index it is for. `rest` keeps the statement.
  static std::optional<int> DevicePrefix(std::string_view& rest) {
    const auto colon = rest.find(':');
    // Only a statement that starts with a digit can have a prefix, so the colon in "replay a:b" is
    // left alone. The statement must not be empty; Statement() has skipped the blank ones.
    if (rest.front() < '0' || rest.front() > '9' || colon == std::string_view::npos) return std::nullopt;
    const auto index = ParseInRange(Trim(rest.substr(0, colon)), "the device index before :", 0, kDeviceSlots - 1);
    rest = Trim(rest.substr(colon + 1));
    if (rest.empty()) throw Malformed{"expected a statement after the device index and :"};
    // Apply() looks for @ only at the very front, so past a prefix it would be reported as an
    // unknown statement.
    if (rest.front() == '@') throw Malformed{std::string(kOneDevice)};
    return static_cast<int>(index);
  }

  using Setter = std::function<void(DeviceSettings&)>;

  static Setter SettingOf(std::string_view keyword, std::string_view rest, bool forOneDevice) {
    if (keyword == "rate") return Rate(rest);
    if (keyword == "chunk") return Chunk(rest);
    if (keyword == "replay") return Replay(rest);
    if (keyword == "signal0") return SignalOf(0, rest);
    if (keyword == "signal1") return SignalOf(1, rest);
    if (keyword == "fail") return Fail(rest, forOneDevice);
    if (keyword == "iostatus") return IoStatus(rest);
    if (keyword == "start") return Start(rest);
    throw Malformed{"unknown statement"};
  }

  void Include(std::string_view path, int depth) {
    if (path.empty()) throw Malformed{"expected a file name after @"};
    if (depth >= kMaxIncludeDepth) throw Malformed{"files included too deeply"};
    const std::string name(path);
    std::optional<std::string> text;
    try {
      text = FReadFile(name);
    } catch (const EPlainFileError& error) {
      throw Malformed{"cannot read the file " + name + ": " + error.Words()};
    } catch (const std::bad_alloc&) {
      throw Malformed{"cannot read the file " + name + ": it is larger than the memory holds"};
    }
    if (!text) throw Malformed{"cannot read the file " + name};
    // The nested statements are views into `text`, which must live until this returns.
    Statements(*text, depth + 1, name);
  }

  void Device(std::string_view rest) {
    if (rest.empty()) throw Malformed{"expected: device I [product=HHHH] [name=TEXT]"};
    const auto index = ParseInRange(NextWord(rest), "the device index", 0, kDeviceSlots - 1);
    DeviceEntry entry;
    if (rest.starts_with("product=")) {
      std::string_view hex = NextWord(rest).substr(8);
      std::uint32_t product = 0;
      const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), product, 16);
      // Eight digits fill the 32 bits, so the value cannot overflow. The digits stand without
      // "0x", which would stop the reading at the x.
      if (hex.empty() || hex.size() > 8 || ec != std::errc{} || end != hex.data() + hex.size())
        throw Malformed{"product= must be 1 to 8 hexadecimal digits"};
      entry.product = product;
    }
    // The name is the rest of the statement, spaces included, so product= has to come first: after
    // name= it would become part of the name.
    if (rest.starts_with("name=")) {
      entry.name = std::string(rest.substr(5));
    } else if (!rest.empty()) {
      throw Malformed{"expected product=HHHH or name=TEXT"};
    }
    // The first declaration drops the default device at index 0, and later ones add to the set:
    // "device 2" and "device 5" leave just those two.
    if (!FDeclaredDevices) FConfig.devices = {};
    FDeclaredDevices = true;
    FConfig.devices[index] = std::move(entry);
  }

  void NoDevice(std::string_view rest) {
    if (!rest.empty()) throw Malformed{"nodevice takes nothing"};
    // Devices declared earlier go as well; those declared after this still count.
    FConfig.devices = {};
    FDeclaredDevices = true;
  }

  static Setter Rate(std::string_view rest) {
    const auto words = Words(rest);
    ExpectCount(words, 1, 1, "rate R or rate max");
    // The rate itself stays: "rate 5000" and then "rate max" leave it at 5000.
    if (words[0] == "max") return [](DeviceSettings& s) { s.paced = false; };
    const std::uint32_t rate = ParseInRange(words[0], "the rate", 1, kMaxRate, ", or max");
    return [rate](DeviceSettings& s) {
      s.rate = rate;
      s.paced = true;
    };
  }

  static Setter Chunk(std::string_view rest) {
    const auto words = Words(rest);
    ExpectCount(words, 1, 1, "chunk N");
    const std::uint32_t chunk = ParseInRange(words[0], "the chunk", 1, kMaxChunk);
    return [chunk](DeviceSettings& s) { s.chunk = chunk; };
  }

  static Setter Replay(std::string_view rest) {
    if (rest.empty()) throw Malformed{"expected replay PATH"};
    // The path is everything after the keyword, spaces included, and is copied because the setter
    // outlives the view. The file is not opened here.
    return [path = std::string(rest)](DeviceSettings& s) { s.replayPath = path; };
  }

  static Setter SignalOf(int channel, std::string_view rest) {
    const Signal signal = ParseSignal(channel, Words(rest));
    return [channel, signal](DeviceSettings& s) { s.signals[channel] = signal; };
  }

  static Signal ParseSignal(int channel, const std::vector<std::string_view>& words) {
    constexpr std::string_view kShapes = "expected sine, triangle, square, sawtooth, noise or dc";
    if (words.empty()) throw Malformed{std::string(kShapes)};
    const std::string_view shape = words[0];
    if (shape == "sine") {
      ExpectCount(words, 3, 4, "sine AMPLITUDE HZ [OFFSET]");
      const double hz = ParseVolts(words[2], "HZ");
      if (hz < 0) throw Malformed{"HZ must not be negative"};
      return Sine{ParseVolts(words[1], "AMPLITUDE"), hz, words.size() == 4 ? ParseVolts(words[3], "OFFSET") : 0};
    }
    if (shape == "triangle" || shape == "square" || shape == "sawtooth") {
      ExpectCount(words, 4, 4, std::string(shape) + " LOW HIGH HZ");
      const double low = ParseVolts(words[1], "LOW"), high = ParseVolts(words[2], "HIGH");
      const double hz = ParseVolts(words[3], "HZ");
      // A sine may have 0 HZ, but these three shapes may not.
      if (!(hz > 0)) throw Malformed{"HZ must be above 0"};
      if (shape == "triangle") return Triangle{low, high, hz};
      if (shape == "square") return Square{low, high, hz};
      return Sawtooth{low, high, hz};
    }
    if (shape == "noise") {
      // The words are told apart by place alone, so a seed needs an offset before it: "noise 0.1
      // 7" has offset 7 and the channel number as its seed.
      ExpectCount(words, 2, 4, "noise AMPLITUDE [OFFSET] [SEED]");
      // Unseeded, the two channels get different noise.
      return Noise{ParseVolts(words[1], "AMPLITUDE"), words.size() >= 3 ? ParseVolts(words[2], "OFFSET") : 0,
                   words.size() == 4 ? ParseSeed(words[3]) : static_cast<std::uint64_t>(channel)};
    }
    if (shape == "dc") {
      ExpectCount(words, 2, 2, "dc VOLTS");
      return Dc{ParseVolts(words[1], "VOLTS")};
    }
    throw Malformed{std::string(kShapes)};
  }

  static Setter Fail(std::string_view rest, bool forOneDevice) {
    const auto words = Words(rest);
    ExpectCount(words, 2, 2, "fail FUNCTION STATUS");
    const auto name = std::find(kFunctionNames.begin(), kFunctionNames.end(), words[0]);
    if (name == kFunctionNames.end()) throw Malformed{"unknown library function"};
    // The place of the name is the enum's value, so kFunctionNames and Function must keep the same
    // order: "ADC_SetConfig" is at 3, as is Function::SetConfig.
    const auto function = static_cast<Function>(name - kFunctionNames.begin());
    if (function == Function::GetDevices && forOneDevice) throw Malformed{"GetDevices is for every device"};
    const std::uint32_t value = ParseUnsigned(words[1], "STATUS");
    // For GetDevices the value is a mask, where 0 means no devices, so there it is allowed.
    if (value == 0 && function != Function::GetDevices) throw Malformed{"STATUS must not be 0"};
    return [function, value](DeviceSettings& s) { s.failures[static_cast<std::size_t>(function)] = value; };
  }

  static Setter IoStatus(std::string_view rest) {
    const auto words = Words(rest);
    ExpectCount(words, 1, 1, "iostatus N");
    const std::uint32_t status = ParseUnsigned(words[0], "N");
    return [status](DeviceSettings& s) { s.ioStatus = status; };
  }

  static Setter Start(std::string_view rest) {
    const auto words = Words(rest);
    ExpectCount(words, 1, 1, "start TICKS");
    const std::uint32_t ticks = ParseUnsigned(words[0], "TICKS");
    return [ticks](DeviceSettings& s) { s.startTicks = ticks; };
  }

  // A reference, so the reader must outlive the parser; ParseConfiguration() keeps the parser only
  // for its own call.
  const FileReader& FReadFile;
  Configuration FConfig;
  // Shared by the main text and its includes, so the default device is dropped only once.
  bool FDeclaredDevices = false;
};

}  // namespace

// Only faults tied to a statement are returned; other exceptions, such as want of memory while
// parsing, reach the caller. After a fault nothing of the half-filled configuration is handed out.
std::variant<Configuration, ConfigurationError> ParseConfiguration(std::string_view text, const FileReader& readFile) {
  Parser parser(readFile);
  try {
    parser.Statements(text, 0, {});
  } catch (const NestedError& nested) {
    return nested.error;
  }
  return std::move(parser.Result());
}

std::string ReadWholeFile(const std::string& path) {
  // Opening a FIFO would wait for a writer, and reading one for its data,
  // for ever: only a regular file is read.
  const TPlainFile file = TPlainFile::OpenRegular(path);
  std::string contents(file.Size(), '\0');
  // Size() tells only what the file held at that moment. If fewer bytes are read, the zeros left
  // at the end are cut off, so the next read goes on from the right offset.
  contents.resize(file.PRead(contents.data(), contents.size(), 0));
  // Grown meanwhile: the rest too.
  char block[1 << 16];
  while (const std::size_t got = file.PRead(block, sizeof block, contents.size())) contents.append(block, got);
  return contents;
}

}  // namespace simulator
