/*
 * Carries out the administrator's work on an installation: making the system database with its
 * data list slots and first administrator, writing operators with hashed passwords, and making
 * company data sets in slots, data places, shared folders or child rows. It also locks a set for
 * an operator, damages one and insists that verification finds it, verifies sets, and draws random
 * passwords. Statements on the system database go through the TDM's IBDatabaseDEF and
 * IBTransactionDEF, each batch inside an OwnTransaction that is committed before the next, with
 * ConnectSystem called first. Making a data set runs SlotFolder to find the folder and
 * MakeCompanyDatabase to check, build and fill it, removing what it made on failure. It then
 * updates the data list and opens and closes the set through the TDM, so the data list row and the
 * information file are written from the set itself.
 */
#include "tools/admin_installation.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "common/password_hash.h"
#include "common/sjis_text.h"
#include "database/data_folder.h"
#include "database/data_infomation.h"
#include "database/data_verification.h"
#include "platform/cp932.h"
#include "tools/admin_serve.h"
#include "tools/companydata/company_builder.h"

namespace fs = std::filesystem;

namespace korvel::admin {
namespace {

// Selectable procedure that creates the missing slots of a place and returns one row per slot it
// made.
const char* const kSqlSlots = "SELECT REC,PATHNAME FROM SP_DATALIST_INSERT(:DATAPLACEREC,:PATHTEXT,:MAXCNT)";
// Place 0 is the data root; its row gets the root path.
const char* const kSqlPlacePath = "UPDATE DATAPLACEMAN SET PATH=:PATH WHERE REC=0";
const char* const kSqlOperatorCount = "SELECT COUNT(*) AS RECCNT FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE";
// JIMUSHO is written as 0 only when an operator is inserted; the update statement leaves it as it
// was.
const char* const kSqlOperatorInsert =
    "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO) "
    "VALUES (:GROUPID, :OPCODE, :OPNAME, :JOBLEVEL, :PASWORD, 0)";
const char* const kSqlOperatorUpdate =
    "UPDATE OPERATOR SET OPNAME=:OPNAME, JOBLEVEL=:JOBLEVEL, PASWORD=:PASWORD WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE";
// Slots of the data root are in DATALIST, keyed by REC alone; slots of other places are in
// DATALIST_EX, keyed by place and REC.
const char* const kSqlSlotFolder = "SELECT PASNAME, ENTTEXT FROM DATALIST WHERE REC=:REC";
const char* const kSqlPlaceSlotFolder = "SELECT PASNAME, ENTTEXT FROM DATALIST_EX WHERE DATAPLACEREC=:PLACE AND REC=:REC";
const char* const kSqlPlaceSlotName = "UPDATE DATALIST_EX SET ENTTEXT=:ENTTEXT, GASSAN=:GASSAN WHERE DATAPLACEREC=:PLACE AND REC=:REC";
const char* const kSqlSlotName = "UPDATE DATALIST SET ENTTEXT=:ENTTEXT, GASSAN=:GASSAN WHERE REC=:REC";
const char* const kSqlSlotShared = "UPDATE DATALIST SET PASNAME=:PASNAME, NETDRIVE=1, KYOYULOCK=0 WHERE REC=:REC";
const char* const kSqlSlotUpdateLock = "UPDATE DATALIST SET UPDATE_LOCK=1 WHERE REC=:REC";
const char* const kSqlSlotDataLock = "UPDATE DATALIST SET DATALOCK=:DATALOCK WHERE REC=:REC";
const char* const kSqlCompanyVersion = "UPDATE ACCVERSION SET MAJOR=:MAJOR, MINOR1=:MINOR1, MINOR2=:MINOR2 WHERE REC=1";
// GASSAN is fixed in the statement text, not bound.
const char* const kSqlChildInsert =
    "INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, SHOUGOU, PASNAME, DATATYPE, CODETYPE, NENDO, KISHU, "
    "KIMATU, VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, GASSAN) VALUES (:REC, :ROWNO, :GROUPID, :ENTTEXT, "
    ":SHOUGOU, :PASNAME, :DATATYPE, :CODETYPE, :NENDO, :KISHU, :KIMATU, :VER_MAJOR, :VER_MINOR1, :VER_MINOR2, "
    ":VER_TEXT, 10)";

// The file-transfer database of backup and restore, beside the system database.
const char* const kFileTransferDb = "lmfileman.fdb";

// The data list's name columns hold 20 double-byte characters.
std::string ListText(const std::string& text) { return CutBytes(text, 40); }

// Whether the CP932 form of a text fits a column of `bytes` bytes. A text
// that has no such form is left to the engine, which says so.
bool FitsColumn(const std::string& utf8, std::size_t bytes) {
    // Example: "データ" is three double-byte characters, six CP932 bytes, and fits a column of 80.
    try {
        return Cp932Length(utf8) <= bytes;
    } catch (const EncodingError&) {
        return true;
    }
}

// Demo content is chosen over generated assets, and either is chosen over a single plain company
// row.
void FillCompanyDatabase(const std::string& db, const DataSpec& wanted, int major, int minor1, int minor2) {
    fb::Database conn;
    companydata::ConnectCompany(conn, db, Env().dbUser, Env().dbPassword);
    if (wanted.demoAssets) {
        companydata::FillDemoCompany(conn);
    } else if (wanted.generatedAssets > 0) {
        companydata::FillGeneratedCompany(conn, wanted.generatedAssets);
    } else {
        companydata::CompanyInfo c;
        c.dataName = wanted.dataName;
        c.companyName = wanted.companyName;
        // The plain company row gets a fixed kishu and kimatu, 2025/04/01 and 2026/03/31.
        c.kishu = EncodeDate(2025, 4, 1);
        c.kimatu = EncodeDate(2026, 3, 31);
        companydata::InsertCompany(conn, c);
    }
    // The data set carries the names and the version the user gave, whatever filled it.
    fb::Transaction tx(conn, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(conn, tx);
    if (!wanted.dataName.empty() || !wanted.companyName.empty()) {
        // A NULL parameter makes COALESCE keep the column, so giving only a data name leaves
        // SHOUGOU as the fill wrote it.
        q.SetSql("UPDATE ACCDEF1 SET ENTTEXT=COALESCE(:ENTTEXT, ENTTEXT), SHOUGOU=COALESCE(:SHOUGOU, SHOUGOU) WHERE REC=1");
        if (wanted.dataName.empty()) q.ParamByName("ENTTEXT").Clear(); else q.ParamByName("ENTTEXT").AsString(wanted.dataName);
        if (wanted.companyName.empty()) q.ParamByName("SHOUGOU").Clear(); else q.ParamByName("SHOUGOU").AsString(wanted.companyName);
        q.ExecSQL();
    }
    // Runs only when a version was given; its three parts were parsed and checked by the caller.
    if (!wanted.version.empty()) {
        q.SetSql(kSqlCompanyVersion);
        q.ParamByName("MAJOR").AsInteger(major);
        q.ParamByName("MINOR1").AsInteger(minor1);
        q.ParamByName("MINOR2").AsInteger(minor2);
        q.ExecSQL();
    }
    tx.Commit();
}

// Everything is checked before the disk is touched, so a refused name or version leaves no folder
// or file behind.
void MakeCompanyDatabase(const std::string& folder, const DataSpec& wanted) {
    // The company table's name columns hold 80 and 120 bytes.
    if (!FitsColumn(wanted.dataName, 80))
        throw std::runtime_error("データ名は全角40文字（半角80文字）以内で指定して下さい。");
    if (!FitsColumn(wanted.companyName, 120))
        throw std::runtime_error("会社名は全角60文字（半角120文字）以内で指定して下さい。");
    int major = 0, minor1 = 0, minor2 = 0;
    // For "8.1.0" SplitVersionText yields 8, 1 and 0; an empty version skips the check and keeps
    // zeros, which FillCompanyDatabase then does not write.
    if (!wanted.version.empty() && !SplitVersionText(wanted.version, major, minor1, minor2))
        throw std::runtime_error("バージョンは 8.1.0 の形で指定して下さい: " + wanted.version);
    // Recorded before MakeFolder, so the cleanup below removes only a folder that this call
    // created.
    const bool newFolder = !fs::exists(folder);
    if (!MakeFolder(folder)) throw std::runtime_error("フォルダを作成できません: " + folder);
    std::string db = folder + "/" + ProductSettings().companyDbFile;
    // An existing company database is never overwritten.
    if (fs::exists(db)) throw std::runtime_error("データは既に作成されています: " + db);
    try {
        companydata::CreateDatabaseFromScript(db, Env().sqlFolder + "/company.sql", Env().dbUser, Env().dbPassword);
        FillCompanyDatabase(db, wanted, major, minor1, minor2);
    } catch (...) {
        // A half-made database would hold the slot: the next attempt would
        // find "already made" and a data set nobody can use.
        std::error_code ec;
        // The error_code overloads keep the cleanup from throwing over the original exception,
        // which is rethrown below.
        fs::remove(db, ec);
        if (newFolder) fs::remove(folder, ec);  // only when empty
        throw;
    }
}

// One statement on the system database's default transaction, committed.
void RunOnSystem(TDM& dm, const char* sql, const std::function<void(fb::Query&)>& bind) {
    // The statement runs on the shared default transaction inside an OwnTransaction, which is
    // committed once the statement has run; bind receives the query after SetSql has set the text.
    fb::OwnTransaction own(dm.IBTransactionDEF);
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    q.SetSql(sql);
    bind(q);
    q.ExecSQL();
    own.Commit();
}

// The page size from the header page of a closed database file.
std::size_t PageSize(std::istream& in) {
    unsigned char b[2] = {0, 0};
    in.seekg(16);
    in.read(reinterpret_cast<char*>(b), 2);
    std::size_t size = static_cast<std::size_t>(b[0] | (b[1] << 8));
    return in && size >= 1024 && (size & (size - 1)) == 0 ? size : 16384;
}

}  // namespace

// Gives the folder the server procedures may act in (the data root), its temporary folder, and the
// two databases allowed to call them: the system database and the file-transfer database beside
// it.
udr::ServerScope ServerProcedureScope() {
    const std::string data = Env().dataRootFolder;
    return {{data}, {ServerTempFolderOf(data)}, {data + "/" + ProductSettings().systemDbFile, data + "/" + kFileTransferDb}};
}

// Returns false and changes nothing when SERVERDATALIST.DRIVELETTER is missing (length stays 0) or
// is already 127 characters or longer. Otherwise both tables are dropped and made again from
// system.sql, so their rows are not kept.
bool UpgradeSystemDatabase(TDM& dm) {
    ConnectSystem(dm);
    int length = 0;
    {
        fb::OwnTransaction own(dm.IBTransactionDEF);
        fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
        q.SetSql("SELECT F.RDB$CHARACTER_LENGTH AS LEN FROM RDB$RELATION_FIELDS RF "
                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                 "WHERE RF.RDB$RELATION_NAME = 'SERVERDATALIST' AND RF.RDB$FIELD_NAME = 'DRIVELETTER'");
        q.Open();
        if (!q.Eof()) length = q.FieldByName("LEN").AsInteger();
        q.Close();
        own.Commit();
    }
    if (length <= 0 || length >= 127) return false;
    // The tables as the schema script makes them.
    std::ifstream in(Env().sqlFolder + "/system.sql", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    auto createStatement = [&](const std::string& table) {
        // The search text includes " (" after the name, so "SERVERDATALIST" does not match inside
        // "CHILD_SERVERDATALIST". The statement taken runs up to and including the ")" of the
        // first ");" after it, without the ";".
        const std::size_t at = script.find("CREATE TABLE " + table + " (");
        const std::size_t end = at == std::string::npos ? at : script.find(");", at);
        if (end == std::string::npos) throw std::runtime_error("スキーマに " + table + " がありません。");
        return script.substr(at, end + 1 - at);
    };
    const std::vector<std::string> steps = {"DROP TABLE CHILD_SERVERDATALIST", "DROP TABLE SERVERDATALIST",
                                            createStatement("SERVERDATALIST"), createStatement("CHILD_SERVERDATALIST")};
    // Each step gets its own committed transaction, so each table change is in place before the
    // next step runs against it.
    for (const auto& sql : steps) {
        fb::OwnTransaction own(dm.IBTransactionDEF);
        fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
        q.SetSql(sql);
        q.ExecSQL();
        own.Commit();
    }
    return true;
}

void ConnectSystem(TDM& dm) {
    if (!dm.fnAccDefConnected("", 1)) throw std::runtime_error("システムデータベースに接続できません。");
}

// Returns false and changes nothing when the system database file already exists.
bool CreateSystemDatabase(TDM& dm, const OperatorSpec& administrator) {
    const TEnvironment& env = Env();
    std::string file = env.dataRootFolder + "/" + ProductSettings().systemDbFile;
    if (fs::exists(file)) return false;
    OperatorSpec admin = administrator;
    // The first administrator always gets job level 9, whatever was asked for.
    admin.jobLevel = 9;
    // Checked before any folder or file is made.
    CheckOperator(admin);
    if (!MakeFolder(env.dataRootFolder)) throw std::runtime_error("フォルダを作成できません: " + env.dataRootFolder);
    companydata::CreateDatabaseFromScript(file, env.sqlFolder + "/system.sql", env.dbUser, env.dbPassword);
    try {
        ConnectSystem(dm);
        fb::OwnTransaction own(dm.IBTransactionDEF);
        fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
        q.SetSql(kSqlSlots);
        q.ParamByName("DATAPLACEREC").AsInteger(0);
        q.ParamByName("PATHTEXT").AsString(env.dataRootFolder);
        q.ParamByName("MAXCNT").AsInteger(ProductSettings().dataListCount);
        // Every row is fetched so the selectable procedure runs to its end and creates all
        // dataListCount slots of the data root.
        for (q.Open(); !q.Eof(); q.Next()) {
        }
        q.Close();
        q.SetSql(kSqlPlacePath);
        q.ParamByName("PATH").AsString(env.dataRootFolder);
        q.ExecSQL();
        own.Commit();
        // Runs after the slot commit, in its own transaction; a failure here still removes the
        // whole file below.
        PutOperator(dm, admin);
    } catch (...) {
        // Without its administrator nobody could ever log on to it, and the
        // next init would take it for made.
        try {
            // The connection is closed before the file is removed; ForceClose is the fallback when
            // a normal disconnect throws.
            dm.IBDatabaseDEF.Disconnect();
        } catch (...) {
            dm.IBDatabaseDEF.ForceClose();
        }
        std::error_code ec;
        fs::remove(file, ec);
        throw;
    }
    return true;
}

namespace {
bool WritableInCp932(const std::string& text) {
    try {
        ToCp932(text);
        return true;
    } catch (const EncodingError&) {
        return false;
    }
}
}  // namespace

// Only codes 10 to 9999 pass, so the code stays below 10000 and group × 10000 + code, as
// LockForOperator builds the login code, is distinct for each group and code pair.
void CheckOperatorCode(int code) {
    if (code < 10 || code > 9999)
        throw std::runtime_error("オペレータコードは 10 から 9999 で指定して下さい（9 以下のコードではログインできません）: " +
                                 std::to_string(code));
}

void CheckOperatorName(const std::string& name) {
    if (!WritableInCp932(name))
        throw std::runtime_error("オペレータ名に使えない文字が含まれています（Shift-JIS で表せない文字）: " + name);
}

// Empty passwords are refused here, though HashPassword accepts one.
void CheckPassword(const std::string& password) {
    if (password.empty()) throw std::runtime_error("パスワードが空です。");
    if (!WritableInCp932(password))
        throw std::runtime_error(
            "パスワードに使えない文字が含まれています。\rログイン画面で入力できる文字（Shift-JIS で表せる文字）で指定して下さい。");
    std::size_t characters = 0;
    // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so "パス" is
    // six bytes and two characters.
    for (unsigned char c : password)
        if ((c & 0xC0) != 0x80) ++characters;
    if (characters > 16) throw std::runtime_error("パスワードは 16 文字以内で指定して下さい（ログイン画面で入力できる長さ）。");
}

void CheckOperator(const OperatorSpec& op) {
    CheckOperatorCode(op.code);
    CheckOperatorName(op.name);
    CheckPassword(op.password);
}

// Operators are keyed by group and code: an existing pair is updated and a new one is inserted.
// The password is hashed anew on every call, so putting the same password again still stores a new
// salt; the name is cut for the list.
void PutOperator(TDM& dm, const OperatorSpec& op) {
    CheckOperator(op);
    ConnectSystem(dm);
    std::string hash = HashPassword(op.password);
    fb::OwnTransaction own(dm.IBTransactionDEF);
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    q.SetSql(kSqlOperatorCount);
    q.ParamByName("GROUPID").AsInteger(op.group);
    q.ParamByName("OPCODE").AsInteger(op.code);
    q.Open();
    // COUNT(*) comes back as a 64-bit value.
    bool exists = q.FieldByName("RECCNT").AsInt64() > 0;
    q.Close();
    q.SetSql(exists ? kSqlOperatorUpdate : kSqlOperatorInsert);
    q.ParamByName("GROUPID").AsInteger(op.group);
    q.ParamByName("OPCODE").AsInteger(op.code);
    q.ParamByName("OPNAME").AsString(ListText(op.name));
    q.ParamByName("JOBLEVEL").AsInteger(op.jobLevel);
    q.ParamByName("PASWORD").AsString(hash);
    q.ExecSQL();
    own.Commit();
}

// A place above 0 looks in DATALIST_EX and anything else in DATALIST; a missing row throws, and
// the message tells the user to name the slot when a place was given.
std::string SlotFolder(TDM& dm, int slot, int place) {
    ConnectSystem(dm);
    fb::OwnTransaction own(dm.IBTransactionDEF);
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    q.SetSql(place > 0 ? kSqlPlaceSlotFolder : kSqlSlotFolder);
    if (place > 0) q.ParamByName("PLACE").AsInteger(place);
    q.ParamByName("REC").AsInteger(slot);
    q.Open();
    if (q.Eof() && place > 0)
        throw std::runtime_error("データの場所 " + std::to_string(place) + " にデータ領域 " + std::to_string(slot) +
                                 " はありません（データの場所の設定で名前を付けて下さい）。");
    if (q.Eof()) throw std::runtime_error("データ領域 " + std::to_string(slot) + " はありません。");
    std::string folder = q.FieldByName("PASNAME").AsString();
    q.Close();
    own.Commit();
    return folder;
}

std::string CreateData(TDM& dm, const DataSpec& wanted) {
    // A shared data set is made only in a data root slot, never in a data place.
    if (wanted.place > 0 && !wanted.sharedFolder.empty()) throw std::runtime_error("共有データはデータの場所に作成できません。");
    std::string folder = SlotFolder(dm, wanted.slot, wanted.place);
    // The slot must still be empty; the data set is then built in the shared folder, and the slot
    // row is pointed at that folder afterwards.
    if (!wanted.sharedFolder.empty()) {
        if (fs::exists(folder + "/" + ProductSettings().companyDbFile))
            throw std::runtime_error("データ領域 " + std::to_string(wanted.slot) + " は使用中です。");
        folder = wanted.sharedFolder;
    }
    MakeCompanyDatabase(folder, wanted);
    if (!wanted.sharedFolder.empty()) {
        RunOnSystem(dm, kSqlSlotShared, [&](fb::Query& q) {
            q.ParamByName("PASNAME").AsString(folder);
            q.ParamByName("REC").AsInteger(wanted.slot);
        });
    }
    RunOnSystem(dm, wanted.place > 0 ? kSqlPlaceSlotName : kSqlSlotName, [&](fb::Query& q) {
        // An empty data name is listed as "データ".
        q.ParamByName("ENTTEXT").AsString(ListText(wanted.dataName.empty() ? "データ" : wanted.dataName));
        q.ParamByName("GASSAN").AsInteger(0);
        if (wanted.place > 0) q.ParamByName("PLACE").AsInteger(wanted.place);
        q.ParamByName("REC").AsInteger(wanted.slot);
    });
    // The lock is recorded twice: in the data set's information and in the slot's UPDATE_LOCK
    // column.
    if (wanted.updateLock) {
        TDataInfomation info(dm);
        TDataInfoRec rec;
        rec.updateLock = 1;
        if (!info.UpdateDataInfomation("", folder, rec)) throw std::runtime_error("データ情報を更新できません: " + folder);
        RunOnSystem(dm, kSqlSlotUpdateLock, [&](fb::Query& q) { q.ParamByName("REC").AsInteger(wanted.slot); });
    }
    // The data list row and the information file come from the data set
    // itself, the way the programs keep them when they close a data set.
    if (!dm.fnAccDatConnected("", folder, true)) throw std::runtime_error("データに接続できません: " + folder);
    dm.fnAccDatDisconnected(folder, true, true);
    // For a data place the parent of the slot folder is handed over; otherwise the data set folder
    // itself is.
    GiveToDataOwner(wanted.place > 0 ? fs::path(folder).parent_path().string() : folder);
    return folder;
}

// Makes a data set in wanted.sharedFolder without touching any slot.
std::string CreateSharedData(TDM& dm, const DataSpec& wanted) {
    const std::string folder = wanted.sharedFolder;
    MakeCompanyDatabase(folder, wanted);
    // Opening with the lock and closing with release writes the information
    // file; no data list row names the folder yet.
    if (!dm.fnAccDatConnected("", folder, true)) throw std::runtime_error("データに接続できません: " + folder);
    dm.fnAccDatDisconnected(folder, true, false);
    return folder;
}

// Writes over up to three data pages of a closed company database, then requires verification to
// report the set broken (1) and throws otherwise.
void DamageData(TDM& dm, const std::string& folder) {
    const std::string file = folder + "/" + ProductSettings().companyDbFile;
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        if (!f) throw std::runtime_error("データを開けません: " + file);
        const std::size_t page = PageSize(f);
        const std::size_t pages = static_cast<std::size_t>(fs::file_size(file)) / page;
        // The last data pages (type 5) hold the rows written last, the
        // register's, never the engine's own tables.
        int damaged = 0;
        // Walks from the last page down to page 1 and never reaches page 0, the header: with 100
        // pages it looks at 99, 98 and so on, until three pages are damaged.
        for (std::size_t n = pages; n-- > 1 && damaged < 3;) {
            char type = 0;
            f.seekg(static_cast<std::streamoff>(n * page));
            f.read(&type, 1);
            if (type != 5) continue;
            const std::string junk(400, '\xA5');
            // The 400 bytes are written from the middle of the page.
            f.seekp(static_cast<std::streamoff>(n * page + page / 2));
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
            ++damaged;
        }
        // Finding no data page, or a failed write, is an error, not a silent pass.
        if (damaged == 0 || !f.flush()) throw std::runtime_error("データに書き込めません: " + file);
    }
    if (VerifyFolder(dm, folder, true) != 1) throw std::runtime_error("データ検証が破損を見つけませんでした: " + folder);
}

// Opens the connection under the holder's login code and name (group 10000 and code 12 give
// 100000012) and puts both Env fields back before the result is checked. The slot's DATALOCK then
// records the holder's code.
void LockForOperator(TDM& dm, int slot, const std::string& folder, const OperatorSpec& holder) {
    TEnvironment& env = Env();
    const int loginCode = env.loginCode;
    const std::string name = env.operatorName;
    env.loginCode = holder.group * 10000 + holder.code;
    env.operatorName = holder.name;
    const bool taken = dm.fnAccDatConnected("", folder, true);
    dm.fnAccDatDisconnected(folder, false, false);
    env.loginCode = loginCode;
    env.operatorName = name;
    if (!taken) throw std::runtime_error("データに接続できません: " + folder);
    RunOnSystem(dm, kSqlSlotDataLock, [&](fb::Query& q) {
        q.ParamByName("DATALOCK").AsInteger(holder.code);
        q.ParamByName("REC").AsInteger(slot);
    });
}

std::string CreateChildData(TDM& dm, int parentSlot, int rowNo, const DataSpec& wanted) {
    char name[16];
    // Row 7 gives the folder "0007"; 16 bytes hold any int, so larger numbers are printed in full.
    std::snprintf(name, sizeof name, "%04d", rowNo);
    std::string folder = SlotFolder(dm, parentSlot) + "/" + name;
    MakeCompanyDatabase(folder, wanted);
    TDataInfomation info(dm);
    TDataInfoRec rec;
    // The child's list row is built from what the new database itself holds.
    if (!info.ReadDataBase(folder, rec)) throw std::runtime_error("データを読めません: " + folder);
    // Its information file is written with status free.
    rec.status = datasts::kFree;
    info.WriteIniFile(folder, "", rec);
    fb::OwnTransaction own(dm.IBTransactionDEF);
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    // The parent slot is marked as having children, and the child row is added, in the same
    // transaction.
    q.SetSql("UPDATE DATALIST SET GASSAN=1 WHERE REC=:REC");
    q.ParamByName("REC").AsInteger(parentSlot);
    q.ExecSQL();
    q.SetSql(kSqlChildInsert);
    q.ParamByName("REC").AsInteger(parentSlot);
    q.ParamByName("ROWNO").AsInteger(rowNo);
    q.ParamByName("GROUPID").AsInteger(Env().groupId);
    q.ParamByName("ENTTEXT").AsString(ListText(rec.dataName));
    q.ParamByName("SHOUGOU").AsString(ListText(rec.companyName));
    q.ParamByName("PASNAME").AsString(folder);
    q.ParamByName("DATATYPE").AsInteger(rec.dataType);
    q.ParamByName("CODETYPE").AsInteger(rec.codeType);
    q.ParamByName("NENDO").AsInteger(rec.nendo);
    q.ParamByName("KISHU").AsDateTime(ParseSlashDate(rec.kishu));
    q.ParamByName("KIMATU").AsDateTime(ParseSlashDate(rec.kimatu));
    q.ParamByName("VER_MAJOR").AsInteger(rec.verMajor);
    q.ParamByName("VER_MINOR1").AsInteger(rec.verMinor1);
    q.ParamByName("VER_MINOR2").AsInteger(rec.verMinor2);
    q.ParamByName("VER_TEXT").AsString(ListText(rec.verName));
    q.ExecSQL();
    own.Commit();
    return folder;
}

// Returns 0 for sound, 1 for broken and 3 for any other verification result; a missing company
// database throws instead.
int VerifyFolder(TDM& dm, const std::string& folder, bool quiet) {
    if (!fs::is_regular_file(folder + "/" + ProductSettings().companyDbFile))
        throw std::runtime_error("会社データベースがありません: " + folder + "/" + ProductSettings().companyDbFile);
    // A data set of the data root folder has a data list row to mark.
    if (SplitDataFolder(folder).slot > 0) ConnectSystem(dm);
    switch (VerifyDataSet(dm, "", folder, quiet)) {
        case DataVerification::Sound: return 0;
        case DataVerification::Broken: return 1;
        default: return 3;
    }
}

// Draws twelve characters from a 51-character alphabet.
std::string RandomPassword() {
    static const char kChars[] = "abcdefghjkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY3456789";
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    std::string out;
    while (out.size() < 12) {
        unsigned char b = 0;
        urandom.read(reinterpret_cast<char*>(&b), 1);
        if (!urandom) throw std::runtime_error("乱数を取得できません。");
        // Rejection sampling: 255 - 255 % 51 is 255, so bytes 0 to 254 are kept and give each
        // character exactly five byte values, while a byte of 255 is drawn again.
        if (b < 255 - 255 % (sizeof kChars - 1)) out += kChars[b % (sizeof kChars - 1)];
    }
    return out;
}

}  // namespace korvel::admin
