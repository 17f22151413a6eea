// korvel-admin: makes what an accounting installation would have made on
// Windows: the machine's registry entry, the product settings file and
// folders, the installation's Firebird root, the system database with its
// operators and data list, and company data sets.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <termios.h>
#include <unistd.h>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "common/printable_text.h"
#include "database/backup_restore_thread.h"
#include "database/backup_trailer.h"
#include "database/data_lists.h"
#include "database/data_module.h"
#include "database/firebird/firebird_root.h"
#include "platform/ini_file.h"
#include "platform/machine_root.h"
#include "platform/mounts.h"
#include "platform/registry.h"
#include "tools/admin_installation.h"
#include "tools/admin_serve.h"
#include "tools/companydata/company_builder.h"
#include "common/command_line.h"
#include "tools/tool_startup.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

const char* const kUsage =
    "usage (every command takes --root R, or KORVEL_ROOT):\n"
    "  korvel-admin init --root R [--admin-code N --admin-name NAME] [--password-file F]\n"
    "  korvel-admin add-operator --root R --code N --name NAME [--level L] [--group G] [--password-file F]\n"
    "  korvel-admin create-data --root R --slot N [--place P] [--name TEXT] [--company NAME] [--demo-assets | --assets N]\n"
    "  korvel-admin demo --root R\n"
    "  korvel-admin verify --root R FOLDER\n"
    "  korvel-admin logons --root R [--group G]\n"
    "  korvel-admin clear-logon --root R --code N [--group G]\n"
    "  korvel-admin demo-company --root R FOLDER\n"
    "  korvel-admin backup --root R [--server HOST] FOLDER|system FILE\n"
    "  korvel-admin restore --root R [--server HOST] [--server-user USER [--server-password-file F]] FILE FOLDER|system\n"
    "  korvel-admin serve --root R [--host NAME] [--port N] [--bind ADDRESS|all] [--firebird-root DIR]\n"
    "                     [--udr-folder DIR] [--security-db FILE] [--service NAME|none] [--owner USER|none]\n"
    "Passwords are read from the file given, or else from standard input; never from the command line.\n"
    "Exit status: 0 done; 2 failed or refused (backup, restore: 1 the engine failed); verify: 0 sound, 1 damaged, 2 no company database, 3 not verified.\n";

// What is wrong comes first, the usage after it.
int Usage(const std::string& why = {}) {
    if (!why.empty()) std::cerr << why << "\n";
    std::cerr << kUsage;
    return 2;
}

int Leftover(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions) {
    return Usage(tools::LeftoverText(args, valueOptions));
}

int ToInt(const std::string& text, const char* what) {
    try {
        std::size_t used = 0;
        int v = std::stoi(text, &used);
        if (used == text.size()) return v;
    } catch (const std::exception&) {
    }
    throw std::runtime_error(std::string(what) + " は数値で指定して下さい: " + text);
}

std::string ReadPassword(const std::string& file) {
    std::string line;
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in) throw std::runtime_error("パスワードファイルを開けません: " + file);
        std::getline(in, line);
    } else {
        bool tty = isatty(STDIN_FILENO);
        termios old{};
        if (tty) {
            std::cerr << "パスワード: " << std::flush;
            tcgetattr(STDIN_FILENO, &old);
            termios quiet = old;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        std::getline(std::cin, line);
        if (tty) {
            tcsetattr(STDIN_FILENO, TCSANOW, &old);
            std::cerr << "\n";
        }
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) throw std::runtime_error("パスワードが空です。");
    return line;
}

// The installed accounting product as its installer registers it.
void RegisterProduct() {
    const TProductSettings& p = ProductSettings();
    Registry reg;
    std::string stem = LowerAscii(p.regKey + "08");
    for (const auto& sub : reg.SubKeys(p.appRegKey))
        if (LowerAscii(sub).find(stem) != std::string::npos) return;  // installed already
    std::string key = NormalizeKeyPath(p.appRegKey) + "\\" + p.regKey + "08";
    reg.WriteString(key, "Product", p.appTitle);
    reg.WriteString(key, "Version", "8.1.0");
}

