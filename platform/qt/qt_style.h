#pragma once
// How the Qt backend's widgets look: the style override, the form's font and
// the model's colours, and text between the model (Windows-1252) and Qt.
//
// Supports: the platform's own style with three small metric changes, the
// model's font by family and pixel height (Tahoma from an installed Wine font
// folder when fontconfig does not list it; a condensed sans otherwise), RGB
// colours and the system colours the program uses.
// Not yet: a font's character set (text is always taken as Windows-1252),
// system colours without a palette role (drawn in the window colour).

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QProxyStyle>
#include <QString>
#include <string>

#include "platform/framework/graphics.h"

/// The platform style with what the fixed 96-dpi layout needs: 13-pixel radio
/// and check indicators 3 pixels from their captions (so that "0-10V" fits a
/// range column of 51 pixels), and accelerators always underlined, so the
/// operator sees them without pressing Alt.
class TQtStyle : public QProxyStyle {
 public:
  TQtStyle();
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
};

/// Makes fonts of the model's names available that fontconfig does not list
/// (Tahoma from Wine's font folder). Once per QApplication.
void LoadModelFonts();

/// The Qt font for a model font laid out at pixelsPerInch: the model's family
/// if installed, else a condensed sans, at the model's character height in
/// pixels, so that the layout is the same at any screen scale.
QFont QtFont(const TFont& font, int pixelsPerInch);

/// An RGB colour as is; a system colour from the palette.
QColor QtColor(TColor color, const QPalette& palette);

QString FromModelText(const std::string& text);
std::string ToModelText(const QString& text);
/// A caption without its accelerator marks, for widgets that show "&" as is.
QString WithoutAccelerator(const std::string& caption);
