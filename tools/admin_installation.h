#pragma once
// What korvel-admin does to an installation: the system database with its
// data-list slots, operators, company data sets registered in the data list,
// the demo installation, and the data verification of a folder.
#include <string>
#include <vector>

#include "database/data_module.h"
#include "database/udr/server_scope.h"

namespace korvel::admin {

struct OperatorSpec {
    int group = 10000;
    int code = 0;
    std::string name;
    int jobLevel = 1;
    std::string password;  // clear text, only on its way to the hash
};

// Where the server procedures of the installation's databases may act: the
// data root folder (with its data places), the server temporary folder, and
// the system and file-transfer databases (database/udr/server_scope.h).
udr::ServerScope ServerProcedureScope();

// Brings a system database made by an earlier version up to the schema:
// shared-server lists keyed by a one-character drive letter are made anew
// keyed by mount points (they only cache what the folders hold, and the
// shared data selection rebuilds them). True when something changed.
bool UpgradeSystemDatabase(TDM& dm);

// Refuse, with the user's message, an operator the logon would never let
// in: a code outside 10 to 9999 (the logon takes codes above 9; login codes
// are group × 10000 + code), a name or password that code page 932 cannot
// write (the logon sends what is typed in it), an empty password or one
// longer than the logon's 16-character field.
void CheckOperatorCode(int code);
void CheckOperatorName(const std::string& name);
void CheckPassword(const std::string& password);
void CheckOperator(const OperatorSpec& op);  // all three

// Connects the module to the installation's system database.
void ConnectSystem(TDM& dm);
// Creates the system database when it is missing: schema, the data root's
// slots, the standard data place, and the administrator. False when it
// existed already (then nothing is changed).
// A system database whose administrator could not be stored is removed again.
bool CreateSystemDatabase(TDM& dm, const OperatorSpec& administrator);
// Adds an operator or, when the code exists in the group, replaces its name,
// level and password. Checks it first (CheckOperator).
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
    int place = 0;               // a slot of this data place (DATALIST_EX) instead of the standard place
};
// The folder of a data-list slot (from its row), of the standard place or
// of a further data place.
std::string SlotFolder(TDM& dm, int slot, int place = 0);
// Creates the company data set of a slot: database, data list row and
// information file. Returns the folder. Throws when the slot is taken.
std::string CreateData(TDM& dm, const DataSpec& wanted);
// A data set kept on a shared folder and not yet taken into any slot
// (wanted.sharedFolder; the slot is not used): database and information
// file. Returns the folder.
std::string CreateSharedData(TDM& dm, const DataSpec& wanted);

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

// 0 sound, 1 damaged: the data set is then marked in its information file
// and, when it is a data set of the data root folder (a slot or a child of
// one), in its data list row; 3 not verified: the validation could not run
// (the failure is shown unless quiet). Throws when the folder holds no
// company database. `quiet` leaves out the messages.
int VerifyFolder(TDM& dm, const std::string& folder, bool quiet = false);

// A readable random password for demo operators.
std::string RandomPassword();

}  // namespace korvel::admin
