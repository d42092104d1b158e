#include "platform/qt/qt_style.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>

#include "platform/os/text.h"

// ---- TQtStyle ----

TQtStyle::TQtStyle() : QProxyStyle() {}

int TQtStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
    case PM_IndicatorWidth:
    case PM_IndicatorHeight: return 13;
    case PM_RadioButtonLabelSpacing:
    case PM_CheckBoxLabelSpacing: return 3;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int TQtStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  if (hint == SH_UnderlineShortcut) return 1;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// ---- Fonts ----

namespace {

// Wine ships fonts with the metrics of the Windows ones; Debian's fonts-wine
// puts them where fontconfig does not look.
const char* const kWineFontFolders[] = {"/usr/share/wine/fonts", "/usr/local/share/wine/fonts"};
const char* const kWineFontFiles[] = {"tahoma.ttf", "tahomabd.ttf"};

bool FamilyInstalled(const QString& family) { return QFontDatabase::families().contains(family, Qt::CaseInsensitive); }

}  // namespace

void LoadModelFonts() {
  if (FamilyInstalled(QStringLiteral("Tahoma"))) return;
  for (const char* folder : kWineFontFolders) {
    bool loaded = false;
    for (const char* file : kWineFontFiles) {
      const QString path = QString::fromUtf8(folder) + '/' + QString::fromUtf8(file);
      if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) loaded = true;
    }
    if (loaded) return;
  }
}

QFont QtFont(const TFont& font, int pixelsPerInch) {
  const QString family = FromModelText(font.Name);
  QFont qfont;
  if (FamilyInstalled(family)) {
    qfont.setFamily(family);
  } else {
    // Close to Tahoma's narrow letters, so that captions fit their controls.
    qfont.setFamily(QStringLiteral("DejaVu Sans"));
    qfont.setStyleHint(QFont::SansSerif);
    qfont.setStretch(QFont::Condensed);
  }
  // A negative height is the character height without internal leading,
  // which is what a pixel size is.
  int pixels =
      font.Height != 0 ? (font.Height < 0 ? -font.Height : font.Height) : (font.Size * pixelsPerInch + 36) / 72;
  qfont.setPixelSize(pixels > 0 ? pixels : 11);
  qfont.setBold((font.Style & fsBold) != 0);
  qfont.setItalic((font.Style & fsItalic) != 0);
  qfont.setUnderline((font.Style & fsUnderline) != 0);
  qfont.setStrikeOut((font.Style & fsStrikeOut) != 0);
  return qfont;
}

// ---- Colours ----

QColor QtColor(TColor color, const QPalette& palette) {
  if (!IsSystemColor(color)) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
  }
  // The Windows system colour numbers the palette has a role for.
  switch (color & 0xFF) {
    case 5: return palette.color(QPalette::Base);                       // window
    case 8: return palette.color(QPalette::WindowText);                 // window text
    case 13: return palette.color(QPalette::Highlight);                 // highlight
    case 14: return palette.color(QPalette::HighlightedText);           // highlight text
    case 15: return palette.color(QPalette::Button);                    // button face
    case 16: return palette.color(QPalette::Dark);                      // button shadow
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);  // grey text
    case 18: return palette.color(QPalette::ButtonText);                // button text
    case 20: return palette.color(QPalette::Light);                     // button highlight
    case 21: return palette.color(QPalette::Shadow);                    // 3-D dark shadow
    case 22: return palette.color(QPalette::Midlight);                  // 3-D light
    case 23: return palette.color(QPalette::ToolTipText);               // info text
    case 24: return palette.color(QPalette::ToolTipBase);               // info background
    default: return palette.color(QPalette::Window);
  }
}

// ---- Text ----

QString FromModelText(const std::string& text) { return QString::fromStdString(Cp1252ToUtf8(text)); }

std::string ToModelText(const QString& text) { return Utf8ToCp1252(text.toStdString()); }

QString WithoutAccelerator(const std::string& caption) {
  std::string shown;
  shown.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // "&&" is a plain "&"; a single "&" only marks the next letter.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return FromModelText(shown);
}
