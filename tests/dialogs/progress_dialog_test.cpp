// The progress window: its layout with and without the cancel button and the
// animation, the owner disabled while it shows, the modal work whose error
// comes back, and long work on the worker thread while the window paints.
#include <atomic>
#include <fstream>
#include <stdexcept>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "dialogs/gui_thread.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/qt_messenger.h"
#include "dialogs/worker.h"
#include "tests/dialogs/dialog_driver.h"
#include "tests/support/test_env.h"

using namespace korvel;
using namespace korvel::ui;

namespace {
// Builds a QString from a UTF-8 literal.
QString U(const char* s) { return QString::fromUtf8(s); }

// Progress windows still on the screen (none may be left behind).
int VisibleProgressWindows() {
    // Counts visible top-level TxProgressForm windows. The tests require 0 after each run, so no
    // form may outlive its dialog.
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TxProgressForm*>(w) && w->isVisible()) ++n;
    return n;
}

// A shown top-level window used as the owner whose enabled state the tests follow.
struct Owner {
    QWidget window;
    Owner() {
        window.resize(677, 439);
        window.show();
    }
};
}  // namespace

// The form is always 380×100. The table gives the label's top-left and the animation rectangle for
// each mix of cancel button, label position and clip. Only topLeft of the label rectangle is
// compared; its width must be 300 and its height at least one font line.
TEST(ProgressDialog, LayoutWithAndWithoutCancelAndAnimation) {
    test::TempDir dir;
    const std::string clip = dir.File("progress.avi");
    // The bytes are not a real clip. The table expects an animation whenever the file exists and
    // none when it is missing.
    std::ofstream(clip) << "clip";
    struct Case {
        bool cancel;
        bool clipExists;
        TxLabelPosition position;
        QRect label;
        QRect animation;  // empty: no animation shown
    };
    const Case cases[] = {
        {true, true, TxLabelPosition::xlpRight, QRect(60, 24, 300, 0), QRect(20, 16, 32, 32)},
        {true, true, TxLabelPosition::xlpBottom, QRect(20, 52, 300, 0), QRect(20, 16, 32, 32)},
        {false, false, TxLabelPosition::xlpRight, QRect(60, 42, 300, 0), QRect()},
        {false, true, TxLabelPosition::xlpBottom, QRect(20, 62, 300, 0), QRect(20, 30, 32, 32)},
    };
    for (const Case& c : cases) {
        TxAnimeProgressDialog progress;
        progress.SetCaption(U("接続中"));
        progress.SetInfoLabel(U("会計データに接続中です…"));
        progress.SetCancelBtnShow(c.cancel);
        progress.SetLabelPosition(c.position);
        progress.SetAviFile(QString::fromStdString(c.clipExists ? clip : dir.File("missing.avi")));
        progress.ShowProgress(nullptr);
        TxProgressForm* form = progress.Handle();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->size(), QSize(380, 100));
        EXPECT_EQ(form->windowTitle(), U("接続中"));
        EXPECT_EQ(form->Label()->text(), U("会計データに接続中です…"));
        EXPECT_EQ(form->Label()->geometry().topLeft(), c.label.topLeft());
        EXPECT_EQ(form->Label()->width(), 300);
        EXPECT_GE(form->Label()->height(), form->fontMetrics().height());
        EXPECT_EQ(form->Animation()->isVisible(), !c.animation.isEmpty());
        EXPECT_EQ(progress.AnimeActive(), !c.animation.isEmpty());
        if (!c.animation.isEmpty()) {
            EXPECT_EQ(form->Animation()->geometry(), c.animation);
        }
        ASSERT_EQ(form->CancelButton() != nullptr, c.cancel);
        if (c.cancel) {
            EXPECT_EQ(form->CancelButton()->geometry(), QRect(152, 67, 76, 23));
            EXPECT_EQ(form->CancelButton()->text(), U("キャンセル"));
            EXPECT_FALSE(progress.CancelPressed());
            QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
            EXPECT_TRUE(progress.CancelPressed());
            EXPECT_TRUE(form->isVisible());  // cancelling only raises the flag
        }
        progress.SetInfoLabel(U("データリスト（3行目）の更新中…"));
        EXPECT_EQ(form->Label()->text(), U("データリスト（3行目）の更新中…"));
        progress.SetCaption(U("更新中"));
        EXPECT_EQ(form->windowTitle(), U("更新中"));
        // HideProgress returns 0 here and drops the form, so Handle() becomes null.
        EXPECT_EQ(progress.HideProgress(), 0);
        EXPECT_EQ(progress.Handle(), nullptr);
    }
}

