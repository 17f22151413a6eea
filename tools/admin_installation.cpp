#include "tools/admin_installation.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "common/password_hash.h"
#include "common/sjis_text.h"
#include "database/data_infomation.h"
#include "database/data_verification.h"
#include "platform/cp932.h"
#include "tools/companydata/company_builder.h"

namespace fs = std::filesystem;

namespace korvel::admin {
namespace {

const char* const kSqlSlots = "SELECT REC,PATHNAME FROM SP_DATALIST_INSERT(:DATAPLACEREC,:PATHTEXT,:MAXCNT)";
const char* const kSqlPlacePath = "UPDATE DATAPLACEMAN SET PATH=:PATH WHERE REC=0";
const char* const kSqlOperatorCount = "SELECT COUNT(*) AS RECCNT FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE";
const char* const kSqlOperatorInsert =
    "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO) "
    "VALUES (:GROUPID, :OPCODE, :OPNAME, :JOBLEVEL, :PASWORD, 0)";
const char* const kSqlOperatorUpdate =
    "UPDATE OPERATOR SET OPNAME=:OPNAME, JOBLEVEL=:JOBLEVEL, PASWORD=:PASWORD WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE";
const char* const kSqlSlotFolder = "SELECT PASNAME, ENTTEXT FROM DATALIST WHERE REC=:REC";
const char* const kSqlSlotName = "UPDATE DATALIST SET ENTTEXT=:ENTTEXT, GASSAN=:GASSAN WHERE REC=:REC";
const char* const kSqlChildInsert =
    "INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, SHOUGOU, PASNAME, DATATYPE, CODETYPE, NENDO, KISHU, "
    "KIMATU, VER_MAJOR, VER_MINOR1, VER_MINOR2, VER_TEXT, GASSAN) VALUES (:REC, :ROWNO, :GROUPID, :ENTTEXT, "
    ":SHOUGOU, :PASNAME, :DATATYPE, :CODETYPE, :NENDO, :KISHU, :KIMATU, :VER_MAJOR, :VER_MINOR1, :VER_MINOR2, "
    ":VER_TEXT, 10)";

// The data list's name columns hold 20 double-byte characters.
std::string ListText(const std::string& text) { return CutBytes(text, 40); }

void MakeCompanyDatabase(const std::string& folder, const DataSpec& wanted) {
    if (!MakeFolder(folder)) throw std::runtime_error("フォルダを作成できません: " + folder);
    std::string db = folder + "/" + ProductSettings().companyDbFile;
    if (fs::exists(db)) throw std::runtime_error("データは既に作成されています: " + db);
    companydata::CreateDatabaseFromScript(db, Env().sqlFolder + "/company.sql", Env().dbUser, Env().dbPassword);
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
        c.kishu = EncodeDate(2025, 4, 1);
        c.kimatu = EncodeDate(2026, 3, 31);
        companydata::InsertCompany(conn, c);
    }
    // The data set carries the names the user gave, whatever filled it.
    if (!wanted.dataName.empty() || !wanted.companyName.empty()) {
        fb::Transaction tx(conn, fb::TxKind::ReadCommitted);
        tx.StartTransaction();
        fb::Query q(conn, tx);
        q.SetSql("UPDATE ACCDEF1 SET ENTTEXT=COALESCE(:ENTTEXT, ENTTEXT), SHOUGOU=COALESCE(:SHOUGOU, SHOUGOU) WHERE REC=1");
        if (wanted.dataName.empty()) q.ParamByName("ENTTEXT").Clear(); else q.ParamByName("ENTTEXT").AsString(wanted.dataName);
        if (wanted.companyName.empty()) q.ParamByName("SHOUGOU").Clear(); else q.ParamByName("SHOUGOU").AsString(wanted.companyName);
        q.ExecSQL();
        tx.Commit();
    }
}

}  // namespace

void ConnectSystem(TDM& dm) {
    if (!dm.fnAccDefConnected("", 1)) throw std::runtime_error("システムデータベースに接続できません。");
}

