/*
 * Implements the part every export job shares. The constructor derives folders from the executable
 * and the shared application data folder, reads the installed product's name and version from the
 * registry, fixes the link's identity, and finally loads the settings remembered for its kind.
 * LoadSettings and SaveSettings read and write one ini section chosen by Kind, and the destructor
 * saves. SetSystemNode creates the document's root, so CreateIntermediateFile calls it before
 * SetBasicNode, whose BASIC content depends on GyoumuPrefix.
 */
#include "export/com_data_export.h"

#include <algorithm>
#include <filesystem>

#include "common/app_info.h"
#include "common/configuration.h"
#include "export/export_error.h"
#include "export/moji_bunkatu.h"
#include "platform/ini_file.h"
#include "platform/machine_root.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace korvel {
namespace {

// Only A–Z change, so the bytes of non-ASCII characters pass through unchanged.
std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}
std::string Upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string TwoDigits(int n) {
    char buf[16];
    // %.2d pads to at least two digits: 8 gives "08", 16 gives "16", and 123 stays "123".
    std::snprintf(buf, sizeof buf, "%.2d", n);
    return buf;
}

}  // namespace

std::string SettingsSectionOfKind(const std::string& kind) {
    // The kind is looked up by exact match. A kind missing from the table yields an empty section,
    // which makes LoadSettings and SaveSettings do nothing.
    static const std::pair<const char*, const char*> table[] = {
        {"HJ", "HOJINZEI"},         {"HJ_G", "HOJINZEI_G"},   {"SY", "SYOUHIZEI"},
        {"UG", "UTIWAKESYO"},       {"UG_G", "GAIKYOUSYO"},   {"ST", "SYOTOKUZEI"},
        {"ST_G", "SYOTOKUZEI_G"},   {"RC", "RENKETUNOUZEI"},  {"RC_G", "RENKETUNOUZEI_G"},
    };
    for (const auto& [k, section] : table)
        if (kind == k) return section;
    return {};
}

std::string ReadProductRegValue(int major, int letterIndex, const std::string& valueName) {
    const TProductSettings& p = ProductSettings();
    Registry reg;
    // Without the maker's key, every value is empty, rootdir included.
    if (!reg.KeyExists(p.appRegKey)) return {};
    // Matched case-insensitively as a substring: major 8 searches for the lower-cased stem
    // followed by "08".
    std::string search = Lower(p.regKey) + TwoDigits(major);
    std::vector<std::string> subs = reg.SubKeys(p.appRegKey);
    std::string result;
    // Sub-keys are walked from the end, so the last match in the order SubKeys returns them wins.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (Lower(*it).find(search) == std::string::npos) continue;
        // A missing value reads as empty.
        result = reg.ReadString(NormalizeKeyPath(p.appRegKey) + "\\" + *it, valueName).value_or("");
        break;
    }
    // For rootdir, trailing slashes are removed and the stem plus major + 8 is appended, even when
    // nothing was read. Major 8 appends "/" + stem + "16", and letterIndex 1 then adds "b".
    if (Lower(valueName) == "rootdir") {
        while (!result.empty() && (result.back() == '\\' || result.back() == '/')) result.pop_back();
        result += "/" + Lower(p.regKey) + TwoDigits(major + 8);
        if (letterIndex > 0) result += static_cast<char>('a' + letterIndex);
    }
    return result;
}

long long VersionNumber(const std::string& version) {
    TMojiBunkatu parts;
    parts.Delimiter = '.';
    parts.Split(version);
    int n[3] = {0, 0, 0};
    // An empty text still splits into one empty piece, which converts to 0.
    if (parts.Count >= 1 && parts.Count <= 3)
        for (int i = 0; i < parts.Count; ++i) {
            try {
                std::size_t used = 0;
                n[i] = std::stoi(parts.Get(i), &used);
                // A piece with trailing characters counts as 0, so "2b" gives 0, not 2. A piece
                // that stoi cannot read or that is out of range throws, which also gives 0.
                if (used != parts.Get(i).size()) n[i] = 0;
            } catch (const std::exception&) {
                n[i] = 0;
            }
        }
    char buf[64];
    // Each part is padded to two digits and the parts are joined: "8.0.0" gives "080000", which is
    // 80000, and "8.10.2" gives 81002.
    std::snprintf(buf, sizeof buf, "%.2d%.2d%.2d", n[0], n[1], n[2]);
    try {
        return std::stoll(buf);
    } catch (const std::exception&) {
        return 0;
    }
}

