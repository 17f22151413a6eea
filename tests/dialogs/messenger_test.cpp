// The Qt messenger: real boxes with their icon, text and Japanese buttons,
// shown by the GUI thread for work running on a worker thread.
#include <thread>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "dialogs/gui_thread.h"
#include "dialogs/message_box.h"
#include "dialogs/message_box2.h"
#include "dialogs/qt_messenger.h"
#include "dialogs/worker.h"
#include "tests/dialogs/dialog_driver.h"

using namespace korvel;
using namespace korvel::ui;

namespace {
// Builds a QString from a UTF-8 literal for the Japanese captions.
QString U(const char* s) { return QString::fromUtf8(s); }

// Sorted because QMessageBox::buttons() order follows the platform's button layout. The comparison
// then checks only which captions exist.
QStringList Captions(QMessageBox* box) {
    QStringList out;
    for (QAbstractButton* b : box->buttons()) out << b->text();
    out.sort();
    return out;
}
}  // namespace

// Each type maps to a standard icon and each set to Japanese captions. Esc gives the set's escape
// answer: Cancel when present, otherwise No, and for a single button that button's own result. A
// "\r" becomes "\n", and plain-text format keeps "<b>" literal.
TEST(QtMessenger, PlainBoxesHaveTheirIconTextAndButtons) {
    struct Case {
        MsgType type;
        MsgButtons buttons;
        QMessageBox::Icon icon;
        QStringList captions;  // sorted
        MsgResult onEsc;
    };
    const Case cases[] = {
        {MsgType::Error, MsgButtons::Ok, QMessageBox::Critical, {"OK"}, MsgResult::Ok},
        {MsgType::Warning, MsgButtons::OkCancel, QMessageBox::Warning, {"OK", U("キャンセル")}, MsgResult::Cancel},
        {MsgType::Confirmation, MsgButtons::YesNo, QMessageBox::Question, {U("いいえ(&N)"), U("はい(&Y)")}, MsgResult::No},
        {MsgType::Information, MsgButtons::Yes, QMessageBox::Information, {U("はい(&Y)")}, MsgResult::Yes},
        {MsgType::Confirmation, MsgButtons::YesNoCancel, QMessageBox::Question,
         {U("いいえ(&N)"), U("はい(&Y)"), U("キャンセル")}, MsgResult::Cancel},
    };
    for (const Case& c : cases) {
        QtMessenger messenger;
        messenger.SetTitle(U("連動データの作成ウィザード"));
        // Scheduled before Show, because Show blocks in the box until it is answered.
        test::OnModal<QMessageBox>([c](QMessageBox* box) {
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->text(), U("一行目\n<b>二行目</b>\n"));
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->windowTitle(), U("連動データの作成ウィザード"));
            QStringList expected = c.captions;
            expected.sort();
            EXPECT_EQ(Captions(box), expected);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_EQ(messenger.Show(c.type, "一行目\r<b>二行目</b>\r", c.buttons), c.onEsc);
    }
}

// RunInBackground runs the lambda on another thread and hands back its result. The messenger shows
// each box on the GUI thread while that worker waits, which the answering lambda checks with
// OnGuiThread.
TEST(QtMessenger, WorkerThreadWaitsForTheAnswerGivenOnTheGuiThread) {
    QtMessenger messenger;
    // Each box is answered with a click by the GUI thread while the worker waits.
    test::OnModal<QMessageBox>([](QMessageBox* box) {
        EXPECT_TRUE(OnGuiThread());
        QTest::mouseClick(test::ButtonNamed(box, U("いいえ(&N)")), Qt::LeftButton);
    });
    std::thread::id workerId;
    MsgResult plain = RunInBackground([&] {
        workerId = std::this_thread::get_id();
        return messenger.Show(MsgType::Confirmation, "上書きしますか？", MsgButtons::YesNo);
    });
    EXPECT_NE(workerId, std::this_thread::get_id());
    EXPECT_EQ(plain, MsgResult::No);

    test::OnModal<TMessageBox2>([](TMessageBox2* box) {
        EXPECT_EQ(box->LineLabel(0)->text(), U("財務システムデータベースの接続処理に失敗しました。"));
        QTest::mouseClick(box->AgreementBox(), Qt::LeftButton);
        QTest::mouseClick(box->Buttons()[0], Qt::LeftButton);
    });
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kInformation, rec);
    rec.lines[0].text = "財務システムデータベースの接続処理に失敗しました。";
    rec.agreementMode = 1;
    rec.agreementCaption = "確認しました";
    // rec is captured by reference, so the tick state written back by the box is visible here
    // after the worker returns.
    EXPECT_EQ(RunInBackground([&] { return messenger.ShowMessage2(rec); }), msgres::kOk);
    EXPECT_EQ(rec.agreementResult, 1);

    test::OnModal<TMessageBox>([](TMessageBox* box) { QTest::mouseClick(box->SecondButton(), Qt::LeftButton); });
    TMessageInfoRec list;
    PrepareMessageInfo(list);
    list.kind = 1;
    list.mainMessage = "共有データは現在使用されています。";
    EXPECT_EQ(RunInBackground([&] { return messenger.ShowMessageList(list); }), msgres::kOk);
}

// singleShot defers the Show until exec's loop is running. RequestTerminate, issued while the box
// is open, must close it with its cancel answer and make exec return 0.
TEST(QtMessenger, TerminateEndsTheApplicationLoopAndClosesOpenBoxes) {
    QtMessenger messenger;
    MsgResult answer = MsgResult::Ok;
    QTimer::singleShot(0, [&] {
        // A box is open when the request comes: it closes with its cancel answer.
        test::OnModal<QMessageBox>([&](QMessageBox*) { messenger.RequestTerminate(); });
        answer = messenger.Show(MsgType::Confirmation, "続行しますか？", MsgButtons::OkCancel);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(answer, MsgResult::Cancel);
    EXPECT_TRUE(messenger.TerminateRequested());
}
