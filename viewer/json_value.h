#pragma once
// A JSON value and a strict reader of JSON text (RFC 8259), for the small
// files the program reads back: the run record beside a log.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TJsonValue {
  enum class TKind { Null, Bool, Number, String, Array, Object };
  TKind Kind = TKind::Null;
  bool Bool = false;
  double Number = 0;
  /// A number as written (for whole numbers beyond a double's 2^53), or a
  /// string's UTF-8.
  std::string Text;
  std::vector<TJsonValue> Items;
  std::map<std::string, TJsonValue, std::less<>> Members;

  /// The member `name` of an object; null when it has none (or this is no object).
  const TJsonValue& operator[](std::string_view name) const;
  /// Whole numbers from 0 to 2^64 - 1; none for anything else.
  std::optional<std::uint64_t> Unsigned() const;
  std::optional<double> Real() const;
  std::optional<std::string> String() const;
};

/// The value `text` holds; none, with `problem` saying where, when it is no
/// JSON (or nests deeper than 64).
std::optional<TJsonValue> ParseJson(std::string_view text, std::string& problem);
