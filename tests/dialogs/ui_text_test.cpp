// The shared window basics: message line breaks, Windows colour values and
// the Japanese fonts that stand in for the Windows ones.
#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "common/message_records.h"
#include "dialogs/ui_text.h"

using namespace korvel;

TEST(UiText, MessageLineBreaksAndColourValues) {
    EXPECT_EQ(ui::Text("一行目\r二行目\r\n三行目"), QString::fromUtf8("一行目\n二行目\n三行目"));
    EXPECT_EQ(ui::FromColorRef(RGBColor(255, 0, 0)), QColor(255, 0, 0));
    EXPECT_EQ(ui::FromColorRef(RGBColor(0, 64, 128)), QColor(0, 64, 128));
    EXPECT_EQ(ui::FromColorRef(16756608), QColor(128, 175, 255));
}

TEST(UiText, JapaneseFontsByPixelHeight) {
    QFont p = ui::ProportionalFont(13);
    QFontInfo pi(p);
    EXPECT_TRUE(pi.family().contains("Noto Sans CJK JP")) << pi.family().toStdString();
    EXPECT_EQ(pi.pixelSize(), 13);
    QFont f = ui::FixedFont(12);
    QFontInfo fi(f);
    EXPECT_TRUE(fi.family().contains("Noto Sans Mono CJK JP")) << fi.family().toStdString();
    // Every glyph the messages use is present, the rare ones included.
    QFontMetrics m(p);
    for (QChar c : QString::fromUtf8("財務①㈱髙～－ｷｬﾝｾﾙ▲▼"))
        EXPECT_TRUE(m.inFont(c)) << QString(c).toStdString();
}
