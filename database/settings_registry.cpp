/*
 * Converts ACCREG settings between stored text and RegValue by type name, with DecodeRegValue and
 * its reverse EncodeRegValue, and reads, writes or deletes a row by group and code. The Reg*
 * readers coerce any variant to one kind. Each ACCREG call works in the data transaction through
 * OwnTransaction, which starts and commits only when none was active, so a call inside a caller's
 * transaction joins it.
 */
#include "database/settings_registry.h"
#include "platform/ini_file.h"

#include <cmath>
#include <cstdlib>

#include "database/data_module.h"
#include "database/sql_text.h"

namespace korvel {
namespace {


// Trims spaces (not tabs) and succeeds only when strtoll consumed the whole text; "12a" fails but
// leaves 12 in v, while blank text fails before v is written.
bool ParseInt(const std::string& t, long long& v) {
    std::string s = t;
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return *end == 0;
}

// Scales to ten-thousandths and rounds to nearest: "12.34567" becomes 123457.
bool ParseMoney(const std::string& t, Money& m) {
    std::string s = t;
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (*end != 0) return false;
    m = static_cast<Money>(std::llround(d * 10000.0));
    return true;
}

const char* kSelectAccReg = "SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE ";
const char* kInsertAccReg = "INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)";
const char* const kCountAccReg[] = {"SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG", "WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"};
const char* const kUpdateAccReg[] = {"UPDATE ACCREG SET ATEXT=:ATEXT", "WHERE AGROUP=:AGROUP AND ACODE=:ACODE"};
const char* const kInsertAccReg2[] = {"INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT)", "VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"};
const char* const kDeleteAccReg[] = {"DELETE FROM ACCREG", "WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"};

}  // namespace

RegValue DecodeRegValue(const std::string& type, const std::string& stored, bool exactBool) {
    // An empty text is read as one blank before conversion.
    std::string text = stored.empty() ? std::string(" ") : stored;
    if (type == regtype::kText) return text;
    // Text returns the blank itself; a boolean is true only for "TRUE", or any letter case of it
    // when exactBool is false.
    if (type == regtype::kBool) return exactBool ? text == "TRUE" : UpperAscii(text) == "TRUE";
    if (type == regtype::kDate) return ParseSlashDate(text);
    if (type == regtype::kInteger) {
        long long v = 0;
        // Unparsable text gives 0, so the blank from an empty column becomes 0.
        return ParseInt(text, v) ? v : 0LL;
    }
    if (type == regtype::kMoney) {
        Money m = 0;
        return ParseMoney(text, m) ? RoundAmount(1, m) : Money{0};
    }
    return std::string("Data Type Error");
}

bool EncodeRegValue(const std::string& type, const RegValue& value, std::string& text) {
    if (type == regtype::kText) {
        text = RegText(value);
    } else if (type == regtype::kBool) {
        // A non-boolean counts as true when its integer reading is nonzero, so text "5" is stored
        // as "TRUE".
        bool b = std::holds_alternative<bool>(value) ? std::get<bool>(value) : RegInt(value) != 0;
        text = b ? "TRUE" : "FALSE";
    } else if (type == regtype::kDate) {
        TDateTime d = RegDate(value);
        text = d == 0 ? std::string() : FormatSlashDate(d);
    } else if (type == regtype::kInteger) {
        text = std::to_string(RegInt(value));
    } else if (type == regtype::kMoney) {
        Money m = std::holds_alternative<Money>(value) ? std::get<Money>(value) : Yen(RegInt(value));
        m = RoundAmount(1, m);
        // Stored as a whole count of kMoneyUnitsPerYen, the remainder dropped by integer division.
        text = std::to_string(m / kMoneyUnitsPerYen);
    } else {
        return false;
    }
    return true;
}

long long RegInt(const RegValue& v) {
    if (auto* i = std::get_if<long long>(&v)) return *i;
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto* m = std::get_if<Money>(&v)) return *m / kMoneyUnitsPerYen;
    if (auto* d = std::get_if<TDateTime>(&v)) return static_cast<long long>(*d);
    long long r = 0;
    // Keeps whatever ParseInt read before stopping: "12a" gives 12, blank text gives 0.
    ParseInt(std::get<std::string>(v), r);
    return r;
}

