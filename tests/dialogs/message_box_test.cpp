// The shared two-line and list message boxes: texts, button sets and their
// places, the agreement rule, Esc, Ctrl+C, sizes by line count.
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "dialogs/message_box.h"
#include "dialogs/message_box2.h"
#include "tests/dialogs/dialog_driver.h"

using namespace korvel;
using namespace korvel::ui;

namespace {

// Builds a QString from a UTF-8 literal, so the Japanese captions and texts below compare
// correctly against what the widgets hold.
QString U(const char* s) { return QString::fromUtf8(s); }

// Collects the button captions in the order Buttons() returns them. The tests compare these
// against ordered lists, so a changed placement order fails as well as a changed caption.
std::vector<QString> Captions(const TMessageBox2& box) {
    std::vector<QString> out;
    for (QPushButton* b : box.Buttons()) out.push_back(b->text());
    return out;
}

TMessage2InfoRec Lines(int count) {
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kInformation, rec);
    for (int i = 0; i < count; ++i) rec.lines[static_cast<std::size_t>(i)].text = "行" + std::to_string(i + 1);
    return rec;
}

// Clicks the button while the box runs modally; returns Execute's result.
int ClickAndRun(TMessageBox2& box, int buttonIndex) {
    // The button is looked up before Execute starts, because Execute blocks in the box's modal
    // loop until a button or Esc ends it.
    QPushButton* button = box.Buttons().at(static_cast<std::size_t>(buttonIndex));
    // The click is scheduled first. Its timer fires inside Execute's modal loop once this box is
    // the active modal window.
    test::OnModal<TMessageBox2>([button](TMessageBox2*) { QTest::mouseClick(button, Qt::LeftButton); });
    return box.Execute();
}

}  // namespace

// Two buttons sit 10 px either side of the centre. For a box 530 wide, middle is 265, so the first
// button's right() is 254 and the second starts at x 275. Button index 0 must give kOk and index 1
// kCancel.
TEST(MessageBox2, ConfirmationShowsOkAndCancelAroundTheMiddle) {
    for (int button : {0, 1}) {
        TMessage2InfoRec rec;
        PrepareMessage2(msgkind::kConfirmation, rec);
        rec.lines[0].text = "データを削除します。";
        TMessageBox2 box(rec);
        EXPECT_EQ(box.windowTitle(), U("確認"));
        ASSERT_EQ(Captions(box), (std::vector<QString>{U("OK(&O)"), U("ｷｬﾝｾﾙ(&C)")}));
        const int middle = box.width() / 2;
        EXPECT_EQ(box.Buttons()[0]->geometry().right() + 1, middle - 10);
        EXPECT_EQ(box.Buttons()[1]->x(), middle + 10);
        EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(ClickAndRun(box, button), button == 0 ? msgres::kOk : msgres::kCancel);
    }
}

// Only the first three buttons of a mask are shown, in the box's own fixed order rather than the
// order of the OR expression. So Yes|No|Ok|Cancel drops Cancel, and NoToAll is placed before
// YesToAll. clickedResult is the raw value Execute returns for the leftmost button.
TEST(MessageBox2, ButtonSetsShowTheirFirstThreeBits) {
    struct Case {
        std::uint16_t buttons;
        std::vector<QString> captions;
        int clickedResult;  // of the first button
    };
    const Case cases[] = {
        {msgbtn::kYes | msgbtn::kNo | msgbtn::kOk | msgbtn::kCancel, {U("はい(&Y)"), U("いいえ(&N)"), U("OK(&O)")}, 6},
        {msgbtn::kAbort | msgbtn::kRetry | msgbtn::kIgnore, {U("中断(&A)"), U("再試行(&R)"), U("無視(&I)")}, 3},
        {msgbtn::kYesToAll | msgbtn::kNoToAll, {U("すべていいえ"), U("すべてはい")}, 9},
        {msgbtn::kAll, {U("すべて(&A)")}, 8},
    };
    for (const Case& c : cases) {
        TMessage2InfoRec rec = Lines(1);
        rec.buttons = c.buttons;
        TMessageBox2 box(rec);
        ASSERT_EQ(Captions(box), c.captions);
        const auto& b = box.Buttons();
        const int middle = box.width() / 2;
        // With a button of width w, a single button is centred at middle - w/2 (integer division).
        // For three buttons the middle one is centred and its neighbours keep 10 px gaps.
        if (b.size() == 1) {
            EXPECT_EQ(b[0]->x(), middle - b[0]->width() / 2);
        }
        if (b.size() == 2) {
            EXPECT_EQ(b[0]->geometry().right() + 1, middle - 10);
            EXPECT_EQ(b[1]->x(), middle + 10);
        }
        if (b.size() == 3) {
            EXPECT_EQ(b[1]->x(), middle - b[1]->width() / 2);
            EXPECT_EQ(b[0]->geometry().right() + 1 + 10, b[1]->x());
            EXPECT_EQ(b[1]->geometry().right() + 1 + 10, b[2]->x());
        }
        // Every button shares one row.
        for (QPushButton* button : b) EXPECT_EQ(button->y(), b[0]->y());
        EXPECT_EQ(ClickAndRun(box, 0), c.clickedResult);
    }
}

