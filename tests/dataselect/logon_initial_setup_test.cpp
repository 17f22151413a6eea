// The product settings file and the dialog "データサーバーの設定": initial
// contents, the sections of the connection modes, the last mode, and the
// dialog driven with keys and clicks (offscreen).
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "dataselect/app_ini_create_box.h"
#include "dataselect/app_ini_create_box_hosts.h"
#include "platform/ini_file.h"
#include "tests/support/test_env.h"

using namespace korvel;

namespace {

class InitialSetup : public ::testing::Test {
protected:
    // Env is global process state, so it is saved here and restored in TearDown. Product
    // information is applied from an empty record, then Env is reset and pointed at a temporary
    // settings file. The program folder gets an AppInfo.ini whose default login the dialog falls
    // back to.
    void SetUp() override {
        saved_ = Env();
        ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
        Env() = TEnvironment{};
        Env().productSettingsFile = dir.File("lmzaimu.ini");
        // The installation's default login, as AppInfo.ini carries it.
        std::ofstream(dir.File("AppInfo.ini")) << "[Database]\r\nDefaultUser=LUMORA\r\nDefaultPassword=mqtvrz\r\n";
        Env().programFolder = dir.Path();
    }
    void TearDown() override { Env() = saved_; }

    std::string Value(const char* section, const char* key) {
        return IniFile(Env().productSettingsFile).ReadString(section, key, "<none>");
    }
    void Write(const char* section, const char* key, const std::string& value) {
        IniWriteValue(Env().productSettingsFile, section, key, value);
    }

    test::TempDir dir;
    RecordingMessenger messenger;
    TEnvironment saved_;
};

}  // namespace

TEST_F(InitialSetup, InitialContentsComeFromTheEnvironmentAndLeaveTheServerEmpty) {
    // Old sections of an earlier layout go; other sections stay.
    std::ofstream(Env().productSettingsFile) << "[DATABASE]\r\nX=1\r\n[MAINFORM]\r\nY=2\r\n[OTHER]\r\nZ=3\r\n";
    TEnvironment& e = Env();
    e.connectionMode = 0;
    e.serverHost = "MYPC";
    e.globalFlag = true;
    e.dataRootFolder = "/srv/Orvent/Data";
    e.dbUser = "LUMORA";
    e.dbPassword = "mqtvrz";

    TAppIniCreateBox box(messenger);
    ASSERT_TRUE(box.Ready());
    // RunInitialSetup writes the file from Env; in stand-alone it also clears serverHost.
    ASSERT_TRUE(box.RunInitialSetup());
    EXPECT_EQ(e.serverHost, "") << "stand-alone has no server";

    IniFile ini(e.productSettingsFile);
    EXPECT_FALSE(ini.SectionExists("DATABASE"));
    EXPECT_FALSE(ini.SectionExists("MAINFORM"));
    EXPECT_EQ(ini.ReadString("OTHER", "Z"), "3");
    const std::pair<const char*, const char*> application[] = {
        {"TOP", "0"}, {"LEFT", "0"}, {"WIDTH", "1024"}, {"HEIGHT", "738"}, {"CONNECT", "0"}};
    for (const auto& [key, value] : application) EXPECT_EQ(ini.ReadString("APPLICATION", key), value) << key;
    EXPECT_EQ(ini.ReadString("LOCAL", "HOSTNAME", "<none>"), "");
    // globalFlag true is written as YES in the current mode's section, while the SERVER section
    // gets NO for both flags.
    EXPECT_EQ(ini.ReadString("LOCAL", "GOGLOBAL"), "YES");
    EXPECT_EQ(ini.ReadString("LOCAL", "SYSDIR"), "/srv/Orvent/Data") << "a folder keeps its case";
    EXPECT_EQ(ini.ReadString("SERVER", "HOSTNAME", "<none>"), "");
    EXPECT_EQ(ini.ReadString("SERVER", "GOGLOBAL"), "NO");
    EXPECT_EQ(ini.ReadString("SERVER", "GROUP"), "NO");
    EXPECT_EQ(ini.ReadString("SERVER", "SYSDIR", "<none>"), "");
    // The SERVER section takes its login from Env, so a later client/server logon has one.
    EXPECT_EQ(ini.ReadString("SERVER", "USER"), "LUMORA");
    EXPECT_EQ(ini.ReadString("SERVER", "PASSWORD"), "mqtvrz");
}

