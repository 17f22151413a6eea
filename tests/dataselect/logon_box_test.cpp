// The logon dialog on real system databases: embedded for stand-alone, the
// test server on 127.0.0.1 for client/server. Driven with keys and clicks
// (offscreen); the messenger answers every box.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <fstream>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "common/password_hash.h"
#include "dataselect/app_ini_create_box.h"
#include "dataselect/logon_box.h"
#include "database/data_module.h"
#include "platform/ini_file.h"
#include "tests/support/installation_fixture.h"

using namespace korvel;

namespace {

// The refusal text that every bad code or password must produce, with \r as the line break the
// messenger receives. It is compared whole, so a change to the dialog's wording must be made here
// as well.
const char* const kWrongCode = "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。";

// Test server host from KORVEL_TEST_SERVER; an unset variable gives an empty string, and
// ClientServerLogonThroughTheServer skips on that.
std::string Server() {
    const char* s = std::getenv("KORVEL_TEST_SERVER");
    return s ? s : "";
}

class Logon : public ::testing::Test {
protected:
    // Both LOCAL and SERVER point at the fresh installation's data root with the test login, so
    // either mode can find the system database. The SERVER host is the test server, which may be
    // empty.
    void SetUp() override {
        Env().productSettingsFile = inst.dir.File("lmzaimu.ini");
        Env().computerName = "PC-A";
        Env().appName = "Korvel連動コンポーネント";
        for (const char* section : {"LOCAL", "SERVER"}) {
            Write(section, "SYSDIR", inst.DataRoot());
            Write(section, "USER", test::TestUser());
            Write(section, "PASSWORD", test::TestPassword());
        }
        Write("SERVER", "HOSTNAME", Server());
        // Operator 12: office, personal-number administrator, level 3.
        test::RunIsql(inst.SystemDb(),
                      "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM) "
                      "VALUES (10000, 12, '経理 花子', 3, '" + HashPassword("hanako-①") + "', 1, 1);");
    }

    void Write(const char* section, const char* key, const std::string& value) {
        IniWriteValue(Env().productSettingsFile, section, key, value);
    }
    std::string Value(const char* section, const char* key) {
        return IniFile(Env().productSettingsFile).ReadString(section, key, "<none>");
    }
    long long Count(const std::string& sql) { return test::CountOn(inst.SystemDb(), sql); }

    // Types the code and password and presses OK; the dialog has answered
    // when this returns.
    static void Enter(TLogonBox& box, const QString& code, const QString& password) {
        // Both fields are cleared first, so a retry in the same box replaces the earlier text
        // instead of appending to it.
        box.CodeEdit()->clear();
        QTest::keyClicks(box.CodeEdit(), code);
        box.PasswordEdit()->clear();
        box.PasswordEdit()->insert(password);  // typed: keyClicks knows no "①"
        // The click runs the whole logon check before returning, so callers can read result() and
        // the messages right after.
        QTest::mouseClick(box.OkButton(), Qt::LeftButton);
    }

    // A fresh installation for each test: data root, system database, data module and recording
    // messenger.
    test::Installation inst;
};

}  // namespace