// Neither set has a button that ends the dialog. Clicking Help leaves the box open, and only an
// Esc press followed by its release closes it, with kCancel.
TEST(MessageBox2, WithoutButtonsOrWithHelpOnlyEscCloses) {
    for (std::uint16_t buttons : {std::uint16_t{0}, msgbtn::kHelp}) {
        TMessage2InfoRec rec = Lines(1);
        rec.buttons = buttons;
        TMessageBox2 box(rec);
        test::OnModal<TMessageBox2>([](TMessageBox2* shown) {
            // Help has no result: the box stays.
            for (QPushButton* b : shown->Buttons()) QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_TRUE(shown->isVisible());
            QTest::keyPress(shown, Qt::Key_Escape);
            QTest::keyRelease(shown, Qt::Key_Escape);
        });
        EXPECT_EQ(box.Execute(), msgres::kCancel);
    }
}

// The box closes only on a release whose press it saw. The lone release is ignored, and the press
// alone must not close it either.
TEST(MessageBox2, EscClosesOnReleaseOnlyAfterItsPress) {
    TMessage2InfoRec rec = Lines(2);
    TMessageBox2 box(rec);
    test::OnModal<TMessageBox2>([](TMessageBox2* shown) {
        // The release of an Esc pressed in another window (one that closed on
        // the press) must not close this box as well.
        QTest::keyRelease(shown, Qt::Key_Escape);
        EXPECT_TRUE(shown->isVisible());
        QTest::keyPress(shown, Qt::Key_Escape);
        EXPECT_TRUE(shown->isVisible());
        QTest::keyRelease(shown, Qt::Key_Escape);
    });
    EXPECT_EQ(box.Execute(), msgres::kCancel);
}

// The lines area runs to one empty line below the last line with text. It covers at least two
// lines and at most all ten labels. For {1, 2, 3} the area ends at the top of label index 4. Gaps
// in between don't shorten it, so {1, 6} ends at the top of index 6.
TEST(MessageBox2, HeightFollowsTheNumberOfLines) {
    // Lines (1-based) with text → the line label whose top ends the lines area.
    struct Case {
        std::vector<int> lines;
        int endLine;
    };
    const Case cases[] = {
        {{}, 3}, {{1}, 3}, {{1, 2}, 4}, {{1, 2, 3}, 5}, {{1, 2, 3, 4, 5, 6, 7, 8}, 10},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 11}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 11},
        {{1, 3}, 4},  // one empty line between two is still inside
        {{1, 6}, 7},  // a line after a wider gap is never cut off
    };
    // Taken from the first case, then required of every other one. The height below the lines area
    // must be a constant, so the box grows only with the area.
    int buttonRow = -1;
    for (const Case& c : cases) {
        TMessage2InfoRec rec;
        PrepareMessage2(msgkind::kWarning, rec);
        for (int line : c.lines) rec.lines[static_cast<std::size_t>(line - 1)].text = "注意";
        TMessageBox2 box(rec);
        // There are just ten labels (index 0–9). An endLine of 11 means the area runs to the
        // bottom edge of the last label.
        const int areaEnd = c.endLine <= 10 ? box.LineLabel(c.endLine - 1)->y()
                                            : box.LineLabel(9)->geometry().bottom() + 1;
        EXPECT_EQ(box.LinesArea()->height(), areaEnd) << c.endLine;
        if (!c.lines.empty()) {
            EXPECT_LE(box.LineLabel(c.lines.back() - 1)->geometry().bottom(), box.LinesArea()->height());
        }
        // The button row below the area is the same for every box.
        if (buttonRow < 0) buttonRow = box.height() - areaEnd;
        EXPECT_EQ(box.height() - areaEnd, buttonRow);
        EXPECT_GE(box.Buttons()[0]->y(), areaEnd);
    }
}

