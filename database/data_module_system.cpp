// The data module's operations on the system database, the server's files
// and whole data sets.
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "common/gengo.h"
#include "platform/ini_file.h"
#include "database/data_folder.h"
#include "database/data_module.h"
#include "database/file_routines.h"
#include "database/firebird/service.h"

namespace fs = std::filesystem;

namespace korvel {
namespace {

// Each of these messages is the text handed to reporter_ when its operation fails; the SYSDEF pair
// is shared by the read and write paths of the operator settings and of SYSTEMINI.
const char* const kMsgGetSysDef = "システム情報の取得に失敗しました。\rアプリケーションを終了します。";
const char* const kMsgPutSysDef = "システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。";
const char* const kMsgGetSysReg = "システム共通変数の取得に失敗しました。";
const char* const kMsgPutSysReg = "システム共通変数の保存に失敗しました。";
const char* const kMsgDeleteLogon = "ログイン情報の削除に失敗しました。";
const char* const kMsgOpeDefSisetu = "通常使用するデータ（本・支店）の取得に失敗しました。";
const char* const kMsgInConnection = "データベースの使用情報の取得に失敗しました。";
const char* const kMsgDrop = "ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。";
const char* const kMsgLongToShort = "サーバーからのファイル名の変換(LongToShort)に失敗しました。";

// Named parameters such as :OPCODE are filled through ParamByName before each Open or ExecSQL.
// This one reads the one SYSDEF row of an operator code.
const char* const kSqlSysDefGet = "SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE";
// SankakuPlus is fixed to 1 in the text; every other listed column comes from a parameter, and
// columns not listed are left to the table.
const char* const kSqlSysDefInsert =
    "INSERT INTO SYSDEF(OPCODE,SankakuPlus,ColHeaderColor,ColHeaderGradColor1,ColHeaderGradColor2,\n"
    "ClientColor,ClientColor1,ClientColor2,TotalColor,ActiveColor,NetColor1,NetColor2,PLineColor1,PLineColor2,"
    "DICSWITCH,DicTekAuto,DicTorAuto)\n"
    "VALUES(:OPCODE,1,:ColHeaderColor,:ColHeaderGradColor1,:ColHeaderGradColor2,\n"
    ":ClientColor,:ClientColor1,:ClientColor2,:TotalColor,:ActiveColor,:NetColor1,:NetColor2,:PLineColor1,"
    ":PLineColor2,:DICSWITCH,:DicTekAuto,:DicTorAuto)";
// GetSysIni reads every row this returns, so a second row with the same REC is seen and not
// silently taken.
const char* const kSqlSysIniGet = "SELECT RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI\nWHERE REC=:REC";
// SetSysIni uses this count to choose between kSqlSysIniInsert (count 0) and kSqlSysIniUpdate.
const char* const kSqlSysIniCount = "SELECT COUNT(REC) AS RECCNT FROM SYSTEMINI\nWHERE REC=:REC";
const char* const kSqlSysIniInsert =
    "INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR)\n"
    "VALUES(:REC,:RESERVE1,:RESERVE2,:RESERVE3,:RESERVE4,:RESERVE5,:SSTR)";
// Limited to the row: without the condition every row would be overwritten.
const char* const kSqlSysIniUpdate =
    "UPDATE SYSTEMINI SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,RESERVE3=:RESERVE3,RESERVE4=:RESERVE4,"
    "RESERVE5=:RESERVE5,SSTR=:SSTR\nWHERE REC=:REC";
// SYSREG is keyed by operator or group code plus setting name. funcGetSysReg inserts a missing row
// with its default; funcPutSysReg only runs kSqlSysRegUpdate.
const char* const kSqlSysRegGet = "SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE ";
const char* const kSqlSysRegInsert = "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )";
const char* const kSqlSysRegUpdate = "UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE ";
// Removes every logon row for one code; DeleteLogonInfo picks that code from the launch mode.
const char* const kSqlDeleteLogon = "DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE";
const char* const kSqlGengoCount = "SELECT COUNT(*) AS RECCNT FROM GENGO";
// Rows come newest-offset first, and LoadGengoTable keeps them in that order.
const char* const kSqlGengo = "SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO\nORDER BY YEAROFFSET DESC";
// The path as written: the engine's UPPER fails on ①, ㈱ and 髙 in any row.
const char* const kSqlDataListRec = "SELECT REC FROM DATALIST\nWHERE (GROUPID=:GROUPID) AND (PASNAME=:PASNAME)";
// Both the insert and the update set the five line colours and two net colours to -1, so saving a
// style always rewrites those columns along with SSTR.
const char* const kSqlStyleGet = "SELECT SSTR FROM STYLECOLOR\nWHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME";
const char* const kSqlStyleCount = "SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR\nWHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME";
const char* const kSqlStyleInsert =
    "INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,LINECOLOR4,LINECOLOR5,NETCOLOR1,"
    "NETCOLOR2,SSTR)\nVALUES(:OPCODE,:STYLENAME,-1,-1,-1,-1,-1,-1,-1,:SSTR)";
const char* const kSqlStyleUpdate =
    "UPDATE STYLECOLOR SET LINECOLOR1=-1,LINECOLOR2=-1,LINECOLOR3=-1,LINECOLOR4=-1,LINECOLOR5=-1,NETCOLOR1=-1,"
    "NETCOLOR2=-1,SSTR=:SSTR\nWHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME";
// Both server procedures answer with a WBOOL column; ServerFileOperation treats only the value 1
// as success.
const char* const kSqlFileOperation = "SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)";
const char* const kSqlDirectoryTest = "SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)";
const char* const kSqlLongToShort = "SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)";
// The inner join only yields a row when the operator also has an OPLICENSE entry.
const char* const kSqlOpeDefSisetu =
    "SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD\nINNER JOIN OPLICENSE OL ON (OD.OPCODE=OL.OPCODE)\n"
    "WHERE OD.OPCODE=:OPCODE";
// Counts attachments other than the one running the query, with MON$SYSTEM_FLAG=0 leaving out the
// engine's own attachments.
const char* const kSqlAttachments =
    "SELECT COUNT(*) AS RECCNT FROM MON$ATTACHMENTS\n"
    "WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION AND MON$SYSTEM_FLAG=0";


// Turns a flag into the "1"/"0" text form used for SYSREG defaults.
std::string Flag(bool b) { return b ? "1" : "0"; }

}  // namespace

// ---- query factory and timers ----------------------------------------------

std::unique_ptr<fb::Query> TDM::CreateQuery(const std::string& databaseKey, bool snapshot) {
    // The key "ACCDEF" selects the system database and its transaction; any other key selects the
    // data database, with snapshot choosing IBTransactionDATSS. If construction throws, the caller
    // gets nullptr instead of an exception.
    try {
        if (databaseKey == "ACCDEF") return std::make_unique<fb::Query>(IBDatabaseDEF, IBTransactionDEF);
        return std::make_unique<fb::Query>(IBDatabaseDAT, snapshot ? IBTransactionDATSS : IBTransactionDAT);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Tag holds the window to close, and 0 means nothing is pending. Clearing it before the callback
// means a later tick cannot close the same window twice.
void TDM::TimerFormCloseTimer() {
    if (TimerFormClose.Tag == 0) return;
    long long window = TimerFormClose.Tag;
    TimerFormClose.Tag = 0;
    if (CloseWindow) CloseWindow(window);
}

// The pending request is copied before being cleared, so the callback can queue a new one without
// it being wiped on return.
void TDM::TimerSyoriKidouTimer() {
    std::string name = PendingProcessName;
    int arg = PendingProcessInt;
    std::string params = PendingProcessParams;
    PendingProcessName.clear();
    PendingProcessInt = 0;
    if (StartNamedProcess) StartNamedProcess(name, arg, params);
}

// ---- SYSREG ----------------------------------------------------------------

std::optional<RegValue> TDM::funcGetSysReg(int code, const std::string& setting, const std::string& type,
                                           const std::string& def) {
    // One transaction covers the read and, when no row exists, the insert of def with its type. A
    // first read therefore both creates the row and returns def decoded. Any failure is reported
    // and yields nullopt.
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        QueryDef.SetSql(kSqlSysRegGet);
        QueryDef.ParamByName("OPCODE").AsInteger(code);
        QueryDef.ParamByName("SCODE").AsString(setting);
        QueryDef.Open();
        std::string text;
        if (!QueryDef.Eof()) {
            text = QueryDef.FieldByName("STEXT").AsString();
            QueryDef.Close();
        } else {
            QueryDef.Close();
            text = def;
            QueryDef.SetSql(kSqlSysRegInsert);
            QueryDef.ParamByName("OPCODE").AsInteger(code);
            QueryDef.ParamByName("SCODE").AsString(setting);
            QueryDef.ParamByName("STYPE").AsString(type);
            QueryDef.ParamByName("STEXT").AsString(def);
            QueryDef.ExecSQL();
        }
        own.Commit();
        return DecodeRegValue(type, text, true);
    } catch (const fb::DatabaseError& e) {
        QueryDef.CloseQuietly();
        reporter_.Report(e, "TDM.funcGetSysReg", kMsgGetSysReg, true);
    } catch (const std::exception& e) {
        QueryDef.CloseQuietly();
        reporter_.ShowFailure(e, kMsgGetSysReg);
    }
    return std::nullopt;
}

// Uses the logged-in operator's code as the SYSREG code.
std::optional<RegValue> TDM::funcGetSysReg(const std::string& setting, const std::string& type, const std::string& def) {
    return funcGetSysReg(Env().loginCode, setting, type, def);
}

// If EncodeRegValue does not know the type, STEXT is written as NULL. The statement is an UPDATE
// only, so it changes a row only when one exists for this code and setting; it still returns true
// when no row matched.
bool TDM::funcPutSysReg(int code, const std::string& setting, const std::string& type, const RegValue& value) {
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        std::string text;
        bool known = EncodeRegValue(type, value, text);
        QueryDef.SetSql(kSqlSysRegUpdate);
        if (known)
            QueryDef.ParamByName("STEXT").AsString(text);
        else
            QueryDef.ParamByName("STEXT").Clear();
        QueryDef.ParamByName("OPCODE").AsInteger(code);
        QueryDef.ParamByName("SCODE").AsString(setting);
        QueryDef.ExecSQL();
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.funcPutSysReg", kMsgPutSysReg, true);
    } catch (const std::exception& e) {
        reporter_.ShowFailure(e, kMsgPutSysReg);
    }
    return false;
}

// Uses the logged-in operator's code, matching the one-code overload of funcGetSysReg.
bool TDM::funcPutSysReg(const std::string& setting, const std::string& type, const RegValue& value) {
    return funcPutSysReg(Env().loginCode, setting, type, value);
}

// ---- SYSTEMINI ---------------------------------------------------------------

bool TDM::GetSysIni(int rec, SysIniRow& row) {
    // Whether the caller already had IBTransactionDEF running is taken before OwnTransaction is
    // built. In that case errors are rethrown so the caller's handlers run; otherwise they are
    // reported here and false is returned.
    const bool callerActive = IBTransactionDEF.InTransaction();
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        IBSQLDEF.SetSql(kSqlSysIniGet);
        IBSQLDEF.ParamByName("REC").AsInteger(rec);
        IBSQLDEF.Open();
        int rows = 0;
        SysIniRow found;
        for (; !IBSQLDEF.Eof(); IBSQLDEF.Next()) {
            // Every row is counted, but only the first is read into found. For REC 10 with no row,
            // rows is 0, row keeps the caller's values and the result is still true.
            if (++rows > 1) continue;
            for (int i = 0; i < 5; ++i)
                found.reserve[i] = IBSQLDEF.FieldByName("RESERVE" + std::to_string(i + 1)).AsInt64();
            found.sstr = IBSQLDEF.FieldByName("SSTR").AsString();
        }
        IBSQLDEF.Close();
        // Two rows for one number cannot tell which is meant: neither is taken.
        if (rows == 1) row = found;
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        IBSQLDEF.CloseQuietly();
        // Rethrowing leaves the message and rollback to the caller that owns the running
        // transaction.
        if (callerActive) throw;
        reporter_.Report(e, "TDM.GetSysIni", kMsgGetSysDef, true);
    } catch (const std::exception& e) {
        IBSQLDEF.CloseQuietly();
        if (callerActive) throw;
        reporter_.ShowFailure(e, kMsgGetSysDef);
    }
    return false;
}

