// Start-up as a user or a calling program meets it: the refusals before the
// window, the logon when the window first shows, and the completion message.
#include <gtest/gtest.h>

#include <QPushButton>

#include <filesystem>

#include "app/program_start.h"
#include "dataselect/logon_box.h"
#include "platform/caller_window.h"
#include "platform/machine_root.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "tests/app/wizard_fixture.h"

using namespace korvel;
using namespace korvel::wizard;
using namespace std::chrono_literals;

namespace {

// The first field names the caller window that the tests open as CallerWindowEndpoint(777). The
// second and third fields come back unchanged as the first two parts of the completion message.
const char* const kCallerArgument = "777,32769,3,/tmp/never-written.xml";

// The first wait allows up to 2000 ms and each later wait 50 ms. The first wait that times out
// ends the list, so an empty result means nothing arrived within two seconds.
std::vector<CallerMessage> Received(CallerWindowEndpoint& caller) {
    std::vector<CallerMessage> got;
    while (auto m = caller.Receive(got.empty() ? 2000ms : 50ms)) got.push_back(*m);
    return got;
}

}  // namespace

TEST(WizardStart, RunningProductToolsOrSecondCopyRefuseTheStartAndTellTheCaller) {
    test::WizardSession session;
    struct Case {
        const char* mutex;
        const char* message;
    } cases[] = {
        {kProductMutex, "Veltra財務が起動しています。同時に起動することは出来ません。"},
        {kToolsMutex, "Veltra財務ツールが起動しています。同時に起動することは出来ません。"},
        {kOwnMutex, "アプリケーションは既に起動しています。"},
    };
    for (const auto& c : cases) {
        // Holding the named mutex makes RunProgram see that program as running. The holder goes
        // out of scope at the end of each pass, so each case starts on its own.
        NamedMutex holder(c.mutex);
        ASSERT_TRUE(holder.Held());
        CallerWindowEndpoint caller(777);
        RecordingMessenger m;
        EXPECT_EQ(RunProgram(m, test::Options({kCallerArgument})), kResultFailed);
        ASSERT_EQ(m.shown.size(), 1u) << c.mutex;
        EXPECT_EQ(m.shown[0].type, MsgType::Information);
        EXPECT_EQ(m.shown[0].text, c.message);
        // The exact vector holds only the completion message, with no enable or activate messages,
        // so these refusals come before the caller window is disabled.
        EXPECT_EQ(Received(caller), (std::vector<CallerMessage>{{32769, 3, kResultFailed}})) << c.mutex;
    }
}

TEST(WizardStart, ArgumentAppInfoVersionAndSettingsFailuresEndTheStartWithTheirMessage) {
    test::WizardSession session;
    test::TempDir emptyProgramFolder;
    {
        RecordingMessenger m;
        // Two separate arguments, instead of one comma-separated caller argument, are refused with
        // an Error message rather than an Information one.
        EXPECT_EQ(RunProgram(m, test::Options({"/tmp/my", "file.xml"})), kResultFailed);
        ASSERT_EQ(m.shown.size(), 1u);
        EXPECT_EQ(m.shown[0].type, MsgType::Error);
        EXPECT_EQ(m.shown[0].text, "不正な引数が渡されました。\r\rアプリケーションを強制終了します。");
    }
    {
        // The caller was disabled when the argument was read: it is enabled
        // again and told, even though the window never showed.
        CallerWindowEndpoint caller(777);
        RecordingMessenger m;
        // An empty program folder has no AppInfo.ini, so the start fails after the caller argument
        // has been read.
        EXPECT_EQ(RunProgram(m, test::Options({kCallerArgument}, emptyProgramFolder.Path())), kResultFailed);
        ASSERT_EQ(m.shown.size(), 1u);
        EXPECT_EQ(m.shown[0].text,
                  "アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。");
        EXPECT_EQ(Received(caller), (std::vector<CallerMessage>{{kWmEnable, 0, 0},
                                                                {kWmActivate, 1, 0},
                                                                {kWmEnable, 1, 0},
                                                                {32769, 3, kResultFailed}}));
    }
    {
        Registry reg(RegistryFile());
        const std::string key = "SOFTWARE\\ORVENT\\LUMORAZAIMU08";
        // The current Version is kept and written back before any expectation runs, so a failed
        // check still leaves the registry as later tests need it. A missing value is written back
        // as an empty string.
        std::string version = reg.ReadString(key, "Version").value_or("");
        reg.WriteString(key, "Version", "7.9.9");
        RecordingMessenger m;
        int r = RunProgram(m, test::Options());
        reg.WriteString(key, "Version", version);
        EXPECT_EQ(r, kResultFailed);
        ASSERT_EQ(m.shown.size(), 1u);
        EXPECT_EQ(m.shown[0].text,
                  "このアプリケーションはインストールされている「Lumora財務」のバージョンに対応していません。\r"
                  "バージョン:8.0.0以降をインストールしてください。\r\rアプリケーションを強制終了します。");
    }
    {
        // A product settings file that cannot be read ends the start with the
        // initialisation failure, shown with a single Yes button.
        const std::string settings = session.demo.root + "/ProgramData/orvent/lumorazaimu/lmzaimu.ini";
        // Putting a directory where the settings file was makes reading it fail. The file is moved
        // back before the expectations for the same reason as the registry value above.
        std::filesystem::rename(settings, settings + ".saved");
        std::filesystem::create_directory(settings);
        RecordingMessenger m;
        int r = RunProgram(m, test::Options());
        std::filesystem::remove(settings);
        std::filesystem::rename(settings + ".saved", settings);
        EXPECT_EQ(r, kResultFailed);
        ASSERT_EQ(m.shown.size(), 1u);
        EXPECT_EQ(m.shown[0].text, "アプリケーションの初期化に失敗しました。\rを終了します。");
        EXPECT_EQ(m.shown[0].buttons, MsgButtons::Yes);
    }
}

// While the window waits for the logon, a second start is refused; a
// cancelled logon ends the program with the failure code for the caller.
TEST(WizardStart, SecondCopyDuringTheLogonIsRefusedAndACancelledLogonEndsTheProgram) {
    test::WizardSession session;
    CallerWindowEndpoint caller(777);
    RecordingMessenger m;
    RecordingMessenger second;
    int secondResult = -1;
    bool windowShown = false;
    test::UiScript script;
    // The script runs this when the logon box appears. By then the wizard window is already shown
    // and the outer RunProgram still holds its own mutex, so the nested start is the second copy.
    script.On<TLogonBox>([&](TLogonBox& box) {
        windowShown = test::ShownWizard() != nullptr;
        secondResult = RunProgram(second, test::Options());
        box.CancelButton()->click();
    });
    EXPECT_EQ(RunProgram(m, test::Options({kCallerArgument})), kResultFailed);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(secondResult, kResultFailed);
    ASSERT_EQ(second.shown.size(), 1u);
    EXPECT_EQ(second.shown[0].text, "アプリケーションは既に起動しています。");
    // The cancelled logon shows nothing to the user; only the caller learns of the failure.
    EXPECT_TRUE(m.shown.empty());
    std::vector<CallerMessage> got = Received(caller);
    ASSERT_FALSE(got.empty());
    // Only the ends of the sequence are fixed: the disable comes first and the completion message
    // last, with any enable and activate messages in between.
    EXPECT_EQ(got.front(), (CallerMessage{kWmEnable, 0, 0}));
    EXPECT_EQ(got.back(), (CallerMessage{32769, 3, kResultFailed}));
    EXPECT_FALSE(NamedMutexExists(kOwnMutex)) << "the guard ends with the program";
}
