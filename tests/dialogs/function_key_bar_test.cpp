// The function-key bar: keys act on release anywhere in its window, a caption
// of only the key name switches the key off, a click is the key.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "dialogs/function_key_bar.h"

using namespace korvel::ui;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A dialog like the data selection in its processing type 3.
struct Screen {
    QDialog dialog;
    QLineEdit* edit;
    TFunctionKeyBar* keys;
    std::vector<FKey> activated;

    Screen() {
        auto* layout = new QVBoxLayout(&dialog);
        edit = new QLineEdit(&dialog);
        keys = new TFunctionKeyBar(&dialog);
        layout->addWidget(edit);
        layout->addWidget(keys);
        keys->SetCaption(FKey::Esc, U("ESC:ｷｬﾝｾﾙ"));
        for (FKey k : {FKey::F1, FKey::F2, FKey::F3, FKey::F4, FKey::F5, FKey::F6, FKey::F7, FKey::F8})
            keys->SetCaption(k, TFunctionKeyBar::KeyName(k));
        keys->SetCaption(FKey::F12, U("F12:選択"));
        QObject::connect(keys, &TFunctionKeyBar::keyActivated, [this](FKey k) { activated.push_back(k); });
        dialog.show();
        edit->setFocus();
    }
};

}  // namespace

TEST(FunctionKeyBar, ActiveKeysActOnReleaseAndSwitchedOffKeysDoNothing) {
    Screen s;
    EXPECT_TRUE(s.keys->Button(FKey::F12)->isVisible());
    EXPECT_FALSE(s.keys->Button(FKey::F9)->isVisible());  // no caption: no button
    EXPECT_FALSE(s.keys->IsActive(FKey::F2));
    EXPECT_FALSE(s.keys->Button(FKey::F2)->isEnabled());

    // The focus is in the edit field: the keys still reach the bar.
    QTest::keyPress(s.edit, Qt::Key_F12);
    EXPECT_TRUE(s.activated.empty());
    QTest::keyRelease(s.edit, Qt::Key_F12);
    EXPECT_EQ(s.activated, std::vector<FKey>{FKey::F12});

    QTest::keyClick(s.edit, Qt::Key_F2);
    QTest::mouseClick(s.keys->Button(FKey::F2), Qt::LeftButton);
    EXPECT_EQ(s.activated.size(), 1u);

    // ESC is the bar's: the dialog does not close on the press.
    QTest::keyPress(s.edit, Qt::Key_Escape);
    EXPECT_TRUE(s.dialog.isVisible());
    QTest::keyRelease(s.edit, Qt::Key_Escape);
    EXPECT_EQ(s.activated.back(), FKey::Esc);

    QTest::mouseClick(s.keys->Button(FKey::F12), Qt::LeftButton);
    EXPECT_EQ(s.activated.size(), 3u);
    EXPECT_EQ(s.activated.back(), FKey::F12);
}

TEST(FunctionKeyBar, ReleaseWithoutItsPressAndKeysWithoutButtons) {
    Screen s;
    // An Esc that closed a box on its press arrives here as a lone release.
    QTest::keyRelease(s.edit, Qt::Key_Escape);
    EXPECT_TRUE(s.activated.empty());

    // A switched-off key can be switched on again.
    s.keys->SetCaption(FKey::F2, U("F2:コピー"));
    QTest::keyClick(s.edit, Qt::Key_F2);
    EXPECT_EQ(s.activated, std::vector<FKey>{FKey::F2});

    // Without an ESC button the key is the window's again: the dialog closes.
    s.keys->SetCaption(FKey::Esc, QString());
    QTest::keyClick(s.edit, Qt::Key_Escape);
    EXPECT_FALSE(s.dialog.isVisible());
    EXPECT_EQ(s.activated.size(), 1u);
}
