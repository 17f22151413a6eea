#pragma once
// TComDataExport: the one export job of the program's life. It carries the
// link's identity, the values the wizard collects, the settings remembered per
// kind in Korvel.ini, and writes the common parts of the intermediate file.
#include <string>

#include "common/date.h"
#include "export/xml_save_doc.h"

namespace korvel {

class TComDataExport {
public:
    TComDataExport(int functionId, const std::string& exportFile);
    // Saves the remembered settings; a failure there cannot leave a
    // destructor, so owners that must know call SaveSettings() themselves.
    virtual ~TComDataExport();
    TComDataExport(const TComDataExport&) = delete;
    TComDataExport& operator=(const TComDataExport&) = delete;

    void LoadSettings();
    void SaveSettings();
    void SetSystemNode(TXmlSaveDoc& doc);
    void SetBasicNode(TXmlSaveDoc& doc);
    virtual void MakeData(TXmlSaveDoc& doc) = 0;

    std::string ExeName, ExeDir, ExeDrive;
    std::string BaseDir, IniDir;
    std::string Caption;
    std::string TargetName;
    std::string Kind;
    int FunctionIdParam = 0;
    std::string GyoumuPrefix;
    int Version = 1;
    int FunctionId = 1;
    std::string ConnectedProgramVer;
    std::string ProgramName;
    std::string ProgramVer;
    std::string MinVersion;
    std::string KomonsakiName;
    int Nendo = 0;
    TDateTime JigyouNendoFrom = 0;
    TDateTime JigyouNendoTo = 0;
    int ShimeDay = 99;
    int ShotokuKind = 0;
    int HasuuKind = 0;
    int IncludeDetails = 0;
    std::string SelectedDataCode;
    std::string DataCode;
    int PeriodFrom = 0, PeriodTo = 0, PeriodLast = 0;
    int TaxDefault = 0, TaxKanni = 0, TaxJigyou = 0;
    int UriageKeisan = 0;
    int DataType = 0, CodeType = 0;
    std::string ExportFile;
    int SelectMode = 1;
    std::string DataVerText;
    std::string DataVerMajor;
    // False for a run the user did not choose one by one (a batch): its data
    // set and file are nothing for the wizard to offer next time.
    bool RemembersSettings = true;
    // Whether a pipe named as the file waits for its reader: a command line
    // does, as a shell's redirection; the wizard, whose progress offers no
    // cancel, refuses a pipe that nobody reads instead of hanging.
    bool AwaitsPipeReader = false;

    // Korvel.ini beside the installation's other settings.
    std::string SettingsFile() const { return IniDir + "/Korvel.ini"; }
};

// Settings section of an export kind ("HJ_G" → "HOJINZEI_G"); empty for a
// kind not in the table.
std::string SettingsSectionOfKind(const std::string& kind);

// A value of the installed accounting product (registry stand-in): the last
// sub-key of the maker's key whose name contains the product's registry stem
// followed by the two-digit major version.
std::string ReadProductRegValue(int major, int letterIndex, const std::string& valueName);

// "8.0.0"-style version comparison: installed > 0 and installed >= required.
bool CheckVersion(const std::string& installed, const std::string& required);
// The number a version text compares as ("8.0.0" → 80000).
long long VersionNumber(const std::string& version);

}  // namespace korvel
