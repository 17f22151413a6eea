#pragma once
// What korvel-admin does to an installation: the system database with its
// data-list slots, operators, company data sets registered in the data list,
// the demo installation, and the data verification of a folder.
#include <string>
#include <vector>

#include "database/data_module.h"

namespace korvel::admin {

struct OperatorSpec {
    int group = 10000;
    int code = 0;
    std::string name;
    int jobLevel = 1;
    std::string password;  // clear text, only on its way to the hash
};

// Connects the module to the installation's system database.
void ConnectSystem(TDM& dm);
// Creates the system database when it is missing: schema, the data root's
// slots, the standard data place, and the administrator. False when it
// existed already (then nothing is changed).
bool CreateSystemDatabase(TDM& dm, const OperatorSpec& administrator);
// Adds an operator or, when the code exists in the group, replaces its name,
// level and password.
void PutOperator(TDM& dm, const OperatorSpec& op);

struct DataSpec {
    int slot = 0;
    std::string dataName;        // the data list's display name
    std::string companyName;
    bool demoAssets = false;     // the demo company's register instead of an empty one
    int generatedAssets = 0;     // or this many generated assets
    std::string version;         // "7.5.0": a data set of an older version; empty: the current one
    bool updateLock = false;     // the data set waits for a database update
    std::string sharedFolder;    // kept on this shared folder (NETDRIVE 1), not in the slot's folder
};
// The folder of a data-list slot (from its row).
std::string SlotFolder(TDM& dm, int slot);
// Creates the company data set of a slot: database, data list row and
// information file. Returns the folder. Throws when the slot is taken.
std::string CreateData(TDM& dm, const DataSpec& wanted);

// The states a data set is found in by the data selection, made the way the
// programs make them. A data set found broken by the data verification
// (DATA_STATUS 1, information status 10): its closed database is damaged
// first, so the verification has something to find.
void DamageData(TDM& dm, const std::string& folder);
// A data set another operator has open: the data lock taken in that
// operator's name and not given back, and DATALOCK of its row.
void LockForOperator(TDM& dm, int slot, const std::string& folder, const OperatorSpec& holder);
// A consolidation child below a parent slot's folder (CHILD_DATALIST ROWNO).
std::string CreateChildData(TDM& dm, int parentSlot, int rowNo, const DataSpec& wanted);

// 0 sound, 1 damaged (the data set is then marked in the data list and its
// information file).
int VerifyFolder(TDM& dm, const std::string& folder);

// A readable random password for demo operators.
std::string RandomPassword();

}  // namespace korvel::admin