// Folders, registry entry, product settings file and Firebird root.
void InitMachine() {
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
    // The data root as the settings file names it, for the scope below.
    LoadConfiguration({});
    fb::FirebirdRootOptions o;
    o.udrFolder = e.installFolder + "/lib/udr";
    o.scope = admin::ServerProcedureScope();
    fb::WriteFirebirdRoot(e.firebirdRoot, o);
}

// The configuration of an initialised installation, as the programs read it.
void OpenInstallation() {
    LoadConfiguration({});
    fb::UseFirebirdRoot(Env().firebirdRoot);
}

int Init(std::vector<std::string>& args) {
    std::string code = tools::TakeOption(args, "--admin-code");
    std::string name = tools::TakeOption(args, "--admin-name");
    std::string passwordFile = tools::TakeOption(args, "--password-file");
    if (!args.empty()) return Leftover(args, {"--admin-code", "--admin-name", "--password-file"});
    if (code.empty() && !name.empty()) return Usage("--admin-name には --admin-code も指定して下さい。");
    // Every argument is checked before anything is made: a refused
    // administrator must not leave a system database behind.
    std::optional<admin::OperatorSpec> administrator;
    if (!code.empty()) {
        admin::OperatorSpec a;
        a.code = ToInt(code, "--admin-code");
        a.name = name.empty() ? "システム管理者" : name;
        a.jobLevel = 9;
        admin::CheckOperatorCode(a.code);
        admin::CheckOperatorName(a.name);
        a.password = ReadPassword(passwordFile);
        admin::CheckPassword(a.password);
        administrator = a;
    }
    InitMachine();
    OpenInstallation();
    ConsoleMessenger m;
    TDM dm(m);
    std::string systemDb = Env().dataRootFolder + "/" + ProductSettings().systemDbFile;
    if (!fs::exists(systemDb) && !administrator) {
        // The machine part alone serves the export of a single database file.
        std::cerr << "システムデータベースは作成していません（作成するには --admin-code で管理者を指定して下さい）。\n";
    } else if (!fs::exists(systemDb)) {
        admin::CreateSystemDatabase(dm, *administrator);
        std::cout << "system database: " << systemDb << "\n";
    } else if (admin::UpgradeSystemDatabase(dm)) {
        std::cout << "system database upgraded: " << systemDb << "\n";
    }
    std::cout << "installation: " << Env().commonDataFolder << "\n";
    return 0;
}

int AddOperator(std::vector<std::string>& args) {
    admin::OperatorSpec op;
    std::string code = tools::TakeOption(args, "--code");
    op.name = tools::TakeOption(args, "--name");
    std::string level = tools::TakeOption(args, "--level");
    std::string group = tools::TakeOption(args, "--group");
    std::string passwordFile = tools::TakeOption(args, "--password-file");
    if (!args.empty()) return Leftover(args, {"--code", "--name", "--level", "--group", "--password-file"});
    if (code.empty() || op.name.empty()) return Usage(code.empty() ? "--code を指定して下さい。" : "--name を指定して下さい。");
    op.code = ToInt(code, "--code");
    op.jobLevel = level.empty() ? 1 : ToInt(level, "--level");
    op.group = group.empty() ? 10000 : ToInt(group, "--group");
    // The code and name are refused before a password is asked for.
    admin::CheckOperatorCode(op.code);
    admin::CheckOperatorName(op.name);
    op.password = ReadPassword(passwordFile);
    admin::CheckPassword(op.password);
    OpenInstallation();
    ConsoleMessenger m;
    TDM dm(m);
    admin::PutOperator(dm, op);
    std::cout << "operator " << op.code << ": " << op.name << "\n";
    return 0;
}