bool CheckVersion(const std::string& installed, const std::string& required) {
    long long have = VersionNumber(installed);
    // An installed version that counts as 0, such as an empty or unreadable text, fails even when
    // the requirement is also 0.
    return have > 0 && have >= VersionNumber(required);
}

TComDataExport::TComDataExport(int functionId, const std::string& exportFile) {
    const TProductSettings& p = ProductSettings();
    std::string exe = ExecutablePath();
    ExeName = Upper(fs::path(exe).filename().string());
    ExeDir = fs::path(exe).parent_path().string();
    ExeDrive = "/";
    std::string common = CommonAppDataFolder();
    // Without a shared application data folder, settings go under the executable's folder.
    if (common.empty()) common = ExeDir;
    while (common.size() > 1 && common.back() == '/') common.pop_back();
    BaseDir = common + "/" + p.homeDir;
    IniDir = BaseDir + "/ini";
    // The ini folder is created here so that SaveSettings has somewhere to write later.
    MakeFolder(IniDir);

    ProgramName = ReadProductRegValue(8, 0, "Product");
    ProgramVer = ReadProductRegValue(8, 0, "Version");
    MinVersion = "8.0.0";
    Caption = "法人税のKorvel（平成21年度版 以降） from " + ProgramName + "（減価償却）";
    ConnectedProgramVer = "8.0.0";
    TargetName = "法人税のKorvel（減価償却）";
    Kind = "HJ_G";
    FunctionIdParam = functionId;
    GyoumuPrefix = "HJ19";
    Version = 1;
    FunctionId = functionId == 0 ? 1 : functionId;
    SelectMode = 1;
    // Kind was set to "HJ_G" just above, so neither "ST" nor "SY" matches and SelectMode stays 1.
    if (Kind.find("ST") != std::string::npos)
        SelectMode = 2;
    else if (Kind.find("SY") != std::string::npos)
        SelectMode = 0;
    DataVerText = "8.0";
    DataVerMajor = "8";
    KomonsakiName.clear();
    ExportFile = exportFile;
    // Runs last, so the values read replace the empty KomonsakiName and, when no function id was
    // passed, the exportFile argument.
    LoadSettings();
}

TComDataExport::~TComDataExport() {
    try {
        SaveSettings();
    } catch (const std::exception&) {
    }
}

void TComDataExport::LoadSettings() {
    std::string section = SettingsSectionOfKind(Kind);
    if (section.empty()) return;
    IniFile ini(SettingsFile());
    DataCode = ini.ReadString(section, "DATA");
    KomonsakiName = ini.ReadString(section, "KOMONSAKI");
    // The export file is remembered only when no function id was passed; otherwise the
    // constructor's exportFile stays.
    if (FunctionIdParam == 0) ExportFile = ini.ReadString(section, "EXPORTFILE");
}

void TComDataExport::SaveSettings() {
    // A batch run leaves the ini file untouched.
    if (!RemembersSettings) return;
    std::string section = SettingsSectionOfKind(Kind);
    if (section.empty()) return;
    IniFile ini(SettingsFile());
    ini.WriteString(section, "DATA", DataCode);
    ini.WriteString(section, "KOMONSAKI", KomonsakiName);
    if (FunctionIdParam == 0) ini.WriteString(section, "EXPORTFILE", ExportFile);
    ini.UpdateFile();
}

void TComDataExport::SetSystemNode(TXmlSaveDoc& doc) {
    // Creates the root REPORT element, so this runs before any other node is added.
    doc.CreateRoot("REPORT", "");
    auto sys = doc.AddNode(TXmlSaveDoc::kNoNode, "SYSTEM");
    doc.AddTextNode(sys, "GYOUMUPREFIX", GyoumuPrefix);
    doc.AddTextNode(sys, "VERSION", std::to_string(Version));
    doc.AddTextNode(sys, "FUNCTIONID", std::to_string(FunctionId));
    doc.AddTextNode(sys, "CONNECTEDPROGRAMVER", ConnectedProgramVer);
    doc.AddTextNode(sys, "PROGRAMNAME", ProgramName);
    doc.AddTextNode(sys, "PROGRAMVER", ProgramVer);
}