// Counts the rows for rec, then inserts when there are none and updates otherwise, all in one
// transaction, so a first save creates the row.
bool TDM::SetSysIni(int rec, const SysIniRow& row) {
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        IBSQLDEF.SetSql(kSqlSysIniCount);
        IBSQLDEF.ParamByName("REC").AsInteger(rec);
        IBSQLDEF.Open();
        long long count = IBSQLDEF.FieldByName("RECCNT").AsInt64();
        IBSQLDEF.Close();
        IBSQLDEF.SetSql(count == 0 ? kSqlSysIniInsert : kSqlSysIniUpdate);
        IBSQLDEF.ParamByName("REC").AsInteger(rec);
        // The five reserve values go to RESERVE1..RESERVE5 in order, as integers.
        for (int i = 0; i < 5; ++i) IBSQLDEF.ParamByName("RESERVE" + std::to_string(i + 1)).AsInteger(row.reserve[i]);
        IBSQLDEF.ParamByName("SSTR").AsString(row.sstr);
        IBSQLDEF.ExecSQL();
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        IBSQLDEF.CloseQuietly();
        reporter_.Report(e, "TDM.SetSysIni", kMsgPutSysDef, true);
    } catch (const std::exception& e) {
        IBSQLDEF.CloseQuietly();
        reporter_.ShowFailure(e, kMsgPutSysDef);
    }
    return false;
}

