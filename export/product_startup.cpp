/*
 * Start-up checks that end the program when they fail, each showing its message first.
 * LoadProductInfo reads the product information through LoadAppInfo, and of its results only 0 and
 * -10 stop start-up. It then records the brand variant in the shared environment and applies the
 * record to the product settings. CheckInstalledVersion's message names the product title held in
 * those settings.
 */
#include "export/product_startup.h"

#include "common/app_info.h"
#include "common/environment.h"
#include "export/com_data_export.h"

namespace korvel {

bool LoadProductInfo(IMessenger& m, const std::string& programFolder) {
    TAppInfoRec rec;
    int r = LoadAppInfo(programFolder, rec);
    if (r == 0) {
        m.Show(MsgType::Error,
               "アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。",
               MsgButtons::Ok);
        return false;
    }
    if (r == -10) {
        m.Show(MsgType::Error,
               "アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\rアプリケーションを強制終了します。",
               MsgButtons::Ok);
        return false;
    }
    // Only that one oem value gives variant 1; any other value, empty included, gives 0. It is
    // stored before ApplyProductInfo, which receives it.
    Env().oemVariant = rec.oem == "HarborData" ? 1 : 0;
    ApplyProductInfo(rec, Env().oemVariant, ProductSettings());
    return true;
}

bool CheckInstalledVersion(const std::string& installedVersion, const std::string& minVersion, IMessenger& m) {
    if (CheckVersion(installedVersion, minVersion)) return true;
    m.Show(MsgType::Error,
           "このアプリケーションはインストールされている「" + ProductSettings().appTitle +
               "」のバージョンに対応していません。\rバージョン:" + minVersion +
               "以降をインストールしてください。\r\rアプリケーションを強制終了します。",
           MsgButtons::Ok);
    return false;
}

}  // namespace korvel