std::string RegText(const RegValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* b = std::get_if<bool>(&v)) return *b ? "TRUE" : "FALSE";
    // A zero date is empty text, as EncodeRegValue stores it.
    if (auto* d = std::get_if<TDateTime>(&v)) return *d == 0 ? std::string() : FormatSlashDate(*d);
    return std::to_string(RegInt(v));
}

TDateTime RegDate(const RegValue& v) {
    if (auto* d = std::get_if<TDateTime>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) return ParseSlashDate(*s);
    return 0;
}

RegValue ReadAccReg(TDM& dm, const std::string& group, const std::string& code, const std::string& type,
                    const std::string& def) {
    fb::Query q(dm.IBDatabaseDAT, dm.IBTransactionDAT);
    // Declared after the query, so it is destroyed first; a failure before Commit rolls back what
    // it started.
    fb::OwnTransaction own(dm.IBTransactionDAT);
    q.SetSql(kSelectAccReg);
    q.ParamByName("AGROUP").AsString(group);
    q.ParamByName("ACODE").AsString(code);
    q.Open();
    std::string text;
    if (!q.Eof()) {
        text = q.FieldByName("ATEXT").AsString();
        q.Close();
    } else {
        q.Close();
        text = def;
        // A missing setting is inserted with the default in the same transaction, and the default
        // is decoded as if it had been read.
        q.SetSql(kInsertAccReg);
        q.ParamByName("AGROUP").AsString(group);
        q.ParamByName("ACODE").AsString(code);
        q.ParamByName("ATYPE").AsString(type);
        q.ParamByName("ATEXT").AsString(def);
        q.ExecSQL();
    }
    own.Commit();
    // Upper-cased boolean comparison, so a stored "true" reads as true.
    return DecodeRegValue(type, text, false);
}

void WriteAccReg(TDM& dm, const std::string& group, const std::string& code, const std::string& type,
                 const RegValue& value) {
    fb::Query q(dm.IBDatabaseDAT, dm.IBTransactionDAT);
    fb::OwnTransaction own(dm.IBTransactionDAT);
    q.SetSql(SqlLines(kCountAccReg));
    q.ParamByName("AGROUP").AsString(group);
    q.ParamByName("ACODE").AsString(code);
    q.Open();
    // The count chooses UPDATE or INSERT; ATYPE is bound only for the insert, as the update
    // statement has no :ATYPE and keeps the row's type.
    long long count = q.FieldByName("RECCNT").AsInt64();
    q.Close();
    std::string text;
    bool known = EncodeRegValue(type, value, text);
    if (count != 0)
        q.SetSql(SqlLines(kUpdateAccReg));
    else
        q.SetSql(SqlLines(kInsertAccReg2));
    q.ParamByName("AGROUP").AsString(group);
    q.ParamByName("ACODE").AsString(code);
    if (count == 0) q.ParamByName("ATYPE").AsString(type);
    if (known)
        q.ParamByName("ATEXT").AsString(text);
    else
        q.ParamByName("ATEXT").Clear();
    q.ExecSQL();
    own.Commit();
}

void DeleteAccReg(TDM& dm, const std::string& group, const std::string& code) {
    fb::Query q(dm.IBDatabaseDAT, dm.IBTransactionDAT);
    fb::OwnTransaction own(dm.IBTransactionDAT);
    q.SetSql(SqlLines(kDeleteAccReg));
    q.ParamByName("AGROUP").AsString(group);
    q.ParamByName("ACODE").AsString(code);
    // Deleting a missing setting affects no row.
    q.ExecSQL();
    own.Commit();
}

}  // namespace korvel
