/*
 * Converts between REGEDIT4 text and a list of typed values. Parsing takes the header, then lets
 * NextLine() assemble each line, ParseLine() split off the name and ParseData() choose the type
 * from the form of the data. Formatting picks for each value a form that ParseData() turns back
 * into the same type and bytes. Names and quoted texts are UTF-8 in the file and Windows-1252 in
 * memory, while hexadecimal data is kept byte for byte. An unreadable value line is dropped
 * without failing the rest.
 */
#include "platform/framework/registry_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/text.h"

namespace {

// Folds ASCII letters only; Find(), Set() and Erase() share this rule, so names that differ just
// in case are one value.
bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Reads the quoted text at the start of `rest` ("\\" and "\"" escaped),
/// leaving `rest` after the closing quote. nullopt if it is not one.
std::optional<std::string> TakeQuoted(std::string_view& rest) {
  if (rest.empty() || rest.front() != '"') return std::nullopt;
  std::string text;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '"') {
      // rest moves only on success; after a failure the caller still has the whole text.
      rest.remove_prefix(i + 1);
      return text;
    }
    if (c == '\\') {
      if (++i == rest.size()) return std::nullopt;
      // Whatever follows the backslash is taken literally, so \n yields the letter n, not a line
      // break.
      text += rest[i];
    } else {
      text += c;
    }
  }
  return std::nullopt;
}

/// Hexadecimal number of 1 to maxDigits digits making up all of text.
std::optional<std::uint32_t> ParseHex(std::string_view text, std::size_t maxDigits) {
  // Leading zeros count towards maxDigits. Callers pass at most 8, so the value cannot overflow 32
  // bits.
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

/// "01,02,ff" (possibly empty) as bytes.
std::optional<std::string> ParseHexBytes(std::string_view text) {
  std::string bytes;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const auto byte = ParseHex(item, 2);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // A comma must be followed by another byte: "01," is refused here, and "01,,02" fails in
    // ParseHex() on its empty item.
    if (text.empty()) return std::nullopt;
  }
  return bytes;
}

// The carriage return is trimmed at the end, so files with CRLF line breaks read the same.
std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::optional<TRegistryValue> ParseData(std::string name, std::string_view data) {
  TRegistryValue value{std::move(name), REG_NONE, {}};
  if (!data.empty() && data.front() == '"') {
    auto text = TakeQuoted(data);
    // Only blanks may follow the closing quote; anything else makes the line unreadable.
    if (!text || !TrimSpace(data).empty()) return std::nullopt;
    value.Type = REG_SZ;
    value.Data = StringData(Utf8ToCp1252(*text));
    return value;
  }
  if (data.starts_with("dword:")) {
    const auto number = ParseHex(data.substr(6), 8);
    if (!number) return std::nullopt;
    value.Type = REG_DWORD;
    value.Data = DwordData(*number);
    return value;
  }
  std::string_view bytes;
  if (data.starts_with("hex:")) {
    value.Type = REG_BINARY;
    bytes = data.substr(4);
  } else if (data.starts_with("hex(")) {
    // In "hex(2):00" the closing bracket is at 5, so the type is the one digit from 4 and the
    // bytes start at 7.
    const std::size_t close = data.find("):");
    if (close == std::string_view::npos) return std::nullopt;
    const auto type = ParseHex(data.substr(4, close - 4), 8);
    if (!type) return std::nullopt;
    value.Type = *type;
    bytes = data.substr(close + 2);
  } else {
    return std::nullopt;
  }
  // Blanks between the bytes are allowed, but ParseHexBytes() accepts none, so they are taken out
  // first.
  std::string compact;
  for (char c : bytes) {
    if (c != ' ' && c != '\t') compact += c;
  }
  auto parsed = ParseHexBytes(compact);
  if (!parsed) return std::nullopt;
  value.Data = std::move(*parsed);
  return value;
}

/// One value line; nullopt for a line that cannot be read.
std::optional<TRegistryValue> ParseLine(std::string_view line) {
  std::string name;
  // "@" stands for the value with the empty name, so name stays empty.
  if (line.starts_with("@")) {
    line.remove_prefix(1);
  } else {
    auto quoted = TakeQuoted(line);
    if (!quoted) return std::nullopt;
    name = Utf8ToCp1252(*quoted);
  }
  line = TrimSpace(line);
  if (line.empty() || line.front() != '=') return std::nullopt;
  line = TrimSpace(line.substr(1));
  return ParseData(std::move(name), line);
}