// ---- operator settings -----------------------------------------------------

bool TDM::fnGetSysDef() {
    // Reads the operator's SYSDEF row, creating it with defaults if it is missing. It then loads
    // SYSTEMINI records 10 and 20 and the operator's SYSREG settings into a new TOperatorSettings,
    // all inside one system-database transaction. Operator is replaced only after the commit, so a
    // failure leaves the previous settings in place, rolls back and returns false.
    TEnvironment& env = Env();
    // Any non-zero oemVariant switches many defaults below to the OEM set.
    const bool oem = env.oemVariant != 0;
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        IBQSysDefGet.SetSql(kSqlSysDefGet);
        IBQSysDefGet.ParamByName("OPCODE").AsInteger(env.loginCode);
        IBQSysDefGet.Open();
        // No row for this operator yet: insert one with defaults, then read it back in the same
        // transaction.
        if (IBQSysDefGet.Eof()) {
            IBQSysDefGet.Close();
            IBQSysDefPut.SetSql(kSqlSysDefInsert);
            // Binds one integer parameter of the insert by name.
            auto p = [&](const char* n, long long v) { IBQSysDefPut.ParamByName(n).AsInteger(v); };
            p("OPCODE", env.loginCode);
            p("ColHeaderColor", 14408667);
            p("ColHeaderGradColor1", 16777215);
            p("ColHeaderGradColor2", 14408667);
            p("ClientColor", 16777215);
            p("ClientColor1", 16777215);
            // Where a value depends on oem, the first branch is the OEM default and the second the
            // standard one.
            p("ClientColor2", oem ? 15925230 : 14807295);
            p("TotalColor", oem ? 14090184 : 9357311);
            p("ActiveColor", oem ? 32768 : 2386943);
            p("NetColor1", 14155735);
            p("NetColor2", 14155735);
            p("PLineColor1", 30976);
            p("PLineColor2", 30976);
            p("DICSWITCH", oem ? 2 : 0);
            p("DicTekAuto", oem ? 2 : 1);
            p("DicTorAuto", oem ? 0 : 1);
            IBQSysDefPut.ExecSQL();
            // The OEM variant also stores its register defaults under the operator's code right
            // after creating the SYSDEF row.
            if (oem) {
                const std::pair<const char*, int> oemDefaults[] = {
                    {"次項目移動区分", 1},       {"科目コード桁数", 0},     {"補助コード桁数", 0},
                    {"部門コード桁数", 1},       {"仕訳日付フォーカス", 1}, {"元帳最終行残高出力区", 1},
                    {"試算表集計出力区分", 1},   {"元帳１行出力区分", 0},   {"元帳付箋マーク出力区", 0},
                    {"連想辞書抽出条件区分", 1}};
                for (const auto& [name, v] : oemDefaults) funcPutSysReg(name, regtype::kInteger, static_cast<long long>(v));
            }
            // Reopens the same select, now finding the row just inserted because the insert ran in
            // this transaction.
            IBQSysDefGet.Open();
        }
        TOperatorSettings s;
        if (!IBQSysDefGet.Eof()) {
            // Every column is copied by name, as text when IsSysDefTextColumn says so and
            // otherwise as a 64-bit number, so columns need no listing here.
            for (int i = 0; i < IBQSysDefGet.FieldCount(); ++i) {
                fb::Field f = IBQSysDefGet.FieldAt(i);
                if (IsSysDefTextColumn(f.Name()))
                    s.texts[f.Name()] = f.AsString();
                else
                    s.numbers[f.Name()] = f.AsInt64();
            }
        }
        IBQSysDefGet.Close();
        // Replaces a stored 0 with the given value; a column missing from the row stays missing.
        auto fix = [&](const char* col, long long replacement) {
            auto it = s.numbers.find(col);
            if (it != s.numbers.end() && it->second == 0) it->second = replacement;
        };
        fix("ColHeaderGradColor1", 16777215);
        fix("ColHeaderGradColor2", 12303291);
        env.selectedDataFolder = s.Text("DataDir");
        long long r2 = s.Number("Reserve2"), r4 = s.Number("Reserve4");
        // Unpacks Reserve2 bits 1 and 2 and the listed Reserve4 bits into the reserve2 and
        // reserve4 maps. fnPutSysDef packs the same bits back.
        for (int n = 1; n <= 2; ++n) s.reserve2[n] = TestFlagBit(r2, n);
        for (int n : {1, 2, 3, 4, 7, 8, 9, 10, 11}) s.reserve4[n] = TestFlagBit(r4, n);
        // Reserve4 bits 5 and 6 form one three-way setting, and bit 5 wins. Bit 5 alone gives 1,
        // bit 6 alone gives 2, both give 1, and neither gives 0.
        s.reserve4ThreeWay = TestFlagBit(r4, 5) ? 1 : TestFlagBit(r4, 6) ? 2 : 0;

        SysIniRow office;
        // A false result turns into an exception, so the handlers below roll back and Operator
        // stays untouched.
        if (!GetSysIni(10, office)) throw std::runtime_error(kMsgGetSysDef);
        // Record 10 carries the office name, address and telephone as NAME, JYUSHO and TEL keys
        // inside SSTR, plus three reserve numbers.
        s.officeName = KeyValueOf(office.sstr, "NAME");
        s.officeAddress = KeyValueOf(office.sstr, "JYUSHO");
        s.officeTel = KeyValueOf(office.sstr, "TEL");
        for (int i = 0; i < 3; ++i) s.officeReserve[i] = office.reserve[i];
        SysIniRow all;
        if (!GetSysIni(20, all)) throw std::runtime_error(kMsgGetSysDef);
        // oemVariant 2 always allows all data; otherwise the first reserve of record 20 decides.
        env.allDataFlag = env.oemVariant == 2 ? 1 : static_cast<int>(all.reserve[0]);

        // A setting that cannot be read has been reported by funcGetSysReg
        // and stays unset (its default where one is needed); start-up goes on.
        auto get = [&](int code, const std::string& name, const char* type, const std::string& def) {
            auto v = funcGetSysReg(code, name, type, def);
            if (v) s.sysreg[name] = *v;
            return v;
        };
        // me is the login code used for the per-operator settings. The data check further down is
        // read under the group code groupId * 10000 + 9999 (group 3 gives 39999), and
        // dataCheckSetting_ changes only when that read succeeds.
        const int me = env.loginCode;
        // Only the OEM variant reads these settings here. The standard variant's ledger last-line
        // default comes from Reserve4 bit 7 through Flag, so a set bit gives "1".
        if (oem)
            for (const auto& [name, def] :
                 std::vector<std::pair<const char*, const char*>>{{"次項目移動区分", "1"},
                                                                  {"科目コード桁数", "0"},
                                                                  {"補助コード桁数", "0"},
                                                                  {"部門コード桁数", "1"},
                                                                  {"仕訳日付フォーカス", "1"},
                                                                  {"元帳１行出力区分", "0"},
                                                                  {"元帳付箋マーク出力区", "0"},
                                                                  {"連想辞書抽出条件区分", "1"}})
                get(me, name, regtype::kInteger, def);
        get(me, "元帳最終行残高出力区", regtype::kInteger, oem ? "1" : Flag(s.reserve4[7]));
        get(me, "試算表集計出力区分", regtype::kInteger, oem ? "1" : "0");
        get(me, "元帳タイトル出力区分", regtype::kInteger, oem ? "1" : "0");
        get(me, "試算表ＢＳ改ページ区", regtype::kInteger, oem ? "0" : "1");
        get(me, "試算表タイトル出力区", regtype::kInteger, oem ? "1" : "0");
        get(me, "試算表期間出力区分", regtype::kInteger, oem ? "1" : "0");
        // Report titles are stored as text settings; a missing one is created with the title shown
        // as its default.
        const std::pair<const char*, const char*> titles[] = {
            {"試算表タイトル", "試　算　表"},           {"２期試算表タイトル", "２期比較試算表"},
            {"全科目ＢＳタイトル", "資産・負債・純資産"}, {"全科目資産タイトル", "資産の部"},
            {"全科目負債タイトル", "負債・純資産の部"},   {"全科目ＰＬタイトル", "損益"},
            {"定形A4資産タイトル", "資産の部"},           {"定形A4負債タイトル", "負債・純資産の部"},
            {"定形A4ＰＬタイトル", "損益"},               {"定形A4販売費タイトル", "販売費・一般管理費"},
            {"定形A3ＢＳタイトル", "資産・負債・純資産"}, {"定形A3ＰＬタイトル", "損益"}};
        for (const auto& [name, def] : titles) get(me, name, regtype::kText, def);
        // One value per group: the data check applies to every operator of it.
        if (auto check = get(env.groupId * 10000 + 9999, "データ破損チェック区", regtype::kInteger, "1"))
            dataCheckSetting_ = static_cast<int>(RegInt(*check));
        get(me, "サーバのデータの場所", regtype::kInteger, "0");
        // Each of these defaults to "0" when the operator has no row yet.
        for (const char* name : {"摘要項目の編集モード", "摘要項目の入力区分", "取引先項目の入力区分", "裏面の罫線印刷区分"})
            get(me, name, regtype::kInteger, "0");
        get(me, "消費税コード印刷区分", regtype::kInteger, "1");
        // The standard variant uses 1 in memory whatever is stored; fnPutSysDef later writes that
        // 1 back.
        if (!oem) s.sysreg["消費税コード印刷区分"] = 1LL;
        for (const char* name : {"決算書手形相殺区分", "決算書販売費組入区分", "試算表行数調整区分", "連想辞書コード入力区",
                                 "連想辞書リスト並び順"})
            get(me, name, regtype::kInteger, "0");
        // For the OEM variant, the value already read in the loop above becomes the default; for
        // the standard variant nothing has been read yet, so the default is "0".
        auto fusen = s.sysreg.find("元帳付箋マーク出力区");
        get(me, "元帳付箋マーク出力区", regtype::kInteger,
            fusen != s.sysreg.end() ? std::to_string(RegInt(fusen->second)) : "0");
        own.Commit();
        Operator = std::move(s);
        return true;
    } catch (const fb::DatabaseError& e) {
        IBQSysDefGet.CloseQuietly();
        IBTransactionDEF.RollbackQuietly();
        reporter_.Report(e, "TDM.fnGetSysDef", kMsgGetSysDef, true);
    } catch (const std::exception& e) {
        IBQSysDefGet.CloseQuietly();
        IBTransactionDEF.RollbackQuietly();
        reporter_.ShowFailure(e, kMsgGetSysDef);
    }
    return false;
}

