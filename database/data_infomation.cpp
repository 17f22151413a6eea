/*
 * Keeps track of what a company data set holds and who is using it. Descriptions come from the
 * company database through GetDataInfoRec, from an information ini file beside the database, or,
 * in connection modes 1 and 2, from the system database's data list table. Locks live either in
 * the ini file's DATASTS section (TakeLock, ReleaseLock, WriteStatus) or in the data list's
 * DATALOCK column (TakeDataListLock, ReleaseDataListLock). Shared-data download and upload copy
 * the database files between a shared and a local folder, marking both ini files around the copy.
 * Most methods connect for their own duration and report engine failures through the data module's
 * reporter instead of throwing.
 */
#include "database/data_infomation.h"
#include "database/sql_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "common/sjis_text.h"
#include "database/data_folder.h"
#include "database/data_module.h"
#include "database/file_routines.h"
#include "database/settings_registry.h"
#include "platform/ini_file.h"
#include "platform/mounts.h"

namespace fs = std::filesystem;

namespace korvel {
namespace {

const char* const kMsgGetInfo = "基本情報の取得に失敗しました。\r(iniファイル)";
const char* const kMsgLockInfo = "ロック情報の取得に失敗しました。";
const char* const kMsgUpdateInfo = "データ情報の更新に失敗しました。";
const char* const kMsgUseData = "データ使用権限の問い合わせに失敗しました。";
const char* const kMsgNoPermission =
    "このデータを扱う権限がありません。\r\r"
    "権限を付与するには、管理者でログインし「オペレータ登録」より[選択中のデータを処理します]にチェックを入れて下さい。";
const char* const kMsgSharedBroken =
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
const char* const kMsgNoSharedServer =
    "共有サーバーが起動していない、接続が切断されている \r"
    "または 共有サーバー上のデータ領域が削除された可能性があります。\r"
    "処理を中止します。";
const char* const kMsgSharedGone =
    "共有サーバー上のデータ領域が削除された可能性があります。\r"
    "現在の領域設定情報でデータ領域を作成します。";

const char* const kSqlAccDef1[] = {
    "SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,KIMATU,SITEN,BUMON,DATALOCK FROM ACCDEF1",
    "WHERE REC=1"};
// Only the first row returned is read.
const char* const kSqlVersion[] = {"SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION", "WHERE REC=1",
                                   "ORDER BY MAJOR,MINOR1,MINOR2"};
// Counts only rows whose code is not blank.
const char* const kSqlSitenCount[] = {"SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST", "WHERE SCODE <> ''"};
const char* const kSqlBumonCount[] = {"SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST", "WHERE BCODE <> ''"};
const char* const kSqlEntText[] = {"SELECT ENTTEXT FROM ACCDEF1", "WHERE REC=1"};
const char* const kSqlUpdateAccDef1[] = {"UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK", "WHERE REC=1"};

// DATASTS holds the lock and share state, DATAINFO the description; the two are read and written
// separately.
const char* const kSection1 = "DATASTS";
const char* const kSection2 = "DATAINFO";
const char* const kRegGroup = "基本設定";


// Paths are compared as written (PASNAME=:PASNAME): the engine's UPPER fails
// on ①, ㈱ and 髙 in any row, and the file system tells case apart.
std::string DataListLockSql(const std::string& table) {
    // Returns only locked rows (DATALOCK nonzero). The LEFT JOIN keeps a lock whose operator row
    // is gone, with OPNAME then null.
    return "SELECT D.DATALOCK,O.OPCODE,O.OPNAME,\n"
           "D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,D.TANTOU,D.UPDATE_LOCK,"
           "D.VER_TEXT\n"
           "FROM " + table + " D\n"
           "LEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND D.DATALOCK=O.OPCODE)\n"
           "WHERE (D.DATALOCK<>0)AND(D.PASNAME=:PASNAME)AND(D.GROUPID=:GROUPID)";
}


const char* const kMsgListLock = "ロック情報の更新に失敗しました。";

// Data sets of the standard place are the slot folders of the data root
// folder; the other places' folders lie beside it ("<root>07/0003").
std::string DataListTable(const std::string& folder) {
    // With root "/srv/data", "/srv/data/0012" has slot 12 and uses DATALIST; "/srv/data07/0003"
    // has slot 0 and uses DATALIST_EX.
    return SplitDataFolder(folder).slot > 0 ? "DATALIST" : "DATALIST_EX";
}

// DATALOCK holds the operator code: the login code without its group part.
int OwnOperatorCode() {
    const TEnvironment& e = Env();
    // Example: groupId 3 and loginCode 30042 give 30042 % 30000 = 42. ReadLockFromDataList
    // rebuilds 3 * 10000 + 42.
    return e.groupId > 0 ? e.loginCode % (e.groupId * 10000) : e.loginCode;
}

void ReadStatusSection(const IniFile& ini, TDataInfoRec& rec) {
    // Missing keys default to 1 for STATUS and SHARE_STATUS, and to 0 for codes and UPDATE_LOCK.
    auto num = [&](const char* key, int def) { return ini.ReadInteger(kSection1, key, def); };
    rec.status = static_cast<std::uint8_t>(num("STATUS", 1));
    rec.opCode = num("OPCODE", 0);
    rec.opName = ini.ReadString(kSection1, "OPERATOR");
    rec.pcName = ini.ReadString(kSection1, "PCNAME");
    rec.shareStatus = static_cast<std::uint8_t>(num("SHARE_STATUS", 1));
    rec.shareOpCode = num("SHARE_OPCODE", 0);
    rec.shareOpName = ini.ReadString(kSection1, "SHARE_OPERATOR");
    rec.updateLock = num("UPDATE_LOCK", 0);
}

void WriteStatusSection(IniFile& ini, const TDataInfoRec& rec) {
    // Erasing first keeps an earlier holder's OPCODE, OPERATOR or PCNAME from surviving when the
    // new record omits them.
    ini.EraseSection(kSection1);
    ini.WriteInteger(kSection1, "STATUS", rec.status);
    if (rec.opCode != 0) {
        ini.WriteInteger(kSection1, "OPCODE", rec.opCode);
        ini.WriteString(kSection1, "OPERATOR", rec.opName);
    }
    // Two computers may share one login: the holder's computer tells them apart.
    if (!rec.pcName.empty()) ini.WriteString(kSection1, "PCNAME", rec.pcName);
    ini.WriteInteger(kSection1, "SHARE_STATUS", rec.shareStatus);
    if (rec.shareOpCode != 0) {
        ini.WriteInteger(kSection1, "SHARE_OPCODE", rec.shareOpCode);
        ini.WriteString(kSection1, "SHARE_OPERATOR", rec.shareOpName);
    }
    ini.WriteInteger(kSection1, "UPDATE_LOCK", rec.updateLock);
}

std::string StripDelimiter(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string VersionText(const TDataInfoRec& r) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", r.verMajor, r.verMinor1, r.verMinor2);
    return buf;
}

void WriteInfoSection(IniFile& ini, const TDataInfoRec& rec) {
    // Rewritten whole, so keys no longer written do not linger.
    ini.EraseSection(kSection2);
    ini.WriteString(kSection2, "DATALISTNAME", rec.dataName);
    ini.WriteString(kSection2, "CODE", rec.dataCode);
    ini.WriteInteger(kSection2, "DATAKBN", rec.dataType);
    ini.WriteInteger(kSection2, "CODEKBN", rec.codeType);
    ini.WriteString(kSection2, "SHOUGOU", rec.companyName);
    ini.WriteString(kSection2, "KANA", rec.kana);
    ini.WriteInteger(kSection2, "NENDO", rec.nendo);
    ini.WriteString(kSection2, "KISHU", rec.kishu);
    ini.WriteString(kSection2, "KIMATU", rec.kimatu);
    ini.WriteInteger(kSection2, "TANTO", rec.tanto);
    ini.WriteInteger(kSection2, "SITEN", rec.siten);
    ini.WriteInteger(kSection2, "SITENCNT", rec.sitenCount);
    ini.WriteInteger(kSection2, "BUMON", rec.bumon);
    ini.WriteInteger(kSection2, "BUMONCNT", rec.bumonCount);
    ini.WriteInteger(kSection2, "SIWAKE", rec.siwake);
    ini.WriteInteger(kSection2, "TOTALSIWAKE", rec.totalSiwake);
    ini.WriteString(kSection2, "VERSION1", VersionText(rec));
    ini.WriteString(kSection2, "VERSION2", rec.verName);
    ini.WriteInteger(kSection2, "GASSANKBN", rec.gassanKbn);
    ini.WriteInteger(kSection2, "USEMYNUMBER", rec.useMyNumber);
}

// "12.3.0" → 12, 3, 0; missing parts stay 0.
void SplitVersion(const std::string& text, TDataInfoRec& r) {
    std::int32_t* parts[] = {&r.verMajor, &r.verMinor1, &r.verMinor2};
    std::size_t start = 0;
    // "12." reaches start == size and reads an empty part as 0. strtol takes leading digits only,
    // so "3a" gives 3 and "x" gives 0.
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        std::size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        *parts[i] = static_cast<std::int32_t>(std::strtol(part.c_str(), nullptr, 10));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
}

void DisconnectQuietly(fb::Database& db) {
    // An exception from Disconnect is swallowed and ForceClose called instead.
    try {
        db.Disconnect();
    } catch (...) {
        db.ForceClose();
    }
}

// Runs `work` in the system database's default transaction, the database
// connected for the duration when it was not. An engine failure that
// `settles` does not settle is reported at `location` with `message`; the
// result is false after any failure that was not settled.
bool OnSystemDatabase(TDM& dm, const std::string& host, const char* location, const char* message,
                      const std::function<void(fb::Query&)>& work,
                      const std::function<bool(const fb::DatabaseError&)>& settles = {}) {
    // Connects only when no connection exists and then disconnects at the end, so a caller's open
    // connection stays open.
    const bool connectedHere = !dm.IBDatabaseDEF.Connected();
    if (connectedHere && !dm.fnAccDefConnected(host, 1)) return false;
    fb::Query& q = dm.IBSQLDEF;
    bool ok = false;
    try {
        // Commit is reached only when work and Close both succeeded.
        fb::OwnTransaction own(dm.IBTransactionDEF);
        work(q);
        q.Close();
        own.Commit();
        ok = true;
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        // A failure that settles accepts, such as DataListLockStatement's conflict check, counts
        // as success with no message.
        ok = settles && settles(e);
        if (!ok) dm.Reporter().Report(e, location, message, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        // Exceptions other than engine errors are shown, and settles is not asked.
        dm.Reporter().ShowFailure(e, message);
    }
    if (connectedHere) DisconnectQuietly(dm.IBDatabaseDEF);
    return ok;
}

// Copies in quiet mode must not ask anything of the user.
class SilentMessenger : public IMessenger {
public:
    // Every question gets Ok, so a quiet copy never waits for the user.
    MsgResult Show(MsgType, const std::string&, MsgButtons) override { return MsgResult::Ok; }
};

}  // namespace

TDataInfomation::TDataInfomation(TDM& dm)
    : ConnectionMode(static_cast<std::uint8_t>(Env().connectionMode)), dm_(dm) {}

std::string TDataInfomation::InfoFilePath(const std::string& folder) const {
    // Example: folder "/srv/data/0012/" with companyDbFile "acc.db" gives
    // "/srv/data/0012/acc.ini".
    return StripDelimiter(folder) + "/" + fs::path(ProductSettings().companyDbFile).replace_extension(".ini").string();
}

void TDataInfomation::ResetDataInfoRec(TDataInfoRec& rec) { rec = TDataInfoRec{}; }

// ---- reading ---------------------------------------------------------------------

bool TDataInfomation::GetDataInfoRec(TDataInfoRec& rec) {
    ResetDataInfoRec(rec);
    fb::Database& db = dm_.IBDatabaseDAT;
    fb::Query& q = dm_.IBQACC2;
    bool connectedHere = false;
    bool ok = false;
    try {
        // Connects only when needed and disconnects at the end only in that case.
        if (!db.Connected()) {
            db.Connect();
            connectedHere = true;
        }
        fb::OwnTransaction own(dm_.IBTransactionDAT);
        q.SetSql(SqlLines(kSqlAccDef1));
        q.Open();
        // No ACCDEF1 row leaves the description at its defaults and still counts as success.
        if (!q.Eof()) {
            rec.dataName = q.FieldByName("ENTTEXT").AsString();
            rec.dataType = q.FieldByName("DATATYPE").AsInteger();
            rec.codeType = q.FieldByName("CODETYPE").AsInteger();
            rec.dataCode = q.FieldByName("SCODE1").AsString();
            rec.kana = q.FieldByName("SKANA").AsString();
            rec.companyName = q.FieldByName("SHOUGOU").AsString();
            rec.tanto = q.FieldByName("TANTOU").AsInteger();
            rec.nendo = q.FieldByName("NENDO").AsInteger();
            rec.kishu = FormatSlashDate(q.FieldByName("KISHU").AsDateTime());
            rec.kimatu = FormatSlashDate(q.FieldByName("KIMATU").AsDateTime());
            rec.siten = q.FieldByName("SITEN").AsInteger();
            rec.bumon = q.FieldByName("BUMON").AsInteger();
            rec.updateLock = q.FieldByName("DATALOCK").AsInteger();
        }
        q.Close();

        q.SetSql(SqlLines(kSqlVersion));
        q.Open();
        if (!q.Eof()) {
            rec.verMajor = q.FieldByName("MAJOR").AsInteger();
            rec.verMinor1 = q.FieldByName("MINOR1").AsInteger();
            rec.verMinor2 = q.FieldByName("MINOR2").AsInteger();
        }
        q.Close();
        // The version name is looked up from the major and first minor number only.
        rec.verName = versions_.VersionName(rec.verMajor, rec.verMinor1);

        // Branch and department counts are queried only when those features are on; otherwise they
        // stay 0.
        if (rec.siten > 0) {
            q.SetSql(SqlLines(kSqlSitenCount));
            q.Open();
            rec.sitenCount = q.Eof() ? 0 : q.FieldByName("RECCNT").AsInteger();
            q.Close();
        }
        if (rec.bumon > 0) {
            q.SetSql(SqlLines(kSqlBumonCount));
            q.Open();
            rec.bumonCount = q.Eof() ? 0 : q.FieldByName("RECCNT").AsInteger();
            q.Close();
        }
        rec.siwake = dm_.GetYukouSiwakeCount("");
        rec.totalSiwake = dm_.GetSiwakeCount("");
        try {
            rec.gassanKbn =
                static_cast<std::uint8_t>(RegInt(ReadAccReg(dm_, kRegGroup, "合算データ区分", regtype::kInteger, "0")));
        } catch (const fb::DatabaseError& e) {
            // kDsqlError is passed on to the outer handler. Any other engine error from the
            // setting read just leaves gassanKbn at 0.
            if (e.EngineCode() == fb::code::kDsqlError) throw;
            rec.gassanKbn = 0;
        }
        rec.useMyNumber = static_cast<std::int32_t>(RegInt(ReadAccReg(dm_, kRegGroup, "＃USE", regtype::kInteger, "0")));
        own.Commit();
        ok = true;
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        // kDsqlError leaves this method after disconnecting. Callers such as ReadDataBase catch
        // and report it; other engine errors are reported here.
        if (e.EngineCode() == fb::code::kDsqlError) {
            if (connectedHere) DisconnectQuietly(db);
            throw;
        }
        dm_.Reporter().Report(e, "TDataInfomation.GetDataInfoRec", kMsgGetInfo, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        dm_.Reporter().ShowFailure(e, kMsgGetInfo);
    }
    if (connectedHere) DisconnectQuietly(db);
    // Half a description is worse than none: a failed read leaves the defaults.
    if (!ok) ResetDataInfoRec(rec);
    return ok;
}

bool TDataInfomation::ReadDataBase(const std::string& folder, TDataInfoRec& rec) {
    ResetDataInfoRec(rec);
    // Without the database file, returns false without connecting.
    if (!fs::exists(StripDelimiter(folder) + "/" + ProductSettings().companyDbFile)) return false;
    if (!dm_.fnAccDatConnected("", folder, false)) return false;
    bool ok = false;
    try {
        ok = GetDataInfoRec(rec);
    } catch (const fb::DatabaseError& e) {
        dm_.Reporter().Report(e, "TDataInfomation.GetDataInfoRec", kMsgGetInfo, true);
    }
    // Disconnects whenever the connect succeeded, including after a rethrown kDsqlError.
    dm_.fnAccDatDisconnected(folder, false, false);
    return ok;
}

bool TDataInfomation::ReadIniFile(const std::string& host, const std::string& folder, TDataInfoRec& rec) {
    ResetDataInfoRec(rec);
    // A blank folder answers true with an empty description.
    if (TrimAscii(folder).empty()) return true;

    if (ConnectionMode == 1 || ConnectionMode == 2) {
        bool locked = false;
        if (!ReadLockFromDataList(host, folder, rec, locked)) return false;
        // When locked, returns false, but rec already holds the holder and description from the
        // data list.
        if (locked) return false;
        // Attached by another client without a data-list lock: the data set is
        // in use all the same, so that state survives the read below.
        const bool attached = dm_.AccDatInConnection(1, host, folder);
        if (!dm_.fnAccDatConnected(host, folder, false)) {
            rec.status = datasts::kCannotOpen;
            // True with status kCannotOpen, so the caller still gets a usable answer.
            return true;
        }
        try {
            // The result is not checked: on failure rec stays at its defaults, apart from the
            // status set below.
            GetDataInfoRec(rec);
        } catch (const fb::DatabaseError& e) {
            dm_.Reporter().Report(e, "TDataInfomation.GetDataInfoRec", kMsgGetInfo, true);
        }
        dm_.fnAccDatDisconnected(folder, false, false);
        if (attached) rec.status = datasts::kInUse;
        return true;
    }
    // In other modes, only with an information file is there anything to read.
    if (!UsesInfoFile()) return true;

    const std::string dbFile = StripDelimiter(folder) + "/" + ProductSettings().companyDbFile;
    const std::string iniFile = InfoFilePath(folder);
    const bool dbExists = fs::exists(dbFile), iniExists = fs::exists(iniFile);
    if (!dbExists && !iniExists) return false;
    // On a network drive the missing file is not created here; the read below goes ahead anyway.
    if (dbExists && !iniExists && !IsOnNetworkDrive(folder)) {
        // Opening with the lock and closing with release writes the file.
        if (!dm_.fnAccDatConnected(host, folder, true)) {
            rec.status = datasts::kCannotOpen;
            return true;
        }
        dm_.fnAccDatDisconnected(folder, true, false);
    }
    try {
        IniFile ini(iniFile);
        auto num = [&](const char* section, const char* key, int def) { return ini.ReadInteger(section, key, def); };
        auto text = [&](const char* section, const char* key) { return ini.ReadString(section, key); };
        // The read order does not matter: an exception anywhere resets the whole record.
        ReadStatusSection(ini, rec);
        rec.dataName = text(kSection2, "DATALISTNAME");
        rec.dataCode = text(kSection2, "CODE");
        rec.dataType = num(kSection2, "DATAKBN", 0);
        rec.codeType = num(kSection2, "CODEKBN", 0);
        rec.companyName = text(kSection2, "SHOUGOU");
        rec.kana = text(kSection2, "KANA");
        rec.nendo = num(kSection2, "NENDO", 0);
        rec.kishu = text(kSection2, "KISHU");
        rec.kimatu = text(kSection2, "KIMATU");
        rec.tanto = num(kSection2, "TANTO", 0);
        rec.siten = num(kSection2, "SITEN", 0);
        rec.sitenCount = num(kSection2, "SITENCNT", 0);
        rec.bumon = num(kSection2, "BUMON", 0);
        rec.bumonCount = num(kSection2, "BUMONCNT", 0);
        rec.siwake = num(kSection2, "SIWAKE", 0);
        rec.totalSiwake = num(kSection2, "TOTALSIWAKE", 0);
        SplitVersion(text(kSection2, "VERSION1"), rec);
        rec.verName = text(kSection2, "VERSION2");
        rec.gassanKbn = static_cast<std::uint8_t>(num(kSection2, "GASSANKBN", 0));
        rec.useMyNumber = num(kSection2, "USEMYNUMBER", 0);
    } catch (const std::exception&) {
        // An unreadable file tells nothing: the data set reads as never described.
        ResetDataInfoRec(rec);
    }
    // A data set without a data list name shows its company name.
    if (rec.dataName.empty()) rec.dataName = rec.companyName;
    return true;
}

bool TDataInfomation::ReadLockFromDataList(const std::string& host, const std::string& folder, TDataInfoRec& rec,
                                           bool& locked) {
    locked = false;
    const std::string table = DataListTable(folder);
    return OnSystemDatabase(dm_, host, "TDataInfomation.ReadIniFile", kMsgLockInfo, [&](fb::Query& q) {
        q.SetSql(DataListLockSql(table));
        q.ParamByName("PASNAME").AsString(folder);
        q.ParamByName("GROUPID").AsInteger(Env().groupId);
        // Each row overwrites rec, so with several rows the last one wins.
        for (q.Open(); !q.Eof(); q.Next()) {
            locked = true;
            const fb::Field opCode = q.FieldByName("OPCODE");
            // Without the operator's row the lock still names its code.
            const int code = opCode.IsNull() ? q.FieldByName("DATALOCK").AsInteger() : opCode.AsInteger();
            rec.status = datasts::kLocked;
            // Rebuilds the full login code, inverse to OwnOperatorCode: group 3 and code 42 give
            // 30042.
            rec.opCode = Env().groupId * 10000 + code;
            rec.opName = q.FieldByName("OPNAME").AsString();
            rec.dataName = q.FieldByName("ENTTEXT").AsString();
            rec.dataCode = q.FieldByName("DATACODE").AsString();
            rec.dataType = q.FieldByName("DATATYPE").AsInteger();
            rec.codeType = q.FieldByName("CODETYPE").AsInteger();
            rec.companyName = q.FieldByName("SHOUGOU").AsString();
            rec.nendo = q.FieldByName("NENDO").AsInteger();
            rec.kishu = FormatSlashDate(q.FieldByName("KISHU").AsDateTime());
            rec.kimatu = FormatSlashDate(q.FieldByName("KIMATU").AsDateTime());
            rec.tanto = q.FieldByName("TANTOU").AsInteger();
            rec.updateLock = q.FieldByName("UPDATE_LOCK").AsInteger();
            rec.verName = q.FieldByName("VER_TEXT").AsString();
        }
    });
}

bool TDataInfomation::ReadStatus(const std::string& folder, TDataInfoRec& rec) {
    // Always asks the environment's server host.
    return ReadIniFile(Env().serverHost, folder, rec);
}

// ---- writing the information file --------------------------------------------------

bool TDataInfomation::WriteIniFile(const std::string& folder, const std::string& section, const TDataInfoRec& rec) {
    if (!UsesInfoFile() || TrimAscii(folder).empty()) return true;
    // Rec takes rec before the write, so it holds it even when writing fails.
    Rec = rec;
    try {
        IniFile ini(InfoFilePath(folder));
        // An empty section name writes both sections.
        if (section.empty() || SameTextAscii(section, kSection1)) WriteStatusSection(ini, rec);
        if (section.empty() || SameTextAscii(section, kSection2)) WriteInfoSection(ini, rec);
        ini.UpdateFile();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TDataInfomation::HeldHere(const TDataInfoRec& rec) {
    const TEnvironment& e = Env();
    // An empty recorded computer matches any computer with the same login.
    return rec.status == datasts::kInUse && rec.opCode == e.loginCode &&
           (rec.pcName.empty() || SameTextAscii(rec.pcName, e.computerName));
}

DataLockOutcome TDataInfomation::TakeLock(const std::string& folder, const TDataInfoRec& rec, bool described,
                                          TDataInfoRec& found, std::string& error) {
    ResetDataInfoRec(found);
    // Without an information file or folder there is nothing to guard, so the lock counts as
    // taken.
    if (!UsesInfoFile() || TrimAscii(folder).empty()) return DataLockOutcome::Taken;
    try {
        // Read, decide and write under one lock of the file: two programs
        // can never both find the data set free.
        IniFile ini = IniFile::Lock(InfoFilePath(folder));
        ReadStatusSection(ini, found);
        // kCannotOpen counts as free as well as kFree.
        const bool free = found.status == datasts::kFree || found.status == datasts::kCannotOpen;
        // found keeps the holder's state, so the caller can tell who holds it.
        if (!free && !HeldHere(found)) return DataLockOutcome::Held;
        // described replaces the description with the caller's rec; otherwise the file's own
        // values are written back.
        TDataInfoRec mine = described ? rec : found;
        mine.status = datasts::kInUse;
        mine.opCode = Env().loginCode;
        mine.opName = Env().operatorName;
        mine.pcName = Env().computerName;
        // Whether a local copy is taken out is the file's to say, not the database's.
        mine.shareStatus = found.shareStatus;
        mine.shareOpCode = found.shareOpCode;
        mine.shareOpName = found.shareOpName;
        if (!described) mine.updateLock = found.updateLock;
        WriteStatusSection(ini, mine);
        if (described) WriteInfoSection(ini, mine);
        ini.UpdateFile();
        // Rec mirrors exactly what was written.
        Rec = mine;
        return DataLockOutcome::Taken;
    } catch (const std::exception& e) {
        error = e.what();
        return DataLockOutcome::Failed;
    }
}

bool TDataInfomation::ReleaseLock(const std::string& folder, const TDataInfoRec& rec, bool described) {
    // Unlike TakeLock, nothing to release gives false here.
    if (!UsesInfoFile() || TrimAscii(folder).empty()) return false;
    const std::string file = InfoFilePath(folder);
    // Without a description a folder without the file gets none.
    if (!described && !fs::exists(file)) return false;
    try {
        IniFile ini = IniFile::Lock(file);
        TDataInfoRec found;
        ReadStatusSection(ini, found);
        // Someone else's lock, or a mark set meanwhile (broken, being
        // copied), is not this program's to lift.
        if (!HeldHere(found)) return false;
        // Only lock keys are cleared; the share marks and, without a description, UPDATE_LOCK keep
        // the file's values.
        TDataInfoRec freed = described ? rec : found;
        freed.status = datasts::kFree;
        freed.opCode = 0;
        freed.opName.clear();
        freed.pcName.clear();
        freed.shareStatus = found.shareStatus;
        freed.shareOpCode = found.shareOpCode;
        freed.shareOpName = found.shareOpName;
        if (!described) freed.updateLock = found.updateLock;
        WriteStatusSection(ini, freed);
        if (described) WriteInfoSection(ini, freed);
        ini.UpdateFile();
        Rec = freed;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TDataInfomation::WriteStatusKeys(const std::string& folder, const char* statusKey, const char* codeKey,
                                      const char* nameKey, const char* pcKey, int status) {
    if (!UsesInfoFile() || TrimAscii(folder).empty()) return true;
    try {
        // The keys of one status change together or not at all.
        IniFile ini = IniFile::Lock(InfoFilePath(folder));
        // Freeing writes empty values to the code, name and computer keys rather than removing
        // them.
        const bool free = status == datasts::kFree;
        ini.WriteString(kSection1, statusKey, std::to_string(status));
        ini.WriteString(kSection1, codeKey, free ? std::string() : std::to_string(Env().loginCode));
        ini.WriteString(kSection1, nameKey, free ? std::string() : Env().operatorName);
        // The share keys have no computer key, so WriteShareStatus passes null.
        if (pcKey) ini.WriteString(kSection1, pcKey, free ? std::string() : Env().computerName);
        ini.UpdateFile();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TDataInfomation::WriteStatus(const std::string& folder, int status) {
    return WriteStatusKeys(folder, "STATUS", "OPCODE", "OPERATOR", "PCNAME", status);
}

bool TDataInfomation::WriteShareStatus(const std::string& folder, int shareStatus) {
    return WriteStatusKeys(folder, "SHARE_STATUS", "SHARE_OPCODE", "SHARE_OPERATOR", nullptr, shareStatus);
}

bool TDataInfomation::WriteIniValue(const std::string& folder, const std::string& section, int kind,
                                    const std::string& value, const std::string& key) {
    if (!UsesInfoFile() || TrimAscii(folder).empty()) return true;
    // Kind 0 stores only the number's leading digits: "abc" becomes "0" and " 12x" becomes "12".
    const std::string text = kind == 0 ? std::to_string(std::strtoll(value.c_str(), nullptr, 10)) : value;
    try {
        IniWriteValue(InfoFilePath(folder), section, key, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TDataInfomation::RefreshIniFile(const std::string& folder, const std::string& section) {
    // Takes DATAINFO fresh from the database and leaves DATASTS untouched.
    if (SameTextAscii(section, kSection2)) {
        TDataInfoRec rec;
        if (!dm_.fnAccDatConnected("", folder, false)) return;
        bool ok = false;
        try {
            ok = GetDataInfoRec(rec);
        } catch (const fb::DatabaseError& e) {
            dm_.Reporter().Report(e, "TDataInfomation.GetDataInfoRec", kMsgGetInfo, true);
        }
        dm_.fnAccDatDisconnected(folder, false, false);
        if (ok) WriteIniFile(folder, kSection2, rec);
    } else if (!section.empty()) {
        TDataInfoRec rec;
        // Any other named section is written from a default record, which resets it to defaults.
        WriteIniFile(folder, section, rec);
    } else if (!IsOnNetworkDrive(folder)) {
        // Both sections afresh, the data set free: what clearing the state of
        // a data set left behind by a program that ended abnormally needs.
        TDataInfoRec rec;
        if (!dm_.fnAccDatConnected("", folder, false)) return;
        bool ok = false;
        try {
            ok = GetDataInfoRec(rec);
        } catch (const fb::DatabaseError& e) {
            dm_.Reporter().Report(e, "TDataInfomation.GetDataInfoRec", kMsgGetInfo, true);
        }
        dm_.fnAccDatDisconnected(folder, false, false);
        // The lock is not reset unless a fresh description was read.
        if (!ok) return;
        try {
            IniFile ini = IniFile::Lock(InfoFilePath(folder));
            TDataInfoRec found;
            ReadStatusSection(ini, found);
            // The share marks survive; everything else in DATASTS comes from the freshly read,
            // free record.
            rec.shareStatus = found.shareStatus;
            rec.shareOpCode = found.shareOpCode;
            rec.shareOpName = found.shareOpName;
            WriteStatusSection(ini, rec);
            WriteInfoSection(ini, rec);
            ini.UpdateFile();
            Rec = rec;
        } catch (const std::exception&) {
        }
    }
}

// ---- the data list lock (server modes) --------------------------------------------

bool TDataInfomation::DataListLockStatement(const std::string& folder, bool take, int& holder, bool& found) {
    const std::string table = DataListTable(folder);
    // Another program changing the row this moment: it is theirs.
    auto theirs = [&](const fb::DatabaseError& e) {
        const long code = e.EngineCode();
        if (code != fb::code::kLockConflict && code != fb::code::kUpdateConflict && code != fb::code::kDeadlock)
            return false;
        found = true;
        holder = -1;
        return true;
    };
    return OnSystemDatabase(dm_, "", "TDataInfomation.DataListLock", kMsgListLock, [&](fb::Query& q) {
        // One statement decides: a row another operator holds is left as it is.
        q.SetSql(take ? "UPDATE " + table + " SET DATALOCK=:OPCODE\n"
                            "WHERE (GROUPID=:GROUPID) AND (PASNAME=:PASNAME) AND (DATALOCK=0 OR DATALOCK=:OPCODE)"
                      : "UPDATE " + table + " SET DATALOCK=0\n"
                            "WHERE (GROUPID=:GROUPID) AND (PASNAME=:PASNAME) AND (DATALOCK=:OPCODE)");
        q.ParamByName("OPCODE").AsInteger(OwnOperatorCode());
        q.ParamByName("GROUPID").AsInteger(Env().groupId);
        q.ParamByName("PASNAME").AsString(folder);
        q.ExecSQL();
        // Reads the row back in the same transaction, so the holder seen is the outcome of the
        // update above.
        q.SetSql("SELECT DATALOCK FROM " + table + "\nWHERE (GROUPID=:GROUPID) AND (PASNAME=:PASNAME)");
        q.ParamByName("GROUPID").AsInteger(Env().groupId);
        q.ParamByName("PASNAME").AsString(folder);
        // found is reset here; with several rows the last holder read is kept.
        found = false;
        for (q.Open(); !q.Eof(); q.Next()) {
            found = true;
            holder = q.FieldByName("DATALOCK").AsInteger();
        }
    }, theirs);
}

DataLockOutcome TDataInfomation::TakeDataListLock(const std::string& folder, int& holder) {
    holder = 0;
    bool found = false;
    if (!DataListLockStatement(folder, true, holder, found)) return DataLockOutcome::Failed;
    // No data list row exists for the folder.
    if (!found) return DataLockOutcome::NoRow;
    return holder == OwnOperatorCode() ? DataLockOutcome::Taken : DataLockOutcome::Held;
}

bool TDataInfomation::ReleaseDataListLock(const std::string& folder) {
    int holder = 0;
    bool found = false;
    // Succeeds only when the row exists and now reads 0.
    return DataListLockStatement(folder, false, holder, found) && found && holder == 0;
}

// ---- the company database --------------------------------------------------------

bool TDataInfomation::UpdateDataInfomation(const std::string& host, const std::string& folder,
                                           const TDataInfoRec& rec) {
    if (!dm_.fnAccDatConnected(host, folder, false)) return false;
    fb::Query& q = dm_.IBQACC2;
    bool ok = false;
    try {
        fb::OwnTransaction own(dm_.IBTransactionDAT);
        std::string name = rec.dataName;
        // With no name given, the current ENTTEXT is kept; with several rows the last one wins.
        if (name.empty()) {
            q.SetSql(SqlLines(kSqlEntText));
            for (q.Open(); !q.Eof(); q.Next()) name = q.FieldByName("ENTTEXT").AsString();
            q.Close();
        }
        // The name is cut to 40 bytes before NormalizeText runs.
        name = NormalizeText(CutBytes(name, 40));
        q.SetSql(SqlLines(kSqlUpdateAccDef1));
        q.ParamByName("ENTTEXT").AsString(name);
        // ACCDEF1.DATALOCK receives updateLock; GetDataInfoRec reads it back into updateLock.
        q.ParamByName("DATALOCK").AsInteger(rec.updateLock);
        q.ExecSQL();
        own.Commit();
        ok = true;
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        dm_.Reporter().Report(e, "TDM.UpdateDataInfomation", kMsgUpdateInfo, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        dm_.Reporter().ShowFailure(e, kMsgUpdateInfo);
    }
    dm_.fnAccDatDisconnected(folder, false, false);
    return ok;
}

bool TDataInfomation::IsUseData(const std::string& folder) {
    const std::string dbFile = StripDelimiter(folder) + "/" + ProductSettings().companyDbFile;
    // In the server modes the file is the server's: ask the server.
    const int location = ConnectionMode == 1 || ConnectionMode == 2 ? 1 : 0;
    // A missing database file, or permission for all data, answers true without connecting.
    if (!dm_.FileExistsAt(location, dbFile) || dm_.IsAllDataPermitted()) return true;
    if (!dm_.fnAccDatConnected("", folder, false)) return false;
    bool use = false;
    try {
        fb::OwnTransaction own(dm_.IBTransactionDAT);
        if (dm_.fnGetExistsOpeDefSisetu()) {
            if (dm_.fnGetAccInfo()) {
                TSitenList all(dm_), mine(dm_);
                // Allowed only when the login's list has as many entries as the full list. Without
                // the operator definition, a warning is shown and the answer is false.
                if (all.Execute(0) && mine.Execute(Env().loginCode)) use = all.Count() == mine.Count();
            }
        } else {
            dm_.Messenger().Show(MsgType::Warning, kMsgNoPermission, MsgButtons::Ok);
        }
        own.Commit();
    } catch (const fb::DatabaseError& e) {
        dm_.Reporter().Report(e, "TDataInfomation.IsUseData", kMsgUseData, true);
        use = false;
    } catch (const std::exception& e) {
        dm_.Reporter().ShowFailure(e, kMsgUseData);
        use = false;
    }
    dm_.fnAccDatDisconnected(folder, false, false);
    return use;
}

// ---- shared data ---------------------------------------------------------------------

int TDataInfomation::CopyDataFiles(const std::string& fromFolder, const std::string& toFolder, bool quiet) {
    // The mask keeps the database file's name with any extension, so the ini file is copied along
    // with the database.
    const std::string mask = StripDelimiter(fromFolder) + "/" +
                             fs::path(ProductSettings().companyDbFile).replace_extension(".*").string();
    SilentMessenger silent;
    IMessenger& m = quiet ? static_cast<IMessenger&>(silent) : dm_.Messenger();
    // Any copy failure gives 0; the messenger decides whether the user hears of it.
    return CopyFilesByMask(mask, StripDelimiter(toFolder), false, m) ? 1 : 0;
}

// Returns 0 on failure, -1 for a quiet broken source or a refreshed earlier take-out, and
// otherwise the copy result.
int TDataInfomation::DownloadShareData(const std::string& sharedFolder, const std::string& localFolder, bool quiet) {
    IMessenger& m = dm_.Messenger();
    if (!MakeFolder(localFolder)) {
        if (!quiet) m.Show(MsgType::Warning, "\"" + localFolder + "\"の作成に失敗しました。", MsgButtons::Ok);
        return 0;
    }
    TDataInfoRec shared;
    // In server modes this status comes from the data list, not from the ini file.
    ReadStatus(sharedFolder, shared);
    if (shared.status == datasts::kBroken) {
        if (quiet) return -1;
        m.Show(MsgType::Error, kMsgSharedBroken, MsgButtons::Ok);
        return 0;
    }
    const bool sharedExists = fs::is_directory(sharedFolder);
    // Share status 2 marks the data as taken out to a local copy.
    if (shared.shareStatus == 2) {
        // Already taken out: refresh the local copy, the marks stay as they are.
        if (sharedExists) {
            CopyDataFiles(sharedFolder, localFolder, quiet);
            return -1;
        }
        if (!quiet) m.Show(MsgType::Error, kMsgNoSharedServer, MsgButtons::Ok);
        return 0;
    }
    if (!sharedExists) {
        if (!quiet) m.Show(MsgType::Error, kMsgNoSharedServer, MsgButtons::Ok);
        return 0;
    }
    // The result of marking is not checked; the copy goes ahead either way.
    WriteStatus(sharedFolder, datasts::kCopying);
    const int copied = CopyDataFiles(sharedFolder, localFolder, quiet);
    // Lets a reader on another computer see the copying mark before it goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Shared free first, then the local copy free and marked taken out. The shared folder's mark
    // is written only when it was not 2 already.
    WriteStatus(sharedFolder, datasts::kFree);
    WriteStatus(localFolder, datasts::kFree);
    WriteShareStatus(localFolder, 2);
    if (shared.shareStatus != 2) WriteShareStatus(sharedFolder, 2);
    return copied;
}

int TDataInfomation::UploadShareData(const std::string& sharedFolder, const std::string& localFolder, bool quiet) {
    // The local copy's take-out mark is cleared first. A failed copying mark on the shared folder
    // only produces a notice, and the copy still runs.
    WriteShareStatus(localFolder, 1);
    if (!WriteStatus(sharedFolder, datasts::kCopying) && !quiet)
        dm_.Messenger().Show(MsgType::Information, kMsgSharedGone, MsgButtons::Ok);
    const int copied = CopyDataFiles(localFolder, sharedFolder, quiet);
    WriteStatus(sharedFolder, datasts::kFree);
    WriteStatus(localFolder, datasts::kFree);
    return copied;
}

bool TDataInfomation::SetShareMark(const std::string& folder, int kind) {
    TDataInfoRec rec;
    ReadStatus(folder, rec);
    // Writes only a change. An unchanged mark, or a kind other than 1 or 2, gives false.
    if (kind == 2 && rec.shareStatus != 2) return WriteShareStatus(folder, 2);
    if (kind == 1 && rec.shareStatus != 1) return WriteShareStatus(folder, 1);
    return false;
}

}  // namespace korvel
