/*
 * Reads the product information file beside the programs into a TAppInfoRec, and ApplyProductInfo
 * copies such a record into a TProductSettings. On the way it turns backslash folders into
 * forward-slash ones and expands the init-image pattern once for each kind. ProductSettings is the
 * one process-wide settings object, so LoadAppInfo has to run before ApplyProductInfo for the
 * file's values to reach it. LoadDefaultLogin reads the same file on its own for the database
 * login.
 */
#include "common/app_info.h"

#include <filesystem>

#include "platform/ini_file.h"

namespace korvel {

int LoadAppInfo(const std::string& programFolder, TAppInfoRec& rec) {
    std::string file = programFolder + "/" + kAppInfoFileName;
    std::error_code ec;
    // A missing file returns 0 and leaves rec untouched, so the caller's values stand.
    if (!std::filesystem::exists(file, ec)) return 0;
    try {
        IniFile ini(file);
        std::string oem = ini.ReadString("Application", "OEM");
        // The record goes back to its defaults only after the file opened and OEM was read. An
        // empty or "-" OEM then returns 1 with defaults only, so the other keys of such a file are
        // ignored.
        rec = TAppInfoRec{};
        if (oem.empty() || oem == "-") return 1;
        auto s = [&](const char* sec, const char* key) { return ini.ReadString(sec, key); };
        rec.oem = oem;
        rec.appRegKey = s("Application", "RegKey");
        rec.appName = s("Zaimu", "AppName");
        rec.appTitle = s("Zaimu", "AppTitle");
        rec.regKey = s("Zaimu", "RegKey");
        rec.homeDir = s("Zaimu", "HomeDir");
        rec.shareDir = s("Zaimu", "ShareDir");
        rec.serverDir = s("Zaimu", "ServerDir");
        rec.serverTempDir = s("Zaimu", "ServerTempDir");
        rec.dataDefFile = s("Zaimu", "DataDefFile");
        rec.dataFile = s("Zaimu", "DataFile");
        rec.dataBackupFile = s("Zaimu", "DataBackupFile");
        rec.dataInitFile = s("Zaimu", "DataInitFile");
        rec.dataIniFile = s("Zaimu", "DataIniFile");
        rec.dataListCnt = ini.ReadInteger("Zaimu", "DataListCnt", 120);
        // Every key of every section lands in others as "Section.Key", including those already
        // copied into fields above. Because emplace never overwrites, a repeated name keeps its
        // first value.
        for (const auto& sec : ini.Sections())
            for (const auto& key : ini.ReadSection(sec)) rec.others.emplace(sec + "." + key, ini.ReadString(sec, key));
        return 1;
    } catch (const std::exception&) {
        // Any std::exception while reading gives -10; by then rec may already be reset or partly
        // filled.
        return -10;
    }
}

DefaultLogin LoadDefaultLogin(const std::string& programFolder) {
    DefaultLogin d;
    // If reading throws, the login comes back with an empty user and password.
    try {
        IniFile ini(programFolder + "/" + kAppInfoFileName);
        d.user = ini.ReadString("Database", "DefaultUser");
        d.password = ini.ReadString("Database", "DefaultPassword");
    } catch (const std::exception&) {
    }
    return d;
}

TProductSettings& ProductSettings() {
    static TProductSettings settings;
    return settings;
}

std::string ToPlatformPath(const std::string& path) {
    std::string p = path;
    for (auto& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The file's "acc%d.gbk" pattern: its first %d takes the number. The text is
// never used as a printf format, so a stray % in the file is harmless.
std::string FormatOneNumber(const std::string& pattern, int n) {
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A '%' as the last character has nothing after it and is copied as it is.
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Only the first %d is replaced: "a%d_%d%%" with 5 gives "a5_%d%".
            if (pattern[i + 1] == 'd' && !used) {
                out += std::to_string(n);
                used = true;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

void ApplyProductInfo(const TAppInfoRec& rec, int oemVariant, TProductSettings& out) {
    out.oem = rec.oem;
    out.appRegKey = rec.appRegKey;
    out.appName = rec.appName;
    out.appTitle = rec.appTitle;
    out.regKey = rec.regKey;
    out.systemDbFile = rec.dataDefFile;
    out.companyDbFile = rec.dataFile;
    out.backupFile = rec.dataBackupFile;
    out.dataIniFile = rec.dataIniFile;
    out.settingsFileName = rec.appName + ".ini";
    out.dataListCount = rec.dataListCnt;
    out.homeDir = ToPlatformPath(rec.homeDir);
    out.shareDir = rec.shareDir;
    out.serverDir = ToPlatformPath(rec.serverDir);
    out.serverTempDir = ToPlatformPath(rec.serverTempDir);
    // The kinds fill initImages in this order, so initImages[0] is kind 11 and initImages[4] is
    // kind 31.
    const int kinds[5] = {11, 21, 22, 23, 31};
    for (int i = 0; i < 5; ++i) {
        out.initImages[i] = FormatOneNumber(rec.dataInitFile, kinds[i]);
    }
    out.brandColors = oemVariant == 1;
    // For any other variant the grid colours keep whatever out held before.
    if (out.brandColors) {
        // RGB(238,255,242), RGB(200,255,214), RGB(0,128,0) as Windows COLORREF
        out.gridColors[0] = 238 | (255 << 8) | (242 << 16);
        out.gridColors[1] = 200 | (255 << 8) | (214 << 16);
        out.gridColors[2] = 0 | (128 << 8) | (0 << 16);
    }
}

}  // namespace korvel
