#pragma once
// What is known about one company data set without keeping it open: its
// description, its status (free, in use, locked, being copied, broken) and
// who holds it. Stand-alone installations keep it in an information file
// beside the company database; the server modes take the lock from the data
// list of the system database.
#include <cstdint>
#include <string>

#include "database/data_lists.h"

namespace korvel {

class TDM;

struct TDataInfoRec {
    // [DATASTS]
    std::uint8_t status = 1;       // 0 cannot be opened, 1 free, 2 in use, 3 locked in the data list,
                                   // 7 being copied, 10 found broken
    std::int32_t opCode = 0;       // login code of the holder
    std::string opName;
    std::string pcName;            // computer of the holder (PCNAME, written with a holder only)
    std::uint8_t shareStatus = 1;  // 1 not taken out, 2 taken out to a local copy
    std::int32_t shareOpCode = 0;
    std::string shareOpName;
    std::int32_t updateLock = 0;   // ACCDEF1.DATALOCK
    // [DATAINFO]
    std::string dataName;          // ACCDEF1.ENTTEXT
    std::string dataCode;          // ACCDEF1.SCODE1
    std::int32_t dataType = 0;
    std::int32_t codeType = 0;
    std::string companyName;
    std::string kana;
    std::int32_t nendo = 0;
    std::string kishu;             // "yyyy/mm/dd"
    std::string kimatu;
    std::int32_t tanto = 0;
    std::int32_t siten = 0;
    std::int32_t sitenCount = 0;
    std::int32_t bumon = 0;
    std::int32_t bumonCount = 0;
    std::int32_t siwake = 0;
    std::int32_t totalSiwake = 0;
    std::int32_t verMajor = 0;
    std::int32_t verMinor1 = 0;
    std::int32_t verMinor2 = 0;
    std::string verName;
    std::uint8_t gassanKbn = 0;
    std::int32_t useMyNumber = 0;
};

// Status values of a data set.
namespace datasts {
constexpr int kCannotOpen = 0;
constexpr int kFree = 1;
constexpr int kInUse = 2;
constexpr int kLocked = 3;
constexpr int kCopying = 7;
constexpr int kBroken = 10;
}  // namespace datasts

// What came of taking a data lock.
enum class DataLockOutcome {
    Taken,  // held by this login on this computer now
    Held,   // someone else holds it, or the data set is busy otherwise
    NoRow,  // the data list has no row for the folder
    Failed  // the lock could not be read or written (reported)
};

class TDataInfomation {
public:
    // The connection-mode byte starts as the current connection mode.
    explicit TDataInfomation(TDM& dm);

    // 0 or above 2: the information file is used; 1 and 2: the data list.
    std::uint8_t ConnectionMode = 0;
    TDataInfoRec Rec;
    TSeihinVersionList& VersionList() { return versions_; }

    // "folder/lmacc.ini": the company database file name with ".ini".
    std::string InfoFilePath(const std::string& folder) const;

    static void ResetDataInfoRec(TDataInfoRec& rec);
    // Fills the record from the company database (connected here for the
    // duration when it is not). A dynamic SQL error is passed on.
    bool GetDataInfoRec(TDataInfoRec& rec);
    // Opens the folder's company database without lock and reads it.
    bool ReadDataBase(const std::string& folder, TDataInfoRec& rec);
    // Status and description: from the information file (stand-alone) or
    // from the data list lock and the database (server modes). False when
    // there is nothing to read, or when the data list names a holder.
    bool ReadIniFile(const std::string& host, const std::string& folder, TDataInfoRec& rec);
    bool ReadStatus(const std::string& folder, TDataInfoRec& rec);

    // Section "DATASTS", "DATAINFO" or empty for both. True when written.
    bool WriteIniFile(const std::string& folder, const std::string& section, const TDataInfoRec& rec);
    bool WriteStatus(const std::string& folder, int status);
    bool WriteShareStatus(const std::string& folder, int shareStatus);
    // kind 0 writes the value as a number, 1 as text.
    bool WriteIniValue(const std::string& folder, const std::string& section, int kind, const std::string& value,
                       const std::string& key);
    void RefreshIniFile(const std::string& folder, const std::string& section);

    // The data lock of a stand-alone data set, taken in one step under the
    // information file's lock: status 2 with this login and computer is
    // written only when the data set is free (status 0 or 1) or already held
    // here. `rec` is written whole when `described`, else only the status
    // keys change; the share keys in the file are kept either way. `found`
    // receives the status keys that were in the file; `error` the failure.
    DataLockOutcome TakeLock(const std::string& folder, const TDataInfoRec& rec, bool described, TDataInfoRec& found,
                             std::string& error);
    // Gives the lock back (status 1) only when this login on this computer
    // holds it, with the description when `described`. True when given back.
    bool ReleaseLock(const std::string& folder, const TDataInfoRec& rec, bool described);
    // Whether status keys name this login on this computer as the holder (a
    // file without a computer name is taken as this computer's).
    static bool HeldHere(const TDataInfoRec& rec);

    // The server modes' lock of a data set: the DATALOCK of its data-list
    // row, set to this login's operator code by one statement that changes
    // only a free row or one it already holds. `holder` receives the
    // operator code holding it afterwards.
    DataLockOutcome TakeDataListLock(const std::string& folder, int& holder);
    // Clears DATALOCK only where this login's operator code is in it.
    bool ReleaseDataListLock(const std::string& folder);

    // Writes the data name (cut to 40 bytes) and the update lock into ACCDEF1.
    bool UpdateDataInfomation(const std::string& host, const std::string& folder, const TDataInfoRec& rec);
    // Whether the logged-on operator may use the data set of the folder.
    bool IsUseData(const std::string& folder);

    // Shared data: a stand-alone installation works on a local copy of a data
    // set kept on a shared server folder. Results: the copy's outcome (1 or 0),
    // 0 when stopped, -1 as described at each.
    int DownloadShareData(const std::string& sharedFolder, const std::string& localFolder, bool quiet);
    int UploadShareData(const std::string& sharedFolder, const std::string& localFolder, bool quiet);
    // kind 1 marks the data set returned, 2 taken out; true when changed.
    bool SetShareMark(const std::string& folder, int kind);

private:
    bool UsesInfoFile() const { return ConnectionMode == 0 || ConnectionMode > 2; }
    bool ReadLockFromDataList(const std::string& host, const std::string& folder, TDataInfoRec& rec, bool& locked);
    bool WriteStatusKeys(const std::string& folder, const char* statusKey, const char* codeKey, const char* nameKey,
                         const char* pcKey, int status);
    bool DataListLockStatement(const std::string& folder, bool take, int& holder, bool& found);
    int CopyDataFiles(const std::string& fromFolder, const std::string& toFolder, bool quiet);

    TDM& dm_;
    TSeihinVersionList versions_;
};

}  // namespace korvel