// Two short lines give the minimum of 530, which is 500 plus the 30 px margin. A longer line makes
// the width its label's right edge + 1 + 30, and its text is left unchanged.
TEST(MessageBox2, WidthIsThirtyMoreThanTheWidestLineOrFiveHundred) {
    TMessage2InfoRec rec = Lines(2);
    TMessageBox2 narrow(rec);
    EXPECT_EQ(narrow.width(), 530);
    rec.lines[1].text =
        "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。";
    TMessageBox2 wide(rec);
    EXPECT_EQ(wide.width(), wide.LineLabel(1)->geometry().right() + 1 + 30);
    EXPECT_GT(wide.width(), 530);
    EXPECT_EQ(wide.LineLabel(1)->text(), QString::fromStdString(rec.lines[1].text));
}

// A "\n" inside a line is shown as a space, keeping each label on one line. A path of sixty long
// folder names overflows the screen: the box is capped at the available width, the label ends in
// "…", and the full text goes to the tooltip and to Ctrl+C.
TEST(MessageBox2, LinesStayOneLineAndTheBoxKeepsToTheScreen) {
    TMessage2InfoRec rec = Lines(0);
    rec.lines[0].text = "(IBXエラーコード:335544344) I/O error during \"open\" operation\nfor file \"/data/x.fdb\"";
    std::string path = "/";
    for (int i = 0; i < 60; ++i) path += "長いフォルダ名/";
    rec.lines[1].text = "共有データパス: " + path;
    TMessageBox2 box(rec);
    EXPECT_EQ(box.LineLabel(0)->text(),
              U("(IBXエラーコード:335544344) I/O error during \"open\" operation for file \"/data/x.fdb\""));
    // Assumes the box is laid out against the primary screen.
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_LE(box.width(), screenWidth);
    EXPECT_LE(box.LineLabel(1)->geometry().right() + 30, box.width());
    EXPECT_TRUE(box.LineLabel(1)->text().endsWith(U("…")));
    EXPECT_EQ(box.LineLabel(1)->toolTip(), QString::fromStdString(rec.lines[1].text));
    EXPECT_LE(box.Buttons()[0]->geometry().right(), box.width());
    // Cleared first, so the contains check cannot pass on text left by an earlier test.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QString::fromStdString(path)));
}

