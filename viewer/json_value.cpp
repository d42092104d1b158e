/*
 * Parses JSON text by recursive descent. ParseJson makes a reader for one text; Value picks the
 * method by the first byte, and Object and Array call Value again one level deeper. They move one
 * shared position, and the first failure is passed straight up to Document, which adds the byte
 * reached. Lookups in the finished tree yield a null value or none on a mismatch, so they can be
 * chained.
 */
#include "viewer/json_value.h"

#include <charconv>
#include <cstdint>

namespace {

// The outermost value has depth 0, so one inside 64 containers is still read and one inside 65
// fails, which bounds the recursion.
constexpr int kDeepest = 64;

class TJsonReader {
 public:
  explicit TJsonReader(std::string_view text) : FText(text) {}

  std::optional<TJsonValue> Document(std::string& problem) {
    TJsonValue value;
    if (Value(value, 0)) {
      Space();
      if (FAt == FText.size()) return value;
      FProblem = "text after the value";
    }
    problem = FProblem + " at byte " + std::to_string(FAt);
    return std::nullopt;
  }

 private:
  bool Fail(const char* what) {
    FProblem = what;
    return false;
  }
  void Space() {
    while (FAt < FText.size() && (FText[FAt] == ' ' || FText[FAt] == '\n' || FText[FAt] == '\r' || FText[FAt] == '\t'))
      ++FAt;
  }
  bool Take(char c) {
    Space();
    if (FAt >= FText.size() || FText[FAt] != c) return false;
    ++FAt;
    return true;
  }
  // Leaves what follows to the caller: of "nullx" the x remains, and Document rejects it as text
  // after the value.
  bool Word(std::string_view word) {
    if (FText.substr(FAt, word.size()) != word) return false;
    FAt += word.size();
    return true;
  }

  bool Value(TJsonValue& value, int depth) {
    if (depth > kDeepest) return Fail("nested too deep");
    Space();
    if (FAt >= FText.size()) return Fail("no value");
    switch (FText[FAt]) {
      case '{': return Object(value, depth);
      case '[': return Array(value, depth);
      case '"': value.Kind = TJsonValue::TKind::String; return String(value.Text);
      default: break;
    }
    // Sets nothing, so `value` must come in fresh, with its default kind Null; every caller passes
    // a new one.
    if (Word("null")) return true;
    if (Word("true") || Word("false")) {
      value.Kind = TJsonValue::TKind::Bool;
      // The last two bytes taken tell the words apart: "ue" ends true, "se" ends false.
      value.Bool = FText[FAt - 1] == 'e' && FText[FAt - 2] == 'u';
      return true;
    }
    return Number(value);
  }

  bool Number(TJsonValue& value) {
    const std::size_t start = FAt;
    if (FAt < FText.size() && FText[FAt] == '-') ++FAt;
    const std::size_t digits = FAt;
    while (FAt < FText.size() && FText[FAt] >= '0' && FText[FAt] <= '9') ++FAt;
    if (FAt == digits || (FText[digits] == '0' && FAt - digits > 1)) return Fail("no value");
    // Digits advances FAt itself through the reference ++FAt yields: in "1.25" it goes from 2 to
    // 4.
    if (FAt < FText.size() && FText[FAt] == '.' && !Digits(++FAt)) return Fail("no digits after the point");
    if (FAt < FText.size() && (FText[FAt] == 'e' || FText[FAt] == 'E')) {
      ++FAt;
      if (FAt < FText.size() && (FText[FAt] == '+' || FText[FAt] == '-')) ++FAt;
      if (!Digits(FAt)) return Fail("no digits in the exponent");
    }
    value.Kind = TJsonValue::TKind::Number;
    value.Text = std::string(FText.substr(start, FAt - start));
    std::from_chars(value.Text.data(), value.Text.data() + value.Text.size(), value.Number);
    return true;
  }
  bool Digits(std::size_t& at) {
    const std::size_t start = at;
    while (at < FText.size() && FText[at] >= '0' && FText[at] <= '9') ++at;
    return at > start;
  }

