// The wizard driven as its users drive it, on the demo installation: logon,
// data selection with F12, the file, the summary, Finish; a calling program's
// completion message; the refusals of the data connection and of the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <filesystem>

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/program_start.h"
#include "common/app_info.h"
#include "database/data_infomation.h"
#include "database/data_module.h"
#include "dataselect/data_sentaku_box.h"
#include "dialogs/gui_thread.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/wizard_notebook.h"
#include "platform/atomic_file.h"
#include "platform/caller_window.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "platform/stop_request.h"
#include "tests/app/wizard_fixture.h"

namespace fs = std::filesystem;
using namespace korvel;
using namespace korvel::wizard;
using namespace std::chrono_literals;

namespace {

std::string Page(TForm1& f) { return f.Wizard1->ActivePageName().toStdString(); }

// The data set's status in its information file (1 free, 2 in use).
int DataStatus(const std::string& folder) {
    return IniFile(folder + "/" + ProductSettings().dataIniFile).ReadInteger("DATASTS", "STATUS", -1);
}

std::vector<std::string> Texts(const RecordingMessenger& m) {
    std::vector<std::string> t;
    for (const auto& e : m.shown) t.push_back(e.text);
    return t;
}

}  // namespace

// The whole way of a user: logon as the demo administrator, F12 on the demo
// company, a bare file name, the summary, Finish, the created file.
TEST(WizardRun, UserCreatesTheIntermediateFileOfTheDemoCompany) {
    test::WizardSession session;
    const std::string company = session.demo.DataFolder(1);
    const std::string out = session.demo.root + "/Documents/みなと精機-e2e.xml";
    fs::remove(out);
    RecordingMessenger m;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string summary, previewed;
    std::vector<std::string> pages;
    test::UiScript script;
    test::LogOn(script, 1000);
    test::WhenReady(script, [&](TForm1& f) {
        pages.push_back(Page(f));
        f.Button2->click();
        pages.push_back(Page(f));
        test::ClickLater(f.btnDataSentaku);
    });
    test::PickData(script, company);
    test::WhenReady(
        script,
        [&](TForm1& f) {
        rows = f.DataInfoRows();
        f.Button2->click();
        pages.push_back(Page(f));
        ASSERT_EQ(Page(f), "page4") << testing::PrintToString(Texts(m));
        f.Edit4a->setText(QString::fromStdString("みなと精機-e2e.xml"));
        f.Button2->click();
        pages.push_back(Page(f));
        summary = f.Memo5b->toPlainText().toStdString();
        EXPECT_EQ(f.Button2->text().toStdString(), "完了(&F)");
        // The preview shows the schedules without writing the file.
        f.OpenPreview = [&](const std::string& html) { previewed = html; };
        f.btnPreview->click();
        EXPECT_FALSE(fs::exists(out));
        test::ClickLater(f.Button2);
        },
        test::DataListed);
    EXPECT_EQ(RunProgram(m, test::Options()), kResultCreated);
    ASSERT_TRUE(script.Done()) << script.Left() << " steps left; messages: " << testing::PrintToString(Texts(m));

    EXPECT_EQ(pages, (std::vector<std::string>{"page1", "page2", "page4", "page5"}));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].first, "データ区分");
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"会社名", "株式会社みなと精機"}));
    EXPECT_EQ(rows[2].first, "会計年度");
    EXPECT_EQ(rows[3].first, "会計期間");
    EXPECT_NE(summary.find(" 会社名        : 株式会社みなと精機\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("【中間ﾌｧｲﾙ】\n " + out), std::string::npos) << summary;
    EXPECT_EQ(Texts(m), std::vector<std::string>{"中間ファイルが作成されました。\r"});

    ASSERT_FALSE(previewed.empty());
    const std::string preview = ReadWholeFile(previewed);
    EXPECT_NE(preview.find("<h1>株式会社みなと精機　減価償却資産の明細</h1>"), std::string::npos);
    EXPECT_NE(preview.find("別表十六（一）"), std::string::npos);

    test::IntermediateFile file = test::ReadIntermediateFile(out);
    EXPECT_EQ(file.texts["REPORT/SYSTEM/GYOUMUPREFIX"], "HJ19");
    EXPECT_EQ(file.texts["REPORT/SYSTEM/FUNCTIONID"], "1");
    EXPECT_EQ(file.texts["REPORT/BASIC/KOMONSAKINAME"], "株式会社みなと精機");
    EXPECT_FALSE(file.forms.empty());
    // The data set was given back and the logon removed at the end.
    EXPECT_EQ(DataStatus(company), 1);
    EXPECT_EQ(IniFile(session.demo.root + "/ProgramData/orvent/lumorazaimu/ini/Korvel.ini")
                  .ReadString("HOJINZEI_G", "EXPORTFILE"),
              out);
}

// A calling program gets (message, function number, result code) for a
// created, a cancelled and a failed run; the wizard skips the file page.
TEST(WizardRun, CallerIsToldHowEachRunEnded) {
    test::WizardSession session;
    const std::string company = session.demo.DataFolder(2);
    const std::string created = session.demo.root + "/Documents/caller-created.xml";
    const std::string missingFolder = session.demo.root + "/no-such-folder/caller-failed.xml";
    // A pipe that nobody reads: the progress offers no cancel, so it is
    // refused instead of waited on.
    const std::string pipe = session.demo.root + "/Documents/caller-pipe.xml";
    fs::remove(created);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string file;
        bool finish;
        int result;
        std::vector<std::string> messages;
    } cases[] = {
        {created, true, kResultCreated, {}},
        {created, false, kResultCancelled, {}},
        {missingFolder, true, kResultFailed,
         {"中間ファイルを保存できませんでした。\r" + missingFolder, "中間ファイルの作成に失敗しました。\r"}},
        {pipe, true, kResultFailed,
         {"中間ファイルを保存できませんでした。\r" + pipe, "中間ファイルの作成に失敗しました。\r"}},
    };
    for (const auto& c : cases) {
        CallerWindowEndpoint caller(4242);
        RecordingMessenger m;
        std::vector<std::string> pages;
        test::UiScript script;
        test::LogOn(script, 1000);
        test::WhenReady(script, [&](TForm1& f) {
            EXPECT_EQ(f.Edit4a, nullptr) << "no file page for a caller";
            f.Button2->click();
            test::ClickLater(f.btnDataSentaku);
        });
        test::PickData(script, company);
        test::WhenReady(
            script,
            [&](TForm1& f) {
                f.Button2->click();
                pages.push_back(Page(f));
                EXPECT_EQ(f.Memo5b->toPlainText().toStdString().find("中間ﾌｧｲﾙ"), std::string::npos);
                test::ClickLater(c.finish ? f.Button2 : f.btnCancel);
            },
            test::DataListed);
        int r = RunProgram(m, test::Options({"4242,32769,3," + c.file}));
        ASSERT_TRUE(script.Done()) << c.file << ": " << testing::PrintToString(Texts(m));
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(pages, std::vector<std::string>{"page5"});
        std::vector<std::string> texts = Texts(m);
        if (!c.finish) texts.erase(texts.begin());  // the cancel question
        // The save error names the file, then tells the system's reason.
        if (!texts.empty() && texts[0].find("[詳細情報]") != std::string::npos) texts[0].erase(texts[0].find("\r\r[詳細情報]"));
        EXPECT_EQ(texts, c.messages) << c.file;
        std::vector<CallerMessage> got;
        while (auto msg = caller.Receive(got.empty() ? 2000ms : 50ms)) got.push_back(*msg);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), (CallerMessage{32769, 3, c.result})) << c.file;
        EXPECT_EQ(got.front(), (CallerMessage{kWmEnable, 0, 0}));
    }
    test::IntermediateFile file = test::ReadIntermediateFile(created);
    EXPECT_EQ(file.texts["REPORT/SYSTEM/FUNCTIONID"], "3");
    EXPECT_FALSE(fs::exists(missingFolder));
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
}