TEST_F(Logon, CodesUpToNineOrNotNumbersAreRefusedWithoutTheDatabase) {
    // A data root without a system database: any connection would fail with
    // a message of its own.
    Write("LOCAL", "SYSDIR", inst.dir.File("nowhere"));
    // With no system database under SYSDIR, any connection attempt would add a detailed message.
    // The empty shownMessage2 checked below proves every refusal came before connecting.
    TLogonBox box(*inst.dm, inst.messenger);
    ASSERT_TRUE(box.Ready());
    box.show();
    EXPECT_EQ(box.focusWidget(), box.CodeEdit());

    // The field takes digits only, at most nine.
    QTest::keyClicks(box.CodeEdit(), "a1b2c34567890123");
    // Letters are dropped and input stops at nine digits: "a1b2c34567890123" keeps 123456789 and
    // discards the rest.
    EXPECT_EQ(box.CodeEdit()->text(), "123456789");
    QTest::keyClicks(box.PasswordEdit(), "12345678901234567890");
    // The password field stops at 16 characters: 20 are typed and 16 are kept.
    EXPECT_EQ(box.PasswordEdit()->text().size(), 16);
    EXPECT_EQ(box.PasswordEdit()->echoMode(), QLineEdit::Password);

    // Each value fails the code check before any database is used: "9" and "0009" both come to
    // nine, "abc" is not a number, and "" is empty. Each gives one refusal, returns focus to the
    // code field, and leaves the dialog open.
    for (const char* code : {"9", "abc", "", "0009"}) {
        inst.messenger.shown.clear();
        box.CodeEdit()->setText(code);  // as if pasted past the field's check
        box.PasswordEdit()->setFocus();
        QTest::mouseClick(box.OkButton(), Qt::LeftButton);
        ASSERT_EQ(inst.messenger.shown.size(), 1u) << code;
        EXPECT_EQ(inst.messenger.shown[0].text, kWrongCode) << code;
        EXPECT_EQ(box.focusWidget(), box.CodeEdit()) << code;
        EXPECT_TRUE(box.isVisible());
    }
    // Nor can a password hold what the databases' code page lacks.
    inst.messenger.shown.clear();
    box.CodeEdit()->setText("12");
    box.PasswordEdit()->setText(QString::fromUtf8("pw\xF0\x9F\x98\x80"));
    QTest::mouseClick(box.OkButton(), Qt::LeftButton);
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    // The same text as a wrong password, so the message does not tell which part was rejected.
    EXPECT_EQ(inst.messenger.shown[0].text, kWrongCode);

    EXPECT_TRUE(inst.messenger.shownMessage2.empty());
    // The system database stayed unconnected through all five refusals: four codes and one
    // password.
    EXPECT_FALSE(inst.dm->IBDatabaseDEF.Connected());
    QTest::mouseClick(box.CancelButton(), Qt::LeftButton);
    // Cancel ends the dialog with kFailed, unlike a refusal, which leaves result() at 0.
    EXPECT_EQ(box.result(), TLogonBox::kFailed);
}

TEST_F(Logon, AnAcceptedOperatorFillsTheSettingsAndIsRegistered) {
    TLogonBox box(*inst.dm, inst.messenger);
    box.show();
    // Without an APPLICATION CONNECT value, stand-alone is preselected, and the server settings
    // button is enabled only for client/server.
    EXPECT_TRUE(box.StandAloneButton()->isChecked()) << "no CONNECT yet";
    EXPECT_FALSE(box.ServerSettingsButton()->isEnabled());

    QTest::keyClicks(box.CodeEdit(), "0012");
    // Return in the code field moves focus to the password field instead of submitting.
    QTest::keyClick(box.CodeEdit(), Qt::Key_Return);
    EXPECT_EQ(box.focusWidget(), box.PasswordEdit());
    box.PasswordEdit()->insert("hanako-①");
    QTest::keyClick(box.PasswordEdit(), Qt::Key_Return);
    EXPECT_EQ(box.focusWidget(), box.OkButton()) << "Enter in the password moves to OK";
    EXPECT_TRUE(box.isVisible()) << "and does not press it";
    // Return on the focused OK button is what submits the logon.
    QTest::keyClick(box.OkButton(), Qt::Key_Return);

    EXPECT_EQ(box.result(), TLogonBox::kLoggedOn);
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(inst.messenger.shown.empty()) << inst.messenger.shown[0].text;
    const TEnvironment& e = Env();
    EXPECT_EQ(e.connectionMode, 0);
    EXPECT_EQ(e.operatorCode, 12);
    // Operator 12 yields login code 100000012, the same OPCODE found in LOGONUSERLIST below.
    EXPECT_EQ(e.loginCode, 100000012);
    EXPECT_EQ(e.operatorName, "経理 花子");
    EXPECT_EQ(e.jobLevel, 3);
    // The operator row's JIMUSHO 1 and MYNUMBER_ADM 1 become these two flags.
    EXPECT_TRUE(e.officeFlag);
    EXPECT_TRUE(e.myNumberAdmin);
    EXPECT_EQ(e.serverHost, "");
    EXPECT_EQ(e.dataRootFolder, inst.DataRoot());
    EXPECT_EQ(e.serverTempFolder, "");
    // A successful logon stores the chosen mode as the last one in the settings file.
    EXPECT_EQ(Value("APPLICATION", "CONNECT"), "0");
    EXPECT_TRUE(inst.dm->IBDatabaseDEF.Connected());
    // Exactly one registration row exists for this operator on this computer.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE=100000012 AND PCNAME='PC-A'"), 1);
}