// Packs the in-memory settings back into SYSDEF, then writes each SYSREG setting separately. The
// packing changes Operator before the database is touched, so those changes stay in memory even
// when the write fails. A SYSDEF failure returns false before any SYSREG write.
bool TDM::fnPutSysDef() {
    TOperatorSettings& s = Operator;
    s.texts["DataDir"] = Env().selectedDataFolder;
    long long r2 = 0, r4 = 0;
    // Rebuilds Reserve2 and Reserve4 from zero, so bits that fnGetSysDef did not unpack are not
    // kept.
    for (int n = 1; n <= 2; ++n)
        if (s.reserve2[n]) r2 = SetFlagBit(r2, n);
    for (int n : {1, 2, 3, 4, 7, 8, 9, 10, 11})
        if (s.reserve4[n]) r4 = SetFlagBit(r4, n);
    // The inverse of the three-way read: 1 sets bit 5, 2 sets bit 6, and 0 leaves both clear.
    if (s.reserve4ThreeWay == 1) r4 = SetFlagBit(r4, 5);
    if (s.reserve4ThreeWay == 2) r4 = SetFlagBit(r4, 6);
    s.numbers["Reserve2"] = r2;
    s.numbers["Reserve4"] = r4;
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        // The statement is built from SysDefColumns, so the column list lives in one place. For
        // columns A and B the result is "UPDATE SYSDEF SET A=:A,B=:B\nWHERE OPCODE=:OPCODE".
        std::string sql = "UPDATE SYSDEF SET ";
        bool first = true;
        for (const auto& c : SysDefColumns()) {
            sql += (first ? "" : ",") + c + "=:" + c;
            first = false;
        }
        sql += "\nWHERE OPCODE=:OPCODE";
        IBQSysDefPut.SetSql(sql);
        for (const auto& c : SysDefColumns()) {
            if (IsSysDefTextColumn(c))
                IBQSysDefPut.ParamByName(c).AsString(s.Text(c));
            else
                IBQSysDefPut.ParamByName(c).AsInteger(s.Number(c));
        }
        IBQSysDefPut.ParamByName("OPCODE").AsInteger(Env().loginCode);
        IBQSysDefPut.ExecSQL();
        own.Commit();
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.fnPutSysDef", kMsgPutSysDef, true);
        return false;
    } catch (const std::exception& e) {
        reporter_.ShowFailure(e, kMsgPutSysDef);
        return false;
    }
    bool ok = true;
    for (const auto& [name, value] : s.sysreg) {
        if (name == "データ破損チェック区") continue;  // a group value, not the operator's
        // The stored variant decides the type: a string is written as text, anything else as an
        // integer.
        const char* type = std::holds_alternative<std::string>(value) ? regtype::kText : regtype::kInteger;
        // funcPutSysReg runs before the && test, so every setting is attempted even after one
        // fails; ok only records that some write failed.
        ok = funcPutSysReg(name, type, value) && ok;
    }
    return ok;
}

