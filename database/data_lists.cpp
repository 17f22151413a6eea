/*
 * Loads the lists the application reads from its databases: product version names, branches (or
 * medical business units and groups), operators of a group, logged-on users, code-system records
 * and each operator's saved screen values. The list loaders clear their list first, run SQL kept
 * as arrays of lines (passed to SqlLines) through a query of the data module inside a transaction,
 * and commit only when every row has been read. On a database error they close the query and
 * report it with a location name; other exceptions are shown with the same message.
 * TLoginUserListOnDef rethrows after reporting, while the other loaders return false with an empty
 * list.
 */
#include "database/data_lists.h"
#include "database/sql_text.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "common/app_info.h"
#include "common/environment.h"
#include "common/sjis_text.h"
#include "database/data_module.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

namespace korvel {
namespace {

// Failure messages, one per operation below. The product-kind pair is joined around the
// application title when KubunSyufuku meets a kind it cannot handle.
const char* const kMsgSiten = "支店リストの取得に失敗しました。";
const char* const kMsgUserList = "ユーザーリストの取得に失敗しました。";
const char* const kMsgUserQuery = "OPERATORテーブル参照クエリーの作成エラー";
const char* const kMsgLoginUsers = "ログインユーザーリストの取得に失敗しました。";
const char* const kMsgCodeUpdate = "コード体系の更新に失敗しました。";
const char* const kMsgCodeRepair = "コード体系の区分修復に失敗しました。";
const char* const kMsgProductKind = "このプログラムでは、該当のデータ（製品区分）を処理することが出来ません。";
const char* const kMsgProductKindTail = "以外で作成されたデータの可能性があります。";
const char* const kMsgGamenGet = "前回の画面値の取得に失敗しました。";
const char* const kMsgGamenPut = "画面値の保存に失敗しました。";

// The Login variants add a join with OPLICENSE, so only branches licensed to :OPCODE come back.
// Every branch query leaves out the empty code.
const char* const kSqlSitenAll[] = {"SELECT S.SCODE,S.SNAME,S.BUMEX,S.XSTR FROM SISETUMST S", "WHERE (S.SCODE<>'')",
                                    "ORDER BY S.SCODE"};
const char* const kSqlSitenLogin[] = {"SELECT S.SCODE,S.SNAME,S.BUMEX,S.XSTR FROM SISETUMST S",
                                      "INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)",
                                      "WHERE (S.SCODE<>'') AND (O.OPCODE=:OPCODE)", "ORDER BY S.SCODE"};
// Counts the branches of each MB_JIGYOU unit, leaving out the '' and '00' codes, in descending
// unit order.
const char* const kSqlJigyouAll[] = {"SELECT S.MB_JIGYOU,COUNT(S.SCODE) AS RECCNT FROM SISETUMST S",
                                     "WHERE (S.SCODE NOT IN ('','00'))", "GROUP BY S.MB_JIGYOU",
                                     "ORDER BY S.MB_JIGYOU DESC"};
const char* const kSqlJigyouLogin[] = {"SELECT S.MB_JIGYOU,COUNT(S.SCODE) AS RECCNT FROM SISETUMST S",
                                       "INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)",
                                       "WHERE (S.SCODE NOT IN ('','00')) AND (O.OPCODE=:OPCODE)",
                                       "GROUP BY S.MB_JIGYOU", "ORDER BY S.MB_JIGYOU DESC"};
// A group is permitted to a login when every branch in it is licensed to
// that login.
const char* const kSqlGroupAll[] = {"SELECT L.GCODE,L.GNAME,1 AS PERMIT FROM SISETUGROUPLIST L", "ORDER BY L.GCODE"};
// PERMIT is 0 when some branch of the group has no OPLICENSE row for :OPCODE. A group with no
// member branches gets PERMIT 1.
const char* const kSqlGroupLogin[] = {
    "SELECT L.GCODE,L.GNAME,",
    "IIF(EXISTS(SELECT G.SCODE FROM SISETUGROUP G WHERE (G.GCODE=L.GCODE) AND NOT EXISTS(",
    "SELECT O.SCODE FROM OPLICENSE O WHERE (O.SCODE=G.SCODE) AND (O.OPCODE=:OPCODE))),0,1) AS PERMIT",
    "FROM SISETUGROUPLIST L", "ORDER BY L.GCODE"};

// Counts the same rows as kSqlUserList: operators with a matching LEVELNAME row and OPCODE 10 or
// above. The count is used only to reserve space.
const char* const kSqlUserCount[] = {"SELECT COUNT(O.GROUPID) AS RECCNT FROM OPERATOR O",
                                     "INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)",
                                     "WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)"};
// The inner join drops any operator whose JOBLEVEL has no LEVELNAME row.
const char* const kSqlUserList[] = {
    "SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.PASWORD,O.DATAPAS,O.JIMUSHO,O.OKINIIRI,O.KANSA,"
    "O.MYNUMBER_ADM",
    "FROM OPERATOR O", "INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)",
    "WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)", "ORDER BY O.OPCODE"};
// Databases older than the personal-number administrator column.
const char* const kSqlUserListOld[] = {
    "SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.PASWORD,O.DATAPAS,O.JIMUSHO,O.OKINIIRI,O.KANSA,"
    "0 AS MYNUMBER_ADM",
    "FROM OPERATOR O", "INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)",
    "WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)", "ORDER BY O.OPCODE"};

// Assembled as head, then optionally kSqlLoginUsersNotMe, then tail. The GROUP BY folds repeated
// log-on rows of one operator on one computer into one.
const char* const kSqlLoginUsersHead[] = {"SELECT L.OPERATORCODE,L.PCNAME,O.OPNAME FROM LOGONUSERLIST L",
                                          "INNER JOIN OPERATOR O ON(L.GROUPID=O.GROUPID AND L.OPERATORCODE=O.OPCODE)",
                                          "WHERE L.GROUPID=:GROUPID"};
const char* const kSqlLoginUsersNotMe = "AND L.OPCODE<>:OPCODE";
const char* const kSqlLoginUsersTail[] = {"GROUP BY L.OPERATORCODE,L.PCNAME,O.OPNAME", "ORDER BY L.OPERATORCODE"};

const char* const kSqlCodeUpdate[] = {
    "UPDATE USERCODE SET NAME=:NAME,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,",
    "INIDAT1=:INIDAT1,INIDAT2=:INIDAT2,INIDAT3=:INIDAT3,INIDAT4=:INIDAT4,INIDAT5=:INIDAT5,INIDAT6=:INIDAT6,"
    "INIDAT7=:INIDAT7,INIDAT8=:INIDAT8",
    "WHERE RECNO=:RECNO"};
// The code-system rows marked data type 1 and code type 1, whose INIDAT1 KubunSyufuku checks.
const char* const kSqlCodeCorporate[] = {"SELECT RECNO,INIDAT1 FROM USERCODE", "WHERE DATATYPE=1 AND CODETYPE=1"};
const char* const kSqlCodeKubun[] = {"UPDATE USERCODE SET DATATYPE=:DATATYPE,CODETYPE=:CODETYPE", "WHERE RECNO=:RECNO"};

const char* const kSqlGamenGet[] = {"SELECT SSTR FROM STYLECOLOR", "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"};



// Builds the "major.minor" key that VersionName matches on; 9 and 2 give "9.2", and the third
// number plays no part.
std::string VersionKey(int major, int minor) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d", major, minor);
    return buf;
}

// The generation name is the major number plus 8 with the 版 suffix, so major 4 gives "12版".
std::string GenerationName(int major) { return std::to_string(major + 8) + "版"; }

// Trims ASCII blanks, then accepts only text that stoi consumes whole. " 12 " gives 12; "", "12a"
// and out-of-range text give false.
bool ParseInt(const std::string& text, int& value) {
    std::string t = TrimAscii(text);
    if (t.empty()) return false;
    try {
        std::size_t used = 0;
        value = std::stoi(t, &used);
        return used == t.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// ---- TSeihinVersionList ------------------------------------------------------

bool SplitVersionText(const std::string& text, int& major, int& minor, int& zero) {
    // Splits on every '.', keeping empty parts, and needs exactly three numeric parts. "10.2.0"
    // parses; "10.2" has two parts, and "1..2" fails on its empty middle part.
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '.') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    if (parts.size() != 3) return false;
    int n[3];
    for (int i = 0; i < 3; ++i)
        if (!ParseInt(parts[i], n[i])) return false;
    major = n[0];
    minor = n[1];
    zero = n[2];
    return true;
}

TSeihinVersionSource DefaultSeihinVersionSource() {
    // The generations before the registry recorded versions, and the newest
    // generation this program was built against (8, as the minimum version
    // of the export requires).
    TSeihinVersionSource s;
    // Each built-in text must split into three numbers, or Build skips that entry.
    s.builtIn = {{"1.0.0", "9版"}, {"2.0.0", "10版"}, {"3.0.0", "11版"}};
    s.generation = 8;
    return s;
}

TSeihinVersionList::TSeihinVersionList() : TSeihinVersionList(DefaultSeihinVersionSource()) {}

TSeihinVersionList::TSeihinVersionList(const TSeihinVersionSource& source, const std::string& leadingName) {
    Build(source, leadingName);
}

// Starts at index 1 when a leading entry exists, so the {0,0,0,name} placeholder never counts as a
// version.
bool TSeihinVersionList::Has(int major, int minor) const {
    for (std::size_t i = leading_ ? 1 : 0; i < items_.size(); ++i)
        if (items_[i].major == major && items_[i].minor == minor) return true;
    return false;
}

// Appends in a fixed order: the leading placeholder, the built-in generations, generations 4 to
// source.generation, then registry entries. Has therefore checks registry versions against
// everything already added, so an earlier entry with the same major.minor wins.
void TSeihinVersionList::Build(const TSeihinVersionSource& source, const std::string& leadingName) {
    items_.clear();
    leading_ = !leadingName.empty();
    if (leading_) items_.push_back({0, 0, 0, leadingName});
    // The built-in generations are added only when oemVariant is 0.
    if (Env().oemVariant == 0) {
        for (const auto& [text, name] : source.builtIn) {
            TSeihinVersion v;
            if (!SplitVersionText(text, v.major, v.minor, v.zero)) continue;
            v.name = name;
            items_.push_back(v);
        }
    }
    // With generation 8 this adds majors 4 to 8, named "12版" to "16版". With a generation below 4
    // it adds none.
    for (int major = 4; major <= source.generation; ++major) items_.push_back({major, 0, 0, GenerationName(major)});

    // The versions installed on this machine, as their installers recorded them.
    const TProductSettings& p = ProductSettings();
    // Without an application key the list keeps only the names this program knows itself.
    if (p.appRegKey.empty()) return;
    try {
        Registry reg;
        if (!reg.KeyExists(p.appRegKey)) return;
        const std::string product = UpperAscii(p.regKey);
        for (const auto& sub : reg.SubKeys(p.appRegKey)) {
            // Only subkeys whose upper-cased name contains the upper-cased product key are read.
            // An empty product key lets no subkey through.
            if (product.empty() || UpperAscii(sub).find(product) == std::string::npos) continue;
            const std::string key = NormalizeKeyPath(p.appRegKey) + "\\" + sub;
            TSeihinVersion v;
            if (!SplitVersionText(reg.ReadString(key, "Version").value_or(""), v.major, v.minor, v.zero)) continue;
            // A version whose major.minor is already listed is dropped, whatever its third number.
            if (Has(v.major, v.minor)) continue;
            v.name = reg.ReadString(key, "Type").value_or("");
            // A registry entry without a Type value falls back to the generation name of its
            // major.
            if (v.name.empty()) v.name = GenerationName(v.major);
            items_.push_back(v);
        }
    } catch (const std::exception&) {
        // An unreadable registry leaves the names this program knows itself.
    }
}

// Sorts by major, then minor, behind the leading placeholder, which stays first. stable_sort keeps
// entries with equal major.minor in insertion order.
void TSeihinVersionList::Sort(bool ascending) {
    auto first = items_.begin() + (leading_ && !items_.empty() ? 1 : 0);
    std::stable_sort(first, items_.end(), [ascending](const TSeihinVersion& a, const TSeihinVersion& b) {
        if (a.major != b.major) return ascending ? a.major < b.major : a.major > b.major;
        return ascending ? a.minor < b.minor : a.minor > b.minor;
    });
}

// Major 0 with a positive minor is always named 評価版. Otherwise the first entry with the same key
// gives the name; an unknown version returns the key itself, so 5,1 gives "5.1". Entries 0.0 are
// skipped, so 0,0 also returns "0.0".
std::string TSeihinVersionList::VersionName(int major, int minor) const {
    if (major == 0 && minor > 0) return "評価版";
    const std::string key = VersionKey(major, minor);
    for (const auto& v : items_) {
        if (v.major == 0 && v.minor == 0) continue;
        if (VersionKey(v.major, v.minor) == key) return v.name;
    }
    return key;
}

// ---- TSitenList --------------------------------------------------------------

bool TSitenList::Execute(int loginCode) {
    // The list is cleared both before loading and after a failure, so a failed load never leaves
    // partial rows.
    items_.clear();
    fb::Query& q = dm_.IBQACC2;
    try {
        fb::OwnTransaction own(dm_.IBTransactionDAT);
        if (dm_.Company.medical)
            ListMedical(loginCode);
        else
            ListBranches(loginCode);
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        dm_.Reporter().Report(e, "TSitenList.Execute", kMsgSiten, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        dm_.Reporter().ShowFailure(e, kMsgSiten);
    }
    items_.clear();
    return false;
}

void TSitenList::ListBranches(int loginCode) {
    fb::Query& q = dm_.IBQACC2;
    // Login code 0 lists every branch with no license filter and no :OPCODE parameter to bind.
    q.SetSql(loginCode != 0 ? SqlLines(kSqlSitenLogin) : SqlLines(kSqlSitenAll));
    if (loginCode != 0) q.ParamByName("OPCODE").AsInteger(loginCode);
    for (q.Open(); !q.Eof(); q.Next()) {
        TSitenEntry e;
        e.code = q.FieldByName("SCODE").AsString();
        e.name = q.FieldByName("SNAME").AsString();
        e.bumex = q.FieldByName("BUMEX").AsInteger();
        e.xstr = q.FieldByName("XSTR").AsString();
        items_.push_back(std::move(e));
    }
    q.Close();
}

void TSitenList::ListMedical(int loginCode) {
    fb::Query& q = dm_.IBQACC2;
    // Business units are appended first, each with its branch count, followed in the same list by
    // the groups the login may use.
    q.SetSql(loginCode != 0 ? SqlLines(kSqlJigyouLogin) : SqlLines(kSqlJigyouAll));
    if (loginCode != 0) q.ParamByName("OPCODE").AsInteger(loginCode);
    for (q.Open(); !q.Eof(); q.Next()) {
        TSitenEntry e;
        e.kind = TSitenEntry::Kind::BusinessUnit;
        e.code = std::to_string(q.FieldByName("MB_JIGYOU").AsInteger());
        e.count = q.FieldByName("RECCNT").AsInteger();
        items_.push_back(std::move(e));
    }
    q.Close();
    q.SetSql(loginCode != 0 ? SqlLines(kSqlGroupLogin) : SqlLines(kSqlGroupAll));
    if (loginCode != 0) q.ParamByName("OPCODE").AsInteger(loginCode);
    for (q.Open(); !q.Eof(); q.Next()) {
        // Groups with PERMIT other than 1 are skipped; under kSqlGroupAll every group has PERMIT
        // 1.
        if (q.FieldByName("PERMIT").AsInteger() != 1) continue;
        TSitenEntry e;
        e.kind = TSitenEntry::Kind::Group;
        e.code = q.FieldByName("GCODE").AsString();
        e.name = q.FieldByName("GNAME").AsString();
        items_.push_back(std::move(e));
    }
    q.Close();
}

// ---- TUserList ---------------------------------------------------------------

bool TUserList::Execute(int groupId, const std::string& leadingName) {
    // Returns false without any report when the DEF database is not connected. This loader uses
    // its own read-committed transaction and its own query object.
    items_.clear();
    if (!dm_.IBDatabaseDEF.Connected()) return false;
    try {
        fb::Transaction tx(dm_.IBDatabaseDEF, fb::TxKind::ReadCommitted);
        tx.StartTransaction();
        fb::Query q(dm_.IBDatabaseDEF, tx);
        q.SetSql(SqlLines(kSqlUserCount));
        q.ParamByName("GROUPID").AsInteger(groupId);
        q.Open();
        const int count = q.Eof() ? 0 : q.FieldByName("RECCNT").AsInteger();
        q.Close();
        // One extra slot is reserved for the leading entry.
        items_.reserve(static_cast<std::size_t>(count) + 1);
        // A non-empty leading name adds a first entry with job level 9 and the default operator
        // fields.
        if (!leadingName.empty()) {
            TUserEntry admin;
            admin.groupId = groupId;
            admin.opName = leadingName;
            admin.jobLevel = 9;
            items_.push_back(admin);
        }

        auto open = [&](const std::string& sql) {
            q.SetSql(sql);
            q.ParamByName("GROUPID").AsInteger(groupId);
            q.Open();
        };
        // The first attempt selects MYNUMBER_ADM. On a database error the query without that
        // column, which yields 0 instead, is tried up to three times; if none opens, the thrown
        // runtime_error reaches the std::exception handler below.
        bool opened = false;
        try {
            open(SqlLines(kSqlUserList));
            opened = true;
        } catch (const fb::DatabaseError&) {
            q.CloseQuietly();
        }
        for (int attempt = 0; !opened && attempt < 3; ++attempt) {
            try {
                open(SqlLines(kSqlUserListOld));
                opened = true;
            } catch (const fb::DatabaseError&) {
                q.CloseQuietly();
            }
        }
        if (!opened) throw std::runtime_error(kMsgUserQuery);

        for (; !q.Eof(); q.Next()) {
            TUserEntry u;
            u.groupId = q.FieldByName("GROUPID").AsInteger();
            u.opCode = q.FieldByName("OPCODE").AsInteger();
            u.opName = q.FieldByName("OPNAME").AsString();
            u.jobLevel = q.FieldByName("JOBLEVEL").AsInteger();
            u.levelName = q.FieldByName("NAME").AsString();
            u.password = q.FieldByName("PASWORD").AsString();
            u.dataPassword = q.FieldByName("DATAPAS").AsString();
            u.jimusho = q.FieldByName("JIMUSHO").AsInteger();
            u.okiniiri = q.FieldByName("OKINIIRI").AsInteger();
            u.kansa = q.FieldByName("KANSA").AsInteger();
            u.myNumberAdm = q.FieldByName("MYNUMBER_ADM").AsInteger();
            items_.push_back(std::move(u));
        }
        q.Close();
        tx.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        dm_.Reporter().Report(e, "TUserList.Execute", kMsgUserList, true);
    } catch (const std::exception& e) {
        dm_.Reporter().ShowFailure(e, kMsgUserList);
    }
    items_.clear();
    return false;
}

// ---- TLoginUserListOnDef -------------------------------------------------------

void TLoginUserListOnDef::Execute(bool includeOwnLogin) {
    // After reporting, both handlers rethrow with the list cleared, so the caller must catch.
    items_.clear();
    fb::Query& q = dm_.QueryDef;
    try {
        fb::OwnTransaction own(dm_.IBTransactionDEF);
        std::string sql = SqlLines(kSqlLoginUsersHead);
        // The clause that leaves out the own login goes between WHERE and GROUP BY, and :OPCODE is
        // bound only then, because only that clause contains it.
        if (!includeOwnLogin) sql += std::string("\n") + kSqlLoginUsersNotMe;
        sql += "\n" + SqlLines(kSqlLoginUsersTail);
        q.SetSql(sql);
        q.ParamByName("GROUPID").AsInteger(Env().groupId);
        if (!includeOwnLogin) q.ParamByName("OPCODE").AsInteger(Env().loginCode);
        for (q.Open(); !q.Eof(); q.Next()) {
            TLoginUserEntry e;
            e.operatorCode = q.FieldByName("OPERATORCODE").AsInteger();
            e.pcName = q.FieldByName("PCNAME").AsString();
            e.opName = q.FieldByName("OPNAME").AsString();
            items_.push_back(std::move(e));
        }
        q.Close();
        own.Commit();
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        items_.clear();
        dm_.Reporter().Report(e, "TLoginUserListOnDef.Execute", kMsgLoginUsers, true);
        throw;
    } catch (const std::exception& e) {
        q.CloseQuietly();
        items_.clear();
        dm_.Reporter().ShowFailure(e, kMsgLoginUsers);
        throw;
    }
}

// ---- TCodeTaikeiIO -------------------------------------------------------------

bool ProductKindOfCode(const std::string& iniDat1, int& dataType, int& codeType) {
    // INIDAT1 names the product kind as data type × 10 + code type.
    int kind = 0;
    // Only 11, 21 to 24, and 31 are accepted; "23" gives data type 2 and code type 3. Text such as
    // "12" returns false and leaves both outputs unchanged.
    if (!ParseInt(iniDat1, kind)) return false;
    switch (kind) {
        case 11: case 21: case 22: case 23: case 24: case 31:
            dataType = kind / 10;
            codeType = kind % 10;
            return true;
        default:
            return false;
    }
}

// Writes the name, the two types and INIDAT1 to INIDAT8 from rec.iniDat[0..7] to the USERCODE row
// with rec.recNo.
bool TCodeTaikeiIO::UpDateRecored(const TCodeTaikeiRec& rec) {
    fb::Query& q = dm_.IBQACC2;
    try {
        fb::OwnTransaction own(dm_.IBTransactionDAT);
        q.SetSql(SqlLines(kSqlCodeUpdate));
        q.ParamByName("NAME").AsString(rec.name);
        q.ParamByName("DATATYPE").AsInteger(rec.dataType);
        q.ParamByName("CODETYPE").AsInteger(rec.codeType);
        for (int i = 0; i < 8; ++i) q.ParamByName("INIDAT" + std::to_string(i + 1)).AsString(rec.iniDat[i]);
        q.ParamByName("RECNO").AsInteger(rec.recNo);
        q.ExecSQL();
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        dm_.Reporter().Report(e, "TCodeTaikeiIO.UpDateRecored", kMsgCodeUpdate, true);
    } catch (const std::exception& e) {
        dm_.Reporter().ShowFailure(e, kMsgCodeUpdate);
    }
    return false;
}

// Reads every row marked 1/1 and collects those whose INIDAT1 names another kind, then closes the
// reader before running the updates, because the same query object runs them. Any unknown kind
// throws before a single update and before Commit.
bool TCodeTaikeiIO::KubunSyufuku() {
    fb::Query& q = dm_.IBQACC2;
    try {
        fb::OwnTransaction own(dm_.IBTransactionDAT);
        struct Repair {
            int recNo, dataType, codeType;
        };
        std::vector<Repair> repairs;
        q.SetSql(SqlLines(kSqlCodeCorporate));
        for (q.Open(); !q.Eof(); q.Next()) {
            const std::string kind = TrimAscii(q.FieldByName("INIDAT1").AsString());
            if (kind.empty()) continue;  // never typed: nothing tells another kind
            int dataType = 0, codeType = 0;
            if (!ProductKindOfCode(kind, dataType, codeType))
                throw std::runtime_error(std::string(kMsgProductKind) + "\r" + ProductSettings().appTitle +
                                         kMsgProductKindTail);
            // INIDAT1 "22" queues the row for DATATYPE 2 and CODETYPE 2; "11" already matches and
            // needs no change.
            if (dataType != 1 || codeType != 1) repairs.push_back({q.FieldByName("RECNO").AsInteger(), dataType, codeType});
        }
        q.Close();
        for (const auto& r : repairs) {
            q.SetSql(SqlLines(kSqlCodeKubun));
            q.ParamByName("DATATYPE").AsInteger(r.dataType);
            q.ParamByName("CODETYPE").AsInteger(r.codeType);
            q.ParamByName("RECNO").AsInteger(r.recNo);
            q.ExecSQL();
        }
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        dm_.Reporter().Report(e, "TCodeTaikeiIO.KubunSyufuku", kMsgCodeRepair, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        dm_.Reporter().ShowFailure(e, kMsgCodeRepair);
    }
    return false;
}

// ---- TGamenKeyValue ------------------------------------------------------------

TGamenKeyValue::TGamenKeyValue(TDM& dm, const std::string& screenKey) : dm_(dm) {
    // The style name is "020-" plus the screen key, upper-cased, cut to 40 bytes and trimmed;
    // "main" gives "020-MAIN".
    styleName_ = TrimAscii(CutBytes(UpperAscii("020-" + screenKey), 40));
}

// Without a login (code 0) nothing is read and the result is true with an empty value. With no row
// the value stays empty; with several rows the last one read wins.
bool TGamenKeyValue::FukugenValue(std::string& value) {
    value.clear();
    const int login = Env().loginCode;
    if (login == 0) return true;
    fb::Query& q = dm_.IBSQLDEF;
    try {
        fb::OwnTransaction own(dm_.IBTransactionDEF);
        q.SetSql(SqlLines(kSqlGamenGet));
        q.ParamByName("OPCODE").AsInteger(login);
        q.ParamByName("STYLENAME").AsString(styleName_);
        for (q.Open(); !q.Eof(); q.Next()) value = q.FieldByName("SSTR").AsString();
        q.Close();
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        dm_.Reporter().Report(e, "TGamenValue.FukugenValue", kMsgGamenGet, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        dm_.Reporter().ShowFailure(e, kMsgGamenGet);
    }
    value.clear();
    return false;
}

// Without a login nothing is saved and true is returned. The value is normalized, cut to 1024
// CP932 bytes when longer, trimmed, and the result of PutStyleText is returned.
bool TGamenKeyValue::HozonValue(const std::string& value) {
    const int login = Env().loginCode;
    if (login == 0) return true;
    try {
        std::string text = NormalizeText(value);
        if (Cp932Length(text) > 1024) text = CutBytes(text, 1024);
        text = TrimAscii(text);
        return dm_.PutStyleText(login, styleName_, text);
    } catch (const fb::DatabaseError& e) {
        dm_.IBSQLDEF.CloseQuietly();
        dm_.Reporter().Report(e, "TGamenValue.HozonValue", kMsgGamenPut, true);
    } catch (const std::exception& e) {
        dm_.IBSQLDEF.CloseQuietly();
        dm_.Reporter().ShowFailure(e, kMsgGamenPut);
    }
    return false;
}

}  // namespace korvel
