#pragma once
// Colours and fonts as the model keeps them; the drawing backend maps them
// to what its screen offers.

#include <cstdint>
#include <string>

/// An RGB colour 0x00BBGGRR, or a system colour (high byte 0xFF, low byte the
/// system colour's number) that the backend looks up.
using TColor = std::uint32_t;

constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clWindow = 0xFF000005;

constexpr bool IsSystemColor(TColor color) { return (color >> 24) == 0xFF; }

using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

constexpr std::uint8_t DEFAULT_CHARSET = 1;

struct TFont {
  std::string Name = "Tahoma";
  /// In points at PixelsPerInch.
  int Size = 8;
  /// Character height in pixels at PixelsPerInch (negative: without internal leading).
  int Height = -11;
  TColor Color = clWindowText;
  std::uint8_t Charset = DEFAULT_CHARSET;
  TFontStyles Style = 0;
};