// ---- logon, eras, data list, styles ------------------------------------------

void TDM::DeleteLogonInfo() {
    // The logon row is keyed by the login code, except in launch modes 1 and 2 (groupId * 10000 +
    // 1) and mode 3 (groupId * 10000 + 2). For group 5 in mode 3 the code is 50002. Failures are
    // reported and not passed on.
    const TEnvironment& env = Env();
    int code = env.loginCode;
    if (env.launchMode == 1 || env.launchMode == 2) code = env.groupId * 10000 + 1;
    if (env.launchMode == 3) code = env.groupId * 10000 + 2;
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        QueryDef.SetSql(kSqlDeleteLogon);
        QueryDef.ParamByName("OPCODE").AsInteger(code);
        QueryDef.ExecSQL();
        own.Commit();
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.DeleteLogonInfo", kMsgDeleteLogon, true);
    } catch (const std::exception& e) {
        reporter_.ShowFailure(e, kMsgDeleteLogon);
    }
}

// Builds the era table from GENGO and always hands a table to SetGengoTable. An empty GENGO or any
// failure passes an empty table.
void TDM::LoadGengoTable() {
    TGengoArray table;
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        IBSQLDEF.SetSql(kSqlGengoCount);
        IBSQLDEF.Open();
        long long count = IBSQLDEF.FieldByName("RECCNT").AsInt64();
        IBSQLDEF.Close();
        // The rows are read only when the count is positive.
        if (count > 0) {
            IBSQLDEF.SetSql(kSqlGengo);
            for (IBSQLDEF.Open(); !IBSQLDEF.Eof(); IBSQLDEF.Next()) {
                TGengoRec g;
                g.name = IBSQLDEF.FieldByName("GNAME").AsString();
                g.sign = IBSQLDEF.FieldByName("GSIGN").AsString();
                g.start = IBSQLDEF.FieldByName("STARTDATE").AsDateTime();
                // The start year is derived from the start date instead of being read from the
                // table.
                g.startYear = DecodeDate(g.start).year;
                table.push_back(g);
            }
            IBSQLDEF.Close();
        }
        own.Commit();
    } catch (const std::exception&) {
        // The era table is a convenience: without it the built-in one serves.
        IBSQLDEF.CloseQuietly();
        // Rows read before the failure are dropped so that only a complete table is used.
        table.clear();
    }
    SetGengoTable(std::move(table));
}

// Both outputs start at 0 and stay 0 when nothing matches. Connection mode 0 works out the place
// from the folder path alone; any other mode looks the folder up in DATALIST. The database path
// has no handler, so its errors reach the caller.
void TDM::GetDataListRec(const std::string& folder, int& rec, int& rowNo) {
    rec = 0;
    rowNo = 0;
    if (Env().connectionMode == 0) {
        // A slot folder or a consolidation child of the data root folder; a
        // folder further down is neither.
        const TDataFolderPlace place = SplitDataFolder(folder);
        // Example: a slot folder directly under the root has an empty rest and gives its slot
        // number; a consolidation child gives its slot plus child number > 0.
        if (place.rest.empty() || place.child > 0) {
            rec = place.slot;
            rowNo = place.child;
        }
        return;
    }
    fb::OwnTransaction own(IBTransactionDEF);
    IBSQLDEF.SetSql(kSqlDataListRec);
    IBSQLDEF.ParamByName("GROUPID").AsInteger(Env().groupId);
    IBSQLDEF.ParamByName("PASNAME").AsString(folder);
    // With several matching rows the last REC read is kept.
    for (IBSQLDEF.Open(); !IBSQLDEF.Eof(); IBSQLDEF.Next()) rec = IBSQLDEF.FieldByName("REC").AsInteger();
    IBSQLDEF.Close();
    own.Commit();
}

