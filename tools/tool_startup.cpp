#include "tools/tool_startup.h"

#include "common/app_info.h"
#include "common/environment.h"
#include "export/com_data_export.h"
#include "platform/machine_root.h"

namespace korvel::tools {

std::string TakeOption(std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != name) continue;
        std::string v = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return v;
    }
    return {};
}

void HandOverDataSet(TComDataExport& job, const TCompanySettings& c, const std::string& folder) {
    job.SelectedDataCode = folder;
    job.KomonsakiName = c.companyName;
    job.Nendo = c.nendo;
    job.JigyouNendoFrom = c.kishu;
    job.JigyouNendoTo = c.kimatu;
    job.ShimeDay = c.sime;
    job.PeriodFrom = c.firstMonthSlot;
    job.PeriodTo = c.lastMonthSlot;
    job.PeriodLast = c.lastMonthSlot;
    job.TaxDefault = c.taxDefuh;
    job.TaxKanni = c.taxKanni;
    job.TaxJigyou = c.taxJigyou;
    job.UriageKeisan = 0;
    job.DataType = c.dataType;
    job.CodeType = c.codeType;
    job.ShotokuKind = 0;
    if (c.dataType == 2) job.ShotokuKind = c.codeType == 2 ? 3 : c.codeType == 4 ? 4 : 1;
}

bool TakeRoot(std::vector<std::string>& args, IMessenger& m) {
    std::string root = TakeOption(args, "--root");
    if (!root.empty()) SetMachineRoot(root);
    if (MachineRoot().empty()) {
        m.Show(MsgType::Error, "--root でマシンルートを指定して下さい。", MsgButtons::Ok);
        return false;
    }
    return true;
}

bool LoadProductInfo(IMessenger& m) {
    TAppInfoRec rec;
    int r = LoadAppInfo(ExecutableFolder(), rec);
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

}  // namespace korvel::tools
