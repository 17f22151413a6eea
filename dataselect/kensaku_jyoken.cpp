/*
 * Keeps one search-condition row per operator and list kind in KENSAKUJYOKEN, translates the sort
 * column between its stored number and the grid column, and filters loaded list rows by the
 * conditions. SelectRecord reads the row and inserts the defaults when there is none; UpdateRecord
 * and UpdateRecordSortField go through the shared Write helper. Every statement runs in the system
 * connection's default transaction through OwnTransaction, and a failure is shown only when that
 * transaction was not already active on entry. BindAll is the one place the full column set is
 * bound, converting the grid sort column to its stored number on the way.
 */
#include "dataselect/kensaku_jyoken.h"

#include <cstdio>

#include "common/sjis_text.h"
#include "database/firebird/fb_error.h"
#include "database/data_module.h"
#include "database/sql_text.h"
#include "dataselect/data_sentaku_list_ctl.h"
#include "platform/ini_file.h"

namespace korvel {
namespace {

const char* const kMsgSelect = "検索条件レコードの参照に失敗しました。";
const char* const kMsgUpdate = "検索条件レコードの更新に失敗しました。";

const char* const kSqlSelect[] = {
    "SELECT JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE FROM KENSAKUJYOKEN",
    "WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"};
const char* const kSqlInsert[] = {
    "INSERT INTO KENSAKUJYOKEN(OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,"
    "SORTCOL,SORTTYPE)",
    "VALUES(:OPCODE,:LISTTYPE,:JYOKENUSE,:DATATYPE,:CODETYPE,:DATACODE,:DATANAME,:TANTO,:DATAVER,:SEIHINNAME,:SORTCOL,"
    ":SORTTYPE)"};
const char* const kSqlUpdate[] = {
    "UPDATE KENSAKUJYOKEN",
    "SET JYOKENUSE=:JYOKENUSE,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,DATACODE=:DATACODE,DATANAME=:DATANAME,TANTO=:TANTO,",
    "DATAVER=:DATAVER,SEIHINNAME=:SEIHINNAME,SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE",
    "WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"};
// This statement has no JYOKENUSE parameter, which is how Write tells it from the full update and
// binds only its four parameters.
const char* const kSqlUpdateSort[] = {"UPDATE KENSAKUJYOKEN", "SET SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE",
                                      "WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"};

// Stored SORTCOL → grid column.
constexpr int kGridOfStored[] = {0, 2, 3, 4, 5, 6, 1};

// Formats two ints with a printf format into a 48-byte buffer, which holds "%d%d" or "%d.%d" of
// any two int values; snprintf truncates anything longer.
std::string Fmt2(const char* format, int a, int b) {
    char buf[48];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// Every parameter must be in the statement, so only the insert and the full update are bound here;
// the two names are shortened with CutBytes at 40 before binding.
void BindAll(fb::Query& q, const TDataKensakuRec& r) {
    q.ParamByName("OPCODE").AsInteger(r.OpCode);
    q.ParamByName("LISTTYPE").AsInteger(r.ListType);
    q.ParamByName("JYOKENUSE").AsInteger(r.JyokenUse);
    q.ParamByName("DATATYPE").AsInteger(r.DataType);
    q.ParamByName("CODETYPE").AsInteger(r.CodeType);
    q.ParamByName("DATACODE").AsString(r.DataCode);
    q.ParamByName("DATANAME").AsString(CutBytes(r.DataName, 40));
    q.ParamByName("TANTO").AsInteger(r.Tanto);
    q.ParamByName("DATAVER").AsString(r.DataVer);
    q.ParamByName("SEIHINNAME").AsString(CutBytes(r.SeihinName, 40));
    q.ParamByName("SORTCOL").AsInteger(StoredSortColOfGridColumn(r.SortCol));
    q.ParamByName("SORTTYPE").AsInteger(r.SortType);
}

}  // namespace

// Stored 1 gives grid column 2, stored 6 gives grid column 1; anything outside 0 to 6 falls back
// to grid column 0.
int GridColumnOfStoredSortCol(int stored) { return stored >= 0 && stored <= 6 ? kGridOfStored[stored] : 0; }

// The inverse found by searching the table: grid column 1 gives stored 6; a column the table
// lacks, such as 7, gives stored 0, which reads back as grid column 0.
int StoredSortColOfGridColumn(int gridColumn) {
    for (int stored = 0; stored <= 6; ++stored)
        if (kGridOfStored[stored] == gridColumn) return stored;
    return 0;
}

// Grid column 0 sorts by slot (kind 1) and column 1 by code (kind 7); columns 2 to 6 keep their
// own number as the kind.
int SortKindOfGridColumn(int gridColumn) {
    switch (gridColumn) {
        case 0: return 1;
        case 1: return 7;
        case 2: return 2;
        case 3: return 3;
        case 4: return 4;
        case 5: return 5;
        case 6: return 6;
        default: return 1;
    }
}

// Each condition is skipped when its value is empty or zero, so a default record lets every row
// through; the first failing condition returns false.
bool PassesConditions(const TDataKensakuRec& c, const TDataListRec& row) {
    if (c.DataType > 0) {
        if (c.CodeType != 0) {
            // With a code type, the type and code type are joined as decimal text on both sides,
            // e.g. condition 2 and 5 compares "25" with the row's digits.
            if (Fmt2("%d%d", c.DataType, c.CodeType) != Fmt2("%d%d", row.DATATYPE, row.CODETYPE)) return false;
        } else if (row.DATATYPE != c.DataType) {
            return false;
        }
    } else if (c.DataType == -13) {
        if (row.DATATYPE != 1 && row.DATATYPE != 3) return false;
    }
    // A plain byte-wise, case-sensitive substring search in ENTTEXT.
    if (!c.DataName.empty() && row.ENTTEXT.find(c.DataName) == std::string::npos) return false;
    if (c.Tanto != 0 && row.TANTOU != c.Tanto) return false;
    if (!c.DataVer.empty()) {
        // Only VER_MAJOR and VER_MINOR1 count, e.g. row 3, 1, 4 gives "3.1"; VER_MINOR2 never
        // takes part.
        const std::string minor = Fmt2("%d.%d", row.VER_MAJOR, row.VER_MINOR1);
        switch (c.DataVerKind) {
            case 1:
                // Kind 1 compares with the major number alone, so condition "3" matches row 3.1
                // and 3.2.
                if (c.DataVer != std::to_string(row.VER_MAJOR)) return false;
                break;
            case 2:
                // Compared as text, as the conditions always were.
                if (c.DataVer > minor) return false;
                break;
            default:
                if (c.DataVer != minor) return false;
                break;
        }
    }
    // A prefix match ignoring ASCII case: condition "ab" passes stored "AB12". The stored code is
    // space-filled to the condition's length first, so stored "A" passes a condition "A " but not
    // "AB".
    const std::string code = UpperAscii(NormalizeText(c.DataCode));
    if (!code.empty()) {
        std::string stored = row.DATACODE;
        if (stored.size() < code.size()) stored.append(code.size() - stored.size(), ' ');
        if (UpperAscii(stored.substr(0, code.size())) != code) return false;
    }
    return true;
}

// ---- the stored record ---------------------------------------------------------------------

bool TKensakuJyokenStore::SelectRecord(TDataKensakuRec& rec) {
    // The record starts from the defaults with only the two keys copied, and rec receives them
    // before the query, so the caller holds the defaults if anything below fails.
    TDataKensakuRec found;
    found.OpCode = rec.OpCode;
    found.ListType = rec.ListType;
    // The shared-server list starts sorted by folder.
    if (found.ListType == 1) found.SortCol = 5;
    rec = found;
    // Taken before the transaction guard starts anything: it decides below whether a failure is
    // shown or left to the caller.
    const bool callerActive = dm_.IBTransactionDEF.InTransaction();
    fb::Query q(dm_.IBDatabaseDEF, dm_.IBTransactionDEF);
    try {
        fb::OwnTransaction own(dm_.IBTransactionDEF);
        q.SetSql(SqlLines(kSqlSelect));
        q.ParamByName("OPCODE").AsInteger(found.OpCode);
        q.ParamByName("LISTTYPE").AsInteger(found.ListType);
        q.Open();
        const bool exists = !q.Eof();
        if (exists) {
            found.JyokenUse = q.FieldByName("JYOKENUSE").AsInteger();
            found.DataType = q.FieldByName("DATATYPE").AsInteger();
            found.CodeType = q.FieldByName("CODETYPE").AsInteger();
            found.DataCode = q.FieldByName("DATACODE").AsString();
            found.DataName = q.FieldByName("DATANAME").AsString();
            found.Tanto = q.FieldByName("TANTO").AsInteger();
            found.DataVer = q.FieldByName("DATAVER").AsString();
            found.SeihinName = q.FieldByName("SEIHINNAME").AsString();
            // The stored number is turned into the grid column the caller works with.
            found.SortCol = GridColumnOfStoredSortCol(q.FieldByName("SORTCOL").AsInteger());
            found.SortType = q.FieldByName("SORTTYPE").AsInteger();
        }
        q.Close();
        // found still holds the defaults here, so the inserted row equals what the caller
        // receives.
        if (!exists) {
            q.SetSql(SqlLines(kSqlInsert));
            BindAll(q, found);
            try {
                q.ExecSQL();
            } catch (const fb::DatabaseError& e) {
                // The same operator opened the list on another computer at
                // this moment and made the row first, with the same defaults.
                const long c = e.EngineCode();
                // Only these four conflict codes are taken as the row having been made meanwhile;
                // any other engine failure is rethrown to the outer handler.
                if (c != fb::code::kUniqueViolation && c != fb::code::kLockConflict && c != fb::code::kDeadlock &&
                    c != fb::code::kUpdateConflict)
                    throw;
            }
        }
        // rec is overwritten only after the commit succeeded, so a failed commit leaves the
        // defaults in the caller's record.
        own.Commit();
        rec = found;
        return true;
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        // Inside a caller's transaction nothing is shown and false is returned, leaving the
        // rollback to the caller.
        if (!callerActive) dm_.Reporter().Report(e, "TDataListKensakuBox.SelectRecord", kMsgSelect, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        if (!callerActive) dm_.Reporter().ShowFailure(e, kMsgSelect);
    }
    return false;
}

namespace {

// Joins the statement lines with newlines and binds either the full column set or, for the
// sort-only statement, SORTCOL, SORTTYPE and the two keys; location names the operation in the
// engine failure report.
bool Write(TDM& dm, const char* const* lines, std::size_t count, const char* location, const TDataKensakuRec& rec) {
    const bool callerActive = dm.IBTransactionDEF.InTransaction();
    fb::Query q(dm.IBDatabaseDEF, dm.IBTransactionDEF);
    try {
        fb::OwnTransaction own(dm.IBTransactionDEF);
        std::string sql;
        for (std::size_t i = 0; i < count; ++i) sql += (i ? "\n" : "") + std::string(lines[i]);
        q.SetSql(sql);
        if (q.HasParam("JYOKENUSE")) {
            BindAll(q, rec);
        } else {
            q.ParamByName("SORTCOL").AsInteger(StoredSortColOfGridColumn(rec.SortCol));
            q.ParamByName("SORTTYPE").AsInteger(rec.SortType);
            q.ParamByName("OPCODE").AsInteger(rec.OpCode);
            q.ParamByName("LISTTYPE").AsInteger(rec.ListType);
        }
        q.ExecSQL();
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        if (!callerActive) dm.Reporter().Report(e, location, kMsgUpdate, true);
    } catch (const std::exception& e) {
        if (!callerActive) dm.Reporter().ShowFailure(e, kMsgUpdate);
    }
    return false;
}

}  // namespace

// Writes every condition of the existing (OpCode, ListType) row; a missing row is not created
// here.
bool TKensakuJyokenStore::UpdateRecord(const TDataKensakuRec& rec) {
    return Write(dm_, kSqlUpdate, std::size(kSqlUpdate), "TDataListKensakuBox.UpdateRecord", rec);
}

bool TKensakuJyokenStore::UpdateRecordSortField(const TDataKensakuRec& rec) {
    return Write(dm_, kSqlUpdateSort, std::size(kSqlUpdateSort), "TDataListKensakuBox.UpdateRecordSortField", rec);
}

}  // namespace korvel