// Returns the last SSTR read for the operator and style, or an empty string when there is none or
// any error occurs; errors are not reported.
std::string TDM::GetStyleText(int loginCode, const std::string& styleName) {
    std::string text;
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        IBSQLDEF.SetSql(kSqlStyleGet);
        IBSQLDEF.ParamByName("OPCODE").AsInteger(loginCode);
        IBSQLDEF.ParamByName("STYLENAME").AsString(styleName);
        for (IBSQLDEF.Open(); !IBSQLDEF.Eof(); IBSQLDEF.Next()) text = IBSQLDEF.FieldByName("SSTR").AsString();
        IBSQLDEF.Close();
        own.Commit();
    } catch (const std::exception&) {
        IBSQLDEF.CloseQuietly();
    }
    return text;
}

// Inserts or updates the style row in one transaction. It has no handler, so a database error
// reaches the caller, and true is the only value it returns.
bool TDM::PutStyleText(int loginCode, const std::string& styleName, const std::string& text) {
    fb::OwnTransaction own(IBTransactionDEF);
    IBSQLDEF.SetSql(kSqlStyleCount);
    IBSQLDEF.ParamByName("OPCODE").AsInteger(loginCode);
    IBSQLDEF.ParamByName("STYLENAME").AsString(styleName);
    IBSQLDEF.Open();
    long long count = IBSQLDEF.FieldByName("RECCNT").AsInt64();
    IBSQLDEF.Close();
    // A count of 0 means insert; any other count updates every matching row.
    IBSQLDEF.SetSql(count == 0 ? kSqlStyleInsert : kSqlStyleUpdate);
    IBSQLDEF.ParamByName("OPCODE").AsInteger(loginCode);
    IBSQLDEF.ParamByName("STYLENAME").AsString(styleName);
    IBSQLDEF.ParamByName("SSTR").AsString(text);
    IBSQLDEF.ExecSQL();
    own.Commit();
    return true;
}

// ---- server files ---------------------------------------------------------

bool TDM::ServerFileOperation(const std::string& mode, const std::string& path1, const std::string& path2) {
    const std::string m = UpperAscii(mode);
    // The mode name is checked without regard to case, but the text sent to the server is mode as
    // given. Any other mode returns false without a query.
    const bool file = m == "FEXIST" || m == "FCOPY" || m == "FDEL";
    const bool dir = m == "DEXIST" || m == "MKDIR" || m == "RMDIR";
    if (!file && !dir) return false;
    // A path that is empty after trimming returns false without asking the server; FCOPY also
    // needs a target.
    if (TrimAscii(path1).empty() || (m == "FCOPY" && TrimAscii(path2).empty())) return false;
    try {
        fb::OwnTransaction own(IBTransactionDEF);
        IBSQLDEF.SetSql(file ? kSqlFileOperation : kSqlDirectoryTest);
        // File modes go to FILEOPERATION with two paths; directory modes go to DIRECTORYTEST,
        // which takes no second path.
        IBSQLDEF.ParamByName("MODE").AsString(mode);
        IBSQLDEF.ParamByName("FILEPATH1").AsString(path1);
        if (file) IBSQLDEF.ParamByName("FILEPATH2").AsString(path2);
        IBSQLDEF.Open();
        // Success needs both a result row and WBOOL equal to 1.
        bool ok = !IBSQLDEF.Eof() && IBSQLDEF.FieldByName("WBOOL").AsInteger() == 1;
        IBSQLDEF.Close();
        own.Commit();
        return ok;
    } catch (const fb::DatabaseError& e) {
        IBSQLDEF.CloseQuietly();
        reporter_.Report(e, "TDM.ServerFileOperation", "サーバーへのファイル操作(" + mode + ")に失敗しました。", true);
    } catch (const std::exception& e) {
        IBSQLDEF.CloseQuietly();
        reporter_.ShowFailure(e, "サーバーへのファイル操作(" + mode + ")に失敗しました。");
    }
    return false;
}

// Asks the server for the short form of path and falls back to path itself when the system
// database cannot be connected, when there is no result row, or after a reported failure.
std::string TDM::ServerLongToShortFileName(const std::string& path) {
    try {
        if (!IBDatabaseDEF.Connected() && !fnAccDefConnected("", 1)) return path;
        fb::OwnTransaction own(IBTransactionDEF);
        IBSQLDEF.SetSql(kSqlLongToShort);
        IBSQLDEF.ParamByName("LONGNAME").AsString(path);
        IBSQLDEF.Open();
        std::string shortName = IBSQLDEF.Eof() ? path : IBSQLDEF.FieldByName("SHORTNAME").AsString();
        IBSQLDEF.Close();
        own.Commit();
        return shortName;
    } catch (const fb::DatabaseError& e) {
        IBSQLDEF.CloseQuietly();
        reporter_.Report(e, "TDM.ServerLongToShortFileName", kMsgLongToShort, true);
    } catch (const std::exception& e) {
        IBSQLDEF.CloseQuietly();
        reporter_.ShowFailure(e, kMsgLongToShort);
    }
    return path;
}

// Location 0 is the local file system, 1 and 2 go to the server through ServerFileOperation, and
// any other location fails. The same split holds for each method down to ShortPathAt.
bool TDM::DirectoryExistsAt(int location, const std::string& path) {
    if (location == 0) return fs::is_directory(path);
    return (location == 1 || location == 2) && ServerFileOperation("DExist", path, "");
}

bool TDM::MakeDirectoryAt(int location, const std::string& path) {
    if (location == 0) return MakeFolder(path);
    return (location == 1 || location == 2) && ServerFileOperation("MkDir", path, "");
}

bool TDM::RemoveDirectoryAt(int location, const std::string& path, bool toTrash) {
    if (location == 0) return DeletePath(path, toTrash, false, messenger_);
    return (location == 1 || location == 2) && ServerFileOperation("RmDir", path, "");
}

bool TDM::FileExistsAt(int location, const std::string& path) {
    if (location == 0) return fs::is_regular_file(path);
    return (location == 1 || location == 2) && ServerFileOperation("FExist", path, "");
}

bool TDM::DeleteFileAt(int location, const std::string& path, bool toTrash) {
    if (location == 0) return DeletePath(path, toTrash, false, messenger_);
    return (location == 1 || location == 2) && ServerFileOperation("FDel", path, "");
}