TEST_F(InitialSetup, ReadingASectionAppliesTheCaseRulesAndDefaults) {
    TAppIniCreateBox box(messenger);
    // A missing file reads as all defaults: the installation's login.
    ASSERT_TRUE(box.ReadSection(1));
    EXPECT_EQ(Env().serverHost, "");
    EXPECT_EQ(Env().dbUser, "LUMORA");
    EXPECT_EQ(Env().dbPassword, "mqtvrz");

    Write("SERVER", "HOSTNAME", "srv01");
    Write("SERVER", "GOGLOBAL", "YES");
    Write("SERVER", "SYSDIR", "\\Srv\\Lumora\\Data");
    Write("SERVER", "USER", "lumora");
    Write("SERVER", "PASSWORD", "SeCrEt");
    // Both flags are set first, so the test shows that ReadSection clears them.
    Env().groupFlag = Env().serverFlag = true;
    ASSERT_TRUE(box.ReadSection(1));
    EXPECT_EQ(Env().serverHost, "srv01");
    EXPECT_TRUE(Env().globalFlag);
    // Backslashes become slashes and the path's case is kept.
    EXPECT_EQ(Env().dataRootFolder, "/Srv/Lumora/Data") << "separators of a Windows-written file, case kept";
    // The user is upper-cased and the password lower-cased: lumora becomes LUMORA and SeCrEt
    // becomes secret.
    EXPECT_EQ(Env().dbUser, "LUMORA");
    EXPECT_EQ(Env().dbPassword, "secret");
    EXPECT_FALSE(Env().groupFlag);
    EXPECT_FALSE(Env().serverFlag);
    // Each mode has its own section.
    ASSERT_TRUE(box.ReadSection(0));
    EXPECT_EQ(Env().serverHost, "");
    EXPECT_FALSE(Env().globalFlag);
}

TEST_F(InitialSetup, TheLastModeIsAWholeNumberOrZero) {
    TAppIniCreateBox box(messenger);
    EXPECT_EQ(box.ReadLastMode(), 0) << "no file";
    // A file made here will hold the database password too.
    box.StoreLastMode(2);
    // The umask can only be read by setting it, so it is set to 0 and restored straight away.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(Env().productSettingsFile.c_str(), &st), 0);
    // For example, a mask of 022 gives 0660 & ~022 = 0640.
    EXPECT_EQ(st.st_mode & 0777, 0660 & ~mask);
    // Only a whole number from 0 to 2 parses: "x", "1x" and "" all read as 0.
    const std::pair<const char*, int> cases[] = {{"x", 0}, {"1", 1}, {"2", 2}, {"1x", 0}, {"", 0}, {"0", 0}};
    for (const auto& [text, mode] : cases) {
        Write("APPLICATION", "CONNECT", text);
        EXPECT_EQ(box.ReadLastMode(), mode) << text;
    }
    box.StoreLastMode(1);
    EXPECT_EQ(Value("APPLICATION", "CONNECT"), "1");
    box.StoreLastMode(3);
    // StoreLastMode(3) is ignored, so the earlier 1 stays.
    EXPECT_EQ(Value("APPLICATION", "CONNECT"), "1") << "only modes 0 to 2 are stored";
}

TEST_F(InitialSetup, DialogOkWritesTheServerSectionOfTheCurrentMode) {
    Write("SERVER", "HOSTNAME", "old-server");
    Write("SERVER", "PASSWORD", "SECRET");
    Write("LOCAL", "SYSDIR", "/local/data");
    // Mode 1 makes the dialog edit the SERVER section.
    Env().connectionMode = 1;
    TAppIniCreateBox box(messenger);
    box.LoadFields();
    EXPECT_EQ(box.HostEdit()->text(), "old-server");
    // SERVER has no SYSDIR here, so the field shows the product's server data folder.
    EXPECT_EQ(box.DataPathEdit()->text(), "/lumorazaimu/data") << "the product's server data folder by default";
    // The stored password SECRET is shown lower-cased as secret.
    EXPECT_EQ(box.PasswordEdit()->text(), "secret");
    EXPECT_FALSE(box.UserEdit()->isVisibleTo(&box)) << "the login is kept, not offered";
    box.show();

    box.HostEdit()->clear();
    // Spaces are trimmed and the host is lower-cased: " SRV01 " is stored as srv01.
    QTest::keyClicks(box.HostEdit(), " SRV01 ");
    box.DataPathEdit()->clear();
    QTest::keyClicks(box.DataPathEdit(), "/srv/Lumora/Data");
    box.PasswordEdit()->setText("NEW-Pass");
    QTest::mouseClick(box.OkButton(), Qt::LeftButton);

    EXPECT_EQ(box.result(), 1);
    EXPECT_TRUE(messenger.shown.empty());
    EXPECT_EQ(Value("SERVER", "HOSTNAME"), "srv01");
    EXPECT_EQ(Value("SERVER", "SYSDIR"), "/srv/Lumora/Data");
    EXPECT_EQ(Value("SERVER", "PASSWORD"), "new-pass");
    // USER keeps the login read from the defaults, since the hidden field offers no change.
    EXPECT_EQ(Value("SERVER", "USER"), "LUMORA");
    EXPECT_EQ(Value("SERVER", "GOGLOBAL"), "NO");
    EXPECT_EQ(Value("LOCAL", "SYSDIR"), "/local/data") << "the other sections stay";
    // Reading the section back sets the data root to the new path.
    ASSERT_TRUE(box.ReadSection(1));
    EXPECT_EQ(Env().dataRootFolder, "/srv/Lumora/Data");
}