// The data connection's refusals keep the wizard open and the data set free:
// a data version below 8.0.0, and an operator without permission, answered
// first with OK (the selection opens again) and then with Cancel; a damaged
// data set that cannot be connected.
TEST(WizardRun, DataVersionAndPermissionRefusalsAskAndReleaseTheDataSet) {
    test::WizardSession session;
    struct Case {
        int operatorCode;
        int slot;
        std::string question;
    } cases[] = {
        {1000, 5,
         "このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:8.0.0以降のデータを選択して下さい。"
         "\r\rデータ選択画面を開き、別のデータを選択しますか？\r"},
        {1001, 1, "このデータを扱う権限がありません。\rデータ選択画面を開き、別のデータを選択しますか？\r"},
    };
    for (const auto& c : cases) {
        const std::string folder = session.demo.DataFolder(c.slot);
        RecordingMessenger m;
        m.answers = {MsgResult::Ok, MsgResult::Cancel};
        bool chosen = true;
        int statusAfter = -1;
        test::UiScript script;
        test::LogOn(script, c.operatorCode);
        test::WhenReady(script, [&](TForm1& f) {
            Env().selectedDataFolder = folder;
            // The current selection is tried once without the dialog; OK
            // opens the dialog, which is left with Esc, so the same data set
            // is tried again and refused with Cancel.
            chosen = f.SelectAndConnectData(3, false);
            EXPECT_FALSE(f.DataConnected());
            EXPECT_TRUE(Env().selectedDataFolder.empty());
            statusAfter = DataStatus(folder);
            f.close();
        });
        test::PickData(script, "");
        RunProgram(m, test::Options());
        ASSERT_TRUE(script.Done()) << c.slot << ": " << testing::PrintToString(Texts(m));
        EXPECT_FALSE(chosen);
        EXPECT_EQ(Texts(m), (std::vector<std::string>{c.question, c.question})) << c.slot;
        EXPECT_EQ(m.shown[0].type, MsgType::Confirmation);
        EXPECT_EQ(m.shown[0].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(statusAfter, 1) << "the refused data set is not left locked";
    }

    // A damaged data set cannot be opened: the data module says why, then
    // the connection question; Cancel leaves nothing selected.
    const std::string damaged = session.demo.DataFolder(4);
    RecordingMessenger m;
    m.answers = {MsgResult::Ok, MsgResult::Cancel};
    test::UiScript script;
    test::LogOn(script, 1000);
    test::WhenReady(script, [&](TForm1& f) {
        Env().selectedDataFolder = damaged;
        EXPECT_FALSE(f.SelectAndConnectData(3, false));
        EXPECT_FALSE(f.DataConnected());
        EXPECT_TRUE(Env().selectedDataFolder.empty());
        f.close();
    });
    RunProgram(m, test::Options());
    ASSERT_TRUE(script.Done()) << testing::PrintToString(Texts(m));
    std::vector<std::string> texts = Texts(m);
    ASSERT_EQ(texts.size(), 2u) << testing::PrintToString(texts);
    EXPECT_EQ(texts[0].substr(0, texts[0].find('\r')), "このデータは、他の処理中のため処理が行えません。");
    EXPECT_EQ(texts[1], "データの接続に失敗しました。\rデータ選択画面を開き、別のデータを選択しますか？\r");
    EXPECT_EQ(DataStatus(damaged), 10) << "it stays marked damaged";
}

// Records, for a message that comes from the worker thread, the progress
// window the main thread shows meanwhile: the main thread answers, so the
// window kept painting while the work ran.
class ProbingMessenger : public RecordingMessenger {
public:
    MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) override {
        if (!ui::OnGuiThread())
            progressCaption = ui::RunOnGuiThread([] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<ui::TxProgressForm*>(w) && w->isVisible()) return w->windowTitle().toStdString();
                return std::string("(no progress window)");
            });
        return RecordingMessenger::Show(type, text, buttons);
    }
    std::string progressCaption;
};

