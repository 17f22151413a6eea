/*
 * Builds the environment settings at start-up. LoadFolders derives the folders from the
 * executable's place and the common data folder, and LoadConfiguration then makes the working
 * folders and reads the LOCAL section of the product settings file, calling the caller's setup
 * until that section is usable. The writers go the other way, putting the environment's host,
 * flags, data root and login into a section of the same file through a locked IniFile.
 * ProductSettings must already be filled, since homeDir and settingsFileName come from it.
 */
#include "common/configuration.h"

#include <filesystem>

#include "common/app_info.h"
#include "common/environment.h"
#include "platform/ini_file.h"
#include "platform/machine_root.h"
#include "platform/system_info.h"

namespace fs = std::filesystem;

namespace korvel {
namespace {

// The keys of one connection mode's section, from the environment settings.
void PutServerKeys(IniFile& ini, const std::string& section) {
    // Flags are written as "YES" or "NO", the form LoadConfiguration compares against after
    // upper-casing.
    const TEnvironment& e = Env();
    ini.WriteString(section, "HOSTNAME", e.serverHost);
    ini.WriteString(section, "GOGLOBAL", e.globalFlag ? "YES" : "NO");
    ini.WriteString(section, "GROUP", e.groupFlag ? "YES" : "NO");
    ini.WriteString(section, "SYSDIR", e.dataRootFolder);
    ini.WriteString(section, "USER", e.dbUser);
    ini.WriteString(section, "PASSWORD", e.dbPassword);
}

}  // namespace

std::string WithAppName(const char* pattern) {
    std::string s = pattern;
    auto at = s.find("%s");
    // Only the first "%s" is replaced; while appName is cleared, it is simply replaced by nothing.
    if (at != std::string::npos) s.replace(at, 2, Env().appName);
    return s;
}

bool MakeFolder(const std::string& path) {
    // An empty path gives false and the root "/" gives true, without touching the disk.
    if (path.empty() || path == "/") return !path.empty();
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    fs::create_directories(path, ec);
    // Success is judged by the folder existing afterwards, so a folder another process made in the
    // meantime still counts.
    return fs::is_directory(path, ec);
}

void LoadFolders() {
    TEnvironment& e = Env();
    const TProductSettings& p = ProductSettings();
    // The name is cleared here, so messages that WithAppName builds during start-up carry no
    // application name.
    e.appName.clear();
    e.userName = LogonUserName();
    e.computerName = ComputerName();
    if (e.computerName.empty()) e.computerName = "PCNAME-ERROR";
    e.programFolder = ExecutableFolder();
    // The install folder is the parent of the program folder: "/opt/k/bin" gives "/opt/k", with
    // print, help and sql beside bin.
    e.installFolder = fs::path(e.programFolder).parent_path().string();
    e.printFolder = e.installFolder + "/print";
    e.helpFolder = e.installFolder + "/help";
    e.sqlFolder = e.installFolder + "/sql";
    std::string common = CommonAppDataFolder();
    if (common.empty())
        throw ConfigurationError(
            WithAppName("アプリケーションの初期化に失敗しました。\r%sを終了します。\rデータフォルダの取得に失敗しました。"));
    e.commonDataFolder = common + "/" + p.homeDir;
    e.iniFolder = e.commonDataFolder + "/ini";
    e.logFolder = e.commonDataFolder + "/log";
    e.tempFolder = e.commonDataFolder + "/temp";
    e.firebirdRoot = e.commonDataFolder + "/firebird";
    std::error_code ec;
    std::string temp = TempFolder();
    e.workFolder = fs::is_directory(temp, ec) ? temp : std::string();
    e.systemFolder = "/";
    e.documentsFolder = DocumentsFolder();
    e.documentsDataFolder = e.documentsFolder + "/" + p.homeDir;
    e.dataRootFolder = e.commonDataFolder + "/data";
    e.selectedDataFolder.clear();
    // These are defaults until LoadConfiguration reads the file: this machine as server, and the
    // login from the product information file.
    e.serverHost = e.computerName;
    DefaultLogin login = LoadDefaultLogin(e.programFolder);
    e.dbUser = login.user;
    e.dbPassword = login.password;
    e.productSettingsFile = e.commonDataFolder + "/" + p.settingsFileName;
}

void LoadConfiguration(const std::function<bool()>& initialSetup) {
    LoadFolders();
    TEnvironment& e = Env();
    for (const auto& f : {e.iniFolder, e.logFolder, e.tempFolder, e.documentsDataFolder}) MakeFolder(f);

    const std::string refused = WithAppName("アプリケーションの初期設定がおこなわれていないため\r%sを終了します。");
    for (;;) {
        std::error_code ec;
        // A missing file goes to initialSetup; an empty function or a false answer throws with the
        // refusal message.
        if (!fs::exists(e.productSettingsFile, ec) && !(initialSetup && initialSetup())) throw ConfigurationError(refused);
        auto readLocal = [&] { return IniFile(e.productSettingsFile); };
        IniFile ini = readLocal();
        std::string all;
        for (const auto& line : ini.ReadSectionValues("LOCAL")) all += line;
        // A blank LOCAL section asks for setup once more, then rereads the file and carries on
        // with whatever it now holds.
        if (TrimAscii(all).empty()) {
            if (!(initialSetup && initialSetup())) throw ConfigurationError(refused);
            ini = readLocal();
        }
        e.serverHost = ini.ReadString("LOCAL", "HOSTNAME");
        e.globalFlag = UpperAscii(ini.ReadString("LOCAL", "GOGLOBAL")) == "YES";
        e.groupFlag = UpperAscii(ini.ReadString("LOCAL", "GROUP")) == "YES";
        e.dataRootFolder = ToPlatformPath(ini.ReadString("LOCAL", "SYSDIR"));
        // The user is upper-cased and the password lower-cased, whatever case the file holds.
        e.dbUser = UpperAscii(ini.ReadString("LOCAL", "USER"));
        e.dbPassword = LowerAscii(ini.ReadString("LOCAL", "PASSWORD"));
        // Client/server mode needs a host. With none, setup runs again and the loop restarts from
        // the existence check; it ends only with a host or a refusal.
        if (e.connectionMode == 1 && e.serverHost.empty()) {
            // The caller's setup opens again as if the file were missing.
            if (!(initialSetup && initialSetup())) throw ConfigurationError(refused);
            continue;
        }
        switch (e.connectionMode) {
            case 0:
                e.serverHost.clear();
                e.globalFlag = false;
                e.serverFlag = false;
                e.groupId = 10000;
                break;
            case 1:
                e.globalFlag = false;
                e.groupFlag = false;
                e.groupId = 10000;
                break;
            // In SBC mode a group flag of YES gives group 0, otherwise 10000, the value the other
            // two modes always take.
            default: e.groupId = e.groupFlag ? 0 : 10000; break;
        }
        return;
    }
}

void WriteInitialProductSettings(const std::string& file) {
    TEnvironment& e = Env();
    // Stand-alone mode writes an empty host into LOCAL and clears serverHost in the environment
    // too.
    if (e.connectionMode == 0) e.serverHost.clear();
    IniFile ini = OpenProductSettings(file);
    ini.EraseSection("DATABASE");
    ini.EraseSection("MAINFORM");
    ini.WriteString("APPLICATION", "TOP", "0");
    ini.WriteString("APPLICATION", "LEFT", "0");
    ini.WriteString("APPLICATION", "WIDTH", "1024");
    ini.WriteString("APPLICATION", "HEIGHT", "738");
    ini.WriteString("APPLICATION", "CONNECT", "0");
    PutServerKeys(ini, "LOCAL");
    // SERVER starts with no host and no data root, but with the same login as LOCAL.
    ini.WriteString("SERVER", "HOSTNAME", "");
    ini.WriteString("SERVER", "GOGLOBAL", "NO");
    ini.WriteString("SERVER", "GROUP", "NO");
    ini.WriteString("SERVER", "SYSDIR", "");
    ini.WriteString("SERVER", "USER", e.dbUser);
    ini.WriteString("SERVER", "PASSWORD", e.dbPassword);
    ini.UpdateFile();
}

std::string ServerTempFolderOf(const std::string& dataRoot) {
    const TProductSettings& p = ProductSettings();
    std::string root = dataRoot;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string drive;
    if (!p.serverDir.empty() && root.size() >= p.serverDir.size() &&
        root.compare(root.size() - p.serverDir.size(), std::string::npos, p.serverDir) == 0)
        drive = root.substr(0, root.size() - p.serverDir.size());
    return drive + p.serverTempDir;
}

std::string ProductSettingsSection(int connectionMode) {
    switch (connectionMode) {
        case 0: return "LOCAL";
        case 1: return "SERVER";
        default: return "SBC";
    }
}

IniFile OpenProductSettings(const std::string& file) {
    MakeFolder(fs::path(file).parent_path().string());
    // The file holds the database password: a new one is for its owner and group only.
    return IniFile::Lock(file, kPrivateFileMode);
}

void WriteProductSettingsSection(const std::string& file, int connectionMode) {
    IniFile ini = OpenProductSettings(file);
    PutServerKeys(ini, ProductSettingsSection(connectionMode));
    ini.UpdateFile();
}

}  // namespace korvel