// In mode 1 the first button follows the tick box, and the box is exactly one tick-box height
// taller than the same box without one. After Execute the box is expected to have written the tick
// state back into the caller's rec.
TEST(MessageBox2, AgreementModeOneEnablesTheFirstButtonOnlyWhileTicked) {
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kConfirmation, rec);
    rec.lines[0].text = "内容を確認しました。";
    rec.agreementMode = 1;
    rec.agreementCaption = "上記の内容に同意する";
    TMessageBox2 box(rec);
    TMessage2InfoRec plain = Lines(1);
    plain.kind = msgkind::kConfirmation;
    TMessageBox2 without(plain);
    ASSERT_NE(box.AgreementBox(), nullptr);
    EXPECT_EQ(box.AgreementBox()->text(), U("上記の内容に同意する"));
    EXPECT_EQ(box.height() - without.height(), box.AgreementBox()->height());
    // The disabled OK ignores the first click. Ticking enables it, unticking disables it again,
    // and a final tick lets the last click end the box with kOk.
    test::OnModal<TMessageBox2>([](TMessageBox2* shown) {
        QPushButton* ok = shown->Buttons()[0];
        EXPECT_FALSE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);  // disabled: nothing
        QTest::mouseClick(shown->AgreementBox(), Qt::LeftButton);
        EXPECT_TRUE(ok->isEnabled());
        QTest::mouseClick(shown->AgreementBox(), Qt::LeftButton);
        EXPECT_FALSE(ok->isEnabled());
        QTest::mouseClick(shown->AgreementBox(), Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(box.Execute(), msgres::kOk);
    EXPECT_EQ(rec.agreementResult, 1);
}

// In mode 2 the tick box starts from agreementResult (1 gives ticked) and the first button stays
// enabled regardless. Unticking and cancelling writes 0 back into rec.
TEST(MessageBox2, OtherAgreementModesAndBlankCaptions) {
    TMessage2InfoRec rec = Lines(1);
    rec.buttons = msgbtn::kOk | msgbtn::kCancel;
    rec.agreementMode = 2;
    rec.agreementCaption = "次回から表示しない";
    rec.agreementResult = 1;
    TMessageBox2 box(rec);
    ASSERT_NE(box.AgreementBox(), nullptr);
    EXPECT_TRUE(box.AgreementBox()->isChecked());
    EXPECT_TRUE(box.Buttons()[0]->isEnabled());
    test::OnModal<TMessageBox2>([](TMessageBox2* shown) {
        QTest::mouseClick(shown->AgreementBox(), Qt::LeftButton);
        QTest::mouseClick(shown->Buttons()[1], Qt::LeftButton);
    });
    EXPECT_EQ(box.Execute(), msgres::kCancel);
    EXPECT_EQ(rec.agreementResult, 0);

    // A caption of only spaces counts as blank. No tick box is made, the caller's record is reset
    // to mode 0, and the first button stays usable.
    TMessage2InfoRec blank = Lines(1);
    blank.agreementMode = 1;
    blank.agreementCaption = "  ";
    TMessageBox2 none(blank);
    EXPECT_EQ(none.AgreementBox(), nullptr);
    EXPECT_EQ(blank.agreementMode, 0);
    EXPECT_TRUE(none.Buttons()[0]->isEnabled());
}

// Ctrl+C writes a dashed rule, the title, another rule, then all ten lines, each ended by CRLF,
// empty ones included.
TEST(MessageBox2, CtrlCCopiesCaptionAndAllTenLines) {
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kInformation, rec);
    rec.lines[0].text = "一行目";
    rec.lines[1].text = "二行目";
    TMessageBox2 box(rec);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    QString expected = U("---------------------------\r\n情報\r\n---------------------------\r\n一行目\r\n二行目\r\n");
    // Two text lines plus these eight empty ones make the ten line endings.
    for (int i = 0; i < 8; ++i) expected += "\r\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

// Stands in as the https handler for QDesktopServices, which calls the slot by its name "Open".
// That is why the class needs Q_OBJECT and the .moc include at the end of this file.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

TEST(MessageBox2, LinesKeepTheirColoursAndLinksOpenAndTurnPurple) {
    TMessage2InfoRec rec = Lines(0);
    rec.lines[0] = {"赤い行", RGBColor(255, 0, 0), ""};
    rec.lines[1] = {"サポート情報", RGBColor(255, 0, 0), "https://example.com/support"};
    rec.lines[2] = {"<b>そのまま</b>", 0, ""};
    TMessageBox2 box(rec);
    EXPECT_EQ(box.LineLabel(0)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QLabel* link = box.LineLabel(1);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(box.LineLabel(2)->textFormat(), Qt::PlainText);

    UrlCatcher catcher;
    // Registered only around the click, so no other test's https open lands in this catcher.
    QDesktopServices::setUrlHandler("https", &catcher, "Open");
    QTest::mouseClick(link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl("https://example.com/support"));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(128, 0, 128));
}

TEST(MessageBox2, PredefinedMessageReplacesTheRecord) {
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kError, rec);
    rec.number = 4113;
    rec.buttons = msgbtn::kYes | msgbtn::kNo;
    rec.lines[5].text = "消える行";
    TMessageBox2 box(rec);
    EXPECT_EQ(box.windowTitle(), U("情報"));
    EXPECT_EQ(Captions(box), std::vector<QString>{U("OK(&O)")});
    EXPECT_EQ(box.LineLabel(0)->text(), U("このデータは、「データの更新」処理を行うことが禁止されています。"));
    EXPECT_TRUE(box.LineLabel(5)->text().isEmpty());
    EXPECT_EQ(box.LinesArea()->height(), box.LineLabel(4)->y());
}

