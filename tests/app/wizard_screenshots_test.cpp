// Pictures of the wizard for the README, made only when KORVEL_SCREENSHOT_DIR
// names a folder (run under Xvfb with QT_QPA_PLATFORM=xcb for the real
// fonts): every page, the save dialog and the progress window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/program_start.h"
#include "dataselect/logon_box.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/wizard_notebook.h"
#include "dialogs/worker.h"
#include "tests/app/wizard_fixture.h"

using namespace korvel;
using namespace korvel::wizard;

namespace {

void Save(QWidget& w, const std::string& folder, const char* name) {
    QTest::qWait(150);
    EXPECT_TRUE(w.grab().save(QString::fromStdString(folder + "/" + name))) << name;
}

}  // namespace

TEST(WizardScreenshots, EveryPage) {
    const char* env = std::getenv("KORVEL_SCREENSHOT_DIR");
    if (!env) GTEST_SKIP() << "KORVEL_SCREENSHOT_DIR is not set";
    const std::string folder = env;
    InstallJapaneseQtTexts();
    test::WizardSession session;
    RecordingMessenger m;
    m.answers = {MsgResult::No};  // the cancel question at the end
    test::UiScript script;
    test::LogOn(script, 1000);
    test::WhenReady(script, [&](TForm1& f) {
        Save(f, folder, "wizard-page1.png");
        f.Button2->click();
        Save(f, folder, "wizard-page2-empty.png");
        test::ClickLater(f.btnDataSentaku);
    });
    test::PickData(script, session.demo.DataFolder(1));
    test::WhenReady(
        script,
        [&](TForm1& f) {
            Save(f, folder, "wizard-page2.png");
            f.Button2->click();
            f.Edit4a->setText(QString::fromStdString(session.demo.root + "/Documents/みなと精機.xml"));
            Save(f, folder, "wizard-page4.png");
            test::ClickLater(f.BitBtn4a);
        },
        test::DataListed);
    script.On<QFileDialog>([&](QFileDialog& d) {
        Save(d, folder, "wizard-save-dialog.png");
        d.reject();
    });
    test::WhenReady(script, [&](TForm1& f) {
        f.Button2->click();
        Save(f, folder, "wizard-page5.png");
        // The progress window as the run shows it, held open for the picture.
        ui::TxAnimeProgressDialog& p = *f.xAnimeProgressDialog1;
        p.SetCaption(QString::fromUtf8("連動データの作成中"));
        p.SetInfoLabel(QString::fromUtf8("連動データの作成中です…"));
        p.SetCommonAVI(ui::TCommonAVI::aviBusy);
        p.SetCancelBtnShow(false);
        QTimer::singleShot(400, [&] {
            if (p.Handle()) Save(*p.Handle(), folder, "wizard-progress.png");
        });
        ui::RunWithProgress(p, &f, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); });
        f.close();
    });
    RunProgram(m, test::Options());
    EXPECT_TRUE(script.Done());
}