bool TDM::MoveFileAt(int location, const std::string& from, const std::string& to) {
    if (location == 0) {
        std::error_code ec;
        // The error_code overload reports failure through ec instead of throwing.
        fs::rename(from, to, ec);
        return !ec;
    }
    // A server move is a copy followed by a delete of the source; the delete only runs after a
    // successful copy. If it fails, both files remain and the result is false.
    return (location == 1 || location == 2) && ServerFileOperation("FCopy", from, to) &&
           ServerFileOperation("FDel", from, "");
}

bool TDM::CopyFileAt(int location, const std::string& from, const std::string& to) {
    if (location == 0) {
        // A copy is refused when either the source's or the target's parent folder is protected.
        if (IsProtectedPath(fs::path(from).parent_path().string()) || IsProtectedPath(fs::path(to).parent_path().string()))
            return false;
        return CopySingleFile(from, to);
    }
    return (location == 1 || location == 2) && ServerFileOperation("FCopy", from, to);
}

std::string TDM::ShortPathAt(int location, const std::string& path) {
    if (location == 0) {
        std::error_code ec;
        // Locally the path is made canonical as far as it exists, and on error it comes back
        // unchanged.
        fs::path p = fs::weakly_canonical(path, ec);
        return ec ? path : p.string();
    }
    if (location == 1 || location == 2) return ServerLongToShortFileName(path);
    // Unknown locations give an empty string, unlike the path fallback of the server branch.
    return {};
}

// ---- data sets -------------------------------------------------------------

bool TDM::AccDatInConnection(int kind, const std::string& host, const std::string& folder) {
    // An empty or blank folder counts as not in use.
    if (TrimAscii(folder).empty()) return false;
    const TEnvironment& env = Env();
    // Kind 0 checks the system database file and any other kind checks the company database; an
    // empty host falls back to the configured server host.
    fb::Database& own = kind == 0 ? IBDatabaseDEF : IBDatabaseDAT;
    const std::string file = kind == 0 ? ProductSettings().systemDbFile : ProductSettings().companyDbFile;
    std::string h = host.empty() ? env.serverHost : host;
    std::string path = DatabasePath(h, folder, file);
    // The service manager of an embedded engine sees only its own process, so
    // the database itself is asked: in Classic mode its monitoring tables list
    // the attachments of every process and of a server.
    bool wasConnected = own.Connected();
    bool inUse = false;
    try {
        // The probe is a separate attachment, so this program's own connection to the same file
        // would be counted as another user. It is dropped first and restored afterwards.
        if (wasConnected) own.Disconnect();
        fb::Database probe;
        probe.SetDatabaseName(path);
        probe.SetParams(LoginParams());
        probe.Connect();
        fb::Transaction tx(probe, fb::TxKind::ReadCommitted);
        tx.StartTransaction();
        fb::Query q(probe, tx);
        q.SetSql(kSqlAttachments);
        q.Open();
        // Any attachment besides the probe means the data set is in use.
        inUse = q.FieldByName("RECCNT").AsInt64() > 0;
        q.Close();
        tx.Commit();
    } catch (const fb::DatabaseError& e) {
        // A file that is not there is a file nobody uses.
        if (e.EngineCode() != fb::code::kIoError) reporter_.Report(e, "TDM.AccDatInConnection", kMsgInConnection, true);
        // Every failure answers "not in use", reported or not.
        inUse = false;
    } catch (const std::exception& e) {
        reporter_.ShowFailure(e, kMsgInConnection);
        inUse = false;
    }
    // The own connection is restored even after a failure; if reconnecting fails, it is reported
    // and the answer still stands.
    if (wasConnected) {
        try {
            own.Connect();
        } catch (const fb::DatabaseError& e) {
            reporter_.Report(e, "TDM.AccDatInConnection", kMsgInConnection, true);
        }
    }
    return inUse;
}

// Connects to the company database in the given folder and drops it, returning true only when both
// steps succeed; failures are reported and give false.
bool TDM::AccDatDropDatabase(const std::string& host, const std::string& folder) {
    std::string h = host.empty() ? Env().serverHost : host;
    try {
        fb::Database db;
        db.SetDatabaseName(DatabasePath(h, folder, ProductSettings().companyDbFile, true));
        db.SetParams(LoginParams());
        db.Connect();
        db.DropDatabase();
        return true;
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.AccDatDropDatabase", kMsgDrop, true);
    } catch (const std::exception& e) {
        reporter_.ShowFailure(e, kMsgDrop);
    }
    return false;
}

namespace {

// A validation call that failed because the check never ran says nothing
// about the file: the server or its service manager not reached or gone
// (connection exceptions, SQLSTATE class 08), the login or the task refused
// (class 28), the engine out of memory. Any other failure is the engine's
// verdict on the file: a damaged one ends its validation with the summary as
// an error, or with the fault the engine met in it.
bool ValidationNeverRan(const fb::DatabaseError& e) {
    const std::string& state = e.SqlState();
    // rfind(prefix, 0) == 0 tests for a prefix, so "08006" matches class 08 and "28000" matches
    // class 28.
    return IsConnectionLost(e.EngineCode()) || state.rfind("08", 0) == 0 || state.rfind("28", 0) == 0 ||
           state == "HY001";
}

}  // namespace

// Validates the database file at path through the service manager, remotely when tcp is set and
// locally otherwise. The data connection is closed for the check and reopened afterwards in every
// outcome. Returns whether the file is sound, and rethrows when the check could not be carried
// out.
bool TDM::ValidateFDB(bool tcp, const std::string& server, const std::string& path) {
    const bool wasConnected = IBDatabaseDAT.Connected();
    // ForceClose is the fallback when a normal disconnect throws, so the file is never left
    // attached by this program.
    if (wasConnected) {
        try {
            IBDatabaseDAT.Disconnect();
        } catch (...) {
            IBDatabaseDAT.ForceClose();
        }
    }
    bool sound = false;
    std::exception_ptr neverRan;
    bool attached = false;
    try {
        fb::ServiceManager svc(ServiceLoginParams(tcp ? server : std::string()));
        svc.Attach();
        attached = true;
        // Soundness is assumed once attached, and any non-blank line in the validation output
        // makes the file unsound.
        sound = true;
        for (const auto& line : svc.Validate(path))
            if (!TrimAscii(line).empty()) sound = false;
    } catch (const fb::DatabaseError& e) {
        // These two engine codes count as sound. Failures before the attach or matching
        // ValidationNeverRan are kept for rethrowing, and any other database error marks the file
        // unsound.
        if (e.EngineCode() == 335544325 || e.EngineCode() == fb::code::kIoError)
            sound = true;
        else if (!attached || ValidationNeverRan(e))
            neverRan = std::current_exception();
        else
            sound = false;
    } catch (const std::exception&) {
        // A reply that could not be read tells nothing about the file either.
        neverRan = std::current_exception();
    }
    // Reconnecting comes before the rethrow, so the data connection is restored whether or not the
    // check ran.
    if (wasConnected) {
        try {
            IBDatabaseDAT.Connect();
        } catch (const fb::DatabaseError& e) {
            reporter_.Report(e, "TDM.fnAccDatConnected", "", false);
        }
    }
    // The stored exception reaches the caller only after the connection has been restored.
    if (neverRan) std::rethrow_exception(neverRan);
    return sound;
}

