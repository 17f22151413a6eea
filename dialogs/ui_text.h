#pragma once
// What every window of the program shares: the program's texts as Qt texts,
// the fonts that stand in for the Windows ones by pixel height, and Windows
// colour values as Qt colours.
#include <string>

#include <QColor>
#include <QFont>
#include <QString>

namespace korvel::ui {

// UTF-8 text with "\r" line breaks (as the messages are written) as a Qt
// text with "\n".
QString Text(const std::string& text);
// "&N" stays the Alt shortcut; a literal "&" must be written "&&" by callers.
std::string ToStd(const QString& text);

// "ＭＳ Ｐゴシック" of the given pixel height: Noto Sans CJK JP.
QFont ProportionalFont(int pixelHeight = 13);
// "ＭＳ ゴシック": Noto Sans Mono CJK JP.
QFont FixedFont(int pixelHeight = 12);

// 0x00BBGGRR as a colour.
QColor FromColorRef(unsigned colorRef);

}  // namespace korvel::ui