void TComDataExport::SetBasicNode(TXmlSaveDoc& doc) {
    auto basic = doc.AddNode(TXmlSaveDoc::kNoNode, "BASIC");
    doc.AddTextNode(basic, "KOMONSAKINAME", KomonsakiName);
    const std::string& g = GyoumuPrefix;
    auto is = [&](std::initializer_list<const char*> list) {
        return std::any_of(list.begin(), list.end(), [&](const char* p) { return g == p; });
    };
    auto from = FormatYyyymmdd(JigyouNendoFrom), to = FormatYyyymmdd(JigyouNendoTo);
    // Each prefix list selects a layout. With the constructor's prefix "HJ19", the first branch
    // applies and no PATTERN is written.
    if (is({"HJ16", "HJ13", "UG16", "UG13", "HJ18", "HJ19", "HJ21", "RC25"})) {
        doc.AddTextNode(basic, "JIGYOUNENDOFROM", from);
        doc.AddTextNode(basic, "JIGYOUNENDOTO", to);
        // Only HJ21 and RC25 also get a fixed PATTERN block under BS and PL.
        if (is({"HJ21", "RC25"})) {
            auto pattern = doc.AddNode(basic, "PATTERN");
            auto bs = doc.AddNode(pattern, "BS");
            auto ca = doc.AddNode(bs, "CA");
            doc.AddTextNode(ca, "Doubtful", "A2");
            auto ppe = doc.AddNode(bs, "PPE");
            doc.AddTextNode(ppe, "DepImp", "B6");
            auto ioa = doc.AddNode(bs, "IOA");
            doc.AddTextNode(ioa, "Doubtful", "C2");
            doc.AddTextNode(ioa, "DepImp", "D6");
            auto pl = doc.AddNode(pattern, "PL");
            doc.AddTextNode(pl, "Sales", "E3");
            doc.AddTextNode(pl, "Cos", "F1");
            doc.AddTextNode(pl, "Sga", "G1");
        }
    } else if (is({"SY13", "SY26"})) {
        // A nonzero UriageKeisan gives "2" and zero gives "1". The same value goes to
        // SHIIREZEIGAKUKEISAN unless TaxKanni is set, in which case that node is written empty.
        std::string uriage = UriageKeisan != 0 ? "2" : "1";
        doc.AddTextNode(basic, "JIGYOUNENDOFROM", from);
        doc.AddTextNode(basic, "JIGYOUNENDOTO", to);
        // DataType 2 gives "2"; any other value gives "1".
        doc.AddTextNode(basic, "HOUJINKOJINKUBUN", DataType == 2 ? "2" : "1");
        doc.AddTextNode(basic, "KAZEIKUBUN", TaxKanni != 0 ? "2" : "1");
        doc.AddTextNode(basic, "KEIKASHOCHIKAZEISHISAN", g == "SY13" ? "2" : "1");
        doc.AddTextNode(basic, "URIAGEZEIGAKUKEISAN", uriage);
        doc.AddTextNode(basic, "SHIIREZEIGAKUKEISAN", TaxKanni != 0 ? std::string() : uriage);
    } else if (g == "ST14" && (FunctionId == 1 || FunctionId == 3)) {
        doc.AddTextNode(basic, "AOSIROKUBUN", "1");
        doc.AddTextNode(basic, "JIGYOUNENDOFROM", from);
        doc.AddTextNode(basic, "JIGYOUNENDOTO", to);
        doc.AddTextNode(basic, "SYOTOKUSYURUI", std::to_string(ShotokuKind));
    } else if (g == "ST14" && (FunctionId == 2 || FunctionId == 4)) {
        doc.AddTextNode(basic, "JIGYOUNENDOFROM", from);
        doc.AddTextNode(basic, "JIGYOUNENDOTO", to);
        // HasuuKind 1 maps to "3", 2 to "2", and any other value to "1".
        doc.AddTextNode(basic, "HASUU_SYOUKYAKU", HasuuKind == 1 ? "3" : HasuuKind == 2 ? "2" : "1");
    } else {
        // An unlisted prefix throws code 256, which CreateIntermediateFile shows as an error
        // rather than a stop notice.
        throw EDataExportError("業務Prefixが条件に加えられていません。", 256, "SetBasicNode(BASICﾉｰﾄﾞを作成)");
    }
}

}  // namespace korvel
