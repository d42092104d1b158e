/*
 * Parses JSON text by recursive descent into a tree of TValue nodes, and throws at the first thing
 * it does not accept. Parse runs a TReader over the text: Value looks at the next character and
 * hands over to Object, Array or String, which call back into Value for nested content. They share
 * one position, FAt, which only moves forward, so a reader serves for a single document. The tree
 * copies its strings and may outlive the text.
 */
#pragma once
// A strict little JSON reader for tests: a run record must be JSON that any
// reader takes, and its members are checked by path.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testjson {

struct TValue {
  enum class TKind { Null, Bool, Number, String, Array, Object } Kind = TKind::Null;
  bool Bool = false;
  std::string Text;  // a number as written, or a string's UTF-8
  std::vector<TValue> Items;
  std::map<std::string, TValue> Members;

  bool IsNull() const { return Kind == TKind::Null; }
  /// The member `name`; throws when there is none.
  const TValue& operator[](const std::string& name) const {
    const auto it = Members.find(name);
    if (Kind != TKind::Object || it == Members.end()) throw std::runtime_error("no member " + name);
    return it->second;
  }
  const TValue& operator[](std::size_t index) const { return Items.at(index); }
  double Number() const { return std::stod(Text); }
  // Converted from the digits as written, not by way of a double, which would round integers above
  // 2^53.
  unsigned long long Unsigned() const { return std::stoull(Text); }
};

class TReader {
 public:
  explicit TReader(std::string_view text) : FText(text) {}

  /// The whole text as one value; throws std::runtime_error where it is no JSON.
  TValue Document() {
    TValue value = Value();
    Space();
    if (FAt != FText.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(FAt));
  }
  void Space() {
    while (FAt < FText.size() && (FText[FAt] == ' ' || FText[FAt] == '\n' || FText[FAt] == '\r' || FText[FAt] == '\t'))
      ++FAt;
  }
  // Skips white space before it compares, so FAt may have moved even when the answer is false.
  bool Take(char c) {
    Space();
    if (FAt < FText.size() && FText[FAt] == c) {
      ++FAt;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected ") + c);
  }
  bool Word(std::string_view word) {
    if (FText.substr(FAt, word.size()) != word) return false;
    FAt += word.size();
    return true;
  }
  TValue Value() {
    Space();
    TValue value;
    if (FAt >= FText.size()) Fail("no value");
    const char c = FText[FAt];
    if (c == '{') return Object();
    if (c == '[') return Array();
    if (c == '"') {
      value.Kind = TValue::TKind::String;
      value.Text = String();
    } else if (Word("null")) {
    } else if (Word("true") || Word("false")) {
      value.Kind = TValue::TKind::Bool;
      // Word has already moved FAt past the literal, so the two characters before it decide:
      // "true" ends in "ue", "false" in "se".
      value.Bool = FText[FAt - 1] == 'e' && FText[FAt - 2] == 'u';
    } else {
      value.Kind = TValue::TKind::Number;
      const std::size_t start = FAt;
      while (FAt < FText.size() && std::string_view("-+.eE0123456789").find(FText[FAt]) != std::string_view::npos)
        ++FAt;
      // Whatever is no other kind of value ends up here, so a stray character such as the ']' in
      // "[1,]" is reported as a missing value.
      if (FAt == start) Fail("no value");
      value.Text = std::string(FText.substr(start, FAt - start));
    }
    return value;
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (FAt < FText.size() && FText[FAt] != '"') {
      const char c = FText[FAt++];
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (FAt >= FText.size()) Fail("cut escape");
      const char e = FText[FAt++];
      if (e == 'u') {
        const unsigned code = static_cast<unsigned>(std::stoul(std::string(FText.substr(FAt, 4)), nullptr, 16));
        FAt += 4;
        if (code >= 0x80) Fail("test reader takes ASCII \\u escapes only");
        out += static_cast<char>(code);
      } else if (std::string_view("\"\\/").find(e) != std::string_view::npos) {
        out += e;
      } else if (e == 'n') {
        out += '\n';
      } else {
        Fail("unknown escape");
      }
    }
    // The loop also stops at the end of the text, and then this reports the unclosed string.
    Expect('"');
    return out;
  }
  TValue Object() {
    Expect('{');
    TValue value;
    value.Kind = TValue::TKind::Object;
    if (Take('}')) return value;
    // A comma must be followed by another member, so {"a":1,} fails at the '}' where a quote is
    // expected.
    do {
      Space();
      std::string name = String();
      Expect(':');
      // `name` is copied into the map, not moved, as the error message still needs it.
      if (!value.Members.emplace(name, Value()).second) Fail("member " + name + " twice");
    } while (Take(','));
    Expect('}');
    return value;
  }
  TValue Array() {
    Expect('[');
    TValue value;
    value.Kind = TValue::TKind::Array;
    if (Take(']')) return value;
    do value.Items.push_back(Value());
    while (Take(','));
    Expect(']');
    return value;
  }

  std::string_view FText;
  std::size_t FAt = 0;
};

inline TValue Parse(std::string_view text) { return TReader(text).Document(); }

}  // namespace testjson