/// The next line of text (without its line break), joining lines that end
/// in a backslash with the next one, as long hexadecimal values are written.
std::string NextLine(std::string_view& text) {
  std::string line;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Each piece is trimmed before joining, so the indentation of a continued line vanishes and a
    // backslash before a carriage return is still seen.
    line += TrimSpace(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Only a hexadecimal value goes on; a text that ends in a backslash is
    // simply unterminated and must not swallow the next value.
    if (!line.ends_with('\\') || line.find("hex") == std::string::npos) break;
    // Drops the joining backslash: "hex:01,\" followed by "  02" becomes "hex:01,02".
    line.pop_back();
  }
  return line;
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

/// Data that reads back as the same REG_SZ from a quoted text: one zero byte
/// at the end and no other zero byte or line break.
bool IsPlainString(const TRegistryValue& value) {
  if (value.Type != REG_SZ || value.Data.empty() || value.Data.back() != '\0') return false;
  const std::string_view text(value.Data.data(), value.Data.size() - 1);
  return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

}  // namespace

const TRegistryValue* TRegistryValues::Find(std::string_view name) const {
  for (const TRegistryValue& value : FValues) {
    // The pointer leads into FValues, so a later Set() or Erase() may invalidate it.
    if (SameName(value.Name, name)) return &value;
  }
  return nullptr;
}

void TRegistryValues::Set(TRegistryValue value) {
  for (TRegistryValue& existing : FValues) {
    if (SameName(existing.Name, value.Name)) {
      // The existing value keeps its place and the spelling of its name; only type and data
      // change.
      existing.Type = value.Type;
      existing.Data = std::move(value.Data);
      return;
    }
  }
  FValues.push_back(std::move(value));
}

bool TRegistryValues::Erase(std::string_view name) {
  return std::erase_if(FValues, [name](const TRegistryValue& value) { return SameName(value.Name, name); }) > 0;
}

std::optional<TRegistryValues> ParseRegistryFile(std::string_view text) {
  // Skips a UTF-8 byte order mark, which would otherwise make the header comparison fail.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The header is required, so empty text is no registry file, while the header alone is a valid
  // key without values.
  if (NextLine(text) != "REGEDIT4") return std::nullopt;
  TRegistryValues values;
  while (!text.empty()) {
    const std::string line = NextLine(text);
    // Skips blank lines, comments and section headings; a heading's key name is not compared with
    // anything.
    if (line.empty() || line.front() == ';' || line.front() == '[') continue;
    // Set() lets the last of several lines with the same name win.
    if (auto value = ParseLine(line)) values.Set(std::move(*value));
  }
  return values;
}

std::string FormatRegistryFile(const TRegistryValues& values) {
  std::string out = "REGEDIT4\n";
  for (const TRegistryValue& value : values.Values()) {
    if (value.Name.empty()) {
      out += '@';
    } else {
      AppendQuoted(out, Cp1252ToUtf8(value.Name));
    }
    out += '=';
    // A REG_DWORD of any other length goes to the hexadecimal form below, which keeps its exact
    // bytes.
    if (value.Type == REG_DWORD && value.Data.size() == 4) {
      std::uint32_t number = 0;
      // Starts at the highest byte because the data is little-endian: 2C 01 00 00 is written as
      // dword:0000012c.
      for (int i = 3; i >= 0; --i)
        number = number << 8 | static_cast<unsigned char>(value.Data[static_cast<std::size_t>(i)]);
      char text[16];
      std::snprintf(text, sizeof text, "dword:%08x", number);
      out += text;
    } else if (IsPlainString(value)) {
      // The closing zero byte is left out here; ParseData() adds it again through StringData().
      AppendQuoted(out, Cp1252ToUtf8(std::string_view(value.Data.data(), value.Data.size() - 1)));
    } else {
      char text[24];
      // Carries the type number and raw bytes, so any value reads back unchanged. Empty data
      // leaves nothing after the colon and reads back as empty.
      std::snprintf(text, sizeof text, "hex(%x):", value.Type);
      out += text;
      for (std::size_t i = 0; i < value.Data.size(); ++i) {
        std::snprintf(text, sizeof text, i == 0 ? "%02x" : ",%02x", static_cast<unsigned char>(value.Data[i]));
        out += text;
      }
    }
    out += '\n';
  }
  return out;
}

bool CanStoreValueName(std::string_view name) {
  // A line break in a name would split its line in the file. The explicit length 3 keeps the
  // leading zero byte in the set.
  return name.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

std::string DwordData(std::uint32_t value) {
  std::string data(4, '\0');
  // Lowest byte first, whatever the machine's byte order: 300 (0x12C) becomes 2C 01 00 00.
  for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  return data;
}

std::string StringData(std::string_view text) {
  std::string data(text);
  // The stored text includes its closing zero byte; IsPlainString() requires it before choosing
  // the quoted form.
  data += '\0';
  return data;
}
