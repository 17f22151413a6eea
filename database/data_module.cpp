/*
 * Connects the program to its system database (DEF) and to one company database (DAT), and reads
 * the company's settings into Company. Paths come from DatabasePath and every attach goes through
 * Attach with LoginParams. fnAccDatConnected leads to OpenCompany, which attaches and, in a
 * stand-alone installation, takes the data lock; the description written with that lock is kept in
 * lockedAs_. fnAccDatDisconnected later gives the lock back, can refresh the data-list rows in the
 * system database, and closes the company. fnGetAccInfo runs LoadAccInfo in one transaction on
 * IBTransactionDAT. Failures go to reporter_, mostly followed by a false or default return.
 */
#include "database/data_module.h"
#include "database/sql_text.h"
#include "platform/ini_file.h"

#include <filesystem>
#include <stdexcept>

#include "common/app_info.h"
#include "common/environment.h"
#include "common/sjis_text.h"
#include "database/data_infomation.h"
#include "database/settings_registry.h"

namespace korvel {
namespace {

// User messages passed to the reporter when a step fails; a "\r" in a text separates its
// sentences.
const char* const kMsgAccDatConnect =
    "ユーザーデータベースの接続処理に失敗しました。\r"
    "DBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。";
const char* const kMsgAccDefConnect = "システムデータベースの接続処理に失敗しました。";
const char* const kMsgDataBaseVer = "データベースのバージョンの取得に失敗しました。";
const char* const kMsgTotalName = "集計名称の取得に失敗しました。";
const char* const kMsgExistTable = "テーブルの存在情報の取得に失敗しました。";
const char* const kMsgExistField = "テーブル項目の存在情報の取得に失敗しました。";
const char* const kMsgNoAccDef1 = "基本設定(ACCDEF1)のレコードが見つかりませんでした。";
const char* const kMsgDataType = "このプログラムでは、該当のデータタイプを処理することが出来ません。";
const char* const kMsgCodeType = "このプログラムでは、該当のコードタイプを処理することが出来ません。";

const char* const kMsgGetDataInfo = "基本情報の取得に失敗しました。\r(iniファイル)";

// SQL texts; the array forms are passed whole to SqlLines to make one statement.
const char* const kSqlAccDef1 = "SELECT * FROM ACCDEF1";
const char* const kSqlTotalName[] = {"SELECT PLUSNAME FROM ACCTOTALNAME", "WHERE KGROUP=:KGROUP"};
// Gives the KCODE and the KAMOKUMST user code of the ACCDEF2 account whose name is :NAME.
const char* const kSqlSystemCode[] = {"SELECT A.KCODE,K.USERCODE FROM ACCDEF2 A",
                                      "INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)", "WHERE A.KNAME=:NAME"};
const char* const kSqlUserCode = "SELECT USERCODE FROM KAMOKUMST WHERE KCODE=:KCODE";
const char* const kSqlTusinId[] = {"SELECT REC,HOLDER,PASWORD FROM TUSIN_ID", "WHERE REC=:REC"};
// Newest version first, so a reader that takes only the first row gets the highest
// MAJOR.MINOR1.MINOR2.
const char* const kSqlVersionList[] = {"SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION",
                                       "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"};
const char* const kSqlVersionRec1 = "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1";
// Counts the rows of the engine's field catalogue for one relation name; a count above 0 means the
// table exists. The name is compared exactly as passed.
const char* const kSqlExistTable = "SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:Table_NAME";
const char* const kSqlExistField =
    "SELECT count(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME=:TABLE_NAME) AND (RDB$FIELD_NAME=:FIELD_NAME )";

// The data set's rows of the data lists (the standard place, the other data
// places, the consolidation children) follow the company database when it is
// closed. A child keeps its own consolidation kind. The path is compared as
// written: the engine's UPPER fails on ①, ㈱ and 髙 in any row.
std::string RefreshDataListSql(const std::string& table) {
    // For "DATALIST" and "DATALIST_EX" the SET list ends with ",GASSAN=:GASSAN"; for
    // "CHILD_DATALIST" it ends at VER_TEXT. :GROUPID appears in both SET and WHERE, so one
    // parameter value fills both.
    return "UPDATE " + table +
           " SET GROUPID=:GROUPID,DATACODE=:DATACODE,SHOUGOU=:SHOUGOU,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,\n"
           "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,TANTOU=:TANTOU,\n"
           "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT" +
           (table == "CHILD_DATALIST" ? std::string() : std::string(",GASSAN=:GASSAN")) +
           "\nWHERE (GROUPID=:GROUPID) AND (PASNAME=:PASNAME)";
}

// A failure carrying the user's message for the plain error box.
class AccInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const char* const kMsgDataInUse = "このデータは、使用中のため処理が行えません。";
const char* const kMsgDataBusy = "このデータは、他の処理中のため処理が行えません。";
const char* const kMsgLockNotWritten = "データのロック情報を書き込めませんでした。";

// The data lock of an opened company database: status 2 with the holder,
// kept in the information file of a stand-alone installation. False, with
// the reason shown, when it is not held here afterwards. `lockedAs` gets
// the description written with the lock, when it could be read.
bool TakeDataLock(TDM& dm, const std::string& folder, std::optional<TDataInfoRec>& lockedAs) {
    // Only connection mode 0 takes this lock; the other modes succeed at once and leave lockedAs
    // empty.
    if (Env().connectionMode != 0) return true;
    TDataInfomation info(dm);
    TDataInfoRec rec;
    // A description that cannot be read must not keep the lock from being
    // taken: the status alone is written then.
    bool described = false;
    // The outcome of this read decides what TakeLock writes: the full description, or the status
    // alone.
    try {
        described = info.GetDataInfoRec(rec);
    } catch (const fb::DatabaseError& e) {
        dm.Reporter().Report(e, "TDataInfomation.GetDataInfoRec", kMsgGetDataInfo, true);
    }
    TDataInfoRec found;
    std::string error;
    // TakeLock fills found with the current holder when the lock is held elsewhere, and error with
    // the reason when it could not be written.
    switch (info.TakeLock(folder, rec, described, found, error)) {
        case DataLockOutcome::Taken:
            // lockedAs is set only with a readable description, so the close falls back to reading
            // the description itself.
            if (described) lockedAs = rec;
            return true;
        case DataLockOutcome::Held:
            // Status kInUse gets the in-use message and any other holder status the busy one; the
            // detail lists the status, the operator code and name, and the computer, separated by
            // "\r".
            dm.Reporter().ShowPlainError(found.status == datasts::kInUse ? kMsgDataInUse : kMsgDataBusy,
                                         "状態: " + std::to_string(found.status) + "\rオペレータ: " +
                                             std::to_string(found.opCode) + " " + found.opName +
                                             "\rコンピュータ: " + found.pcName);
            return false;
        // Every other outcome counts as a lock that could not be written, shown with TakeLock's
        // error text.
        default: dm.Reporter().ShowPlainError(kMsgLockNotWritten, error); return false;
    }
}

// Disconnected, whatever state the connection was in, with no parameters left.
void CloseCompany(fb::Database& db) {
    // Disconnect can throw on a broken connection; ForceClose then ends it anyway, so the function
    // itself does not throw from this step.
    try {
        db.Disconnect();
    } catch (...) {
        db.ForceClose();
    }
    db.Params().clear();
}

// Writes the company's current description into its rows of the three list tables of the system
// database. Nothing happens when the system database is not connected.
void RefreshDataListRow(TDM& dm, const std::string& folder, const TDataInfoRec& rec) {
    if (!dm.IBDatabaseDEF.Connected()) return;
    // The list's columns are narrower than the company's: cut, never split.
    auto fit = [](const std::string& text, std::size_t bytes) { return CutBytes(text, bytes); };
    try {
        fb::OwnTransaction own(dm.IBTransactionDEF);
        fb::Query& q = dm.IBSQLDEF;
        // The three updates run under one OwnTransaction, and Commit comes only after the last of
        // them.
        for (const char* table : {"DATALIST", "DATALIST_EX", "CHILD_DATALIST"}) {
            q.SetSql(RefreshDataListSql(table));
            q.ParamByName("GROUPID").AsInteger(Env().groupId);
            q.ParamByName("DATACODE").AsString(fit(rec.dataCode, 10));
            q.ParamByName("SHOUGOU").AsString(fit(rec.companyName, 40));
            q.ParamByName("NENDO").AsInteger(rec.nendo);
            // The record holds period start and end as slash-separated text; they are parsed into
            // date-time parameters.
            q.ParamByName("KISHU").AsDateTime(ParseSlashDate(rec.kishu));
            q.ParamByName("KIMATU").AsDateTime(ParseSlashDate(rec.kimatu));
            q.ParamByName("DATATYPE").AsInteger(rec.dataType);
            q.ParamByName("CODETYPE").AsInteger(rec.codeType);
            q.ParamByName("TANTOU").AsInteger(rec.tanto);
            q.ParamByName("VER_MAJOR").AsInteger(rec.verMajor);
            q.ParamByName("VER_MINOR1").AsInteger(rec.verMinor1);
            q.ParamByName("VER_MINOR2").AsInteger(rec.verMinor2);
            q.ParamByName("VER_TEXT").AsString(fit(rec.verName, 40));
            // Only the two tables whose statement carries GASSAN get the consolidation kind.
            if (q.HasParam("GASSAN")) q.ParamByName("GASSAN").AsInteger(rec.gassanKbn);
            q.ParamByName("PASNAME").AsString(folder);
            q.ExecSQL();
        }
        own.Commit();
    } catch (const fb::DatabaseError& e) {
        // Database errors are reported with an empty user message; any other failure is dropped
        // without a report.
        dm.IBSQLDEF.CloseQuietly();
        dm.Reporter().Report(e, "TDM.fnAccDatDisconnected", "", true);
    } catch (const std::exception&) {
        // Closing a data set never fails; the list is refreshed on its next read.
        dm.IBSQLDEF.CloseQuietly();
    }
}

}  // namespace

// The reporter is given this TDM and the same messenger.
TDM::TDM(IMessenger& messenger) : messenger_(messenger), reporter_(*this, messenger) {}

TDM::~TDM() = default;

// The role: in a database that the server's administrator restored (and so
// owns), the installation's login has the rights it had as the owner only
// with the administrator role granted to it there; elsewhere it connects
// without the role.
fb::ConnectParams TDM::LoginParams() const {
    // Every Attach uses these values: the installation's database login, the SJIS_0208 character
    // set, dialect 3, and the administrator role.
    fb::ConnectParams p;
    p.user = Env().dbUser;
    p.password = Env().dbPassword;
    p.lcCtype = "SJIS_0208";
    p.dialect = 3;
    p.role = fb::kAdminRole;
    return p;
}

// A service-manager login to the named server uses the same user, password and role as a database
// attach.
fb::ServiceLogin TDM::ServiceLoginParams(const std::string& server) const {
    return {server, Env().dbUser, Env().dbPassword, fb::kAdminRole};
}

std::string TDM::DatabasePath(const std::string& host, const std::string& folder, const std::string& file,
                              bool alwaysRemote) const {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    bool remote = Env().connectionMode != 0 && (alwaysRemote || host != "127.0.0.1");
    if (remote) return host + ":" + f + "/" + file;
    return f + "/" + file;
}

// Returns true at once when already connected; an empty host means the configured server host.
// With show == 1 a failure is reported and false is returned; with any other value the exception
// reaches the caller.
bool TDM::fnAccDefConnected(const std::string& host, int show) {
    if (IBDatabaseDEF.Connected()) return true;
    std::string h = host.empty() ? Env().serverHost : host;
    try {
        Attach(IBDatabaseDEF, DatabasePath(h, Env().dataRootFolder, ProductSettings().systemDbFile));
        return IBDatabaseDEF.Connected();
    } catch (const fb::DatabaseError& e) {
        if (show != 1) throw;
        reporter_.Report(e, "TDM.fnAccDefConnected", kMsgAccDefConnect, false);
    } catch (const std::exception& e) {
        if (show != 1) throw;
        reporter_.ShowFailure(e, kMsgAccDefConnect);
    }
    return false;
}

// Empty host and folder fall back to the configured server host and the selected data folder; the
// company file name comes from the product settings.
bool TDM::fnAccDatConnected(const std::string& host, const std::string& folder, bool lock) {
    std::string h = host.empty() ? Env().serverHost : host;
    std::string f = folder.empty() ? Env().selectedDataFolder : folder;
    return OpenCompany(DatabasePath(h, f, ProductSettings().companyDbFile), h, f, lock);
}

// Disconnecting first lets an object that is already connected be pointed at another file; the
// parameters are cleared and then set again from LoginParams before Connect.
void TDM::Attach(fb::Database& db, const std::string& path) {
    db.Disconnect();
    db.SqlDialect = 3;
    db.Params().clear();
    db.SetDatabaseName(path);
    db.SetParams(LoginParams());
    db.Connect();
}

// Attaches a complete path without taking a data lock and without running the data check; false
// after reporting a failure.
bool TDM::ConnectCompanyFile(const std::string& dbFile) {
    try {
        Attach(IBDatabaseDAT, dbFile);
        return true;
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.ConnectCompanyFile", kMsgAccDatConnect, false);
        // The reporter keeps quiet about a server it cannot reach, since the
        // programs reconnect on their own; nothing here tries again, so the
        // user is told what failed.
        if (IsConnectionLost(e.EngineCode()))
            reporter_.ShowPlainError(kMsgAccDatConnect,
                                     "IBXエラーコード:" + std::to_string(e.EngineCode()) + "\r" + e.EngineMessage());
    } catch (const std::exception& e) {
        reporter_.ShowFailure(e, kMsgAccDatConnect);
    }
    return false;
}

// lockedAs_ is cleared before anything else, so a description left from an earlier data set can
// never be written back for this one.
bool TDM::OpenCompany(const std::string& path, const std::string& host, const std::string& folder, bool lock) {
    try {
        lockedAs_.reset();
        Attach(IBDatabaseDAT, path);
        if (lock && !TakeDataLock(*this, folder, lockedAs_)) {
            // Open without the lock is not open at all for a caller that asked for it.
            CloseCompany(IBDatabaseDAT);
            return false;
        }
        return IBDatabaseDAT.Connected();
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.fnAccDatConnected", kMsgAccDatConnect, false);
        // Unless the engine reported an I/O error, the data check runs quietly and unforced, so it
        // runs only when the check setting is 1 and a hook is set.
        if (e.EngineCode() != fb::code::kIoError) CheckDataHook(host, folder, false, true);
    } catch (const std::exception& e) {
        reporter_.ShowFailure(e, kMsgAccDatConnect);
    }
    return false;
}

bool TDM::fnAccDatDisconnected(const std::string& folder, bool release, bool refresh, bool asLocked) {
    std::string f = folder.empty() ? Env().selectedDataFolder : folder;
    // Launch mode 1 never refreshes the data-list rows, whatever the caller asks.
    if (Env().launchMode == 1) refresh = false;
    // Only a stand-alone lock is kept in the information file; the server
    // modes' list lock goes back through the data list. No description is
    // read for nothing.
    release = release && Env().connectionMode == 0;
    if (release || refresh) {
        TDataInfomation info(*this);
        TDataInfoRec rec;
        bool described = false;
        // With asLocked, the description written at open is what is written back; otherwise it is
        // read from the company database, and only while that database is connected.
        if (asLocked && lockedAs_) {
            rec = *lockedAs_;
            described = true;
        } else if (IBDatabaseDAT.Connected()) {
            try {
                described = info.GetDataInfoRec(rec);
            } catch (const fb::DatabaseError& e) {
                reporter_.Report(e, "TDataInfomation.GetDataInfoRec", kMsgGetDataInfo, true);
            }
        }
        // Only a lock held here is given back; without a description the
        // description the file holds is kept.
        if (release) info.ReleaseLock(f, rec, described);
        if (refresh && described) RefreshDataListRow(*this, f, rec);
    }
    // Closing always happens and always reports success, even when the release or the refresh
    // failed.
    lockedAs_.reset();
    CloseCompany(IBDatabaseDAT);
    return true;
}

// Returns 1 when the check is disabled (and not forced) or no verification hook is set; otherwise
// it returns whatever the hook returns.
int TDM::CheckDataHook(const std::string& host, const std::string& folder, bool force, bool quiet) {
    if (!force && !DataCheckEnabled()) return 1;
    if (!verification_) return 1;
    return verification_(host, folder, quiet);
}

// Only a setting of exactly 1 enables the check.
bool TDM::DataCheckEnabled() { return dataCheckSetting_ == 1; }

// ---------------------------------------------------------------------------

std::string DataTypeName(int dataType) {
    switch (dataType) {
        case 1: return "法人";
        case 2: return "個人";
        case 3: return "医療法人";
        default: throw std::runtime_error(std::string(kMsgDataType) + "(DataType=" + std::to_string(dataType) + ")");
    }
}

// With combined set, the type name and code name are joined by "／": (2, 3, true) gives "個人／クリニック",
// while (1, 1, true) gives "法人" because type 1 has an empty code name. Any pair not listed throws.
std::string CodeTypeName(int dataType, int codeType, bool combined) {
    if (combined) {
        std::string name = DataTypeName(dataType);
        std::string code = CodeTypeName(dataType, codeType, false);
        return code.empty() ? name : name + "／" + code;
    }
    auto codeError = [&](const char* msg) {
        return std::runtime_error(std::string(msg) + "(CodeType=" + std::to_string(codeType) + ")");
    };
    switch (dataType) {
        case 1:
            if (codeType != 1) throw codeError(kMsgDataType);
            return "";
        case 2:
            switch (codeType) {
                case 1: return "一般";
                case 2: return "不動産";
                case 3: return "クリニック";
                case 4: return "農業";
                default: throw codeError(kMsgCodeType);
            }
        case 3:
            if (codeType != 1) throw codeError(kMsgCodeType);
            return "";
        default: throw std::runtime_error(std::string(kMsgDataType) + "(DataType=" + std::to_string(dataType) + ")");
    }
}

// The first matching row wins; no row leaves the TSystemCode default. A database error is reported
// here and rethrown, so inside fnGetAccInfo it ends the whole read and is reported a second time
// there.
TSystemCode TDM::SetSystemCode(const std::string& accountName) {
    try {
        IBQACC1.SetSql(SqlLines(kSqlSystemCode));
        IBQACC1.ParamByName("NAME").AsString(accountName);
        IBQACC1.Open();
        TSystemCode c;
        if (!IBQACC1.Eof()) {
            c.kcode = IBQACC1.FieldByName("KCODE").AsInteger();
            c.userCode = IBQACC1.FieldByName("USERCODE").AsString();
        }
        IBQACC1.Close();
        return c;
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.SetSystemCode", "", true);
        throw;
    }
}

// Runs in its own transaction on the company database. A failure is reported and returns false,
// the same answer as an absent table.
bool TDM::fnExistence_Table(const std::string& table) {
    try {
        fb::OwnTransaction own(IBTransactionDAT);
        IBQACC2.SetSql(kSqlExistTable);
        IBQACC2.ParamByName("Table_NAME").AsString(table);
        IBQACC2.Open();
        bool exists = IBQACC2.FieldAt(0).AsInt64() > 0;
        IBQACC2.Close();
        own.Commit();
        return exists;
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.fnExistence_Table", kMsgExistTable, true);
    } catch (const std::exception& e) {
        reporter_.ShowFailure(e, kMsgExistTable);
    }
    return false;
}

// Same as fnExistence_Table, but for one column of one table.
bool TDM::fnExistence_Field(const std::string& table, const std::string& field) {
    try {
        fb::OwnTransaction own(IBTransactionDAT);
        IBQACC2.SetSql(kSqlExistField);
        IBQACC2.ParamByName("TABLE_NAME").AsString(table);
        IBQACC2.ParamByName("FIELD_NAME").AsString(field);
        IBQACC2.Open();
        bool exists = IBQACC2.FieldAt(0).AsInt64() > 0;
        IBQACC2.Close();
        own.Commit();
        return exists;
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.fnExistence_Field", kMsgExistField, true);
    } catch (const std::exception& e) {
        reporter_.ShowFailure(e, kMsgExistField);
    }
    return false;
}

// Company is assigned only at the end of LoadAccInfo, so when the read fails the previous settings
// stay in place.
bool TDM::fnGetAccInfo() {
    try {
        fb::OwnTransaction own(IBTransactionDAT);
        LoadAccInfo();
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        // What the failed read wrote (settings created with their defaults)
        // went with its transaction.
        IBQACC1.CloseQuietly();
        reporter_.Report(e, "TDM.fnGetAccInfo", kMsgGetAccInfo, true);
    } catch (const std::exception& e) {
        IBQACC1.CloseQuietly();
        reporter_.ShowFailure(e, kMsgGetAccInfo);
    }
    return false;
}

void TDM::LoadAccInfo() {
    TCompanySettings c;
    fb::Query& q = IBQACC1;
    q.SetSql(kSqlAccDef1);
    q.Open();
    // A missing ACCDEF1 row throws AccInfoError, which fnGetAccInfo shows with ShowFailure.
    if (q.Eof()) {
        q.Close();
        throw AccInfoError(kMsgNoAccDef1);
    }
    auto i = [&](const char* n) { return q.FieldByName(n).AsInteger(); };
    auto s = [&](const char* n) { return q.FieldByName(n).AsString(); };
    auto d = [&](const char* n) { return q.FieldByName(n).AsDateTime(); };
    // Money columns are rounded with RoundYen(3, …) and then divided by kMoneyUnitsPerYen.
    auto yen = [&](const char* n) { return RoundYen(3, q.FieldByName(n).AsMoney()) / kMoneyUnitsPerYen; };
    c.groupId = i("GROUPID");
    c.dataName = s("ENTTEXT");
    c.serial = s("SERIAL");
    c.tantou = i("TANTOU");
    c.gyoushu = i("GYOUSHU");
    c.dataType = i("DATATYPE");
    // DataTypeName and CodeTypeName throw for a pair this program does not handle, which ends the
    // read here.
    c.dataTypeName = DataTypeName(c.dataType);
    c.codeType = i("CODETYPE");
    c.codeTypeName = CodeTypeName(c.dataType, c.codeType, false);
    c.scode1 = s("SCODE1");
    c.scode2 = s("SCODE2");
    c.kana = s("SKANA");
    c.companyName = s("SHOUGOU");
    c.post = s("POST");
    c.add1 = s("ADD1");
    c.add2 = s("ADD2");
    c.tel = s("TEL");
    c.aoAdd1 = s("AO_ADD1");
    c.aoAdd2 = s("AO_ADD2");
    c.aoKana = s("AO_KANA");
    c.aoSimei = s("AO_SIMEI");
    c.aoGyoushu = s("AO_GYOUSHU");
    c.aoYago = s("AO_YAGO");
    c.aoKanyu = s("AO_KANYU");
    c.aoTel = s("AO_TEL");
    c.aoShokugyo1 = s("AO_SHOKUGYO1");
    c.aoShokugyo2 = s("AO_SHOKUGYO2");
    c.mail = s("MAIL");
    c.zzKishu = d("ZZKISHU");
    c.zKishu = d("ZKISHU");
    c.nendo = i("NENDO");
    c.kishu = d("KISHU");
    c.kimatu = d("KIMATU");
    c.kaisi = d("KAISI");
    c.sime = i("SIME");
    c.kaisiNo = i("KAISINO");
    c.gengouFlg = i("GENGOU_FLG");
    c.gengouHosei = i("GENGOU_HOSEI");
    c.gengouName = s("GENGOU_NAME");
    // YAKUMEI1 to YAKUMEI3 fill slots 0 to 2; the loops below follow the same 1-based column
    // pattern.
    for (int k = 0; k < 3; ++k) c.yakumei[k] = s(("YAKUMEI" + std::to_string(k + 1)).c_str());
    for (int k = 0; k < 5; ++k) {
        std::string n = std::to_string(k + 1);
        c.oldTaxRate[k] = yen(("OLD_TAX_RATE" + n).c_str());
        c.newTaxRate[k] = yen(("NEW_TAX_RATE" + n).c_str());
        c.chgDays[k] = d(("CHG_DAYS" + n).c_str());
    }
    c.kansaFixDate = d("KANSA_FIXDATE");
    c.kansaDate = d("KANSA_DATE");
    c.calcu = i("CALCU");
    c.taxuHasuu = i("TAXU_HASUU");
    c.taxhHasuu = i("TAXH_HASUU");
    c.taxDefuh = i("TAXDEFUH");
    c.taxKanni = i("TAXKANNI");
    c.taxJigyou = i("TAXJIGYOU");
    c.genkaPrint = i("GENKAPRINT");
    c.kansaLock = i("KANSA_LOCK");
    c.tegataDicSw = i("TEGATADICSW");
    c.cashflowSw = i("CASHFLOWSW");
    c.sdaiHasuu1 = i("SDAI_HASUU1");
    c.sdaiHasuu2 = i("SDAI_HASUU2");
    c.convert = i("CONVERT");
    c.shouhyou = i("SHOUHYOU");
    c.siten = i("SITEN");
    c.bumon = i("BUMON");
    c.dataLock = i("DATALOCK");
    c.fumeiKcode = i("FUMEI_KCODE");
    c.genkaUse = i("GENKA_USE");
    for (int k = 0; k < 5; ++k) c.genkaHword[k] = s(("GENKA_HWORD" + std::to_string(k + 1)).c_str());
    c.password = s("PASWORD");
    // Columns of later database versions: read only where they exist.
    auto oi = [&](const char* n, int def) { return q.HasField(n) ? q.FieldByName(n).AsInteger() : def; };
    auto os = [&](const char* n) { return q.HasField(n) ? q.FieldByName(n).AsString() : std::string(); };
    c.kessanKikan = oi("KESSAN_KIKAN", 0);
    c.cashflowKikan1 = oi("CASHFLOW_KIKAN1", 0);
    c.cashflowKikan2 = oi("CASHFLOW_KIKAN2", 0);
    c.sdaiHasuu3 = oi("SDAI_HASUU3", 0);
    c.genkaHword[5] = os("GENKA_HWORD6");
    c.webHolder = os("WEB_HOLDER");
    // KURIKOSI1 and KURIKOSI2 take the TAXDEFUH value when the column is absent or null.
    c.kurikosi1 = q.HasField("KURIKOSI1") && !q.FieldByName("KURIKOSI1").IsNull() ? i("KURIKOSI1") : c.taxDefuh;
    c.kurikosi2 = q.HasField("KURIKOSI2") && !q.FieldByName("KURIKOSI2").IsNull() ? i("KURIKOSI2") : c.taxDefuh;
    q.Close();

    // Total names; the last row wins.
    try {
        // Each group keeps only its last PLUSNAME row and stores an empty name when it has no
        // rows. After a failure, groups already read keep their names and the rest get no entry.
        for (int group : {5880, 5580, 5680, 5780, 5688}) {
            q.SetSql(SqlLines(kSqlTotalName));
            q.ParamByName("KGROUP").AsInteger(group);
            q.Open();
            std::string name;
            for (; !q.Eof(); q.Next()) name = q.FieldByName("PLUSNAME").AsString();
            q.Close();
            c.totalNames[group] = name;
        }
    } catch (const fb::DatabaseError& e) {
        // The names are for show: the settings are read on without them.
        q.CloseQuietly();
        reporter_.Report(e, "TDM.fnGetAccTotalName", kMsgTotalName, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        reporter_.ShowFailure(e, kMsgTotalName);
    }

    // Medical-corporation data is data type 3 with code type 1, the same test that adds the
    // medical account names below.
    c.medical = c.dataType == 3 && c.codeType == 1;
    DerivePeriodValues(c);

    // Five accounts are always looked up, and each data type adds its own. For example, data type
    // 2 gives eight SetSystemCode calls, any of which can end the read.
    std::vector<const char*> names = {"現金", "仮払消費税", "仮受消費税", "繰越利益剰余金", "諸口"};
    if (c.dataType == 1) names.insert(names.end(), {"受取手形", "割引手形", "裏書手形"});
    if (c.dataType == 2) names.insert(names.end(), {"事業主貸", "事業主借", "元入金"});
    if (c.dataType == 3 && c.codeType == 1)
        names.insert(names.end(), {"給料", "賞与", "賞与引当金繰入額", "退職給付費用", "前期繰越利益"});
    for (const char* n : names) c.systemCodes[n] = SetSystemCode(n);

    q.SetSql(kSqlUserCode);
    q.ParamByName("KCODE").AsInteger(c.fumeiKcode);
    q.Open();
    // A KCODE with no KAMOKUMST row leaves an empty user code.
    c.fumeiUserCode = q.Eof() ? std::string() : q.FieldByName("USERCODE").AsString();
    q.Close();

    // fnExistence_Table uses IBQACC2, so this check does not disturb q (IBQACC1) between its
    // statements.
    if (fnExistence_Table("TUSIN_ID")) {
        q.SetSql(SqlLines(kSqlTusinId));
        q.ParamByName("REC").AsInteger(1);
        q.Open();
        if (!q.Eof()) {
            c.tusinHolder = q.FieldByName("HOLDER").AsString();
            c.tusinPassword = q.FieldByName("PASWORD").AsString();
        }
        q.Close();
    }

    // A stored start of 0 means none: the previous start is then twelve months before kishu, and
    // the one before it twelve months before that.
    c.prevKishu = c.zKishu != 0 ? c.zKishu : IncMonth(c.kishu, -12);
    c.prevPrevKishu = c.zzKishu != 0 ? c.zzKishu : IncMonth(c.prevKishu, -12);

    const std::string kihon = "基本設定", genka = "減価償却設定";
    // Each registry integer is read through ReadAccReg with integer type and default "0".
    auto regInt = [&](const std::string& g, const char* code) {
        return static_cast<int>(RegInt(ReadAccReg(*this, g, code, regtype::kInteger, "0")));
    };
    c.kakoMeisai = regInt(kihon, "過去明細取り込み");
    // Only the consolidation kind tolerates a failed read, falling back to 0; every other registry
    // failure ends the whole read.
    try {
        c.gassanKubun = regInt(kihon, "合算データ区分");
    } catch (const std::exception&) {
        c.gassanKubun = 0;
    }
    c.gassanCount = regInt(kihon, "合算データ数");
    regInt(kihon, "一括税抜処理");
    c.ikkatuZeinuki = 0;
    c.kamokuDigits = regInt(kihon, "科目コード桁数");
    c.hojoDigits = regInt(kihon, "補助コード桁数");
    c.bumonDigits = regInt(kihon, "部門コード桁数");
    c.teiritu250Keika = regInt(genka, "250%定率法で償却する経過措置");
    c.teiritu200Keika = regInt(genka, "200%定率法で償却する経過措置");
    c.printPeriodUse = regInt(kihon, "印刷用期間使用区分");
    c.printPeriodFrom = RegDate(ReadAccReg(*this, kihon, "印刷用期間（期首）", regtype::kDate, "0"));
    c.printPeriodTo = RegDate(ReadAccReg(*this, kihon, "印刷用期間（期末）", regtype::kDate, "0"));
    c.kobetuGenkaUse = regInt(kihon, "個別原価使用区分");
    c.kobetuGenkaName = RegText(ReadAccReg(*this, kihon, "個別原価別名", regtype::kText, "個別原価"));
    c.kobetuGenkaDigits = regInt(kihon, "個別原価コード桁数");
    c.myNumberUse = regInt(kihon, "＃USE");
    c.myNumberKey = RegText(ReadAccReg(*this, kihon, "＃KEY", regtype::kText, ""));
    c.myNumberValue = RegText(ReadAccReg(*this, kihon, "＃VALUE", regtype::kText, ""));

    // The version list is sorted newest first, so only its first row is taken; with no rows, the
    // version fields keep their defaults.
    q.SetSql(SqlLines(kSqlVersionList));
    q.Open();
    if (!q.Eof()) {
        c.verMajor = q.FieldByName("MAJOR").AsInteger();
        c.verMinor1 = q.FieldByName("MINOR1").AsInteger();
        c.verMinor2 = q.FieldByName("MINOR2").AsInteger();
    }
    q.Close();
    // The data passwords are kept scrambled; they are carried, not read.
    c.dataPassword = RegText(ReadAccReg(*this, kihon, "データパスワード", regtype::kText, ""));
    // The second data password is read only when the database's major version is above 6.
    if (c.verMajor > 6)
        c.dataPasswordV2 = RegText(ReadAccReg(*this, kihon, "データパスワードV2", regtype::kText, ""));
    Company = std::move(c);
}

// Returns "0.0.0" when there is no REC=1 row, and also after a failure has been reported.
std::string TDM::fnGetDataBaseVer() {
    std::string result = "0.0.0";
    // A caller's transaction is joined: the checks at opening read in one.
    try {
        fb::OwnTransaction own(IBTransactionDAT);
        IBQACC1.SetSql(kSqlVersionRec1);
        IBQACC1.Open();
        if (!IBQACC1.Eof())
            result = std::to_string(IBQACC1.FieldByName("MAJOR").AsInteger()) + "." +
                     std::to_string(IBQACC1.FieldByName("MINOR1").AsInteger()) + "." +
                     std::to_string(IBQACC1.FieldByName("MINOR2").AsInteger());
        IBQACC1.Close();
        own.Commit();
    } catch (const fb::DatabaseError& e) {
        IBQACC1.CloseQuietly();
        reporter_.Report(e, "TDM.fnGetDataBaseVer", kMsgDataBaseVer, true);
        result = "0.0.0";
    } catch (const std::exception& e) {
        IBQACC1.CloseQuietly();
        reporter_.ShowFailure(e, kMsgDataBaseVer);
        result = "0.0.0";
    }
    return result;
}

}  // namespace korvel
