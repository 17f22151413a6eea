#pragma once
// TDataSentakuListCtl: the data list of the system database (DATALIST and
// its relatives) for the data selection, the shared-server selection and the
// wizard. Every statement runs on the data module's system connection and its
// default transaction: an operation starts that transaction only when it is
// not active and then commits (or rolls back) only what it started, so a
// caller may wrap several operations in one transaction of its own.
//
// Paths are this platform's ("/"), kept with their case: a path is compared
// exactly as written, because the file system tells "/data/A" from "/data/a".
//
// What the wizard uses:
//   TDataSentakuListCtl ctl(dm);
//   ctl.ListMode = Env().connectionMode;
//   ctl.ConvLocalPathToSharePath(Env().selectedDataFolder, share, netDrive, kyoyuLock);
//   TDataSentakuRec row;
//   if (ctl.PrepareSharedRecord(Env().selectedDataFolder, row)) {
//       ctl.GetSharedData(row, 1);   // "共有取得": 1 fetched, 0 not done, -1 refused (in use, damaged)
//       ctl.PutSharedData(row, 1);   // "共有保管": 1 stored, 0 not done, -1 refused
//   }
// GetSharedData and PutSharedData copy files for seconds; run them on the
// worker thread while the progress window animates (the data module is then
// the worker's alone). Their state reports go through the module's messenger.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/date.h"
#include "database/data_infomation.h"
#include "database/firebird/query.h"

namespace korvel {

class TDM;

// One row of any of the lists, in memory.
struct TDataListRec {
    std::int32_t REC = 0;
    std::int32_t ROWNO = 0;    // 0 for a parent row
    std::int32_t GROUPID = 0;  // always the current group
    std::string DATACODE;
    std::string ENTTEXT;  // '' marks an empty slot
    std::string SHOUGOU;
    std::int32_t NENDO = 0;
    std::string PeriodText;  // "start ～ end" of KISHU and KIMATU
    TDateTime KISHU = 0;
    TDateTime KIMATU = 0;
    std::int32_t NETDRIVE = 0;  // 1: kept on a shared server, worked on in a local working folder
    std::string PASNAME;        // folder of the data set (for shared data: the server folder)
    std::string LocalPath;      // where the data set is opened (see LocalPathOf)
    std::int32_t DATATYPE = 0;
    std::int32_t CODETYPE = 0;
    std::int32_t DATALOCK = 0;   // operator code of the lock holder, 0 free
    std::int32_t KYOYULOCK = 0;  // 1: the shared data set is fetched into the working folder
    std::int32_t TANTOU = 0;
    std::int32_t VER_MAJOR = 0;
    std::int32_t VER_MINOR1 = 0;
    std::int32_t VER_MINOR2 = 0;
    std::string VER_TEXT;
    std::int32_t UPDATE_LOCK = 0;
    std::uint8_t GASSAN = 0;  // 0 ordinary, 1 and 2 consolidation parents, 10 child
    std::string DispName;     // ENTTEXT, children with their number in front
    std::uint8_t DATA_STATUS = 0;  // 1: failed the validation, treated as damaged
    std::string YOBI1, YOBI2, YOBI3;

    bool IsChild() const { return GASSAN == 10; }
    bool IsParent() const { return GASSAN == 1 || GASSAN == 2; }
    // Failed its validation: never chosen for work, by the selection or the export.
    bool IsDamaged() const { return DATA_STATUS != 0; }
};
using TDataListArray = std::vector<TDataListRec>;

// A parent row with its children.
struct TDataSentakuRec : TDataListRec {
    TDataListArray Children;
    std::int32_t ChildCount() const { return static_cast<std::int32_t>(Children.size()); }
};
using TDataSentakuRecArray = std::vector<TDataSentakuRec>;
// Indexes of loaded rows in display order.
using TDataSentakuRecDispArray = std::vector<std::int32_t>;

// Names of the server lists that count like an empty name.
constexpr const char* kFreeAreaName = "空き領域";
constexpr const char* kNewAreaName = "新しい領域";
bool IsFreeAreaName(const std::string& name);

class IMessenger;

// The state report of a data set: the list message box with its caption,
// the message and the lines, centred on the screen, one OK button.
void ShowDataStateReport(IMessenger& m, const std::string& caption, const std::vector<std::string>& lines,
                         const std::string& message);
// Its lines: the folder, the holder's operator code (the login code within
// its group; blank when none) and the holder's name.
std::vector<std::string> DataStateLines(const std::string& folder, int holderLoginCode, const std::string& holderName);

class TDataSentakuListCtl {
public:
    explicit TDataSentakuListCtl(TDM& dm);
    TDataSentakuListCtl(const TDataSentakuListCtl&) = delete;
    TDataSentakuListCtl& operator=(const TDataSentakuListCtl&) = delete;

    // Set by the user right after creation: the connection mode (0
    // stand-alone, 1 client/server, 2 SBC), and 1 in ServerMode when the
    // controller serves the shared-server list.
    std::uint8_t ListMode = 0;
    std::uint8_t ServerMode = 0;
    // 0 all rows, 1 registered rows only, 2 empty slots only.
    std::uint8_t FilterKind = 0;
    std::int32_t NendoFilter = 0;
    std::string ShougouFilter;

    void ClearList();
    // Stand-alone installations have only the standard place (0).
    void SetDataPlace(int place);
    int DataPlaceRec() const { return dataPlaceRec_; }
    const std::string& TableName() const { return tableName_; }