TEST_F(InitialSetup, DialogRefusesMissingValuesAndCancelWritesNothing) {
    struct Case {
        int mode;
        const char* host;
        const char* user;
        const char* password;
        const char* message;
    } cases[] = {
        {1, "  ", "LUMORA", "pw", "コンピュータ名が指定されていません。\r入力してください。"},
        {2, "", "LUMORA", "pw", "コンピュータ名が指定されていません。\r"},
        {1, "srv", "", "pw", "データベースのユーザーが指定されていません。\r入力してください。"},
        {1, "srv", "LUMORA", "", "データベースのパスワードが指定されていません。\r入力してください。"},
    };
    for (const auto& c : cases) {
        // Both sections hold a marker host, so each case can show that a refused OK wrote nothing.
        Write("SERVER", "HOSTNAME", "kept");
        Write("SBC", "HOSTNAME", "kept");
        Env().connectionMode = c.mode;
        RecordingMessenger m;
        TAppIniCreateBox box(m);
        box.LoadFields();
        box.show();
        box.HostEdit()->setText(c.host);
        box.UserEdit()->setText(c.user);
        box.PasswordEdit()->setText(c.password);
        QTest::mouseClick(box.OkButton(), Qt::LeftButton);
        ASSERT_EQ(m.shown.size(), 1u) << c.message;
        EXPECT_EQ(m.shown[0].text, c.message);
        EXPECT_EQ(m.shown[0].type, MsgType::Error);
        EXPECT_TRUE(box.isVisible()) << "the dialog stays";
        // The section of the case's mode still holds its marker.
        EXPECT_EQ(Value(ProductSettingsSection(c.mode).c_str(), "HOSTNAME"), "kept");
    }
    Env().connectionMode = 1;
    TAppIniCreateBox box(messenger);
    box.LoadFields();
    box.show();
    box.HostEdit()->setText("another");
    // Cancel leaves the file untouched even though the host field changed.
    QTest::mouseClick(box.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(box.result(), 0);
    EXPECT_EQ(Value("SERVER", "HOSTNAME"), "kept");
}

TEST(ComputerBrowser, ListsTheNamesOfTheHostsFileAndThisComputer) {
    // Names are kept in first-seen order with this computer last. Text after # is dropped, the
    // address column is skipped, and a repeated localhost appears once. A name containing ';' is
    // left out, and a line holding one word yields nothing.
    const std::string hosts =
        "127.0.0.1\tlocalhost\n"
        "# 10.0.0.9 commented\n"
        "192.168.1.20  fileserver fs  # the office server\n"
        "::1 localhost ip6-localhost\n"
        "10.0.0.5 bad;name ok-name\n"
        "lonely\n";
    EXPECT_EQ(KnownHostNames(hosts, "mypc"),
              (std::vector<std::string>{"localhost", "fileserver", "fs", "ip6-localhost", "ok-name", "mypc"}));
    // Empty hosts text gives only this computer's name.
    EXPECT_EQ(KnownHostNames("", "fileserver"), (std::vector<std::string>{"fileserver"}));

    TComputerBrowser browser({"fileserver", "fs"});
    // The browser picks the first name by default.
    EXPECT_EQ(browser.Chosen(), "fileserver");
}
