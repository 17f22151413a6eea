// The wizard notebook: Next and Back, their captions, the header and info
// lines, the owner's events.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "dialogs/wizard_notebook.h"

using namespace korvel::ui;

namespace {

// Converts a UTF-8 literal to QString so the Japanese captions compare as text rather than as
// bytes.
QString U(const char* s) { return QString::fromUtf8(s); }

// Every widget except the pages is a child of window, so destroying the fixture destroys them; the
// vectors record the final-state flag each handler received, and allow is what OnNextClicking
// answers.
struct Wizard {
    QWidget window;
    TxWizard* wizard = new TxWizard(&window);
    QPushButton* next = new QPushButton(&window);
    QPushButton* back = new QPushButton(&window);
    QLabel* header = new QLabel(U("見出し"), &window);
    QLabel* info = new QLabel(U("説明"), &window);
    std::vector<bool> clicking;  // final states OnNextClicking saw
    std::vector<bool> clicked;   // final states OnNextClick saw
    int backClicks = 0;
    bool allow = true;

    explicit Wizard(int pages) {
        for (int i = 1; i <= pages; ++i) wizard->AddPage(new QWidget, QString("page%1").arg(i));
        // The handlers are installed before the buttons are attached and the window is shown, so
        // every click a test makes reaches them.
        wizard->OnNextClicking = [this](TxWizard*, bool finalState, bool& allowChange) {
            clicking.push_back(finalState);
            allowChange = allow;
        };
        wizard->OnNextClick = [this](TxWizard*, bool finalState) { clicked.push_back(finalState); };
        wizard->OnBackClick = [this](TxWizard*) { ++backClicks; };
        wizard->SetNextButton(next);
        wizard->SetBackButton(back);
        // Showing the window is needed for the isVisible checks, since a child of a hidden window
        // is never visible, whatever the wizard does with Back.
        window.show();
    }
    void Next() { QTest::mouseClick(next, Qt::LeftButton); }
    void Back() { QTest::mouseClick(back, Qt::LeftButton); }
};

}  // namespace

// With one page the first page is also the last: Next shows the finish caption, reports final
// state true and stays at index 0, and Back still counts one click although it is hidden.
TEST(TxWizard, OnePageFinishesAtOnce) {
    Wizard w(1);
    EXPECT_EQ(w.next->text(), U("完了(&F)"));
    EXPECT_FALSE(w.back->isVisible());
    EXPECT_EQ(w.back->text(), U("< 戻る(&B)"));
    w.Next();
    EXPECT_EQ(w.clicked, std::vector<bool>{true});
    EXPECT_EQ(w.wizard->currentIndex(), 0);
    w.Back();
    EXPECT_FALSE(w.back->isVisible());
    EXPECT_EQ(w.backClicks, 1);
}

TEST(TxWizard, NextAndBackThroughThePages) {
    Wizard w(3);
    // The header list is one entry short, so page 3 keeps the previous header while its info line
    // still changes.
    w.wizard->HeaderCaption = QStringList{U("ようこそ"), U("データの選択")};  // no line for page 3
    w.wizard->InfoCaption = QStringList{U("開始します"), U("選んでください"), U("確認してください")};
    w.wizard->SetLblHeader(w.header);
    w.wizard->SetLblInfo(w.info);
    EXPECT_EQ(w.header->text(), U("ようこそ"));
    EXPECT_EQ(w.next->text(), U("次へ(&N) >"));
    EXPECT_FALSE(w.back->isVisible());

    w.Next();
    EXPECT_EQ(w.wizard->ActivePageName(), "page2");
    EXPECT_EQ(w.header->text(), U("データの選択"));
    EXPECT_TRUE(w.back->isVisible());
    EXPECT_EQ(w.next->text(), U("次へ(&N) >"));

    w.Next();
    EXPECT_EQ(w.wizard->ActivePageName(), "page3");
    EXPECT_EQ(w.header->text(), U("データの選択"));  // kept: the list has no line for it
    EXPECT_EQ(w.info->text(), U("確認してください"));
    EXPECT_EQ(w.next->text(), U("完了(&F)"));

    w.Next();  // the last page: only the final state is reported
    EXPECT_EQ(w.wizard->ActivePageName(), "page3");
    // Trace: page1 to page2 and page2 to page3 each report false, and the click on page3 reports
    // true without moving; OnNextClicking receives false on all three clicks.
    EXPECT_EQ(w.clicked, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(w.clicking, (std::vector<bool>{false, false, false}));

    w.Back();
    EXPECT_EQ(w.wizard->ActivePageName(), "page2");
    EXPECT_EQ(w.next->text(), U("次へ(&N) >"));
    EXPECT_EQ(w.info->text(), U("選んでください"));
    EXPECT_TRUE(w.back->isVisible());
    w.Back();
    EXPECT_EQ(w.wizard->ActivePageName(), "page1");
    EXPECT_FALSE(w.back->isVisible());
    EXPECT_EQ(w.backClicks, 2);
}

// The second Next is offered to OnNextClicking (two entries) but refused, so OnNextClick sees only
// the first click and the page, caption and Back button stay as they were.
TEST(TxWizard, RefusedNextChangesNothing) {
    Wizard w(3);
    w.Next();
    w.allow = false;
    w.Next();
    EXPECT_EQ(w.wizard->ActivePageName(), "page2");
    EXPECT_EQ(w.next->text(), U("次へ(&N) >"));
    EXPECT_TRUE(w.back->isVisible());
    EXPECT_EQ(w.clicked, std::vector<bool>{false});
    EXPECT_EQ(w.clicking.size(), 2u);
}

// RemovePage succeeds once and then returns false; the remaining pages keep their names, so two
// Next clicks go page1, page2, page4, which is now the last page and shows the finish caption.
TEST(TxWizard, PagesFoundAndRemovedByName) {
    Wizard w(4);
    EXPECT_TRUE(w.wizard->RemovePage("page3"));
    EXPECT_FALSE(w.wizard->RemovePage("page3"));
    EXPECT_EQ(w.wizard->count(), 3);
    EXPECT_EQ(w.wizard->FindPage("page3"), nullptr);
    ASSERT_NE(w.wizard->FindPage("page4"), nullptr);
    w.Next();
    w.Next();
    EXPECT_EQ(w.wizard->ActivePageName(), "page4");
    EXPECT_EQ(w.next->text(), U("完了(&F)"));
    EXPECT_TRUE(w.wizard->SetActivePage("page1"));
    EXPECT_FALSE(w.wizard->SetActivePage("page9"));
}