int CreateData(std::vector<std::string>& args) {
    admin::DataSpec wanted;
    std::string slot = tools::TakeOption(args, "--slot");
    std::string place = tools::TakeOption(args, "--place");
    if (!place.empty()) wanted.place = ToInt(place, "--place");
    std::string assets = tools::TakeOption(args, "--assets");
    if (!assets.empty()) wanted.generatedAssets = ToInt(assets, "--assets");
    wanted.dataName = tools::TakeOption(args, "--name");
    wanted.companyName = tools::TakeOption(args, "--company");
    auto demo = std::find(args.begin(), args.end(), "--demo-assets");
    if (demo != args.end()) {
        wanted.demoAssets = true;
        args.erase(demo);
    }
    if (!args.empty()) return Leftover(args, {"--slot", "--place", "--assets", "--name", "--company"});
    if (slot.empty()) return Usage("--slot を指定して下さい。");
    wanted.slot = ToInt(slot, "--slot");
    OpenInstallation();
    ConsoleMessenger m;
    TDM dm(m);
    std::cout << admin::CreateData(dm, wanted) << "\n";
    return 0;
}

int Demo(std::vector<std::string>& args) {
    if (!args.empty()) return Leftover(args, {});
    InitMachine();
    OpenInstallation();
    ConsoleMessenger m;
    TDM dm(m);
    // Fresh passwords on every run: the demo keeps no password anywhere in
    // clear, so the only way to tell them is to set them now. The logon
    // takes operator codes from 10 on.
    std::vector<admin::OperatorSpec> ops = {{10000, 1000, "管理者", 9, admin::RandomPassword()},
                                            {10000, 1001, "経理担当", 1, admin::RandomPassword()}};
    if (!admin::CreateSystemDatabase(dm, ops[0])) {
        admin::UpgradeSystemDatabase(dm);
        admin::PutOperator(dm, ops[0]);
    }
    admin::PutOperator(dm, ops[1]);

    // One data set of every kind the data selection shows: three companies to
    // work with (the first is the one demo.sh exports), and one each that is
    // broken, waits for a database update, is held by another operator, and
    // lives on a shared folder (a folder below the machine root stands in for
    // the network share).
    enum class State { Usable, Broken, NeedsUpdate, HeldByOther, Shared };
    struct Slot {
        admin::DataSpec dataSet;
        State state;
        const char* note;
    };
    auto makeData = [](int slot, const char* name, const char* company, bool demo, int generated) {
        admin::DataSpec d;
        d.slot = slot;
        d.dataName = name;
        d.companyName = company;
        d.demoAssets = demo;
        d.generatedAssets = generated;
        return d;
    };
    admin::DataSpec old = makeData(5, "旧版のデータ", "西浦商事株式会社", false, 0);
    old.version = "7.5.0";
    old.updateLock = true;
    admin::DataSpec shared = makeData(7, "共有サーバーのデータ", "株式会社南町物流", false, 0);
    shared.sharedFolder = MachineRoot() + "/Share/" + ProductSettings().shareDir + "/sv0001";
    const Slot slots[] = {
        {makeData(1, "みなと精機（令和7年度）", "", true, 0), State::Usable, ""},
        {makeData(2, "港北物産", "株式会社港北物産", false, 36), State::Usable, ""},
        {makeData(3, "北浜ホールディングス", "北浜ホールディングス株式会社", false, 12), State::Usable, ""},
        {makeData(4, "破損したデータ", "株式会社東浜工業", false, 600), State::Broken, "（破損）"},
        {old, State::NeedsUpdate, "（データ更新が必要: 7.5.0）"},
        {makeData(6, "使用中のデータ", "中央建設株式会社", false, 24), State::HeldByOther, "（経理担当が使用中）"},
        {shared, State::Shared, "（共有サーバー）"},
    };
    for (const auto& s : slots) {
        std::string folder = s.dataSet.sharedFolder.empty() ? admin::SlotFolder(dm, s.dataSet.slot) : s.dataSet.sharedFolder;
        if (!fs::exists(folder + "/" + ProductSettings().companyDbFile)) {
            admin::CreateData(dm, s.dataSet);
            if (s.state == State::Broken) admin::DamageData(dm, folder);
            if (s.state == State::HeldByOther) admin::LockForOperator(dm, s.dataSet.slot, folder, ops[1]);
        }
        std::cout << "data " << s.dataSet.slot << ": " << s.dataSet.dataName << s.note << "  " << folder << "/"
                  << ProductSettings().companyDbFile << "\n";
    }
    // The shared folder holds a second data set that no slot has taken yet:
    // "共有取得" on an empty slot fetches it. The folder is declared a
    // network drive of this machine root, as a mounted share would be.
    admin::DataSpec second = makeData(0, "共有の東町サービス", "株式会社東町サービス", false, 18);
    second.sharedFolder = MachineRoot() + "/Share/" + ProductSettings().shareDir + "/sv0002";
    if (!fs::exists(second.sharedFolder + "/" + ProductSettings().companyDbFile)) admin::CreateSharedData(dm, second);
    std::cout << "shared data: " << second.dataName << "（共有サーバー、未取得）  " << second.sharedFolder << "/"
              << ProductSettings().companyDbFile << "\n";
    DeclareNetworkMount(MachineRoot() + "/Share");
    std::string child = admin::SlotFolder(dm, 3) + "/0001";
    if (!fs::exists(child + "/" + ProductSettings().companyDbFile))
        admin::CreateChildData(dm, 3, 1, makeData(0, "北浜ロジスティクス", "北浜ロジスティクス株式会社", false, 12));
    std::cout << "data 3-1: 北浜ロジスティクス（合算の子）  " << child << "/" << ProductSettings().companyDbFile << "\n";
    for (const auto& op : ops)
        std::cout << "operator " << op.code << " (" << op.name << ", level " << op.jobLevel << "): password "
                  << op.password << "\n";
    return 0;
}

