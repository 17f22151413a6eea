#pragma once
// The product information file AppInfo.ini beside the programs, and the
// process-wide product settings copied from it.
#include <map>
#include <string>

namespace korvel {

struct TAppInfoRec {
    // [Application]
    std::string oem = "-";
    std::string appRegKey = "\\SOFTWARE\\ORVENT";
    // [Zaimu]
    std::string appName = "lmzaimu";
    std::string appTitle = "Lumora財務";
    std::string regKey = "LUMORAZAIMU";
    std::string homeDir = "orvent\\lumorazaimu";
    std::string shareDir = "lumorazaimu";
    std::string serverDir = "\\lumorazaimu\\data";
    std::string serverTempDir = "\\lumorazaimu\\temp";
    std::string dataDefFile = "lmaccdef.fdb";
    std::string dataFile = "lmacc.fdb";
    std::string dataBackupFile = "lmacc.fbk";
    std::string dataInitFile = "acc%d.gbk";
    std::string dataIniFile = "lmacc.ini";
    int dataListCnt = 120;
    // Every other "Section.Key" of the file, for the maker's further entries.
    std::map<std::string, std::string> others;
};

constexpr const char* kAppInfoFileName = "AppInfo.ini";

// Reads programFolder/AppInfo.ini: 0 file not found, 1 read, -10 unreadable.
int LoadAppInfo(const std::string& programFolder, TAppInfoRec& rec);

// The database login an installation starts with, kept in AppInfo.ini
// ([Database] DefaultUser, DefaultPassword) rather than in the program.
struct DefaultLogin {
    std::string user;
    std::string password;
};
DefaultLogin LoadDefaultLogin(const std::string& programFolder);

struct TProductSettings {
    std::string oem = "-";
    std::string appRegKey;
    std::string appName;
    std::string appTitle;
    std::string regKey;
    std::string systemDbFile;     // "lmaccdef.fdb"
    std::string companyDbFile;    // "lmacc.fdb"
    std::string backupFile;       // "lmacc.fbk"
    std::string dataIniFile;      // "lmacc.ini"
    std::string settingsFileName; // "lmzaimu.ini"
    int dataListCount = 120;
    std::string homeDir;          // "orvent/lumorazaimu"
    std::string shareDir;
    std::string serverDir;
    std::string serverTempDir;
    std::string initImages[5];    // "acc11.gbk", "acc21.gbk", ... for kinds 11, 21, 22, 23, 31
    unsigned gridColors[3] = {0, 0, 0};
    bool brandColors = false;
};

// The process-wide product settings.
TProductSettings& ProductSettings();

// Copies the record into the product settings; brand colours when oemVariant is 1.
void ApplyProductInfo(const TAppInfoRec& rec, int oemVariant, TProductSettings& out);

std::string FormatOneNumber(const std::string& pattern, int n);

// Windows separators of the product information as this platform's.
std::string ToPlatformPath(const std::string& path);

}  // namespace korvel