// Kind 1 hides the first button and turns the second into OK with kOk. Kinds 2 and 3 add an
// unticked "同意する" box, but only kind 2 starts with the first button disabled and ties it to the
// tick. Focus always starts on the second button.
TEST(MessageListBox, ButtonsAndTickBoxByKind) {
    struct Case {
        int kind;
        bool firstVisible;
        QString secondCaption;
        bool tickBox;
        bool firstEnabledAtStart;
        int secondResult;
    };
    const Case cases[] = {
        {0, true, U("キャンセル"), false, true, msgres::kCancel},
        {1, false, U("OK"), false, true, msgres::kOk},
        {2, true, U("キャンセル"), true, false, msgres::kCancel},
        {3, true, U("キャンセル"), true, true, msgres::kCancel},
    };
    for (const Case& c : cases) {
        TMessageInfoRec rec;
        PrepareMessageInfo(rec);
        rec.kind = static_cast<std::uint8_t>(c.kind);
        rec.caption = "選択データの状態";
        rec.mainMessage = "このデータは、使用中のため処理が行えません。";
        rec.lines = {"【データフォルダ】", "　/data/001"};
        TMessageBox box(rec);
        EXPECT_EQ(box.windowTitle(), U("選択データの状態"));
        // isVisibleTo is used because the box is not shown yet, so isVisible would be false for
        // every child.
        EXPECT_EQ(box.FirstButton()->isVisibleTo(&box), c.firstVisible) << c.kind;
        EXPECT_EQ(box.SecondButton()->text(), c.secondCaption);
        EXPECT_EQ(box.AgreementBox() != nullptr, c.tickBox);
        if (c.tickBox) {
            EXPECT_EQ(box.AgreementBox()->text(), U("同意する"));
            EXPECT_FALSE(box.AgreementBox()->isChecked());
        }
        EXPECT_EQ(box.FirstButton()->isEnabled(), c.firstEnabledAtStart);
        // c is copied into the closure, so the lambda held by OnModal's timer has its own copy of
        // the case.
        test::OnModal<TMessageBox>([c](TMessageBox* shown) {
            EXPECT_EQ(shown->focusWidget(), shown->SecondButton());
            if (c.kind == 2) {
                QTest::mouseClick(shown->AgreementBox(), Qt::LeftButton);
                EXPECT_TRUE(shown->FirstButton()->isEnabled());
                QTest::mouseClick(shown->AgreementBox(), Qt::LeftButton);
                EXPECT_FALSE(shown->FirstButton()->isEnabled());
            }
            QTest::mouseClick(shown->SecondButton(), Qt::LeftButton);
        });
        EXPECT_EQ(box.Execute(), c.secondResult) << c.kind;
    }
}

// The list joins its entries with "\n", and an empty entry stays as a blank line. The main message
// is red. With no entries the list is hidden and the window shrinks by exactly the list's height.
TEST(MessageListBox, EmptyListIsHiddenAndTheWindowShorter) {
    TMessageInfoRec rec;
    PrepareMessageInfo(rec);
    rec.caption = "選択データの状態";
    rec.mainMessage = "共有データは現在使用されています。";
    rec.lines = {"【データフォルダ】", "　/srv/share/002", "", "【オペレータ】", "　12"};
    TMessageBox withLines(rec);
    EXPECT_EQ(withLines.List()->toPlainText(), U("【データフォルダ】\n　/srv/share/002\n\n【オペレータ】\n　12"));
    EXPECT_TRUE(withLines.List()->isReadOnly());
    EXPECT_EQ(withLines.MainMessage()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    rec.lines.clear();
    TMessageBox without(rec);
    EXPECT_FALSE(without.List()->isVisibleTo(&without));
    EXPECT_EQ(withLines.height() - without.height(), withLines.List()->height());
}

// A "\r" in the main message splits it into lines. Each line, including the empty last list entry,
// ends with CRLF in the copied text.
TEST(MessageListBox, CtrlCCopiesTheWholeText) {
    TMessageInfoRec rec;
    PrepareMessageInfo(rec);
    rec.caption = "選択データの状態";
    rec.mainMessage = "一行目\r二行目";
    rec.lines = {"【データフォルダ】", ""};
    TMessageBox box(rec);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              U("---------------------------\r\n選択データの状態\r\n---------------------------\r\n"
                "一行目\r\n二行目\r\n【データフォルダ】\r\n\r\n"));
}

#include "message_box_test.moc"