int Verify(std::vector<std::string>& args) {
    if (args.size() != 1) return Usage("データのフォルダを一つ指定して下さい。");
    OpenInstallation();
    ConsoleMessenger m;
    TDM dm(m);
    std::string folder = fs::absolute(args[0]).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    int rc = admin::VerifyFolder(dm, folder);
    std::cout << (rc == 0 ? "sound: " : rc == 1 ? "damaged: " : "not verified: ") << folder << "\n";
    return rc;
}

// Who is logged on, as the system database's logon list has it.
std::vector<TLoginUserEntry> Logons(TDM& dm) {
    admin::ConnectSystem(dm);
    TLoginUserListOnDef list(dm);
    list.Execute(true);
    return list.Items();
}

int ListLogons(std::vector<std::string>& args) {
    std::string group = tools::TakeOption(args, "--group");
    if (!args.empty()) return Leftover(args, {"--group"});
    OpenInstallation();
    Env().groupId = group.empty() ? 10000 : ToInt(group, "--group");
    ConsoleMessenger m;
    TDM dm(m);
    const std::vector<TLoginUserEntry> logons = Logons(dm);
    if (logons.empty()) std::cerr << "ログイン中のオペレータはいません。\n";
    // Computer names are what other computers wrote: shown, never obeyed by the terminal.
    for (const auto& e : logons)
        std::cout << e.operatorCode << "\t" << PrintableText(e.opName) << "\t" << PrintableText(e.pcName) << "\n";
    return 0;
}

// A program that ended without logging off (a crash, a power cut) leaves its
// logon behind, and the logon then refuses that operator for good.
int ClearLogon(std::vector<std::string>& args) {
    std::string code = tools::TakeOption(args, "--code");
    std::string group = tools::TakeOption(args, "--group");
    if (!args.empty()) return Leftover(args, {"--code", "--group"});
    if (code.empty()) return Usage("--code を指定して下さい。");
    OpenInstallation();
    TEnvironment& env = Env();
    env.groupId = group.empty() ? 10000 : ToInt(group, "--group");
    const int operatorCode = ToInt(code, "--code");
    ConsoleMessenger m;
    TDM dm(m);
    const std::vector<TLoginUserEntry> logons = Logons(dm);
    auto it = std::find_if(logons.begin(), logons.end(),
                           [&](const TLoginUserEntry& e) { return e.operatorCode == operatorCode; });
    if (it == logons.end()) {
        std::cerr << "オペレータ " << operatorCode << " はログインしていません。\n";
        return 1;
    }
    env.launchMode = 0;
    env.loginCode = env.groupId * 10000 + operatorCode;
    dm.DeleteLogonInfo();
    const std::vector<TLoginUserEntry> after = Logons(dm);
    if (std::any_of(after.begin(), after.end(), [&](const TLoginUserEntry& e) { return e.operatorCode == operatorCode; }))
        return 2;  // the failure was shown
    std::cout << "オペレータ " << operatorCode << "（" << PrintableText(it->opName) << "、" << PrintableText(it->pcName)
              << "）のログインを解除しました。\n";
    return 0;
}

