/*
 * Reads and writes the list of company data sets behind the data selection dialog, and moves
 * shared data sets between a server folder and a local working folder. The local list lives in
 * DATALIST, or DATALIST_EX for a data place other than the standard one, with children in
 * CHILD_DATALIST. The shared-server lists SERVERDATALIST and CHILD_SERVERDATALIST are kept per
 * group and per drive. Execute and ServerExecute fill rows_ and children_; the single-row methods
 * read, insert, update and delete one entry; GetSharedData and PutSharedData fetch or store a data
 * set and then write its list rows. Nearly all statements run on q_ (q2_ only while q_ holds a
 * result) inside Run, on the data module's default transaction. ServerMode 1 turns the local-list
 * methods into no-ops, ListMode selects slot-based or place-based behaviour, and SetDataPlace
 * reads ListMode, so it has to run again after ListMode changes.
 */
#include "dataselect/data_sentaku_list_ctl.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "common/app_info.h"
#include "common/environment.h"
#include "common/gengo.h"
#include "common/messages.h"
#include "common/sjis_text.h"
#include "database/data_folder.h"
#include "database/data_module.h"
#include "database/file_routines.h"
#include "database/sql_text.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "platform/mounts.h"

namespace fs = std::filesystem;

namespace korvel {
namespace {

// Rows numbered up to this are fixed slots: DeleteDataListRecord removes only rows above it, and
// RenumberExtraRecords closes the gaps above it.
constexpr int kSlotCount = 120;

// Messages passed to Run and the reporter when a list statement fails; each names the list and the
// operation that failed.
const char* const kMsgExecute = "データリストの取得に失敗しました。";
const char* const kMsgServerExecute = "共有データリストの取得に失敗しました。";
const char* const kMsgInsert = "データリストの追加に失敗しました。";
const char* const kMsgUpdate = "データリストの更新に失敗しました。";
const char* const kMsgDelete = "データリストの削除に失敗しました。";
const char* const kMsgGetChild = "(子)データリストの取得に失敗しました。";
const char* const kMsgUpdateChild = "(子)データリストの更新に失敗しました。";
const char* const kMsgDeleteChild = "(子)データリストの削除に失敗しました。";
const char* const kMsgFolderName = "最大のレコー番号の取得に失敗しました。";
const char* const kMsgToroku = "データリストの登録チェックに失敗しました。";
const char* const kMsgUpdateServer = "共有データリストの更新に失敗しました。";
// How long a writer of the shared-server lists waits for another one.
constexpr int kServerListWaitSeconds = 30;
const char* const kMsgUpdateServerChild = "共有(子)データリストの更新に失敗しました。";
const char* const kMsgDeleteServerChild = "共有(子)データリストの削除に失敗しました。";

// Caption of the data state report shown by GetSharedData and PutSharedData.
const char* const kStateCaption = "選択データの状態";
// Shown by GetSharedData when the status of the server folder cannot be read, unless the caller
// asked for quiet.
const char* const kMsgNoServer =
    "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。";
// Shown when the server copy, or one of its children, is marked broken; the fetch stops before
// anything is copied.
const char* const kMsgSharedDamaged =
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
// Shown when a download or upload returns -1 and the server copy is not broken.
const char* const kMsgSharedInUse = "共有データは現在使用されています。";
// The three lines PutSharedData shows, one per message line, when the working copy or one of its
// children is damaged.
const char* const kMsgDamagedChild[] = {
    "合算・分散データに破損したデータが存在するため、共有データの保管を中止します。",
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。",
    "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"};

// ---- statements ------------------------------------------------------------------

const char* const kColsList =
    "SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
// Same columns as kColsList, but with ENTTEXT and SHOUGOU swapped; ReadRow reads fields by name,
// so the order does not change the result.
const char* const kColsEmpty =
    "SELECT REC,SHOUGOU,ENTTEXT,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
const char* const kColsChild =
    "SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
// A parent row read by GetDataListRecord gets a constant ROWNO of 0, so ReadRow sets ROWNO the
// same way it does for list rows.
const char* const kColsRecord =
    "SELECT REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,"
    "TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";

// Counts every child of the group; ReadChildren uses the count only to reserve room.
const char* const kSqlChildCount[] = {"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST", "WHERE (GROUPID=:GROUPID)"};
// Children come ordered by REC and then by path, so each parent collects its children in path
// order.
const char* const kSqlChildren[] = {kColsChild, "FROM CHILD_DATALIST", "WHERE (GROUPID=:GROUPID)",
                                    "ORDER BY REC,PASNAME"};

// Insert for the standard place; the DATALIST_EX form below adds DATAPLACEREC.
const char* const kSqlInsert[] = {
    "INSERT INTO DATALIST(REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,"
    "KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3)",
    "VALUES(:REC,:GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,:KISHU,:KIMATU,:DATALOCK,"
    ":KYOYULOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,"
    ":YOBI3)"};
// Column list of the DATALIST_EX insert; InsertDataListRecord puts the table name in front of it.
const char* const kInsertExColumns =
    "(DATAPLACEREC,REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,"
    "KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3)";
// BindRowColumns binds these values and BindPlace binds DATAPLACEREC.
const char* const kInsertExValues =
    "VALUES(:DATAPLACEREC,:REC,:GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,:KISHU,"
    ":KIMATU,:DATALOCK,:KYOYULOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:GASSAN,:DATACODE,"
    ":DATA_STATUS,:YOBI1,:YOBI2,:YOBI3)";

// The five SET lines of a data list row.
const char* const kSetLines[] = {
    "SET PASNAME=:PASNAME,ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU,NETDRIVE=:NETDRIVE,",
    "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,",
    "DATALOCK=:DATALOCK,KYOYULOCK=:KYOYULOCK,TANTOU=:TANTOU,",
    "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,",
    "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,"
    "YOBI3=:YOBI3"};
// Removes every child of one slot, for an emptied row or when a parent is deleted.
const char* const kSqlEmptyChildren[] = {"DELETE FROM CHILD_DATALIST", "WHERE REC=:REC AND GROUPID=:GROUPID"};
// Removes exactly one child, found by slot and row number.
const char* const kSqlDeleteOneChild[] = {"DELETE FROM CHILD_DATALIST",
                                          "WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"};

// Tells UpdateDataListChildRecord whether to update or insert.
const char* const kSqlChildExists[] = {"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                                       "WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"};
// Same column set as CHILD_DATALIST updates, so BindRowColumns can serve both.
const char* const kSqlChildInsert[] = {
    "INSERT INTO CHILD_DATALIST(REC,ROWNO,GROUPID,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,",
    "KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,KYOYULOCK,UPDATE_LOCK,GASSAN,DATACODE,"
    "DATA_STATUS,YOBI1,YOBI2,YOBI3)",
    "VALUES(:REC,:ROWNO,:GROUPID,:ENTTEXT,:SHOUGOU,:PASNAME,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,",
    ":KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:KYOYULOCK,:UPDATE_LOCK,:GASSAN,"
    ":DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3)"};
// Children of one parent only, as GetDataListChildRecord reads them.
const char* const kSqlParentChildCount[] = {"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                                            "WHERE (REC=:REC) AND (GROUPID=:GROUPID)"};
// One parent's children in path order.
const char* const kSqlParentChildren[] = {kColsChild, "FROM CHILD_DATALIST", "WHERE (REC=:REC) AND (GROUPID=:GROUPID)",
                                          "ORDER BY PASNAME"};

// Paths below a folder are those that start with its bytes. Neither LIKE nor
// STARTING WITH on the text itself: the engine refuses both on every row that
// holds an IBM extension of code page 932 (髙 is one), and a LIKE escape
// would meet the "\" byte inside 表 or ソ. A folder's bytes start at a
// character boundary, so a byte prefix is a character prefix.
const char* const kSqlServerChildrenOfParent[] = {
    "DELETE FROM CHILD_SERVERDATALIST",
    "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER",
    "AND CAST(PASNAME AS VARCHAR(256) CHARACTER SET OCTETS) STARTING WITH :PREFIX"};
// The highest server path that starts with the bytes of a given prefix; NewServerFolderName reads
// its last four characters.
const char* const kSqlNewServerFolder[] = {
    "SELECT MAX(PASNAME) AS MAXPATH FROM SERVERDATALIST",
    "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)",
    "AND (CAST(PASNAME AS VARCHAR(256) CHARACTER SET OCTETS) STARTING WITH :PREFIX)"};
// Removes one server child by its exact stored path on the given drive.
const char* const kSqlServerChildByPath[] = {"DELETE FROM CHILD_SERVERDATALIST",
                                             "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND PASNAME=:PASNAME"};

// Stored paths are compared as written: this file system tells case apart.
const char* const kSqlShareCount[] = {"SELECT COUNT(REC) AS RECCNT FROM DATALIST",
                                      "WHERE (GROUPID=:GROUPID1) AND (PASNAME=:PASNAME1)", "UNION",
                                      "SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                                      "WHERE (GROUPID=:GROUPID2) AND (PASNAME=:PASNAME2)"};
// The stored path, network flag and KYOYULOCK of a slot, used to turn a working folder back into
// its shared path.
const char* const kSqlShareSlot[] = {"SELECT REC,PASNAME,NETDRIVE,KYOYULOCK FROM DATALIST", "WHERE REC=:REC"};
// Whether a path is registered as a parent, for GetLocalPathToData.
const char* const kSqlLocalCountParent[] = {"SELECT COUNT(REC) AS RECCNT FROM DATALIST",
                                            "WHERE (GROUPID=:GROUPID) AND (PASNAME=:PASNAME)"};
// Whether a path is registered as a child.
const char* const kSqlLocalCountChild[] = {"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                                           "WHERE (GROUPID=:GROUPID) AND (PASNAME=:PASNAME)"};
// Stored path of a slot, read when a working folder has to be mapped back to it.
const char* const kSqlLocalParent[] = {"SELECT PASNAME FROM DATALIST", "WHERE (REC=:REC)"};
// Stored paths of a slot's children; GetLocalPathToData picks the one whose last folder name
// matches.
const char* const kSqlLocalChild[] = {"SELECT PASNAME FROM CHILD_DATALIST", "WHERE (REC=:REC)"};

// ---- shared-server list ----
const char* const kColsServer =
    "SELECT REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,"
    "VER_MINOR2,VER_TEXT,UPDATE_LOCK,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
// Columns for the unnamed rows that ServerExecute appends after a named sort. The server columns
// have no NETDRIVE or KYOYULOCK, so ReadRow gives 0 for them and ServerExecute sets them
// afterwards.
const char* const kColsServerUnnamed =
    "SELECT REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,"
    "VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
// Server children carry REC and ROWNO, so they can be attached to their parent by REC.
const char* const kColsServerChild =
    "SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,"
    "VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
// SET lines of a server row without the two name columns; kServerNamesLine adds them when asked
// for.
const char* const kServerSetLines[] = {
    "SET PASNAME=:PASNAME,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,",
    "NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,DATALOCK=:DATALOCK,TANTOU=:TANTOU,",
    "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,",
    "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,"
    "YOBI3=:YOBI3"};
// Begins with a comma so that it continues the last SET line.
const char* const kServerNamesLine = ",ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU";
// The server list has no NETDRIVE or KYOYULOCK columns; DRIVELETTER is bound separately, because
// BindRowColumns does not know it.
const char* const kSqlServerInsert[] = {
    "INSERT INTO SERVERDATALIST(GROUPID,DRIVELETTER,REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,",
    "NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,"
    "DATA_STATUS,YOBI1,YOBI2,YOBI3)",
    "VALUES(:GROUPID,:DRIVELETTER,:REC,:ENTTEXT,:SHOUGOU,:PASNAME,:DATATYPE,:CODETYPE,",
    ":NENDO,:KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:UPDATE_LOCK,:GASSAN,"
    ":DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3)"};
// Insert for a server child; its REC is taken from the parent's server row.
const char* const kSqlServerChildInsert[] = {
    "INSERT INTO CHILD_SERVERDATALIST(GROUPID,DRIVELETTER,REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,",
    "NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,"
    "DATA_STATUS,YOBI1,YOBI2,YOBI3)",
    "VALUES(:GROUPID,:DRIVELETTER,:REC,:ROWNO,:ENTTEXT,:SHOUGOU,:PASNAME,:DATATYPE,:CODETYPE,",
    ":NENDO,:KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:UPDATE_LOCK,:GASSAN,"
    ":DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3)"};

// ---- helpers ---------------------------------------------------------------------

std::string Join(const std::vector<std::string>& lines) {
    // Joins the lines with newlines and puts no separator in front of the first, e.g. {"SELECT A",
    // "FROM T"} gives "SELECT A\nFROM T".
    std::string s;
    for (const auto& l : lines) {
        if (!s.empty()) s += "\n";
        s += l;
    }
    return s;
}

// "UPDATE <table> SET …" of a shared-server list row, with the names when
// asked for, for the rows `where` picks.
std::string ServerListUpdate(const char* table, bool names, const char* where) {
    // Puts the SET lines after the table, then the optional names line, then the WHERE line.
    std::vector<std::string> sql = {std::string("UPDATE ") + table};
    sql.insert(sql.end(), std::begin(kServerSetLines), std::end(kServerSetLines));
    if (names) sql.push_back(kServerNamesLine);
    sql.push_back(where);
    return Join(sql);
}

// Drops trailing slashes but keeps a lone "/", e.g. "/a/b//" gives "/a/b" and "/" stays "/".
std::string StripDelimiter(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Last folder name, e.g. "/net/h/sh/sv0003/" gives "sv0003"; a path without a slash is returned
// whole.
std::string FileNamePart(const std::string& path) {
    std::string p = StripDelimiter(path);
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Parent folder, e.g. "/net/h/sh/sv0003" gives "/net/h/sh"; "/x" and a path without a slash both
// give an empty string.
std::string FolderPart(const std::string& path) {
    std::string p = StripDelimiter(path);
    auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Pads with zeros to at least four digits: 7 gives "0007", 12345 stays "12345".
std::string Slot4(int n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%.4d", n);
    return buf;
}

// True for text that NormalizeText reduces to nothing; the list methods refuse such paths.
bool Blank(const std::string& text) { return NormalizeText(text).empty(); }

// ORDER BY UPPER(PASNAME),REC as the engine would sort it: ASCII letters
// upper-cased, then the stored (CP932) bytes, then the slot.
void SortByUpperPath(TDataSentakuRecArray& rows, bool descending) {
    // Key of a row: the CP932 bytes of its upper-cased path. When conversion fails, the
    // upper-cased text's own bytes are used instead.
    auto key = [](const TDataListRec& r) {
        std::string bytes;
        if (!AppendCp932(bytes, UpperAscii(r.PASNAME))) bytes = UpperAscii(r.PASNAME);
        return bytes;
    };
    std::vector<std::pair<std::string, std::size_t>> keys;
    // The keys are built once per row and sorted together with the row's index, so the rows
    // themselves are moved only once.
    for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(key(rows[i]), i);
    // Sorts by key and then by REC. Descending swaps the operands, so equal paths come out with
    // REC descending as well, as "ORDER BY ... DESC,REC DESC" would give them.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const auto ka = std::make_pair(std::string_view(a.first), rows[a.second].REC);
        const auto kb = std::make_pair(std::string_view(b.first), rows[b.second].REC);
        return descending ? kb < ka : ka < kb;
    });
    TDataSentakuRecArray sorted;
    sorted.reserve(rows.size());
    for (const auto& k : keys) sorted.push_back(std::move(rows[k.second]));
    rows = std::move(sorted);
}

// The data list's name columns hold 20 double-byte characters.
std::string Col20(const std::string& text) { return CutBytes(text, 40); }

// Binds only the parameters the statement has, so one binder serves the parent, child and server
// statements. GROUPID always comes from the environment and not from the row, and the three name
// columns are cut to 40 bytes.
void BindRowColumns(fb::Query& q, const TDataListRec& r) {
    auto i = [&](const char* name, std::int64_t v) {
        if (q.HasParam(name)) q.ParamByName(name).AsInteger(v);
    };
    auto s = [&](const char* name, const std::string& v) {
        if (q.HasParam(name)) q.ParamByName(name).AsString(v);
    };
    auto d = [&](const char* name, TDateTime v) {
        if (q.HasParam(name)) q.ParamByName(name).AsDateTime(v);
    };
    i("REC", r.REC);
    i("ROWNO", r.ROWNO);
    i("GROUPID", Env().groupId);
    s("PASNAME", r.PASNAME);
    s("ENTTEXT", Col20(r.ENTTEXT));
    s("SHOUGOU", Col20(r.SHOUGOU));
    i("NETDRIVE", r.NETDRIVE);
    i("DATATYPE", r.DATATYPE);
    i("CODETYPE", r.CODETYPE);
    i("NENDO", r.NENDO);
    d("KISHU", r.KISHU);
    d("KIMATU", r.KIMATU);
    i("DATALOCK", r.DATALOCK);
    i("KYOYULOCK", r.KYOYULOCK);
    i("TANTOU", r.TANTOU);
    i("VER_MAJOR", r.VER_MAJOR);
    i("VER_MINOR1", r.VER_MINOR1);
    i("VER_MINOR2", r.VER_MINOR2);
    s("VER_TEXT", Col20(r.VER_TEXT));
    i("UPDATE_LOCK", r.UPDATE_LOCK);
    i("GASSAN", r.GASSAN);
    s("DATACODE", r.DATACODE);
    i("DATA_STATUS", r.DATA_STATUS);
    s("YOBI1", r.YOBI1);
    s("YOBI2", r.YOBI2);
    s("YOBI3", r.YOBI3);
}

// The shared-server lists are kept per network drive: its mount point stands
// in for the drive letter. A drive that is not mounted just now is found by
// the product's shared folder in the path (every server folder is the
// drive's root plus that folder), so its rows can still be removed.
std::string DriveLetter(const std::string& path) {
    // An empty path has no drive.
    if (path.empty()) return {};
    // A mounted network path is keyed by its mount point.
    std::string mount = NetworkMountOf(path);
    if (!mount.empty()) return mount;
    const std::string& share = ProductSettings().shareDir;
    // Searches for the last "/<share>" in the path and accepts it only where a whole folder name
    // matches. For share "sh" and "/net/host/sh/sv0001", it finds position 9 and returns
    // "/net/host"; a path starting with "/sh" gives "/".
    std::size_t at = share.empty() ? std::string::npos : path.rfind("/" + share);
    while (at != std::string::npos) {
        const std::size_t end = at + 1 + share.size();
        if (end == path.size() || path[end] == '/') return at == 0 ? std::string("/") : path.substr(0, at);
        // On a partial match such as "/share2", the search goes on before that position.
        at = at == 0 ? std::string::npos : path.rfind("/" + share, at - 1);
    }
    // Neither a mount nor the share folder: the first character is the key, e.g. "/" for an
    // absolute path.
    return path.substr(0, 1);
}

// Clearing left-over folders asks nothing of the user.
class QuietMessenger : public IMessenger {
public:
    // Answers Ok to every message without showing anything, so DeletePath runs without asking.
    MsgResult Show(MsgType, const std::string&, MsgButtons) override { return MsgResult::Ok; }
};

// A folder counts as a data set only when it holds the product's company database file; the error
// code makes a missing folder give false instead of throwing.
bool HoldsCompanyDatabase(const std::string& folder) {
    std::error_code ec;
    return fs::is_regular_file(StripDelimiter(folder) + "/" + ProductSettings().companyDbFile, ec);
}

}  // namespace

// The two placeholder names that free or new areas carry instead of a company name.
bool IsFreeAreaName(const std::string& name) { return name == kFreeAreaName || name == kNewAreaName; }

// Starts from PrepareMessageInfo's defaults, sets the caption, main message and lines, and shows
// the result through m as a message list.
void ShowDataStateReport(IMessenger& m, const std::string& caption, const std::vector<std::string>& lines,
                         const std::string& message) {
    TMessageInfoRec rec;
    PrepareMessageInfo(rec);
    rec.kind = 1;
    rec.position = 4;
    rec.caption = caption;
    rec.mainMessage = message;
    rec.lines = lines;
    m.ShowMessageList(rec);
}

std::vector<std::string> DataStateLines(const std::string& folder, int holderLoginCode, const std::string& holderName) {
    // Login codes carry the group in the ten-thousands: for group 3, code 30042 shows as 42; with
    // group 0 the code is shown as is.
    const int base = Env().groupId * 10000;
    const int code = base > 0 ? holderLoginCode % base : holderLoginCode;
    // Folder, operator code and operator name, each under its heading and indented by a full-width
    // space; a code of 0 or less shows as blank.
    return {"【データフォルダ】", "　" + folder, "", "【オペレータ】", "　" + (code > 0 ? std::to_string(code) : std::string()),
            "", "【オペレータ名】", "　" + holderName};
}

// q2_ exists so that RenumberExtraRecords can update rows while the REC list read through q_ is
// being walked.
TDataSentakuListCtl::TDataSentakuListCtl(TDM& dm)
    : dm_(dm), q_(dm.IBDatabaseDEF, dm.IBTransactionDEF), q2_(dm.IBDatabaseDEF, dm.IBTransactionDEF) {
    // Sets the table name to DATALIST until a place is chosen.
    SetDataPlace(0);
}

// Runs body inside its own transaction guard and commits only when body returns, whether it
// returns true or false. On an error, both queries are closed; with report false the error is
// rethrown to the caller, with report true it is reported and the result is false.
template <class Body>
bool TDataSentakuListCtl::Run(const char* operation, const char* message, bool report, Body&& body) {
    try {
        fb::OwnTransaction own(dm_.IBTransactionDEF);
        const bool ok = body();
        own.Commit();
        return ok;
    } catch (const fb::DatabaseError& e) {
        q_.CloseQuietly();
        q2_.CloseQuietly();
        if (!report) throw;
        dm_.Reporter().Report(e, std::string("TDataSentakuListCtl.") + operation, message, true);
    } catch (const std::exception& e) {
        q_.CloseQuietly();
        q2_.CloseQuietly();
        if (!report) throw;
        dm_.Reporter().ShowFailure(e, message);
    }
    return false;
}

void TDataSentakuListCtl::ClearList() {
    rows_.clear();
    children_.clear();
}

// The place is kept only when ListMode is not 0 and not above 2; any other mode stays on the
// standard list, place 0 in DATALIST.
void TDataSentakuListCtl::SetDataPlace(int place) {
    dataPlaceRec_ = (ListMode == 0 || ListMode > 2) ? 0 : place;
    tableName_ = dataPlaceRec_ > 0 ? "DATALIST_EX" : "DATALIST";
}

// Condition with a parameter, for statements that go through BindPlace.
std::string TDataSentakuListCtl::PlaceCondition() const {
    return dataPlaceRec_ > 0 ? "AND (DATAPLACEREC=:DATAPLACEREC)" : "";
}

// Condition with the number written in, for statements that never call BindPlace.
std::string TDataSentakuListCtl::PlaceConditionText() const {
    return dataPlaceRec_ > 0 ? "AND (DATAPLACEREC=" + std::to_string(dataPlaceRec_) + ")" : "";
}

void TDataSentakuListCtl::BindPlace(fb::Query& q) const {
    if (dataPlaceRec_ > 0 && q.HasParam("DATAPLACEREC")) q.ParamByName("DATAPLACEREC").AsInteger(dataPlaceRec_);
}

// A network row's working copy lives under the data root. A parent (GASSAN 2 or less) uses the
// four-digit slot folder, and anything else uses that folder plus the server folder's last name.
// For REC 7 and "/net/h/sh/sv0003/c1" with GASSAN 10, this gives root/0007/c1. Other rows use
// their stored path without the trailing slash.
std::string TDataSentakuListCtl::LocalPathOf(const TDataListRec& row) {
    std::string path = StripDelimiter(row.PASNAME);
    if (row.NETDRIVE == 1 && !row.PASNAME.empty()) {
        const std::string root = StripDelimiter(Env().dataRootFolder);
        if (row.GASSAN <= 2)
            path = root + "/" + Slot4(row.REC);
        else
            path = root + "/" + Slot4(row.REC) + "/" + FileNamePart(row.PASNAME);
    }
    return path;
}

void TDataSentakuListCtl::ReadRow(const fb::Query& q, TDataListRec& r) const {
    // Missing fields read as 0 or empty, so one reader fits every column list; only KISHU and
    // KIMATU are read unconditionally, since every list selects them.
    auto i = [&](const char* name) { return q.HasField(name) ? q.FieldByName(name).AsInteger() : 0; };
    auto s = [&](const char* name) { return q.HasField(name) ? q.FieldByName(name).AsString() : std::string(); };
    r.REC = i("REC");
    r.ROWNO = i("ROWNO");
    // The group comes from the environment; none of the column lists selects GROUPID.
    r.GROUPID = Env().groupId;
    r.DATACODE = s("DATACODE");
    r.ENTTEXT = s("ENTTEXT");
    r.SHOUGOU = s("SHOUGOU");
    r.NENDO = i("NENDO");
    r.KISHU = q.FieldByName("KISHU").AsDateTime();
    r.KIMATU = q.FieldByName("KIMATU").AsDateTime();
    r.PeriodText = PeriodText(r.KISHU, r.KIMATU);
    r.NETDRIVE = i("NETDRIVE");
    r.PASNAME = s("PASNAME");
    r.DATATYPE = i("DATATYPE");
    r.CODETYPE = i("CODETYPE");
    r.DATALOCK = i("DATALOCK");
    r.KYOYULOCK = i("KYOYULOCK");
    r.TANTOU = i("TANTOU");
    r.VER_MAJOR = i("VER_MAJOR");
    r.VER_MINOR1 = i("VER_MINOR1");
    r.VER_MINOR2 = i("VER_MINOR2");
    r.VER_TEXT = s("VER_TEXT");
    r.UPDATE_LOCK = i("UPDATE_LOCK");
    r.GASSAN = static_cast<std::uint8_t>(i("GASSAN"));
    // The display name starts as the entered name; NumberChildNames later adds the number to
    // children.
    r.DispName = r.ENTTEXT;
    r.DATA_STATUS = static_cast<std::uint8_t>(i("DATA_STATUS"));
    r.YOBI1 = s("YOBI1");
    r.YOBI2 = s("YOBI2");
    r.YOBI3 = s("YOBI3");
    // Computed last, because it needs REC, NETDRIVE, GASSAN and PASNAME.
    r.LocalPath = LocalPathOf(r);
}

// ---- the list ------------------------------------------------------------------------

void TDataSentakuListCtl::Execute(int excludeStored, std::uint8_t sortKind, bool descending,
                                  const std::string& orderText) {
    // The old list is dropped even when nothing is read.
    ClearList();
    // In server mode the local list stays empty; ServerExecute fills it instead.
    if (ServerMode == 1) return;
    // The KYOYULOCK filter applies only to the slot-based list.
    if (ListMode != 0) excludeStored = 0;

    std::vector<std::string> optional;
    // With excludeStored 1, rows whose KYOYULOCK is 1 are left out.
    if (excludeStored == 1) optional.push_back("AND (KYOYULOCK<>1)");
    if (NendoFilter > 0) optional.push_back("AND (NENDO=:NENDO)");
    if (!ShougouFilter.empty()) optional.push_back("AND (SHOUGOU=:SHOUGOU)");
    if (dataPlaceRec_ > 0) optional.push_back(PlaceCondition());
    // The count and both row queries share the optional conditions, so one binder serves all
    // three.
    auto bind = [&](fb::Query& q) {
        q.ParamByName("GROUPID").AsInteger(Env().groupId);
        if (NendoFilter > 0) q.ParamByName("NENDO").AsInteger(NendoFilter);
        if (!ShougouFilter.empty()) q.ParamByName("SHOUGOU").AsString(ShougouFilter);
        BindPlace(q);
    };
    // Sorts 2 to 7 order the named rows by their key; the unnamed rows are read afterwards in
    // their own order and appended below them.
    const bool namedSort = sortKind >= 2 && sortKind <= 7;

    std::string order;
    switch (sortKind) {
        case 0: order = orderText; break;
        case 1: order = descending ? "ORDER BY REC DESC" : "ORDER BY REC"; break;
        case 2: order = descending ? "ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC" : "ORDER BY ENTTEXT,NENDO DESC,REC"; break;
        case 3: order = descending ? "ORDER BY NENDO DESC,REC DESC" : "ORDER BY NENDO,REC"; break;
        case 4: order = descending ? "ORDER BY KISHU DESC,REC DESC" : "ORDER BY KISHU,REC"; break;
        // The engine's UPPER refuses folder names with characters such as ①
        // or ㈱: the rows come by PASNAME and are put in order below.
        case 5: order = descending ? "ORDER BY PASNAME DESC,REC DESC" : "ORDER BY PASNAME,REC"; break;
        case 6:
            order = descending ? "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"
                               : "ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC";
            break;
        case 7: order = descending ? "ORDER BY DATACODE DESC,REC DESC" : "ORDER BY DATACODE,REC"; break;
        default: break;
    }
    // Order of the unnamed rows: the caller's text for sort 0, path for sort 5, slot number for
    // the other named sorts; with no order text, the second query has no ORDER BY.
    std::string emptyOrder;
    if (sortKind == 0)
        emptyOrder = orderText;
    else if (sortKind == 5)
        emptyOrder = descending ? "ORDER BY PASNAME DESC,REC DESC" : "ORDER BY PASNAME,REC";
    else if (namedSort)
        emptyOrder = descending ? "ORDER BY REC DESC" : "ORDER BY REC";

    Run("Execute", kMsgExecute, true, [&] {
        // Counted with the same conditions as the rows that follow.
        std::vector<std::string> count = {"SELECT COUNT(REC) AS RECCNT FROM " + tableName_};
        // FilterKind 1 keeps named rows only, 2 keeps unnamed rows only, and any other value keeps
        // both.
        count.push_back(FilterKind == 1   ? "WHERE (GROUPID=:GROUPID) AND (ENTTEXT<>'')"
                        : FilterKind == 2 ? "WHERE (GROUPID=:GROUPID) AND (ENTTEXT='')"
                                          : "WHERE (GROUPID=:GROUPID)");
        count.insert(count.end(), optional.begin(), optional.end());
        q_.SetSql(Join(count));
        bind(q_);
        q_.Open();
        // The count only reserves room: rows that another computer adds
        // before the row queries run are kept as well.
        rows_.reserve(static_cast<std::size_t>(std::max(0, q_.FieldByName("RECCNT").AsInteger())));
        q_.Close();
        // Hook called after the count and before any row is read.
        if (AfterCount) AfterCount();

        auto readInto = [&](const std::vector<std::string>& sql) {
            q_.SetSql(Join(sql));
            bind(q_);
            for (q_.Open(); !q_.Eof(); q_.Next()) {
                TDataSentakuRec r;
                ReadRow(q_, r);
                // A network row whose stored path already is its working folder is treated as a
                // local row.
                if (r.NETDRIVE == 1 && StripDelimiter(r.PASNAME) == r.LocalPath) r.NETDRIVE = 0;
                rows_.push_back(std::move(r));
            }
            q_.Close();
        };
        // First query: every row for FilterKind 0 with an unnamed sort, otherwise named rows only.
        // For example, FilterKind 0 with sort 2 reads the named rows by ENTTEXT, NENDO DESC, REC
        // here and the unnamed rows by REC below.
        if (FilterKind == 0 || FilterKind == 1) {
            std::vector<std::string> sql = {kColsList, "FROM " + tableName_, "WHERE (GROUPID=:GROUPID)"};
            if (FilterKind == 1 || namedSort) sql.push_back("AND (ENTTEXT<>'')");
            sql.insert(sql.end(), optional.begin(), optional.end());
            if (!order.empty()) sql.push_back(order);
            readInto(sql);
            // The engine returned these rows by PASNAME; they are put into upper-case order here.
            if (sortKind == 5) SortByUpperPath(rows_, descending);
        }
        // Second query only where the first left the unnamed rows out: FilterKind 2, or FilterKind
        // 0 with a named sort.
        if (FilterKind == 2 || (FilterKind == 0 && namedSort)) {
            std::vector<std::string> sql = {kColsEmpty, "FROM " + tableName_,
                                            "WHERE (GROUPID=:GROUPID) AND (ENTTEXT='')"};
            sql.insert(sql.end(), optional.begin(), optional.end());
            if (!emptyOrder.empty()) sql.push_back(emptyOrder);
            readInto(sql);
        }
        // Children are attached after both queries, so unnamed parents get theirs as well.
        ReadChildren(rows_.data(), rows_.size());
        return true;
    });
}

void TDataSentakuListCtl::ReadChildren(TDataSentakuRec* rowsBegin, std::size_t rowCount) {
    // Every child of the group is read, not just those of the loaded rows, and children_ keeps
    // them all.
    q_.SetSql(SqlLines(kSqlChildCount));
    q_.ParamByName("GROUPID").AsInteger(Env().groupId);
    q_.Open();
    children_.reserve(static_cast<std::size_t>(std::max(0, q_.FieldByName("RECCNT").AsInteger())));
    q_.Close();
    q_.SetSql(SqlLines(kSqlChildren));
    q_.ParamByName("GROUPID").AsInteger(Env().groupId);
    for (q_.Open(); !q_.Eof(); q_.Next()) {
        TDataListRec c;
        ReadRow(q_, c);
        children_.push_back(c);
        // Each child goes to the first row with the same REC; a child whose parent was not loaded
        // stays only in children_.
        for (std::size_t i = 0; i < rowCount; ++i) {
            if (rowsBegin[i].REC == c.REC) {
                rowsBegin[i].Children.push_back(c);
                break;
            }
        }
    }
    q_.Close();
}

// ---- single rows ---------------------------------------------------------------------

void TDataSentakuListCtl::GetDataListRecord(int keyKind, TDataListRec& row, bool report) {
    // keyKind 0 looks the row up by REC (and ROWNO for a child), keyKind 1 by path.
    if (ServerMode == 1) return;
    std::string sought;
    if (keyKind == 1) {
        sought = StripDelimiter(row.PASNAME);
        // May replace row.PASNAME with the stored path of the slot the working folder stands for;
        // when it fails, the row is reset to an empty record.
        if (!GetLocalPathToData(sought, row)) {
            InitDataListRecord(row, "");
            return;
        }
    }
    const bool child = row.IsChild();
    Run("GetDataListRecord", kMsgExecute, report, [&] {
        // Parents come from the current place's table with a ROWNO of 0, children from
        // CHILD_DATALIST.
        std::vector<std::string> sql = {child ? kColsChild : kColsRecord,
                                        child ? "FROM CHILD_DATALIST" : "FROM " + tableName_};
        if (keyKind == 0) {
            sql.push_back(child ? "WHERE (REC=:REC) AND (ROWNO=:ROWNO) AND (GROUPID=:GROUPID)"
                                : "WHERE (REC=:REC) AND (GROUPID=:GROUPID)");
        } else {
            sql.push_back("WHERE (GROUPID=:GROUPID) AND (PASNAME=:PASNAME)");
        }
        // Only parents are kept apart by place.
        if (!child && dataPlaceRec_ > 0) sql.push_back(PlaceCondition());
        q_.SetSql(Join(sql));
        q_.ParamByName("GROUPID").AsInteger(Env().groupId);
        if (keyKind == 0) {
            q_.ParamByName("REC").AsInteger(row.REC);
            if (child) q_.ParamByName("ROWNO").AsInteger(row.ROWNO);
        } else {
            q_.ParamByName("PASNAME").AsString(row.PASNAME);
        }
        BindPlace(q_);
        // Each matching row is read into row in turn, so the last match wins. A path lookup stops
        // at the first match whose working folder equals the one sought. No match leaves row as it
        // was.
        for (q_.Open(); !q_.Eof(); q_.Next()) {
            ReadRow(q_, row);
            if (keyKind == 1 && row.LocalPath == sought) break;
        }
        q_.Close();
        return true;
    });
}

void TDataSentakuListCtl::GetDataListRecord(int keyKind, TDataSentakuRec& row, bool report) {
    GetDataListRecord(keyKind, static_cast<TDataListRec&>(row), report);
    // This read loads no children, so a parent's old child list is dropped instead of being left
    // stale.
    if (!row.IsChild()) row.Children.clear();
}

bool TDataSentakuListCtl::InsertDataListRecord(TDataListRec& row, bool report) {
    // Server mode and ListMode 0 report success without writing; a blank path fails.
    if (ServerMode == 1) return true;
    if (Blank(row.PASNAME)) return false;
    if (ListMode == 0) return true;
    return Run("InsertDataListRecord", kMsgInsert, report, [&] {
        // The new slot is the highest REC of the place plus one, e.g. 126 becomes 127. A result of
        // 0 or less, which GetDataFolderName gives on error, aborts the insert.
        const int rec = GetDataFolderName(1);
        if (rec <= 0) return false;
        row.REC = rec;
        // A place other than the standard one gets the extended insert with DATAPLACEREC.
        if (dataPlaceRec_ > 0)
            q_.SetSql(Join({"INSERT INTO " + tableName_ + kInsertExColumns, kInsertExValues}));
        else
            q_.SetSql(SqlLines(kSqlInsert));
        BindRowColumns(q_, row);
        BindPlace(q_);
        q_.ExecSQL();
        // The group is set only after the insert has run.
        row.GROUPID = Env().groupId;
        return true;
    });
}

bool TDataSentakuListCtl::UpdateDataListRecord(const TDataListRec& row, bool names, bool report) {
    if (ServerMode == 1) return true;
    // A row without a slot number or path is refused; children go to the child update.
    if (row.REC == 0 || Blank(row.PASNAME)) return false;
    if (row.IsChild()) return UpdateDataListChildRecord(row, names, report);
    return Run("UpdateDataListRecord", kMsgUpdate, report, [&] {
        // The REC of a place-based row is unique only within its place, hence the place condition.
        std::vector<std::string> sql = {"UPDATE " + tableName_};
        sql.insert(sql.end(), std::begin(kSetLines), std::end(kSetLines));
        sql.push_back("WHERE (REC=:REC)");
        if (dataPlaceRec_ > 0) sql.push_back(PlaceCondition());
        q_.SetSql(Join(sql));
        BindRowColumns(q_, row);
        BindPlace(q_);
        q_.ExecSQL();
        // Children belong to the standard place's rows only (CHILD_DATALIST
        // refers to DATALIST): emptying a row of another place must not
        // take the children of the standard slot with the same number.
        if (row.SHOUGOU.empty() && row.KISHU == 0 && row.KIMATU == 0 && dataPlaceRec_ == 0) {
            q_.SetSql(SqlLines(kSqlEmptyChildren));
            q_.ParamByName("REC").AsInteger(row.REC);
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.ExecSQL();
        }
        // Runs with report false, so an error in the server list reaches this Run and is reported
        // under the update message.
        if (row.NETDRIVE == 1) UpdateServerDataListRecord(row, names, false);
        return true;
    });
}

bool TDataSentakuListCtl::DeleteDataListRecord(const TDataListRec& row, bool report) {
    if (ServerMode == 1) return true;
    if (Blank(row.PASNAME)) return false;
    // In ListMode 0 a child has its own delete; a parent goes on below.
    if (ListMode == 0 && row.IsChild()) return DeleteDataListChildRecord(row, report);
    return Run("DeleteDataListRecord", kMsgDelete, report, [&] {
        // Only copies above the fixed slots are deleted: slots 1 to 120 that hold this path stay
        // in the list.
        std::vector<std::string> sql = {"DELETE FROM " + tableName_, "WHERE (PASNAME=:PASNAME) AND (REC>:REC)"};
        if (dataPlaceRec_ > 0) sql.push_back(PlaceCondition());
        q_.SetSql(Join(sql));
        q_.ParamByName("PASNAME").AsString(row.PASNAME);
        q_.ParamByName("REC").AsInteger(kSlotCount);
        BindPlace(q_);
        q_.ExecSQL();
        // Then the children of row.REC; DeleteDataListChildRecord does this only in ListMode 0.
        DeleteDataListChildRecord(row, false);
        return true;
    });
}

void TDataSentakuListCtl::GetDataListChildRecord(TDataSentakuRec& row, bool report) {
    // Children exist only in the slot-based list.
    if (ServerMode == 1 || ListMode != 0) return;
    if (!row.IsParent()) {
        row.Children.clear();
        return;
    }
    Run("GetDataListChildRecord", kMsgGetChild, report, [&] {
        // Read into a local array and swapped in at the end, so a failed query leaves row.Children
        // as it was.
        TDataListArray found;
        q_.SetSql(SqlLines(kSqlParentChildCount));
        q_.ParamByName("REC").AsInteger(row.REC);
        q_.ParamByName("GROUPID").AsInteger(Env().groupId);
        q_.Open();
        found.reserve(static_cast<std::size_t>(std::max(0, q_.FieldByName("RECCNT").AsInteger())));
        q_.Close();
        q_.SetSql(SqlLines(kSqlParentChildren));
        q_.ParamByName("REC").AsInteger(row.REC);
        q_.ParamByName("GROUPID").AsInteger(Env().groupId);
        for (q_.Open(); !q_.Eof(); q_.Next()) {
            TDataListRec c;
            ReadRow(q_, c);
            found.push_back(c);
        }
        q_.Close();
        row.Children = std::move(found);
        return true;
    });
}

bool TDataSentakuListCtl::UpdateDataListChildRecord(const TDataListRec& child, bool /*names*/, bool report) {
    // An insert-or-update: the existence check decides between UPDATE and INSERT for the same key.
    if (ServerMode == 1 || ListMode != 0) return true;
    if (Blank(child.PASNAME)) return false;
    return Run("UpdateDataListChildRecord", kMsgUpdateChild, report, [&] {
        q_.SetSql(SqlLines(kSqlChildExists));
        q_.ParamByName("REC").AsInteger(child.REC);
        q_.ParamByName("ROWNO").AsInteger(child.ROWNO);
        q_.ParamByName("GROUPID").AsInteger(Env().groupId);
        q_.Open();
        const bool exists = q_.FieldByName("RECCNT").AsInteger() > 0;
        q_.Close();
        if (exists) {
            std::vector<std::string> sql = {"UPDATE CHILD_DATALIST"};
            sql.insert(sql.end(), std::begin(kSetLines), std::end(kSetLines));
            sql.push_back("WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID");
            q_.SetSql(Join(sql));
        } else {
            q_.SetSql(SqlLines(kSqlChildInsert));
        }
        BindRowColumns(q_, child);
        q_.ExecSQL();
        // The server list always gets the names of a child.
        if (child.NETDRIVE == 1) UpdateServerDataListChildRecord(child, true, false);
        return true;
    });
}

bool TDataSentakuListCtl::DeleteDataListChildRecord(const TDataListRec& row, bool report) {
    if (ServerMode == 1 || ListMode != 0) return true;
    if (Blank(row.PASNAME)) return false;
    return Run("DeleteDataListChildRecord", kMsgDeleteChild, report, [&] {
        // A child removes only its own row, a parent all children of its slot.
        q_.SetSql(SqlLines(row.IsChild() ? kSqlDeleteOneChild : kSqlEmptyChildren));
        q_.ParamByName("REC").AsInteger(row.REC);
        if (row.IsChild()) q_.ParamByName("ROWNO").AsInteger(row.ROWNO);
        q_.ParamByName("GROUPID").AsInteger(Env().groupId);
        q_.ExecSQL();
        if (row.NETDRIVE == 1) {
            // For a network row, the server list loses the child by its exact path, or for a
            // parent every child below its folder. The prefix ends with "/", so for
            // "/net/h/sh/sv0003" it does not match "/net/h/sh/sv00031/x".
            q_.SetSql(row.IsChild() ? SqlLines(kSqlServerChildByPath) : SqlLines(kSqlServerChildrenOfParent));
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.ParamByName("DRIVELETTER").AsString(DriveLetter(row.PASNAME));
            if (row.IsChild())
                q_.ParamByName("PASNAME").AsString(row.PASNAME);
            else
                q_.ParamByName("PREFIX").AsString(StripDelimiter(row.PASNAME) + "/");
            q_.ExecSQL();
        }
        return true;
    });
}

// ---- numbers and paths -------------------------------------------------------------------

int TDataSentakuListCtl::GetDataFolderName(int increment) {
    // Returns the highest REC of the group and place plus increment. A database error is reported
    // here and gives 0, which InsertDataListRecord takes as failure.
    if (ServerMode == 1) return 0;
    int result = 0;
    try {
        Run("GetDataFolderName", kMsgFolderName, false, [&] {
            std::vector<std::string> sql = {"SELECT MAX(REC) AS RECMAX FROM " + tableName_, "WHERE (GROUPID=:GROUPID)"};
            if (dataPlaceRec_ > 0) sql.push_back(PlaceConditionText());
            q_.SetSql(Join(sql));
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.Open();
            result = q_.FieldByName("RECMAX").AsInteger() + increment;
            q_.Close();
            return true;
        });
    } catch (const fb::DatabaseError& e) {
        dm_.Reporter().Report(e, "TDataSentakuListCtl.GetDataFolderName", kMsgFolderName, true);
        return 0;
    }
    return result;
}

bool TDataSentakuListCtl::IsDataPathToroku(const std::string& path) {
    // True when the stripped path is registered in the current place; false in server mode and on
    // a database error.
    if (ServerMode == 1) return false;
    bool found = false;
    try {
        Run("IsDataPathToroku", kMsgToroku, false, [&] {
            std::vector<std::string> sql = {"SELECT COUNT(REC) AS RECCNT FROM " + tableName_,
                                            "WHERE (GROUPID=:GROUPID) AND (PASNAME=:PASNAME)"};
            if (dataPlaceRec_ > 0) sql.push_back(PlaceConditionText());
            q_.SetSql(Join(sql));
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.ParamByName("PASNAME").AsString(StripDelimiter(path));
            q_.Open();
            found = q_.FieldByName("RECCNT").AsInteger() > 0;
            q_.Close();
            return true;
        });
    } catch (const fb::DatabaseError& e) {
        dm_.Reporter().Report(e, "TDataSentakuListCtl.IsDataPathToroku", kMsgToroku, true);
        return false;
    }
    return found;
}

// REC of the first row the query returns for the path; 0 when there is none, in server mode, or on
// any error.
int TDataSentakuListCtl::FindRecByPath(const std::string& path) {
    if (ServerMode == 1) return 0;
    int rec = 0;
    try {
        Run("FindRecByPath", "", false, [&] {
            std::vector<std::string> sql = {"SELECT REC FROM " + tableName_, "WHERE (PASNAME=:PASNAME)"};
            if (dataPlaceRec_ > 0) sql.push_back(PlaceConditionText());
            q_.SetSql(Join(sql));
            q_.ParamByName("PASNAME").AsString(StripDelimiter(path));
            q_.Open();
            if (!q_.Eof()) rec = q_.FieldByName("REC").AsInteger();
            q_.Close();
            return true;
        });
    } catch (const std::exception&) {
        return 0;
    }
    return rec;
}

void TDataSentakuListCtl::GetRecFromPath(const std::string& path, int& slot) {
    slot = 0;
    if (Blank(path)) return;
    if (ListMode == 0) {
        // In ListMode 0 the slot comes from the folder layout alone, without a query.
        slot = SplitDataFolder(path).slot;
        return;
    }
    TDataListRec temp;
    InitDataListRecord(temp, StripDelimiter(path));
    // Otherwise the slot comes from the row registered for the path; temp was reset just before,
    // so no match leaves the reset REC.
    GetDataListRecord(1, temp, true);
    slot = temp.REC;
}

void TDataSentakuListCtl::RenumberExtraRecords() {
    // Only place-based lists have extra rows to renumber.
    if (ServerMode == 1 || ListMode == 0) return;
    Run("RenumberExtraRecords", kMsgUpdate, false, [&] {
        std::vector<std::string> sql = {"SELECT REC FROM " + tableName_, "WHERE (REC>:REC)"};
        if (dataPlaceRec_ > 0) sql.push_back(PlaceConditionText());
        sql.push_back("ORDER BY REC");
        q_.SetSql(Join(sql));
        q_.ParamByName("REC").AsInteger(kSlotCount);
        std::vector<int> recs;
        // Every REC is read and q_ is closed before any update, so renumbering does not change the
        // rows being walked.
        for (q_.Open(); !q_.Eof(); q_.Next()) recs.push_back(q_.FieldByName("REC").AsInteger());
        q_.Close();
        int expected = kSlotCount + 1;
        for (int rec : recs) {
            // Closes the gaps in order: 121, 123, 126 become 121, 122, 123. Because the list is
            // ascending, the new number is never above the old one and always free.
            if (rec != expected) {
                std::vector<std::string> update = {"UPDATE " + tableName_ + " SET REC=:NEWREC", "WHERE (REC=:OLDREC)"};
                if (dataPlaceRec_ > 0) update.push_back(PlaceConditionText());
                q2_.SetSql(Join(update));
                q2_.ParamByName("NEWREC").AsInteger(expected);
                q2_.ParamByName("OLDREC").AsInteger(rec);
                q2_.ExecSQL();
            }
            ++expected;
        }
        return true;
    });
}

bool TDataSentakuListCtl::ConvLocalPathToSharePath(const std::string& path, std::string& sharePath,
                                                   std::int32_t& netDrive, std::int32_t& kyoyuLock) {
    // The outputs start as "the path itself, not a network row", which is what a registered path
    // and ListMode other than 0 return.
    sharePath = path;
    netDrive = 0;
    kyoyuLock = 0;
    if (Blank(path)) return false;
    if (ListMode != 0) return true;
    // A network drive here is a mount point: its paths are their own
    // universal names.
    const std::string folder = StripDelimiter(path);
    try {
        return Run("ConvLocalPathToSharePath", "", false, [&] {
            q_.SetSql(SqlLines(kSqlShareCount));
            q_.ParamByName("GROUPID1").AsInteger(Env().groupId);
            q_.ParamByName("PASNAME1").AsString(folder);
            q_.ParamByName("GROUPID2").AsInteger(Env().groupId);
            q_.ParamByName("PASNAME2").AsString(folder);
            // The UNION gives one count per table and merges equal counts into one row; only
            // whether the sum is zero matters, so the merge does no harm.
            long long sum = 0;
            for (q_.Open(); !q_.Eof(); q_.Next()) sum += q_.FieldByName("RECCNT").AsInt64();
            q_.Close();
            // A path registered in neither table is read as a working folder below the data root.
            // root/0007/c1 gives slot 7 and rest "c1"; if slot 7 is stored as "/net/h/sh/sv0003",
            // the result is "/net/h/sh/sv0003/c1" with slot 7's network flag and KYOYULOCK.
            if (sum == 0) {
                const TDataFolderPlace place = SplitDataFolder(folder);
                q_.SetSql(SqlLines(kSqlShareSlot));
                q_.ParamByName("REC").AsInteger(place.slot);
                for (q_.Open(); !q_.Eof(); q_.Next()) {
                    sharePath = StripDelimiter(q_.FieldByName("PASNAME").AsString());
                    if (!place.rest.empty()) sharePath += "/" + place.rest;
                    netDrive = q_.FieldByName("NETDRIVE").AsInteger();
                    kyoyuLock = q_.FieldByName("KYOYULOCK").AsInteger();
                }
                q_.Close();
            }
            // True even when the slot has no row; the outputs then keep their starting values.
            return true;
        });
    } catch (const fb::DatabaseError& e) {
        dm_.Reporter().Report(e, "TDataSentakuListCtl.ConvLocalPathToSharePath", "", true);
        return false;
    }
}

bool TDataSentakuListCtl::GetLocalPathToData(const std::string& path, TDataListRec& row) {
    // The reverse of ConvLocalPathToSharePath: a registered path, or ListMode other than 0, leaves
    // row.PASNAME as the given path.
    row.PASNAME = path;
    if (Blank(path)) return false;
    if (ListMode != 0) return true;
    const std::string folder = StripDelimiter(path);
    const bool child = row.IsChild();
    try {
        return Run("GetLocalPathToData", "", false, [&] {
            q_.SetSql(SqlLines(child ? kSqlLocalCountChild : kSqlLocalCountParent));
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.ParamByName("PASNAME").AsString(folder);
            q_.Open();
            const long long count = q_.FieldByName("RECCNT").AsInt64();
            q_.Close();
            if (count > 0) return true;
            // Only a working folder below the data root stands for a slot.
            const TDataFolderPlace place = SplitDataFolder(folder);
            // A parent must be the slot folder itself and a child must lie one folder below it;
            // anything else keeps the given path.
            if (place.slot == 0 || (child ? place.rest.empty() : !place.rest.empty())) return true;
            q_.SetSql(SqlLines(child ? kSqlLocalChild : kSqlLocalParent));
            q_.ParamByName("REC").AsInteger(place.slot);
            for (q_.Open(); !q_.Eof(); q_.Next()) {
                std::string found = q_.FieldByName("PASNAME").AsString();
                // A slot may have several children; the one whose last folder name equals the rest
                // of the working path is used.
                if (child && FileNamePart(found) != place.rest) continue;
                row.PASNAME = found;
                break;
            }
            q_.Close();
            // Recomputed so that it follows the stored path that was found.
            row.LocalPath = LocalPathOf(row);
            return true;
        });
    } catch (const fb::DatabaseError& e) {
        dm_.Reporter().Report(e, "TDataSentakuListCtl.GetLocalPathToData", "", true);
        return false;
    }
}

void TDataSentakuListCtl::InitDataListRecord(TDataListRec& row, const std::string& path) {
    // Resets every field, then sets the few that are not zero by default.
    row = TDataListRec{};
    row.NENDO = 1;
    row.GROUPID = Env().groupId;
    row.PASNAME = path;
    row.LocalPath = LocalPathOf(row);
}

void TDataSentakuListCtl::SetRecordFromDataInfo(const TDataInfoRec& info, TDataListRec& row) {
    row.DATACODE = info.dataCode;
    row.ENTTEXT = info.dataName;
    row.SHOUGOU = info.companyName;
    row.NENDO = info.nendo;
    row.KISHU = ParseSlashDate(info.kishu);
    row.KIMATU = ParseSlashDate(info.kimatu);
    row.PeriodText = PeriodText(row.KISHU, row.KIMATU);
    row.DATATYPE = info.dataType;
    row.CODETYPE = info.codeType;
    row.TANTOU = info.tanto;
    row.VER_MAJOR = info.verMajor;
    row.VER_MINOR1 = info.verMinor1;
    row.VER_MINOR2 = info.verMinor2;
    row.VER_TEXT = info.verName;
    row.UPDATE_LOCK = info.updateLock;
    const int groupBase = Env().groupId * 10000;
    row.DATALOCK = 0;
    // The lock holder is kept only for a locked data set with an operator, reduced by the group's
    // ten-thousands as in DataStateLines.
    if (info.status == datasts::kLocked && info.opCode != 0) row.DATALOCK = groupBase > 0 ? info.opCode % groupBase : info.opCode;
    // KYOYULOCK becomes 1 only when the data was taken out by this login; otherwise the row keeps
    // its own value.
    if (info.shareStatus == 2 && info.shareOpCode == Env().loginCode) row.KYOYULOCK = 1;
    // A child row is always marked with GASSAN 10.
    if (row.ROWNO > 0) row.GASSAN = 10;
    // ENTTEXT now holds the data name. It is replaced by the company name when empty, and for a
    // network row also when it is a free-area placeholder.
    const bool replace = row.NETDRIVE != 0 ? (row.ENTTEXT.empty() || IsFreeAreaName(row.ENTTEXT)) : row.ENTTEXT.empty();
    if (replace) row.ENTTEXT = info.companyName;
    row.DispName = row.ENTTEXT;
    row.LocalPath = LocalPathOf(row);
}

void TDataSentakuListCtl::NumberChildNames(TDataSentakuRec& row) {
    for (std::size_t i = 0; i < row.Children.size(); ++i) {
        char prefix[24];
        // Children are shown as "01 name", "02 name" and so on; a hundredth child would get "100
        // ".
        std::snprintf(prefix, sizeof prefix, "%.2d ", static_cast<int>(i + 1));
        row.Children[i].DispName = prefix + row.Children[i].ENTTEXT;
    }
}

void TDataSentakuListCtl::RemoveChildRecord(TDataSentakuRec& row, int index) {
    // An index outside the list changes nothing.
    if (index < 0 || index >= row.ChildCount()) return;
    row.Children.erase(row.Children.begin() + index);
}

std::vector<std::string> TDataSentakuListCtl::ListSubFolders(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable folder gives an empty list, and iteration stops at the first error.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // A symbolic link to a folder elsewhere is no sub-folder of this one.
        if (it->is_directory(typeEc) && !it->is_symlink(typeEc)) names.push_back(it->path().filename().string());
    }
    // Sorted by name, so children numbered by position follow the folder names in order.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- shared-server list -----------------------------------------------------------------

bool TDataSentakuListCtl::WriteServerLists(bool report, const std::function<bool()>& body) {
    // Inside a running transaction the body joins it. Otherwise the two server tables are
    // reserved, waiting up to kServerListWaitSeconds for another writer; a true result commits and
    // a false one rolls back.
    fb::Transaction& tx = dm_.IBTransactionDEF;
    if (tx.InTransaction()) return body();
    try {
        tx.StartReserving({"SERVERDATALIST", "CHILD_SERVERDATALIST"}, kServerListWaitSeconds);
        if (body()) {
            tx.Commit();
            return true;
        }
        tx.RollbackQuietly();
    } catch (const fb::DatabaseError& e) {
        tx.RollbackQuietly();
        if (!report) throw;
        dm_.Reporter().Report(e, "TDataSentakuListCtl.WriteServerLists", kMsgUpdateServer, true);
    } catch (...) {
        tx.RollbackQuietly();
        throw;
    }
    return false;
}

bool TDataSentakuListCtl::ServerExecute(int action, const std::string& serverFolder, bool descending,
                                        std::uint8_t sortKind) {
    // Only server mode has a server list; any other mode leaves the list empty and succeeds.
    ClearList();
    if (ServerMode != 1) return true;
    const std::string folder = StripDelimiter(serverFolder);
    const std::string drive = DriveLetter(folder);
    return Run("ServerExecute", kMsgServerExecute, true, [&] {
        // Action 0 reads the drive's stored server list; any other action rebuilds the list from
        // the folders below.
        if (action == 0) {
            q_.SetSql(Join({"SELECT COUNT(REC) AS RECCNT FROM SERVERDATALIST",
                            "WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)"}));
            q_.ParamByName("DRIVELETTER").AsString(drive);
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.Open();
            const int count = q_.FieldByName("RECCNT").AsInteger();
            q_.Close();
            // An empty server list ends here, so no children are read either.
            if (count <= 0) return true;
            rows_.reserve(static_cast<std::size_t>(count));
            // Named sorts list named rows first, then the unnamed and free-area rows by path; sort
            // 5 and the rest order everything by path.
            const bool named = sortKind == 2 || sortKind == 3 || sortKind == 4 || sortKind == 6 || sortKind == 7;
            std::vector<std::string> sql = {kColsServer, "FROM SERVERDATALIST",
                                            "WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)"};
            if (named) {
                sql.push_back(std::string("AND (ENTTEXT<>'' AND ENTTEXT<>'") + kFreeAreaName + "' AND ENTTEXT<>'" +
                              kNewAreaName + "')");
            }
            switch (sortKind) {
                case 2: sql.push_back(descending ? "ORDER BY ENTTEXT DESC,PASNAME DESC" : "ORDER BY ENTTEXT,PASNAME"); break;
                case 3: sql.push_back(descending ? "ORDER BY NENDO DESC,PASNAME DESC" : "ORDER BY NENDO,PASNAME"); break;
                case 4: sql.push_back(descending ? "ORDER BY KISHU DESC,PASNAME DESC" : "ORDER BY KISHU,PASNAME"); break;
                case 6:
                    sql.push_back(descending ? "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"
                                             : "ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC");
                    break;
                case 7: sql.push_back(descending ? "ORDER BY DATACODE DESC,REC DESC" : "ORDER BY DATACODE,REC"); break;
                case 5: sql.push_back(descending ? "ORDER BY PASNAME DESC" : "ORDER BY PASNAME"); break;
                default: sql.push_back("ORDER BY PASNAME"); break;
            }
            auto read = [&](const std::vector<std::string>& text) {
                q_.SetSql(Join(text));
                q_.ParamByName("DRIVELETTER").AsString(drive);
                q_.ParamByName("GROUPID").AsInteger(Env().groupId);
                for (q_.Open(); !q_.Eof(); q_.Next()) {
                    TDataSentakuRec r;
                    ReadRow(q_, r);
                    // Server rows are always network rows and never count as taken out.
                    r.NETDRIVE = 1;
                    r.KYOYULOCK = 0;
                    r.LocalPath = LocalPathOf(r);
                    rows_.push_back(std::move(r));
                }
                q_.Close();
            };
            read(sql);
            if (named) {
                read({kColsServerUnnamed, "FROM SERVERDATALIST",
                      std::string("WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID) AND (ENTTEXT='' OR ENTTEXT='") +
                          kFreeAreaName + "' OR ENTTEXT='" + kNewAreaName + "')",
                      "ORDER BY PASNAME"});
            }
            // Children are attached to the first row with the same REC, as in ReadChildren.
            q_.SetSql(Join({"SELECT COUNT(REC) AS RECCNT FROM CHILD_SERVERDATALIST",
                            "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"}));
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.ParamByName("DRIVELETTER").AsString(drive);
            q_.Open();
            const int childCount = q_.FieldByName("RECCNT").AsInteger();
            q_.Close();
            if (childCount > 0) {
                q_.SetSql(Join({kColsServerChild, "FROM CHILD_SERVERDATALIST",
                                "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)", "ORDER BY REC,PASNAME"}));
                q_.ParamByName("GROUPID").AsInteger(Env().groupId);
                q_.ParamByName("DRIVELETTER").AsString(drive);
                for (q_.Open(); !q_.Eof(); q_.Next()) {
                    TDataListRec c;
                    ReadRow(q_, c);
                    c.NETDRIVE = 1;
                    c.KYOYULOCK = 0;
                    c.LocalPath = LocalPathOf(c);
                    children_.push_back(c);
                    for (auto& r : rows_)
                        if (r.REC == c.REC) {
                            r.Children.push_back(c);
                            break;
                        }
                }
                q_.Close();
            }
            return true;
        }
        // The rebuild first clears the drive's rows from both server tables.
        for (const char* table : {"SERVERDATALIST", "CHILD_SERVERDATALIST"}) {
            q_.SetSql(Join({std::string("DELETE FROM ") + table, "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"}));
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.ParamByName("DRIVELETTER").AsString(drive);
            q_.ExecSQL();
        }
        auto freeArea = [&](TDataListRec& r, const std::string& path) {
            InitDataListRecord(r, path);
            r.ENTTEXT = kFreeAreaName;
            r.DispName = r.ENTTEXT;
            r.NENDO = 0;
            r.PeriodText = "～";
            r.NETDRIVE = 1;
            r.LocalPath = LocalPathOf(r);
        };
        // Each sub-folder of the server folder becomes a free-area parent; these rows are kept in
        // memory and are not inserted here.
        for (const auto& sub : ListSubFolders(folder)) {
            TDataSentakuRec r;
            freeArea(r, folder + "/" + sub);
            rows_.push_back(std::move(r));
        }
        for (auto& r : rows_) {
            const auto subs = ListSubFolders(r.PASNAME);
            // Sub-folders of each parent become children numbered from 1 in name order, marked
            // with GASSAN 10.
            for (std::size_t i = 0; i < subs.size(); ++i) {
                TDataListRec c;
                freeArea(c, r.PASNAME + "/" + subs[i]);
                c.ROWNO = static_cast<std::int32_t>(i + 1);
                c.GASSAN = 10;
                c.LocalPath = LocalPathOf(c);
                children_.push_back(c);
                r.Children.push_back(c);
            }
        }
        return true;
    });
}

// row is a copy because its REC is replaced by the server list's own number.
bool TDataSentakuListCtl::UpdateServerDataListRecord(TDataListRec row, bool names, bool report) {
    if (row.NETDRIVE == 0) return true;
    if (row.IsChild()) return UpdateServerDataListChildRecord(row, names, report);
    const std::string drive = DriveLetter(row.PASNAME);
    return WriteServerLists(report, [&] {
        return Run("UpdateServerDataListRecord", kMsgUpdateServer, report, [&] {
            // A query of its own, so q_ and whatever statement a caller set on it stay untouched.
            fb::Query q(dm_.IBDatabaseDEF, dm_.IBTransactionDEF);
            const char* where = "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME=:PASNAME)";
            auto bindKey = [&] {
                q.ParamByName("GROUPID").AsInteger(Env().groupId);
                q.ParamByName("DRIVELETTER").AsString(drive);
                if (q.HasParam("PASNAME")) q.ParamByName("PASNAME").AsString(row.PASNAME);
            };
            q.SetSql(Join({"SELECT COUNT(REC) AS RECCNT FROM SERVERDATALIST", where}));
            bindKey();
            q.Open();
            const bool exists = q.FieldByName("RECCNT").AsInteger() > 0;
            q.Close();
            // 0 means no server row yet; with several matches, the last REC read is kept.
            row.REC = 0;
            if (exists) {
                q.SetSql(Join({"SELECT REC FROM SERVERDATALIST", where}));
                bindKey();
                for (q.Open(); !q.Eof(); q.Next()) row.REC = q.FieldByName("REC").AsInteger();
                q.Close();
            }
            std::error_code ec;
            // The server list is written only while the folder exists: an existing row is updated
            // by its REC, a new one gets the drive's highest REC plus one.
            if (fs::is_directory(row.PASNAME, ec)) {
                if (row.REC != 0) {
                    q.SetSql(ServerListUpdate("SERVERDATALIST", names,
                                              "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
                } else {
                    q.SetSql(Join({"SELECT MAX(REC) AS RECMAX FROM SERVERDATALIST",
                                   "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"}));
                    bindKey();
                    q.Open();
                    row.REC = q.FieldByName("RECMAX").AsInteger() + 1;
                    q.Close();
                    q.SetSql(SqlLines(kSqlServerInsert));
                }
                // BindRowColumns binds the row's values and the group; DRIVELETTER is bound here
                // because that binder does not know it.
                BindRowColumns(q, row);
                q.ParamByName("DRIVELETTER").AsString(drive);
                q.ExecSQL();
            }
            // A named row without period dates counts as emptied and leaves this drive's server
            // list.
            if (!IsFreeAreaName(row.ENTTEXT) && row.KISHU == 0 && row.KIMATU == 0) {
                // Only this drive's row: another drive's list numbers its rows alike.
                q.SetSql(Join({"DELETE FROM SERVERDATALIST", "WHERE REC=:REC AND GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER"}));
                q.ParamByName("REC").AsInteger(row.REC);
                q.ParamByName("GROUPID").AsInteger(Env().groupId);
                q.ParamByName("DRIVELETTER").AsString(drive);
                q.ExecSQL();
            }
            // The lock holder is copied to the local DATALIST rows that store the same path.
            q.SetSql(Join({"UPDATE DATALIST", "SET DATALOCK=:DATALOCK", "WHERE PASNAME=:PASNAME"}));
            q.ParamByName("DATALOCK").AsInteger(row.DATALOCK);
            q.ParamByName("PASNAME").AsString(row.PASNAME);
            q.ExecSQL();
            return true;
        });
    });
}

// child is a copy because its REC is replaced by the one of its server rows.
bool TDataSentakuListCtl::UpdateServerDataListChildRecord(TDataListRec child, bool names, bool report) {
    if (child.NETDRIVE == 0) return true;
    const std::string drive = DriveLetter(child.PASNAME);
    return WriteServerLists(report, [&] {
        return Run("UpdateServerDataListChildRecord", kMsgUpdateServerChild, report, [&] {
            fb::Query q(dm_.IBDatabaseDEF, dm_.IBTransactionDEF);
            const char* where = "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME=:PASNAME)";
            auto bindKey = [&](const std::string& path) {
                q.ParamByName("GROUPID").AsInteger(Env().groupId);
                q.ParamByName("DRIVELETTER").AsString(drive);
                q.ParamByName("PASNAME").AsString(path);
            };
            q.SetSql(Join({"SELECT COUNT(REC) AS RECCNT FROM CHILD_SERVERDATALIST", where}));
            bindKey(child.PASNAME);
            q.Open();
            const bool exists = q.FieldByName("RECCNT").AsInteger() > 0;
            q.Close();
            bool write = true;
            // An existing server child is updated by REC and ROWNO.
            if (exists) {
                q.SetSql(Join({"SELECT REC FROM CHILD_SERVERDATALIST", where}));
                bindKey(child.PASNAME);
                for (q.Open(); !q.Eof(); q.Next()) child.REC = q.FieldByName("REC").AsInteger();
                q.Close();
                q.SetSql(ServerListUpdate(
                    "CHILD_SERVERDATALIST", names,
                    "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC) AND (ROWNO=:ROWNO)"));
            } else {
                // A new server child takes its REC from the parent folder's server row; without
                // that row nothing is written.
                q.SetSql(Join({"SELECT REC FROM SERVERDATALIST", where}));
                bindKey(FolderPart(child.PASNAME));
                write = false;
                for (q.Open(); !q.Eof(); q.Next()) {
                    child.REC = q.FieldByName("REC").AsInteger();
                    write = true;
                }
                q.Close();
                q.SetSql(SqlLines(kSqlServerChildInsert));
            }
            if (write) {
                BindRowColumns(q, child);
                q.ParamByName("DRIVELETTER").AsString(drive);
                q.ExecSQL();
            }
            // The lock holder is copied to the local CHILD_DATALIST rows with the same path.
            q.SetSql(Join({"UPDATE CHILD_DATALIST", "SET DATALOCK=:DATALOCK", "WHERE PASNAME=:PASNAME"}));
            q.ParamByName("DATALOCK").AsInteger(child.DATALOCK);
            q.ParamByName("PASNAME").AsString(child.PASNAME);
            q.ExecSQL();
            return true;
        });
    });
}

bool TDataSentakuListCtl::DeleteServerDataListChildRecord(const TDataListRec& row, bool report) {
    // Non-network rows and blank paths succeed without writing.
    if (row.NETDRIVE != 1 || Blank(row.PASNAME)) return true;
    return WriteServerLists(report, [&] {
        return Run("DeleteServerDataListChildRecord", kMsgDeleteServerChild, report, [&] {
            // A child removes its own server row, a parent every server child of its REC on the
            // drive.
            q_.SetSql(Join({"DELETE FROM CHILD_SERVERDATALIST",
                            row.IsChild() ? "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC AND ROWNO=:ROWNO"
                                          : "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC"}));
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.ParamByName("DRIVELETTER").AsString(DriveLetter(row.PASNAME));
            q_.ParamByName("REC").AsInteger(row.REC);
            if (row.IsChild()) q_.ParamByName("ROWNO").AsInteger(row.ROWNO);
            q_.ExecSQL();
            return true;
        });
    });
}

std::string TDataSentakuListCtl::NewServerFolderName(const std::string& serverFolder, int increment) {
    const std::string folder = StripDelimiter(serverFolder);
    int highest = 0;
    try {
        Run("NewServerFolderName", "", false, [&] {
            q_.SetSql(SqlLines(kSqlNewServerFolder));
            q_.ParamByName("GROUPID").AsInteger(Env().groupId);
            q_.ParamByName("DRIVELETTER").AsString(DriveLetter(folder));
            // Only folders named "sv" plus a number directly below the server folder take part.
            q_.ParamByName("PREFIX").AsString(folder + "/sv");
            q_.Open();
            const std::string maxPath = q_.FieldByName("MAXPATH").AsString();
            q_.Close();
            // The number is read from the last four characters, e.g. "/net/h/sh/sv0012" with
            // increment 1 gives "sv0013"; no match leaves 0, so the first name is "sv0001".
            if (maxPath.size() >= 4) highest = FolderNumber(maxPath.substr(maxPath.size() - 4));
            return true;
        });
    } catch (const std::exception&) {
        // Any error gives the first name.
        return "sv0001";
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "sv%.4d", highest + increment);
    return buf;
}

// ---- shared data ------------------------------------------------------------------------

std::vector<std::string> TDataSentakuListCtl::HolderLines(const std::string& folder, const TDataInfoRec& info) const {
    // A data set taken out to another computer names the one who took it.
    const bool takenOut = info.shareStatus == 2 && info.shareOpCode != 0;
    // Otherwise the lines name the operator who holds the lock.
    return DataStateLines(folder, takenOut ? info.shareOpCode : info.opCode, takenOut ? info.shareOpName : info.opName);
}

bool TDataSentakuListCtl::PrepareSharedRecord(const std::string& localPath, TDataSentakuRec& row) {
    InitDataListRecord(row, "");
    row.Children.clear();
    // The working folder is set first; the share lookup below then turns it into the server path.
    row.LocalPath = StripDelimiter(localPath);
    std::string share;
    ConvLocalPathToSharePath(localPath, share, row.NETDRIVE, row.KYOYULOCK);
    row.PASNAME = share;
    int rec = 0;
    // ListMode 0 takes the slot from the folder layout, any other mode from the registered path;
    // if neither finds a slot, the lookup by path is tried once more.
    if (ListMode == 0)
        GetRecFromPath(localPath, rec);
    else
        rec = FindRecByPath(localPath);
    if (rec <= 0) rec = FindRecByPath(localPath);
    // No slot: the row is reset and the caller learns the folder is not in the list.
    if (rec <= 0) {
        InitDataListRecord(row, "");
        row.Children.clear();
        return false;
    }
    row.REC = rec;
    // Reads the slot by REC, replacing the path and status with the stored ones, then loads its
    // children (ListMode 0 only).
    GetDataListRecord(0, row, false);
    GetDataListChildRecord(row, false);
    return true;
}

int TDataSentakuListCtl::GetSharedData(TDataSentakuRec& row, int quiet) {
    // Returns 0 when nothing was fetched, -1 for a damaged or busy copy, or otherwise
    // DownloadShareData's result.
    if (Blank(row.PASNAME) || Blank(row.LocalPath)) return 0;
    const std::string server = StripDelimiter(row.PASNAME);
    const std::string local = StripDelimiter(row.LocalPath);
    TDataInfomation info(dm_);
    TDataInfoRec shared;
    // An unreadable server status stops the fetch, except for a free area; quiet 1 suppresses the
    // message.
    if (!info.ReadStatus(server, shared) && !IsFreeAreaName(row.ENTTEXT)) {
        if (quiet != 1) ShowDataStateReport(dm_.Messenger(), kStateCaption, {"【共有データパス】", server}, kMsgNoServer);
        return 0;
    }
    int outcome = shared.status == datasts::kBroken ? -1 : 1;
    // The server's data name replaces the row's; an empty one falls back to the row's old name, or
    // to the free-area name when that was empty too.
    const std::string ownName = row.ENTTEXT;
    SetRecordFromDataInfo(shared, row);
    if (row.ENTTEXT.empty()) row.ENTTEXT = ownName.empty() ? kFreeAreaName : ownName;
    row.DispName = row.ENTTEXT;
    row.UPDATE_LOCK = shared.updateLock;
    row.GASSAN = row.ROWNO > 0 ? 10 : shared.gassanKbn;
    row.KYOYULOCK = 0;
    // The list row is written with the server's status before any copy, and its old children are
    // deleted so that they can be rebuilt from the server.
    UpdateDataListRecord(row, false, true);
    DeleteDataListChildRecord(row, true);
    row.Children.clear();

    if (outcome == 1 && row.IsParent()) {
        const auto subs = ListSubFolders(server);
        // ROWNO is the position among all sub-folders, so skipped folders leave gaps: for a, b, c
        // where only b lacks a database, the children are 1 and 3.
        for (std::size_t i = 0; i < subs.size(); ++i) {
            const std::string sub = server + "/" + subs[i];
            if (!HoldsCompanyDatabase(sub)) continue;
            TDataInfoRec childInfo;
            info.ReadStatus(sub, childInfo);
            // One broken child marks the whole fetch as damaged.
            if (childInfo.status == datasts::kBroken) outcome = -1;
            TDataListRec c;
            InitDataListRecord(c, sub);
            c.REC = row.REC;
            c.ROWNO = static_cast<std::int32_t>(i + 1);
            c.NETDRIVE = row.NETDRIVE;
            c.UPDATE_LOCK = row.UPDATE_LOCK;
            c.GASSAN = 10;
            SetRecordFromDataInfo(childInfo, c);
            c.KYOYULOCK = 0;
            UpdateDataListRecord(c, false, true);
            row.Children.push_back(c);
        }
    }
    // A damaged server copy is reported and nothing is downloaded.
    if (outcome == -1) {
        ShowDataStateReport(dm_.Messenger(), kStateCaption, HolderLines(server, shared), kMsgSharedDamaged);
        return -1;
    }

    const int result = info.DownloadShareData(server, local, quiet == 1);
    // Nothing came over: the server copy is marked again and the list keeps its KYOYULOCK.
    if (result == 0) {
        info.SetShareMark(server, 1);
        return 0;
    }
    // A busy or damaged copy is reported; the row then goes on to be written with KYOYULOCK 0.
    if (result == -1) {
        TDataInfoRec now;
        info.ReadStatus(server, now);
        ShowDataStateReport(dm_.Messenger(), kStateCaption, HolderLines(server, now),
                        now.status == datasts::kBroken ? kMsgSharedDamaged : kMsgSharedInUse);
    }
    if (result == 1 && row.IsParent()) {
        // Every child comes over before the data set counts as fetched; a
        // child that fails leaves the server copy the one in use.
        std::set<std::string> fetched;
        for (auto& c : row.Children) {
            // On the first child that fails, the server folder, every child already fetched and
            // the failing child are marked again, and the result is 0.
            if (info.DownloadShareData(c.PASNAME, c.LocalPath, quiet == 1) != 1) {
                info.SetShareMark(server, 1);
                for (const auto& done : row.Children) {
                    if (fetched.count(done.PASNAME)) info.SetShareMark(done.PASNAME, 1);
                }
                info.SetShareMark(c.PASNAME, 1);
                return 0;
            }
            fetched.insert(c.PASNAME);
        }
        // Left-over children of an earlier fetch that the server no longer has.
        for (const auto& sub : ListSubFolders(local)) {
            const std::string path = local + "/" + sub;
            bool current = false;
            for (const auto& c : row.Children) current = current || FileNamePart(c.PASNAME) == sub;
            if (!current && HoldsCompanyDatabase(path)) {
                QuietMessenger quietBox;
                DeletePath(path, false, false, quietBox);
            }
        }
    }
    // Only a complete fetch counts as taken out; the flag goes to the parent and each of its
    // children.
    row.KYOYULOCK = result == 1 ? 1 : 0;
    UpdateDataListRecord(row, false, true);
    if (row.IsParent()) {
        for (auto& c : row.Children) {
            c.KYOYULOCK = row.KYOYULOCK;
            UpdateDataListRecord(c, false, true);
        }
    }
    return result;
}

int TDataSentakuListCtl::PutSharedData(TDataSentakuRec& row, int flag) {
    // Returns 1 when everything was stored, -1 for a busy or damaged server copy, 0 when the local
    // copy is damaged or a child failed, or else the upload's own result.
    if (Blank(row.PASNAME) || Blank(row.LocalPath)) return 0;
    const std::string server = StripDelimiter(row.PASNAME);
    const std::string local = StripDelimiter(row.LocalPath);
    TDataInfomation info(dm_);

    // A damaged working copy would replace the sound copy on the server.
    bool damaged = row.DATA_STATUS != 0;
    // Checked in order: the list status of row and children, then the local parent's status, then
    // each local child folder that holds a database.
    for (const auto& c : row.Children) damaged = damaged || c.DATA_STATUS != 0;
    TDataInfoRec own;
    if (!damaged && info.ReadStatus(local, own)) damaged = own.status == datasts::kBroken;
    for (const auto& c : row.Children) {
        TDataInfoRec childOwn;
        const std::string childLocal = local + "/" + FileNamePart(c.PASNAME);
        if (!damaged && HoldsCompanyDatabase(childLocal) && info.ReadStatus(childLocal, childOwn))
            damaged = childOwn.status == datasts::kBroken;
    }
    // Nothing is uploaded when any part is damaged.
    if (damaged) {
        TMessage2InfoRec box;
        PrepareMessage2(msgkind::kInformation, box);
        for (std::size_t i = 0; i < std::size(kMsgDamagedChild); ++i) box.lines[i].text = kMsgDamagedChild[i];
        dm_.Messenger().ShowMessage2(box);
        return 0;
    }

    // The copies stay marked as taken out until every piece has arrived.
    auto keepTakenOut = [&](const std::vector<std::string>& serverFolders) {
        info.WriteShareStatus(local, 2);
        for (const auto& f : serverFolders) {
            info.WriteShareStatus(f, 2);
        }
    };
    const int result = info.UploadShareData(server, local, flag == 1);
    // A busy or damaged server copy is reported and its status left as it is.
    if (result == -1) {
        TDataInfoRec now;
        info.ReadStatus(server, now);
        ShowDataStateReport(dm_.Messenger(), kStateCaption, HolderLines(server, now),
                        now.status == datasts::kBroken ? kMsgSharedDamaged : kMsgSharedInUse);
        return -1;
    }
    // Any other failure of the parent upload keeps both copies marked as taken out.
    if (result != 1) {
        keepTakenOut({server});
        return result;
    }
    // Server folders that have arrived so far; they are marked again if a child fails.
    std::vector<std::string> uploaded = {server};
    std::set<std::string> kept;
    if (row.IsParent()) {
        for (const auto& c : row.Children) {
            const std::string childLocal = local + "/" + FileNamePart(c.PASNAME);
            // Only children whose local folder holds a database are uploaded.
            if (!HoldsCompanyDatabase(childLocal)) continue;
            const std::string childServer = server + "/" + FileNamePart(c.PASNAME);
            // On the first child that fails, every local child folder, every server folder
            // uploaded so far and the failing one are marked as taken out, and the result is 0.
            if (info.UploadShareData(childServer, childLocal, flag == 1) != 1) {
                for (const auto& c2 : row.Children) info.WriteShareStatus(local + "/" + FileNamePart(c2.PASNAME), 2);
                keepTakenOut(uploaded);
                info.WriteShareStatus(childServer, 2);
                return 0;
            }
            uploaded.push_back(childServer);
            kept.insert(FileNamePart(c.PASNAME));
        }
    }
    // Server sub-folders of children that are gone here go there too, once
    // every current child has arrived.
    for (const auto& sub : ListSubFolders(server)) {
        const std::string path = server + "/" + sub;
        if (!kept.count(sub) && HoldsCompanyDatabase(path)) {
            QuietMessenger quietBox;
            DeletePath(path, false, false, quietBox);
        }
    }
    // Stored in full: the parent and each child are no longer taken out.
    row.KYOYULOCK = 0;
    UpdateDataListRecord(row, false, true);
    if (row.IsParent()) {
        for (auto& c : row.Children) {
            c.KYOYULOCK = 0;
            UpdateDataListRecord(c, false, true);
        }
    }
    return 1;
}

}  // namespace korvel