    // The data list for display. Sort kinds: 0 the caller's ORDER BY clause
    // (program text, never the user's), 1 slot, 2 name, 3 fiscal year,
    // 4 period, 5 folder, 6 version, 7 code; with kinds 2 to 7 the empty
    // slots follow the registered rows. Failures are reported.
    void Execute(int excludeStored, std::uint8_t sortKind, bool descending, const std::string& orderText);
    // The list of one shared server folder (ServerMode 1): action 0 reads the
    // stored list, 1 empties it and rebuilds it from the folders (not
    // written). False when the database failed (reported).
    bool ServerExecute(int action, const std::string& serverFolder, bool descending, std::uint8_t sortKind);
    // Runs `body` in one transaction that has the shared-server lists to
    // itself among their writers: another program's refresh or area add
    // waits for it, and readers see the lists as they were until it commits.
    // Commits when `body` returns true, else rolls back; a database failure
    // of its own (waiting too long, the commit) is reported when `report`,
    // else passed on. Inside a transaction of the caller's it simply runs
    // `body`.
    bool WriteServerLists(bool report, const std::function<bool()>& body);

    const TDataSentakuRecArray& Rows() const { return rows_; }
    std::int32_t RowCount() const { return static_cast<std::int32_t>(rows_.size()); }
    const TDataListArray& ChildRows() const { return children_; }
    std::int32_t ChildCount() const { return static_cast<std::int32_t>(children_.size()); }

    // "report": true shows a failure and returns failure; false passes the
    // exception on after the rollback.
    // Key kind 0 by REC (and ROWNO for a child row), 1 by the row's PASNAME.
    void GetDataListRecord(int keyKind, TDataListRec& row, bool report);
    void GetDataListRecord(int keyKind, TDataSentakuRec& row, bool report);
    // An extra row beyond the fixed slots (client/server and SBC modes).
    bool InsertDataListRecord(TDataListRec& row, bool report);
    // names: also the names of the shared-server list.
    bool UpdateDataListRecord(const TDataListRec& row, bool names, bool report);
    bool DeleteDataListRecord(const TDataListRec& row, bool report);
    void GetDataListChildRecord(TDataSentakuRec& row, bool report);
    bool UpdateDataListChildRecord(const TDataListRec& child, bool names, bool report);
    bool DeleteDataListChildRecord(const TDataListRec& row, bool report);

    int GetDataFolderName(int increment);
    bool IsDataPathToroku(const std::string& path);
    int FindRecByPath(const std::string& path);
    void GetRecFromPath(const std::string& path, int& slot);
    void RenumberExtraRecords();

    // Maps a local working folder to the shared-server folder it stands for.
    // The outputs start as (path, 0, 0); a folder that is registered itself
    // is its own share path. False for a blank path or a database failure.
    bool ConvLocalPathToSharePath(const std::string& path, std::string& sharePath, std::int32_t& netDrive,
                                  std::int32_t& kyoyuLock);
    bool GetLocalPathToData(const std::string& path, TDataListRec& row);

    void InitDataListRecord(TDataListRec& row, const std::string& path);
    void SetRecordFromDataInfo(const TDataInfoRec& info, TDataListRec& row);
    static void NumberChildNames(TDataSentakuRec& row);
    static void RemoveChildRecord(TDataSentakuRec& row, int index);
    // Names of a folder's sub-folders, sorted; empty when it does not exist.
    static std::vector<std::string> ListSubFolders(const std::string& path);
    // Where a row's data set is opened: PASNAME, or for a shared data set its
    // working folder below the data root.
    static std::string LocalPathOf(const TDataListRec& row);

    // The row of an area (or of a child of one) in the shared-server lists,
    // added when it is not there; through WriteServerLists.
    bool UpdateServerDataListRecord(TDataListRec row, bool names, bool report);
    bool UpdateServerDataListChildRecord(TDataListRec child, bool names, bool report);
    bool DeleteServerDataListChildRecord(const TDataListRec& row, bool report);
    std::string NewServerFolderName(const std::string& serverFolder, int increment);

    // The row of a shared data set from its working folder (with its
    // children); false when the folder belongs to no row.
    bool PrepareSharedRecord(const std::string& localPath, TDataSentakuRec& row);
    // "共有取得": the server copy into the working folder. 1 fetched (the row
    // and its children are marked KYOYULOCK 1), 0 not done (nothing is
    // marked), -1 refused: damaged or taken out by someone else (state
    // report shown). quiet 1 shows no messages besides the state report.
    int GetSharedData(TDataSentakuRec& row, int quiet);
    // "共有保管": the working copy back to the server. 1 stored (KYOYULOCK 0),
    // 0 not done: the working copy stays the one in use, -1 refused. A
    // damaged parent or child is never stored.
    int PutSharedData(TDataSentakuRec& row, int flag);

    // Called between the count and the row queries of Execute (another
    // computer may add a row there; tests stand in for it).
    std::function<void()> AfterCount;

private:
    template <class Body>
    bool Run(const char* operation, const char* message, bool report, Body&& body);
    void ReadRow(const fb::Query& q, TDataListRec& row) const;
    std::string PlaceCondition() const;        // bound :DATAPLACEREC
    std::string PlaceConditionText() const;    // the number in the text
    void BindPlace(fb::Query& q) const;
    void ReadChildren(TDataSentakuRec* rowsBegin, std::size_t rowCount);
    std::vector<std::string> HolderLines(const std::string& folder, const TDataInfoRec& info) const;

    TDM& dm_;
    fb::Query q_;
    fb::Query q2_;
    int dataPlaceRec_ = 0;
    std::string tableName_ = "DATALIST";
    TDataSentakuRecArray rows_;
    TDataListArray children_;
};

}  // namespace korvel