// A company without any depreciable asset: the run stops with the export's
// notice, writes nothing and leaves the wizard open on the summary. The
// export ran on the worker thread under the progress window.
TEST(WizardRun, NothingToExportKeepsTheWizardOpen) {
    test::WizardSession session;
    const std::string folder = session.demo.DataFolder(8);
    if (!fs::exists(folder + "/lmacc.fdb")) {
        ProcessResult made = RunProcess({test::BinaryDir() + "/bin/korvel-admin", "create-data", "--root",
                                         session.demo.root, "--slot", "8", "--name", "資産のない会社", "--company",
                                         "株式会社からっぽ"},
                                        {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    const std::string out = session.demo.root + "/Documents/empty.xml";
    fs::remove(out);
    ProbingMessenger m;
    int resultWhileOpen = -1;
    std::string pageWhileOpen;
    test::UiScript script;
    test::LogOnToTheDataSelection(script, 1000);
    test::PickData(script, folder);
    test::WhenReady(
        script,
        [&](TForm1& f) {
            f.Button2->click();
            f.Edit4a->setText(QString::fromStdString(out));
            f.Button2->click();
            f.Button2->click();  // Finish
            resultWhileOpen = f.ResultCode();
            pageWhileOpen = Page(f);
            EXPECT_TRUE(f.isVisible());
            f.close();
        },
        test::DataListed);
    EXPECT_EQ(RunProgram(m, test::Options()), kResultCancelled);
    ASSERT_TRUE(script.Done()) << testing::PrintToString(Texts(m));
    EXPECT_EQ(resultWhileOpen, kResultCancelled);
    EXPECT_EQ(pageWhileOpen, "page5");
    ASSERT_EQ(m.shown.size(), 1u);
    EXPECT_EQ(m.shown[0].type, MsgType::Information);
    EXPECT_EQ(m.shown[0].text, "対象の減価償却資産が登録されていません。\r\r");
    EXPECT_EQ(m.progressCaption, "連動データの作成中");
    EXPECT_FALSE(fs::exists(out));
}

// The file page's checks (nothing named, the root of the system drive) and
// its save dialog.
TEST(WizardRun, FilePageRefusesNoFileAndTheSystemDriveRootAndOffersTheSaveDialog) {
    test::WizardSession session;
    RecordingMessenger m;
    std::vector<std::string> stayedOn;
    std::string chosenFile;
    test::UiScript script;
    test::LogOn(script, 1000);
    test::WhenReady(script, [&](TForm1& f) {
        f.Button2->click();
        // Next without data: the selection warning, focus on the button.
        f.Button2->click();
        stayedOn.push_back(Page(f));
        EXPECT_TRUE(f.btnDataSentaku->hasFocus() || !f.isActiveWindow());
        test::ClickLater(f.btnDataSentaku);
    });
    test::PickData(script, session.demo.DataFolder(1));
    test::WhenReady(
        script,
        [&](TForm1& f) {
            f.Button2->click();
            for (const char* text : {"", "/tmp/", "/tmp", "/out.xml"}) {
                f.Edit4a->setText(text);
                f.Button2->click();
                stayedOn.push_back(Page(f));
                EXPECT_EQ(f.Button2->text().toStdString(), "次へ(&N) >");
            }
            test::ClickLater(f.BitBtn4a);
        },
        test::DataListed);
    // The save dialog starts in the documents folder; a name typed there
    // gets the extension.
    script.On<QFileDialog>([&](QFileDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "中間ﾌｧｲﾙの指定");
        EXPECT_EQ(d.nameFilters(), (QStringList{"中間ﾌｧｲﾙ (*.xml)", "すべてのﾌｧｲﾙ(*.*)"}));
        EXPECT_EQ(d.directory().absolutePath().toStdString(), session.demo.root + "/Documents");
        // Typed into the name field, then Save, as a user does.
        auto* name = d.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("dialog-chosen");
        QTest::keyClick(name, Qt::Key_Return);
    });
    test::WhenReady(script, [&](TForm1& f) {
        chosenFile = f.Edit4a->text().toStdString();
        f.close();
    });
    RunProgram(m, test::Options());
    ASSERT_TRUE(script.Done()) << testing::PrintToString(Texts(m));
    EXPECT_EQ(stayedOn, (std::vector<std::string>{"page2", "page4", "page4", "page4", "page4"}));
    const std::string noFile = "中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r";
    EXPECT_EQ(Texts(m), (std::vector<std::string>{
                            "会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。",
                            noFile, noFile, noFile,
                            "ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r"
                            "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r"}));
    for (const auto& e : m.shown) EXPECT_EQ(e.type, MsgType::Warning);
    EXPECT_EQ(chosenFile, session.demo.root + "/Documents/dialog-chosen.xml");
}

// A data set kept on the shared folder, with the automatic transfer on: it is
// fetched into its working folder for the run and stored back when the
// wizard closes.
TEST(WizardRun, SharedDataIsFetchedForTheRunAndStoredBackAtTheEnd) {
    test::WizardSession session;
    const std::string shared = session.demo.root + "/Share/lumorazaimu/sv0001";
    const std::string working = session.demo.DataFolder(7);
    auto shareStatus = [](const std::string& folder) {
        return IniFile(folder + "/" + ProductSettings().dataIniFile).ReadInteger("DATASTS", "SHARE_STATUS", -1);
    };
    RecordingMessenger m;
    int during = -1;
    bool chosen = false;
    test::UiScript script;
    test::LogOn(script, 1000);
    test::WhenReady(script, [&](TForm1& f) {
        Env().autoSharedData = true;
        Env().selectedDataFolder = working;
        chosen = f.SelectAndConnectData(3, false);
        EXPECT_TRUE(f.DataConnected());
        EXPECT_EQ(f.DataModule()->Company.companyName, "株式会社南町物流");
        during = shareStatus(shared);
        f.close();
    });
    RunProgram(m, test::Options());
    ASSERT_TRUE(script.Done()) << testing::PrintToString(Texts(m));
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(m.shown.empty()) << testing::PrintToString(Texts(m));
    EXPECT_TRUE(fs::exists(working + "/lmacc.fdb")) << "the run works on a local copy";
    EXPECT_EQ(during, 2) << "taken out while the wizard works on it";
    EXPECT_EQ(shareStatus(shared), 1) << "given back at the end";
}

// Asked to stop (a logout's SIGTERM, Ctrl-C where it was started) while the
// data selection is open, the wizard answers the dialog as cancelled and
// closes as its window's close command does: the data set is given back.
// In a process of its own: the request cannot be taken back.
TEST(WizardStopDeathTest, AStopClosesTheWizardAndGivesTheDataSetBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CatchStopRequests();
            test::WizardSession session;
            const std::string company = session.demo.DataFolder(1);
            RecordingMessenger m;
            int held = 0;
            bool dialogOpen = false;
            test::UiScript script;
            test::LogOnToTheDataSelection(script, 1000);
            test::PickData(script, company);
            test::WhenReady(
                script,
                [&](TForm1& f) {
                    held = DataStatus(company);
                    test::ClickLater(f.btnDataSentaku);
                },
                test::DataListed);
            script.On<TDataSentakuBox>([&](TDataSentakuBox&) {
                dialogOpen = true;
                ::kill(::getpid(), SIGTERM);
            });
            const int result = RunProgram(m, test::Options());
            std::fprintf(stderr, "done %d result %d held %d dialog %d status %d\n", script.Done(), result, held,
                         dialogOpen, DataStatus(company));
            std::_Exit(script.Done() && dialogOpen && result == kResultCancelled && held == 2 &&
                               DataStatus(company) == 1
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
