/*
 * Converts message text between std::string and QString, builds the program's pixel-sized Japanese
 * fonts and unpacks packed colours.
 */
#include "dialogs/ui_text.h"

#include "common/messages.h"

namespace korvel::ui {

QString Text(const std::string& text) { return QString::fromStdString(ToDisplayLines(text)); }

std::string ToStd(const QString& text) { return text.toStdString(); }

namespace {
QFont ByPixels(const char* family, int pixelHeight, QFont::StyleHint hint) {
    QFont f(QString::fromLatin1(family));
    f.setStyleHint(hint);
    // Sized in pixels, not points.
    f.setPixelSize(pixelHeight);
    return f;
}
}  // namespace

QFont ProportionalFont(int pixelHeight) { return ByPixels("Noto Sans CJK JP", pixelHeight, QFont::SansSerif); }

QFont FixedFont(int pixelHeight) {
    QFont f = ByPixels("Noto Sans Mono CJK JP", pixelHeight, QFont::Monospace);
    f.setFixedPitch(true);
    return f;
}

// The low byte is red, the next is green, the third is blue, and the top byte is ignored:
// 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF.
QColor FromColorRef(unsigned colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

}  // namespace korvel::ui