bool TDM::IsAllDataPermitted() const {
    const TEnvironment& env = Env();
    // Any one of the three conditions grants access to all data.
    return env.allDataFlag == 1 || env.officeFlag || env.jobLevel == 9;
}

// True at once when all data is permitted. Otherwise true only when the operator has an
// OPDEFSISETU row joined to an OPLICENSE row, and any failure counts as refused.
bool TDM::fnGetExistsOpeDefSisetu() {
    if (IsAllDataPermitted()) return true;
    bool permitted = false;
    try {
        fb::OwnTransaction own(IBTransactionDAT);
        IBQACC2.SetSql(kSqlOpeDefSisetu);
        IBQACC2.ParamByName("OPCODE").AsInteger(Env().loginCode);
        IBQACC2.Open();
        // Permission depends only on a row existing, not on its values.
        permitted = !IBQACC2.Eof();
        IBQACC2.Close();
        own.Commit();
    } catch (const fb::DatabaseError& e) {
        IBQACC2.CloseQuietly();
        // A lost connection is reconnected here as everywhere: a refusal
        // must not stand for a network that went away.
        reporter_.Report(e, "TDM.fnGetExistsOpeDefSisetu", kMsgOpeDefSisetu, true);
        permitted = false;
    } catch (const std::exception& e) {
        IBQACC2.CloseQuietly();
        reporter_.ShowFailure(e, kMsgOpeDefSisetu);
        permitted = false;
    }
    return permitted;
}

namespace {

// Runs a count query; the operation's own transaction is committed also
// after a failure, which is then logged and passed on.
int CountQuery(TDM& dm, const std::string& sql, const std::function<void(fb::Query&)>& bind, const char* location) {
    fb::OwnTransaction own(dm.IBTransactionDAT);
    try {
        dm.IBQACC2.SetSql(sql);
        bind(dm.IBQACC2);
        dm.IBQACC2.Open();
        // The query must name its column SWKCNT; no row counts as 0.
        int n = dm.IBQACC2.Eof() ? 0 : dm.IBQACC2.FieldByName("SWKCNT").AsInteger();
        dm.IBQACC2.Close();
        own.Commit();
        return n;
    } catch (const fb::DatabaseError& e) {
        dm.IBQACC2.CloseQuietly();
        // Only a failure inside a started transaction is reported here; in every case the error
        // then goes on to the caller.
        if (own.Started()) dm.Reporter().Report(e, location, "", true);
        try {
            // A failed commit is swallowed so the original database error is the one rethrown.
            own.Commit();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

// Launch modes above 3 return -1 without a query. Mode 3 counts live journal rows on the cash
// account; other modes use the counts kept in SISETUMST. An empty branch means all branches.
int TDM::GetYukouSiwakeCount(const std::string& branch) {
    const int launch = Env().launchMode;
    if (launch > 3) return -1;
    if (launch == 3) {
        // Without a cash entry in systemCodes the account code 0 is used.
        int cash = Company.systemCodes.count("現金") ? Company.systemCodes["現金"].kcode : 0;
        std::string cond = branch.empty() ? "" : "\nAND (SCODE=:SCODE)";
        auto bind = [&](fb::Query& q) {
            q.ParamByName("KCODE").AsInteger(cash);
            // Both mode-3 queries share this binder, and only the second has R_KCODE, hence the
            // HasParam check.
            if (q.HasParam("R_KCODE")) q.ParamByName("R_KCODE").AsInteger(cash);
            if (!branch.empty()) q.ParamByName("SCODE").AsString(branch);
        };
        // Rows with cash on both sides appear in both counts and are halved before being
        // subtracted, using integer division. For all = 10 and both = 4 the result is 8; for both
        // = 3 it is 9.
        int all = CountQuery(*this, "SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG=0) AND (KCODE=:KCODE)" + cond,
                             bind, "TDM.GetYukouSiwakeCount");
        int both = CountQuery(*this,
                              "SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG=0) AND ((KCODE=:KCODE) AND "
                              "((R_KCODE=:R_KCODE)))" + cond,
                              bind, "TDM.GetYukouSiwakeCount");
        return all - both / 2;
    }
    // The sum over all branches, or the stored count of one branch.
    if (branch.empty())
        return CountQuery(*this, "SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST", [](fb::Query&) {},
                          "TDM.GetYukouSiwakeCount");
    return CountQuery(*this, "SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST\nWHERE (SCODE=:SCODE)",
                      [&](fb::Query& q) { q.ParamByName("SCODE").AsString(branch); }, "TDM.GetYukouSiwakeCount");
}

int TDM::GetUpDelSiwakeCount(const std::string& branch) {
    // Counts rows flagged 1 or 2 in DELFLG with TAISHAKU = 1, optionally limited to one branch.
    std::string sql = "SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG IN (1,2) AND TAISHAKU=1)";
    if (!branch.empty()) sql += "\nAND (SCODE=:SCODE)";
    return CountQuery(*this, sql, [&](fb::Query& q) {
        if (!branch.empty()) q.ParamByName("SCODE").AsString(branch);
    }, "TDM.GetUpDelSiwakeCount");
}

int TDM::GetSiwakeCount(const std::string& branch) {
    try {
        // Adds the two counts. A database error from either is reported again here under this
        // method's name and then passed on.
        return GetYukouSiwakeCount(branch) + GetUpDelSiwakeCount(branch);
    } catch (const fb::DatabaseError& e) {
        reporter_.Report(e, "TDM.GetSiwakeCount", "", true);
        throw;
    }
}

}  // namespace korvel
