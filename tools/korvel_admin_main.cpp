// korvel-admin: makes what an accounting installation would have made on
// Windows: the machine's registry entry, the product settings file and
// folders, the installation's Firebird root, and company data sets.
//
//   korvel-admin init --root R
//   korvel-admin demo-company --root R FOLDER
#include <cctype>
#include <filesystem>
#include <iostream>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "database/firebird/firebird_root.h"
#include "platform/ini_file.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "tools/companydata/company_builder.h"
#include "tools/tool_startup.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

int Usage() {
    std::cerr << "usage:\n"
                 "  korvel-admin init --root R\n"
                 "  korvel-admin demo-company --root R FOLDER\n";
    return 2;
}

// The installed accounting product as its installer registers it.
void RegisterProduct() {
    const TProductSettings& p = ProductSettings();
    Registry reg;
    std::string key = NormalizeKeyPath(p.appRegKey) + "\\" + p.regKey + "08";
    for (const auto& sub : reg.SubKeys(p.appRegKey)) {
        std::string lower = sub;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string stem = p.regKey;
        for (auto& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find(stem + "08") != std::string::npos) return;  // already installed
    }
    reg.WriteString(key, "Product", p.appTitle);
    reg.WriteString(key, "Version", "8.1.0");
}

int Init() {
    LoadFolders();
    TEnvironment& e = Env();
    for (const auto& f : {e.commonDataFolder, e.iniFolder, e.logFolder, e.tempFolder, e.dataRootFolder,
                          e.documentsFolder, e.documentsDataFolder, DesktopFolder(), TempFolder(), RuntimeFolder()})
        if (!MakeFolder(f)) throw std::runtime_error("フォルダを作成できません: " + f);
    RegisterProduct();
    IniFile settings(e.productSettingsFile);
    std::string local;
    for (const auto& l : settings.ReadSectionValues("LOCAL")) local += l;
    if (TrimAscii(local).empty()) {
        if (e.dbUser.empty()) throw std::runtime_error("AppInfo.ini に既定のデータベースログインがありません。");
        e.connectionMode = 0;
        WriteInitialProductSettings(e.productSettingsFile);
    }
    fb::FirebirdRootOptions o;
    o.udrFolder = e.installFolder + "/lib/udr";
    fb::WriteFirebirdRoot(e.firebirdRoot, o);
    std::cout << "installation: " << e.commonDataFolder << "\n";
    return 0;
}

int DemoCompany(const std::string& folder) {
    LoadConfiguration({});
    fb::UseFirebirdRoot(Env().firebirdRoot);
    std::string abs = fs::absolute(folder).lexically_normal().string();
    if (!MakeFolder(abs)) throw std::runtime_error("フォルダを作成できません: " + abs);
    std::string db = abs + "/" + ProductSettings().companyDbFile;
    companydata::CreateDatabaseFromScript(db, Env().sqlFolder + "/company.sql", Env().dbUser, Env().dbPassword);
    fb::Database conn;
    companydata::ConnectCompany(conn, db, Env().dbUser, Env().dbPassword);
    companydata::FillDemoCompany(conn);
    std::cout << db << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ConsoleMessenger messenger;
    if (args.empty()) return Usage();
    std::string command = args.front();
    args.erase(args.begin());
    try {
        if (!tools::TakeRoot(args, messenger)) return 2;
        if (!tools::LoadProductInfo(messenger)) return 2;
        if (command == "init" && args.empty()) return Init();
        if (command == "demo-company" && args.size() == 1) return DemoCompany(args[0]);
        return Usage();
    } catch (const std::exception& e) {
        messenger.Show(MsgType::Error, e.what(), MsgButtons::Ok);
        return 2;
    }
}