TEST_F(Logon, AWrongPasswordMayBeTriedAgainAndASecondComputerIsRefused) {
    TLogonBox box(*inst.dm, inst.messenger);
    box.show();
    Enter(box, "12", "hanako");
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    EXPECT_EQ(inst.messenger.shown[0].text, kWrongCode);
    EXPECT_EQ(box.focusWidget(), box.CodeEdit());
    EXPECT_TRUE(box.isVisible());
    // A refused password registers nothing.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOGONUSERLIST"), 0);

    Enter(box, "12", "hanako-①");
    ASSERT_EQ(box.result(), TLogonBox::kLoggedOn);

    // The same operator from another computer, while the first is logged on.
    Env().computerName = "PC-B";
    RecordingMessenger other;
    // A separate TDM with its own messenger stands for the second program with its own connection;
    // its messages land in `other`, not in inst.messenger.
    TDM otherDm(other);
    TLogonBox second(otherDm, other);
    second.show();
    Enter(second, "12", "hanako-①");
    ASSERT_EQ(other.shown.size(), 1u);
    EXPECT_EQ(other.shown[0].text, "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。");
    EXPECT_EQ(other.shown[0].type, MsgType::Error);
    EXPECT_TRUE(second.isVisible()) << "the dialog stays for another try";

    // Once the first computer has ended, the second gets in.
    Env().loginCode = 100000012;
    inst.dm->DeleteLogonInfo();
    Enter(second, "12", "hanako-①");
    EXPECT_EQ(second.result(), TLogonBox::kLoggedOn);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE=100000012 AND PCNAME='PC-B'"), 1);
}

