// Pictures of the logon and the data server dialogs for the README, made only
// when KORVEL_SCREENSHOT_DIR names a folder (run under Xvfb with
// QT_QPA_PLATFORM=xcb to see the real fonts). The logon while connecting is
// taken by the logon test that holds a connection open.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/app_info.h"
#include "common/environment.h"
#include "dataselect/app_ini_create_box.h"
#include "dataselect/app_ini_create_box_hosts.h"
#include "dataselect/logon_box.h"
#include "database/data_module.h"
#include "platform/ini_file.h"
#include "tests/support/test_env.h"

using namespace korvel;

namespace {

void Save(QWidget& w, const std::string& folder, const char* name) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(100);
    ASSERT_TRUE(w.grab().save(QString::fromStdString(folder + "/" + name)));
}

}  // namespace

TEST(LogonScreenshots, LogonAndDataServerDialogs) {
    const char* folder = std::getenv("KORVEL_SCREENSHOT_DIR");
    if (!folder) GTEST_SKIP() << "KORVEL_SCREENSHOT_DIR is not set";
    const TEnvironment saved = Env();
    test::TempDir dir;
    ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
    Env().productSettingsFile = dir.File("lmzaimu.ini");
    Env().appName = "Korvel連動コンポーネント";
    IniWriteValue(Env().productSettingsFile, "SERVER", "HOSTNAME", "fileserver");
    IniWriteValue(Env().productSettingsFile, "SERVER", "SYSDIR", "/srv/orvent/lumorazaimu/data");

    RecordingMessenger messenger;
    TDM dm(messenger);
    {
        TLogonBox box(dm, messenger);
        QTest::keyClicks(box.CodeEdit(), "1000");
        box.PasswordEdit()->setText("secret-pw");
        Save(box, folder, "logon-dialog.png");
    }
    {
        Env().connectionMode = 1;
        TAppIniCreateBox box(messenger);
        box.LoadFields();
        Save(box, folder, "logon-data-server.png");
    }
    {
        TComputerBrowser browser(KnownHostNames("127.0.0.1 localhost\n192.168.1.20 fileserver fs\n", "keiri-pc01"));
        Save(browser, folder, "logon-computer-browser.png");
    }
    Env() = saved;
}