// While shown, the owner is disabled but the form itself stays enabled. Destroying the dialog
// while it is still shown must also re-enable the owner.
TEST(ProgressDialog, OwnerIsDisabledWhileShownAndEnabledAfterwards) {
    Owner owner;
    {
        TxAnimeProgressDialog progress;
        progress.SetCancelBtnShow(false);
        progress.ShowProgress(&owner.window);
        EXPECT_FALSE(owner.window.isEnabled());
        // Owned by the disabled window and still working.
        EXPECT_TRUE(progress.Handle()->isEnabled());
        EXPECT_EQ(progress.ParentHandle(), &owner.window);
        progress.HideProgress();
        EXPECT_TRUE(owner.window.isEnabled());

        progress.ShowProgress(&owner.window);
        EXPECT_FALSE(owner.window.isEnabled());
    }
    // Destroyed while shown.
    EXPECT_TRUE(owner.window.isEnabled());
}

// OnShow runs while the form is visible. Its exception comes out of ShowProgress after the form is
// gone and OnClose has run once. The owner stays disabled until the caller calls HideProgress.
TEST(ProgressDialog, ModalWorkErrorComesBackAfterTheWindowClosed) {
    Owner owner;
    TxAnimeProgressDialog progress;
    progress.SetCaption(U("連動データの作成中"));
    bool windowShownDuringWork = false;
    progress.OnShow = [&] {
        windowShownDuringWork = progress.Handle() && progress.Handle()->isVisible();
        throw std::runtime_error("書き込みに失敗しました");
    };
    int closed = 0;
    progress.OnClose = [&] { ++closed; };
    try {
        progress.ShowProgress(&owner.window);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "書き込みに失敗しました");
        EXPECT_EQ(progress.Handle(), nullptr);
    }
    EXPECT_TRUE(windowShownDuringWork);
    EXPECT_EQ(closed, 1);
    // The caller hides the dialog after a failed show: the owner is usable.
    progress.HideProgress();
    EXPECT_TRUE(owner.window.isEnabled());
    EXPECT_FALSE(progress.Shown());
    EXPECT_EQ(VisibleProgressWindows(), 0);
}

// The form is deleted behind the dialog's back. The owner remains disabled until HideProgress,
// which must still enable it.
TEST(ProgressDialog, HideAfterTheWindowWasLostStillEnablesTheOwner) {
    Owner owner;
    TxAnimeProgressDialog progress;
    progress.ShowProgress(&owner.window);
    delete progress.Handle();
    EXPECT_FALSE(owner.window.isEnabled());
    progress.HideProgress();
    EXPECT_TRUE(owner.window.isEnabled());
}

// RunWithProgress runs the work on a worker thread while the GUI loop keeps going. ticks is atomic
// because the GUI timer writes it and the worker reads it. RunOnGuiThread hands back its lambda's
// value, so values written inside it can be read afterwards.
TEST(RunWithProgress, EventsAreHandledWhileTheWorkRuns) {
    Owner owner;
    TxAnimeProgressDialog progress;
    progress.SetCommonAVI(TCommonAVI::aviBusy);
    progress.SetCancelBtnShow(false);
    // A timer of the GUI thread must keep firing while the work waits for it.
    std::atomic<int> ticks{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    bool ownerDisabled = false, animating = false;
    QString label;
    int frames = 0;
    int result = RunWithProgress(progress, &owner.window, [&] {
        EXPECT_FALSE(OnGuiThread());
        const int firstFrame = RunOnGuiThread([&] { return progress.Handle()->Animation()->Frame(); });
        while (ticks < 3) QThread::yieldCurrentThread();
        progress.SetInfoLabel(U("2件目を処理中…"));
        RunOnGuiThread([&] {
            ownerDisabled = !owner.window.isEnabled();
            animating = progress.AnimeActive();
            label = progress.Handle()->Label()->text();
        });
        // The animation turns while the work runs.
        while (frames == 0) {
            QThread::msleep(10);
            frames = RunOnGuiThread([&] { return progress.Handle()->Animation()->Frame(); }) - firstFrame;
        }
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(animating);
    EXPECT_EQ(label, U("2件目を処理中…"));
    EXPECT_NE(frames, 0);
    EXPECT_TRUE(owner.window.isEnabled());
    EXPECT_EQ(progress.Handle(), nullptr);
    EXPECT_EQ(VisibleProgressWindows(), 0);
}

// A question asked from inside the work is answered on the GUI thread while the owner is disabled.
// The work's exception then leaves RunWithProgress with the owner enabled and no form left.
TEST(RunWithProgress, TheWorksErrorComesBackAndTheOwnerIsEnabled) {
    Owner owner;
    TxAnimeProgressDialog progress;
    QtMessenger messenger(&owner.window);
    // A question asked by the work is answered while the owner is disabled.
    test::OnModal<QMessageBox>([](QMessageBox* box) { QTest::mouseClick(test::ButtonNamed(box, "OK"), Qt::LeftButton); });
    MsgResult answer = MsgResult::Cancel;
    EXPECT_THROW(RunWithProgress(progress, &owner.window,
                                 [&] {
                                     answer = messenger.Show(MsgType::Warning, "接続が切断されました。", MsgButtons::OkCancel);
                                     throw std::runtime_error("切断");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(answer, MsgResult::Ok);
    EXPECT_TRUE(owner.window.isEnabled());
    EXPECT_EQ(progress.Handle(), nullptr);
    EXPECT_EQ(VisibleProgressWindows(), 0);
}