TEST_F(Logon, AFailureOfTheCheckItselfEndsTheLogon) {
    // Dropping the procedure makes the check itself fail in the engine, instead of merely refusing
    // the operator.
    test::RunIsql(inst.SystemDb(), "DROP PROCEDURE LOGONUSERTEST;");
    TLogonBox box(*inst.dm, inst.messenger);
    box.show();
    Enter(box, "12", "hanako-①");
    EXPECT_EQ(box.result(), TLogonBox::kFailed);
    ASSERT_EQ(inst.messenger.shown.size(), 1u) << "the engine failure is logged, not shown";
    EXPECT_EQ(inst.messenger.shown[0].text, "ログイン処理に失敗しました。\rKorvel連動コンポーネントを終了します。");
    // The engine failure goes to ErrFbAccess.log in the log folder, tagged with the failing
    // method's name.
    std::ifstream log(Env().logFolder + "/ErrFbAccess.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("TLogonBox.OKBtnClick"), std::string::npos);
    // The failed check registers nothing.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOGONUSERLIST"), 0);
}

TEST_F(Logon, ConnectionFailuresExplainThemselvesAndKeepTheDialog) {
    // Not a database at all: its engine code and the explanation.
    const std::string bogus = inst.dir.File("bogus");
    std::filesystem::create_directories(bogus);
    // A file of 8192 'x' bytes under the database file name: it is found but is not a database, so
    // the engine's error code path is taken.
    std::ofstream(bogus + "/lmaccdef.fdb") << std::string(8192, 'x');
    struct Case {
        bool clientServer;
        std::string host, dataRoot;
        std::vector<std::string> lines;
    } cases[] = {
        {false, "", inst.dir.File("nowhere"),
         {"ログイン処理に失敗しました。以下の理由が考えられます。", "１）データファイルが見つからない。",
          "２）別のプロセスがデータファイルを使用中。"}},
        // Nothing listens on port 1.
        {true, "127.0.0.1/1", inst.DataRoot(),
         {"ログイン処理に失敗しました。以下の理由が考えられます。",
          "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。",
          "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。",
          "３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信でき"
          "る状態か確認して下さい。"}},
        {false, "", bogus,
         {"財務システムデータベースの接続処理に失敗しました。", "[例外内容]",
          "(IBXエラーコード:335544323) " + ExplainEngineCode(335544323, -902)}},
    };
    // Each case builds its own messenger, TDM and box, so messages and connections from one case
    // do not carry into the next.
    for (const auto& c : cases) {
        const char* section = c.clientServer ? "SERVER" : "LOCAL";
        Write(section, "HOSTNAME", c.host);
        Write(section, "SYSDIR", c.dataRoot);
        RecordingMessenger m;
        TDM dm(m);
        TLogonBox box(dm, m);
        box.show();
        (c.clientServer ? box.ClientServerButton() : box.StandAloneButton())->click();
        Enter(box, "12", "hanako-①");
        // Each failure shows one box and one detailed information message; without the detailed
        // one there are no lines to check.
        EXPECT_TRUE(m.shown.size() == 1 && m.shownMessage2.size() == 1) << c.dataRoot;
        if (m.shownMessage2.empty()) continue;
        const TMessage2InfoRec& rec = m.shownMessage2[0];
        EXPECT_EQ(rec.kind, msgkind::kInformation);
        EXPECT_EQ(rec.caption, "情報");
        // Any lines past a case's expected list must be empty.
        for (std::size_t i = 0; i < rec.lines.size(); ++i)
            EXPECT_EQ(rec.lines[i].text, i < c.lines.size() ? c.lines[i] : "") << c.dataRoot << " line " << i;
        EXPECT_TRUE(box.isVisible());
        // result() stays 0 while the dialog is left open for another try.
        EXPECT_EQ(box.result(), 0);
    }
}

TEST_F(Logon, ClientServerNeedsAServerAndADataPathBeforeConnecting) {
    struct Case {
        const char* host;
        const char* dataRoot;
        const char* first;
    } cases[] = {
        {"", "/data", "データサーバーのコンピュータ名が設定されていません。\r"},
        {"srv", "", "データサーバー上のデータパスが設定されていません。\r"},
    };
    // A missing host and a missing data path are each caught before connecting, with their own
    // first line followed by the shared hint.
    for (const auto& c : cases) {
        Write("SERVER", "HOSTNAME", c.host);
        Write("SERVER", "SYSDIR", c.dataRoot);
        RecordingMessenger m;
        TDM dm(m);
        TLogonBox box(dm, m);
        box.show();
        QTest::mouseClick(box.ClientServerButton(), Qt::LeftButton);
        EXPECT_TRUE(box.ServerSettingsButton()->isEnabled());
        Enter(box, "12", "hanako-①");
        ASSERT_EQ(m.shown.size(), 1u) << c.first;
        EXPECT_EQ(m.shown[0].text, std::string(c.first) + "[サーバー設定]ボタンを押して正しい情報を入力して下さい。");
        EXPECT_FALSE(dm.IBDatabaseDEF.Connected());
        EXPECT_TRUE(box.isVisible());
        QTest::mouseClick(box.StandAloneButton(), Qt::LeftButton);
        EXPECT_FALSE(box.ServerSettingsButton()->isEnabled());
        // Choosing stand-alone sets Env().connectionMode to 0 right away, not on OK.
        EXPECT_EQ(Env().connectionMode, 0) << "the choice sets the mode at once";
    }
}

TEST_F(Logon, TheDialogKeepsPaintingWhileTheServerDoesNotAnswer) {
    // A server that takes the connection and never answers it.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
    // The kernel completes connections into the backlog without accept, so the client connects and
    // then waits for a reply that never comes.
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    Write("SERVER", "HOSTNAME", "127.0.0.1/" + std::to_string(ntohs(addr.sin_port)));
    // CONNECT 1 preselects client/server, so the logon below goes to the listener.
    Write("APPLICATION", "CONNECT", "1");

    // Should the dialog wait on this thread, the test still ends.
    std::atomic<bool> closed{false};
    // exchange makes the close happen at most once, whether the timer or the watchdog calls first.
    auto hangUp = [&] {
        if (!closed.exchange(true)) close(listener);  // the waiting connection is reset
    };
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    // If the logon has not returned within 60 seconds, the watchdog closes the listener, so the
    // blocked connection fails and the test can end.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) hangUp();
    });

    TLogonBox box(*inst.dm, inst.messenger);
    box.show();
    bool busy = false, inputLocked = false, stillOpen = false;
    // The zero-delay timer fires only once the event loop runs, which happens inside Enter's click
    // while the connection waits. That proves the dialog keeps handling events.
    QTimer::singleShot(0, [&] {
        // The window's own events run while the worker waits for the server.
        busy = box.Busy();
        inputLocked = !box.OkButton()->isEnabled() && !box.CodeEdit()->isEnabled();
        // Escape during the connection attempt must not close the dialog.
        QTest::keyClick(&box, Qt::Key_Escape);
        stillOpen = box.isVisible();
        if (const char* folder = std::getenv("KORVEL_SCREENSHOT_DIR"))
            box.grab().save(QString::fromStdString(std::string(folder) + "/logon-connecting.png"));
        // Closing the listener resets the waiting connection, so the logon ends in a failure
        // instead of hanging.
        hangUp();
    });
    Enter(box, "12", "hanako-①");
    {
        // finished is set under the mutex so the watchdog's predicate cannot miss it between its
        // check and its wait.
        std::lock_guard<std::mutex> lock(m);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(inputLocked);
    EXPECT_TRUE(stillOpen) << "Esc does not close it while connecting";
    // After the failure, the busy state and the input lock are lifted again.
    EXPECT_FALSE(box.Busy());
    EXPECT_TRUE(box.OkButton()->isEnabled());
    ASSERT_EQ(inst.messenger.shownMessage2.size(), 1u);
    // Reset before or after the client spoke: a network failure, or the
    // engine's refusal with its code.
    const std::string first = inst.messenger.shownMessage2[0].lines[0].text;
    EXPECT_TRUE(first == "ログイン処理に失敗しました。以下の理由が考えられます。" ||
                first == "財務システムデータベースの接続処理に失敗しました。")
        << first;
    EXPECT_TRUE(box.isVisible());
}