int DemoCompany(std::vector<std::string>& args) {
    if (args.size() != 1) return Usage("会社データベースを作るフォルダを一つ指定して下さい。");
    OpenInstallation();
    std::string abs = fs::absolute(args[0]).lexically_normal().string();
    if (!MakeFolder(abs)) throw std::runtime_error("フォルダを作成できません: " + abs);
    std::string db = abs + "/" + ProductSettings().companyDbFile;
    companydata::CreateDatabaseFromScript(db, Env().sqlFolder + "/company.sql", Env().dbUser, Env().dbPassword);
    fb::Database conn;
    companydata::ConnectCompany(conn, db, Env().dbUser, Env().dbPassword);
    companydata::FillDemoCompany(conn);
    std::cout << db << "\n";
    return 0;
}

// The database a backup or restore names: "system" (the system database of
// the data root), a database file named like the system or company database,
// or a data folder (its company database).
std::string DatabaseArgument(const std::string& arg) {
    if (arg == "system") return Env().dataRootFolder + "/" + ProductSettings().systemDbFile;
    std::string abs = fs::absolute(arg).lexically_normal().string();
    while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
    const std::string name = fs::path(abs).filename().string();
    if (name == ProductSettings().systemDbFile || name == ProductSettings().companyDbFile) return abs;
    return abs + "/" + ProductSettings().companyDbFile;
}

// What the backup's description says: the company, its period, journals and
// version, read from the database itself; nothing when it cannot be read.
TBackupTrailer DescribeCompany(TDM& dm, const std::string& db) {
    TBackupTrailer t;
    if (!fs::exists(db) || !dm.ConnectCompanyFile(db)) return t;
    if (dm.fnGetAccInfo()) {
        t.shougou = dm.Company.companyName;
        t.kishu = dm.Company.kishu;
        t.kimatu = dm.Company.kimatu;
        t.dataVersion = dm.fnGetDataBaseVer();
        try {
            t.siwake = t.totalSiwake = dm.GetSiwakeCount("");
        } catch (const std::exception&) {
        }
    }
    dm.fnAccDatDisconnected("", false, false);
    return t;
}