  bool String(std::string& out) {
    ++FAt;  // the opening quote
    while (FAt < FText.size() && FText[FAt] != '"') {
      const char c = FText[FAt++];
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
      // refused here.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out += c;
      } else if (!Escape(out)) {
        return false;
      }
    }
    if (FAt >= FText.size()) return Fail("unended string");
    ++FAt;
    return true;
  }
  bool Escape(std::string& out) {
    if (FAt >= FText.size()) return Fail("unended string");
    const char e = FText[FAt++];
    const std::string_view simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
    if (const std::size_t at = simple.find(e); at != std::string_view::npos) {
      out += meaning[at];
      return true;
    }
    if (e != 'u') return Fail("unknown escape");
    unsigned code = 0;
    // All four bytes must be hex digits: in "12G4" from_chars stops after two, and the pointers
    // differ.
    if (FAt + 4 > FText.size() || std::from_chars(&FText[FAt], &FText[FAt] + 4, code, 16).ptr != &FText[FAt] + 4)
      return Fail("bad \\u escape");
    FAt += 4;
    if (code >= 0xD800 && code < 0xE000) return Fail("a surrogate escape");  // not written by this program
    AppendUtf8(out, code);
    return true;
  }
  // Three bytes are enough, as four hex digits reach at most 0xFFFF: 0x20AC becomes E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Object(TJsonValue& value, int depth) {
    ++FAt;
    value.Kind = TJsonValue::TKind::Object;
    // Only here may the brace close at once; after a comma a name is required, so {"a":1,} fails.
    if (Take('}')) return true;
    do {
      Space();
      std::string name;
      if (FAt >= FText.size() || FText[FAt] != '"') return Fail("expected a member's name");
      if (!String(name)) return false;
      if (!Take(':')) return Fail("expected ':'");
      TJsonValue member;
      if (!Value(member, depth + 1)) return false;
      if (!value.Members.emplace(std::move(name), std::move(member)).second) return Fail("a member twice");
    } while (Take(','));
    return Take('}') || Fail("expected ',' or '}'");
  }
  bool Array(TJsonValue& value, int depth) {
    ++FAt;
    value.Kind = TJsonValue::TKind::Array;
    if (Take(']')) return true;
    do {
      value.Items.emplace_back();
      // Deeper calls add to this item's own Items, never to the list holding it, so the reference
      // stays valid.
      if (!Value(value.Items.back(), depth + 1)) return false;
    } while (Take(','));
    return Take(']') || Fail("expected ',' or ']'");
  }

  std::string_view FText;
  std::size_t FAt = 0;
  std::string FProblem;
};

// operator[] returns a reference, so the null for a missing member has to outlive the call.
const TJsonValue& NullValue() {
  static const TJsonValue null;
  return null;
}

}  // namespace

const TJsonValue& TJsonValue::operator[](std::string_view name) const {
  const auto it = Members.find(name);
  return it == Members.end() ? NullValue() : it->second;
}

std::optional<std::uint64_t> TJsonValue::Unsigned() const {
  std::uint64_t value = 0;
  if (Kind != TKind::Number) return std::nullopt;
  // Reads the number as written: "1.0" and "1e3" stop before the end, "-1" fails on the sign, and
  // 2^64 is out of range.
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (error != std::errc() || end != Text.data() + Text.size()) return std::nullopt;
  return value;
}

std::optional<double> TJsonValue::Real() const {
  return Kind == TKind::Number ? std::optional<double>(Number) : std::nullopt;
}

std::optional<std::string> TJsonValue::String() const {
  return Kind == TKind::String ? std::optional<std::string>(Text) : std::nullopt;
}

std::optional<TJsonValue> ParseJson(std::string_view text, std::string& problem) {
  return TJsonReader(text).Document(problem);
}