TEST_F(Logon, ServerSettingsAreEnteredFromTheLogon) {
    Write("SERVER", "HOSTNAME", "");
    Write("APPLICATION", "CONNECT", "1");
    TLogonBox box(*inst.dm, inst.messenger);
    box.show();
    ASSERT_TRUE(box.ClientServerButton()->isChecked()) << "CONNECT 1 preselects client/server";
    // The settings dialog is modal: it is filled once it shows.
    bool filled = false;
    // The settings dialog runs modally inside the button click, so this timer is what fills it
    // before the click returns.
    QTimer::singleShot(0, [&] {
        TAppIniCreateBox& ini = box.IniBox();
        filled = ini.isVisible();
        QTest::keyClicks(ini.HostEdit(), "SRV01");
        ini.DataPathEdit()->setText("/srv/Lumora/Data");
        QTest::mouseClick(ini.OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(box.ServerSettingsButton(), Qt::LeftButton);
    EXPECT_TRUE(filled);
    // The host typed as SRV01 is stored in lower case as srv01.
    EXPECT_EQ(Value("SERVER", "HOSTNAME"), "srv01");
    EXPECT_EQ(Value("SERVER", "SYSDIR"), "/srv/Lumora/Data");
    // Only the SERVER section changes; LOCAL keeps the installation's data root.
    EXPECT_EQ(Value("LOCAL", "SYSDIR"), inst.DataRoot());
}

TEST_F(Logon, ClientServerLogonThroughTheServer) {
    if (Server().empty()) GTEST_SKIP() << "KORVEL_TEST_SERVER is not set (scripts/test.sh starts a server)";
    Write("APPLICATION", "CONNECT", "0");
    {
        TLogonBox box(*inst.dm, inst.messenger);
        box.show();
        QTest::mouseClick(box.ClientServerButton(), Qt::LeftButton);
        Enter(box, "12", "hanako-①");
        ASSERT_EQ(box.result(), TLogonBox::kLoggedOn) << (inst.messenger.shown.empty() ? "" : inst.messenger.shown[0].text);
    }
    const TEnvironment& e = Env();
    EXPECT_EQ(e.connectionMode, 1);
    EXPECT_EQ(e.serverHost, Server());
    // In client/server, the database name is the host, a colon, then the system database path.
    EXPECT_EQ(inst.dm->IBDatabaseDEF.DatabaseName(), Server() + ":" + inst.SystemDb());
    EXPECT_EQ(e.serverTempFolder, ServerTempFolderOf(inst.DataRoot()));
    EXPECT_EQ(e.loginCode, 100000012);
    EXPECT_EQ(Value("APPLICATION", "CONNECT"), "1");
    // A new box reads CONNECT 1 and preselects client/server.
    TLogonBox next(*inst.dm, inst.messenger);
    EXPECT_TRUE(next.ClientServerButton()->isChecked()) << "the next start preselects client/server";

    // A login the server does not know: the engine code and its explanation.
    Write("SERVER", "PASSWORD", "wrong");
    RecordingMessenger m;
    TDM dm(m);
    TLogonBox box(dm, m);
    box.show();
    Enter(box, "12", "hanako-①");
    ASSERT_EQ(m.shownMessage2.size(), 1u);
    EXPECT_EQ(m.shownMessage2[0].lines[2].text, "(IBXエラーコード:335544472) " + ExplainEngineCode(335544472, -902));
}
