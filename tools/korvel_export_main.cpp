// korvel-export: the creation run of the wizard without the wizard, for one
// company database opened directly: a file of this computer, or one behind a
// server in the engine's form (host, port and path: 127.0.0.1/3051:/…/lmacc.fdb).
//
//   korvel-export --root R --company-db FILE --out OUT [--function-id N]
//
// Exit status: 0 file created, 1 stopped with a notice (no file), 2 failed.
// Every failure says what failed.
#include <filesystem>
#include <iostream>

#include "common/configuration.h"
#include "common/environment.h"
#include "database/data_module.h"
#include "database/firebird/database.h"
#include "database/firebird/firebird_root.h"
#include "depreciation/hojinzei_genka_data_make.h"
#include "export/creation_run.h"
#include "depreciation/data_set_hand_over.h"
#include "export/product_startup.h"
#include "tools/tool_startup.h"

using namespace korvel;

namespace {

// Counts what was said, so that no failure ends without a message.
class TellingMessenger : public ConsoleMessenger {
public:
    MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) override {
        ++shown;
        return ConsoleMessenger::Show(type, text, buttons);
    }
    int shown = 0;
};

int Usage(TellingMessenger& messenger) {
    std::cerr << "usage: korvel-export --root R --company-db FILE --out OUT [--function-id N]\n"
                 "  FILE: a path, or HOST[/PORT]:PATH for a database behind a server\n";
    ++messenger.shown;
    return 2;
}

int Run(std::vector<std::string> args, TellingMessenger& messenger) {
    if (!tools::TakeRoot(args, messenger)) return 2;
    std::string dbFile = tools::TakeOption(args, "--company-db");
    std::string out = tools::TakeOption(args, "--out");
    std::string fid = tools::TakeOption(args, "--function-id");
    if (dbFile.empty() || out.empty() || !args.empty()) return Usage(messenger);
    int functionId = 0;
    try {
        functionId = fid.empty() ? 0 : std::stoi(fid);
    } catch (const std::exception&) {
        return Usage(messenger);
    }
    if (!tools::LoadProductInfo(messenger)) return 2;
    try {
        LoadConfiguration({});
    } catch (const ConfigurationError& e) {
        messenger.Show(MsgType::Error, e.what(), MsgButtons::Ok);
        return 2;
    }
    fb::UseFirebirdRoot(Env().firebirdRoot);
    out = std::filesystem::absolute(out).lexically_normal().string();
    // A database behind a server keeps the server's path as it is given.
    std::string host, dbPath;
    if (!fb::SplitConnectionString(dbFile, host, dbPath)) {
        dbFile = std::filesystem::absolute(dbFile).lexically_normal().string();
        dbPath = dbFile;
    }

    TDM dm(messenger);
    THojinZeiGenkaDataExport job(dm, functionId, out);
    if (job.TargetName.empty()) {
        messenger.Show(MsgType::Error, "起動情報の初期化に失敗しました。アプリケーションを強制終了します。", MsgButtons::Ok);
        return 2;
    }
    if (!CheckInstalledVersion(job.ProgramVer, job.MinVersion, messenger)) return 2;

    // Whoever runs the tool on a database file counts as an administrator.
    Env().jobLevel = 9;
    if (!dm.ConnectCompanyFile(dbFile)) return 2;
    int exitCode = 2;
    if (dm.fnGetAccInfo()) {
        std::string version = dm.fnGetDataBaseVer();
        Env().databaseVersionText = version;
        if (!CheckVersion(version, job.MinVersion)) {
            messenger.Show(MsgType::Error,
                           "このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:" +
                               job.MinVersion + "以降のデータを選択して下さい。\r",
                           MsgButtons::Ok);
        } else {
            HandOverDataSet(job, dm.Company, std::filesystem::path(dbPath).parent_path().string());
            job.ExportFile = out;
            int result = kRunFailed;
            try {
                result = CreateIntermediateFile(job, messenger);
            } catch (const std::exception& e) {
                messenger.Show(MsgType::Error, e.what(), MsgButtons::Ok);
            }
            if (result == kRunCreated) {
                std::cout << job.ExportFile << "\n";
                exitCode = 0;
            } else if (result == kRunStopped) {
                exitCode = 1;
            } else {
                messenger.Show(MsgType::Error, "中間ファイルの作成に失敗しました。\r", MsgButtons::Ok);
            }
        }
    }
    dm.fnAccDatDisconnected("", false, false);
    try {
        job.SaveSettings();
    } catch (const std::exception& e) {
        messenger.Show(MsgType::Warning, e.what(), MsgButtons::Ok);
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    TellingMessenger messenger;
    int result = 2;
    try {
        result = Run(args, messenger);
    } catch (const std::exception& e) {
        messenger.Show(MsgType::Error, e.what(), MsgButtons::Ok);
    }
    if (result != 0 && messenger.shown == 0)
        messenger.Show(MsgType::Error, "中間ファイルの作成に失敗しました。\r", MsgButtons::Ok);
    return result;
}