bool CreateSystemDatabase(TDM& dm, const OperatorSpec& administrator) {
    const TEnvironment& env = Env();
    std::string file = env.dataRootFolder + "/" + ProductSettings().systemDbFile;
    if (fs::exists(file)) return false;
    if (administrator.code <= 0 || administrator.password.empty())
        throw std::runtime_error("管理者のオペレータコードとパスワードを指定して下さい。");
    if (!MakeFolder(env.dataRootFolder)) throw std::runtime_error("フォルダを作成できません: " + env.dataRootFolder);
    companydata::CreateDatabaseFromScript(file, env.sqlFolder + "/system.sql", env.dbUser, env.dbPassword);
    ConnectSystem(dm);
    fb::OwnTransaction own(dm.IBTransactionDEF);
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    q.SetSql(kSqlSlots);
    q.ParamByName("DATAPLACEREC").AsInteger(0);
    q.ParamByName("PATHTEXT").AsString(env.dataRootFolder);
    q.ParamByName("MAXCNT").AsInteger(ProductSettings().dataListCount);
    for (q.Open(); !q.Eof(); q.Next()) {
    }
    q.Close();
    q.SetSql(kSqlPlacePath);
    q.ParamByName("PATH").AsString(env.dataRootFolder);
    q.ExecSQL();
    own.Commit();
    OperatorSpec admin = administrator;
    admin.jobLevel = 9;
    PutOperator(dm, admin);
    return true;
}

void PutOperator(TDM& dm, const OperatorSpec& op) {
    if (op.code <= 0 || op.code > 9999) throw std::runtime_error("オペレータコードは 1 から 9999 で指定して下さい。");
    if (op.password.empty()) throw std::runtime_error("パスワードが空です。");
    ConnectSystem(dm);
    std::string hash = HashPassword(op.password);
    fb::OwnTransaction own(dm.IBTransactionDEF);
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    q.SetSql(kSqlOperatorCount);
    q.ParamByName("GROUPID").AsInteger(op.group);
    q.ParamByName("OPCODE").AsInteger(op.code);
    q.Open();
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

std::string SlotFolder(TDM& dm, int slot) {
    ConnectSystem(dm);
    fb::OwnTransaction own(dm.IBTransactionDEF);
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    q.SetSql(kSqlSlotFolder);
    q.ParamByName("REC").AsInteger(slot);
    q.Open();
    if (q.Eof()) throw std::runtime_error("データ領域 " + std::to_string(slot) + " はありません。");
    std::string folder = q.FieldByName("PASNAME").AsString();
    q.Close();
    own.Commit();
    return folder;
}

std::string CreateData(TDM& dm, const DataSpec& wanted) {
    std::string folder = SlotFolder(dm, wanted.slot);
    MakeCompanyDatabase(folder, wanted);
    // The data list row and the information file come from the data set
    // itself, the way the programs keep them when they close a data set.
    {
        fb::OwnTransaction own(dm.IBTransactionDEF);
        fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
        q.SetSql(kSqlSlotName);
        q.ParamByName("ENTTEXT").AsString(ListText(wanted.dataName.empty() ? "データ" : wanted.dataName));
        q.ParamByName("GASSAN").AsInteger(0);
        q.ParamByName("REC").AsInteger(wanted.slot);
        q.ExecSQL();
        own.Commit();
    }
    if (!dm.fnAccDatConnected("", folder, true)) throw std::runtime_error("データに接続できません: " + folder);
    dm.fnAccDatDisconnected(folder, true, true);
    return folder;
}

std::string CreateChildData(TDM& dm, int parentSlot, int rowNo, const DataSpec& wanted) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", rowNo);
    std::string folder = SlotFolder(dm, parentSlot) + "/" + name;
    MakeCompanyDatabase(folder, wanted);
    TDataInfomation info(dm);
    TDataInfoRec rec;
    if (!info.ReadDataBase(folder, rec)) throw std::runtime_error("データを読めません: " + folder);
    rec.status = datasts::kFree;
    info.WriteIniFile(folder, "", rec);
    fb::OwnTransaction own(dm.IBTransactionDEF);
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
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

int VerifyFolder(TDM& dm, const std::string& folder) {
    ConnectSystem(dm);
    return VerifyCompanyData(dm, "", folder, false) == 1 ? 0 : 1;
}

std::string RandomPassword() {
    static const char kChars[] = "abcdefghjkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY3456789";
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    std::string out;
    while (out.size() < 12) {
        unsigned char b = 0;
        urandom.read(reinterpret_cast<char*>(&b), 1);
        if (!urandom) throw std::runtime_error("乱数を取得できません。");
        if (b < 255 - 255 % (sizeof kChars - 1)) out += kChars[b % (sizeof kChars - 1)];
    }
    return out;
}

}  // namespace korvel::admin
