#pragma once
// The environment settings: the process-wide values that start-up and logon
// set and every part of the program reads.
#include <string>

namespace korvel {

struct TEnvironment {
    std::string appName;          // "Korvel連動コンポーネント" once the window shows
    int launchMode = 0;
    int oemVariant = 0;
    int windowsMajor = 10;
    std::string userName;
    std::string computerName;
    // folders (no trailing "/")
    std::string programFolder;
    std::string installFolder;
    std::string printFolder, helpFolder, sqlFolder;
    std::string commonDataFolder;
    std::string iniFolder, logFolder, tempFolder;
    std::string documentsFolder;
    std::string documentsDataFolder;
    std::string workFolder;
    std::string systemFolder;
    std::string dataRootFolder;
    std::string selectedDataFolder;
    std::string selectedListPath;  // PASNAME of the chosen row (the server folder of shared data)
    int currentDataPlace = 0;      // data place chosen in the data selection
    bool autoSharedData = false;   // "共有データの取得と保管を自動化する"
    std::string lastServerDrive;   // network drive (mount point) last used for shared data
    bool serverListAutoRefresh = false;  // "データリストを自動更新する" of the shared data selection
    std::string productSettingsFile;
    std::string firebirdRoot;     // the installation's Firebird root
    // database server and login
    std::string serverHost;
    bool globalFlag = false;
    bool groupFlag = false;
    bool serverFlag = false;
    bool serverFlag2 = false;
    std::string serverTempFolder;  // client/server: drive of the data root + ServerTempDir
    std::string dbUser;
    std::string dbPassword;
    int connectionMode = 0;       // 0 stand-alone, 1 client/server, 2 SBC
    // operator
    int groupId = 10000;
    int operatorCode = 0;
    int loginCode = 0;            // groupId × 10000 + operatorCode
    std::string operatorName;
    int jobLevel = 0;
    bool officeFlag = false;      // OPERATOR.JIMUSHO = 1
    bool myNumberAdmin = false;   // OPERATOR.MYNUMBER_ADM = 1
    int allDataFlag = 0;          // SYSTEMINI row 20 RESERVE1
    // state
    bool dataCorrupt = false;
    std::string databaseVersionText;
    bool terminating = false;     // a database failure is ending the program
};

TEnvironment& Env();

}  // namespace korvel