// One backup or restore job as the data selection runs it, with the
// engine's output lines on standard error.
int BackupRestore(bool restore, std::vector<std::string>& args) {
    // Through a server, the restored database is created by the server's
    // administrator: the installation's login may not create databases.
    // A database server (engine form: "host" or "host/port") does the work
    // on its own files; without one, this computer's engine on its files.
    const std::string server = tools::TakeOption(args, "--server");
    TServerAdmin admin;
    if (restore) {
        admin.user = tools::TakeOption(args, "--server-user");
        const std::string passwordFile = tools::TakeOption(args, "--server-password-file");
        if (admin.user.empty() && !passwordFile.empty())
            return Usage("--server-password-file には --server-user も指定して下さい。");
        if (args.size() != 2) return Usage("バックアップファイルと、戻す先のフォルダ（または system）を指定して下さい。");
        if (admin.Given()) admin.password = ReadPassword(passwordFile);
    }
    if (args.size() != 2) return Usage("バックアップするフォルダ（または system）と、バックアップファイルを指定して下さい。");
    OpenInstallation();
    if (!server.empty()) {
        Env().connectionMode = 1;
        Env().serverHost = server;
    }
    ConsoleMessenger m;
    TDM dm(m);
    const std::string db = DatabaseArgument(restore ? args[1] : args[0]);
    const std::string file = fs::absolute(restore ? args[0] : args[1]).lexically_normal().string();
    dm.OnServiceOutput = [](const std::string& line) {
        if (!line.empty()) std::cerr << line << "\n";
    };
    TBackupRestoreThread job(dm);
    job.JobKind = restore ? TBackupRestoreThread::kRestore : TBackupRestoreThread::kBackup;
    job.TransferMethod = TBackupRestoreThread::kServices;
    job.ServerHost = Env().connectionMode == 0 ? std::string() : Env().serverHost;
    job.DatabasePath = db;
    job.BackupFile = file;
    job.RestoreFlag = true;
    job.ServerAdmin = admin;
    if (!restore && fs::path(db).filename() == ProductSettings().companyDbFile) {
        job.WriteTrailer = true;
        job.Trailer = DescribeCompany(dm, db);
    }
    if (restore) MakeFolder(fs::path(db).parent_path().string());
    job.Run();
    if (job.Failed) {
        std::cerr << job.ErrorOperation << " " << job.ErrorCode << ": " << job.ErrorMessage1;
        if (!job.ErrorMessage2.empty()) std::cerr << " " << job.ErrorMessage2;
        std::cerr << "\n";
        return 1;
    }
    if (restore) admin::GiveToDataOwner(fs::path(db).parent_path().string());
    std::cout << (restore ? db : file) << "\n";
    return 0;
}

// Prepares a Firebird server of this machine to serve the installation's
// data to the wizard on other computers (client/server mode).
int Serve(std::vector<std::string>& args) {
    admin::ServeSetup setup;
    auto take = [&](const char* option, std::string& into) {
        std::string v = tools::TakeOption(args, option);
        if (!v.empty()) into = v;
    };
    take("--firebird-root", setup.firebirdRoot);
    take("--udr-folder", setup.udrFolder);
    take("--security-db", setup.securityDb);
    take("--service", setup.service);
    take("--owner", setup.owner);
    take("--host", setup.hostName);
    std::string bind = tools::TakeOption(args, "--bind");
    std::string port = tools::TakeOption(args, "--port");
    if (!args.empty()) return Leftover(args, {"--host", "--bind", "--port", "--firebird-root", "--udr-folder",
                                              "--security-db", "--service", "--owner"});
    if (!port.empty()) setup.port = ToInt(port, "--port");
    if (setup.port < 1 || setup.port > 65535) throw std::runtime_error("--port は 1 から 65535 で指定して下さい: " + port);
    setup.bind = bind == "all" ? std::string() : bind;
    if (setup.service == "none") setup.service.clear();
    if (setup.owner == "none") setup.owner.clear();
    OpenInstallation();
    for (const auto& line : admin::Serve(setup)) std::cout << line << "\n";
    return 0;
}

int Run(const std::string& command, std::vector<std::string>& args, IMessenger& messenger) {
    try {
        if (!tools::TakeRoot(args, messenger)) return 2;
        if (!tools::LoadProductInfo(messenger)) return 2;
        if (command == "init") return Init(args);
        if (command == "add-operator") return AddOperator(args);
        if (command == "create-data") return CreateData(args);
        if (command == "demo") return Demo(args);
        if (command == "verify") return Verify(args);
        if (command == "demo-company") return DemoCompany(args);
        if (command == "logons") return ListLogons(args);
        if (command == "clear-logon") return ClearLogon(args);
        if (command == "backup") return BackupRestore(false, args);
        if (command == "restore") return BackupRestore(true, args);
        if (command == "serve") return Serve(args);
        return Usage("使えないコマンドです: " + command);
    } catch (const std::exception& e) {
        messenger.Show(MsgType::Error, e.what(), MsgButtons::Ok);
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (AnswerHelpOrVersion(args, "korvel-admin", kUsage)) return 0;
    ConsoleMessenger messenger;
    if (args.empty()) return Usage();
    std::string command = args.front();
    args.erase(args.begin());
    const int result = Run(command, args, messenger);
    std::cout.flush();
    std::cerr.flush();
    fb::EndProgram(result);

}
