#pragma once
// The search conditions of the data selection: the record the search dialog
// keeps per operator and list kind in KENSAKUJYOKEN, the sort column it
// stores, and the filter the conditions make of the loaded list.
#include <cstdint>
#include <string>

namespace korvel {

class TDM;
struct TDataListRec;

struct TDataKensakuRec {
    std::int32_t OpCode = 0;
    std::int32_t ListType = 0;   // 0 the data list, 1 the shared-server list
    std::int32_t JyokenUse = 0;  // 1: the conditions apply
    std::int32_t DataType = 0;   // -13: data type 1 or 3
    std::int32_t CodeType = 0;
    std::string DataCode;
    std::string DataName;
    std::int32_t Tanto = 0;
    std::string DataVer;
    std::int32_t DataVerKind = 0;  // 0 equal, 1 major number, 2 at least (not stored)
    std::string SeihinName;
    std::int32_t SortCol = 0;   // grid column 0 to 6
    std::int32_t SortType = 0;  // 0 ascending
};

// The stored SORTCOL numbers the columns differently from the grid.
int GridColumnOfStoredSortCol(int stored);
int StoredSortColOfGridColumn(int gridColumn);
// The controller's sort kind of a grid column (none: slot order).
int SortKindOfGridColumn(int gridColumn);

// True when the row passes every condition in use.
bool PassesConditions(const TDataKensakuRec& conditions, const TDataListRec& row);

// The conditions in the system database, in its default transaction
// (started and committed here only when not active). A failure is shown
// only when the transaction was started here; then it is rolled back.
class TKensakuJyokenStore {
public:
    explicit TKensakuJyokenStore(TDM& dm) : dm_(dm) {}
    // Reads the record of (rec.OpCode, rec.ListType), which starts from the
    // defaults; inserts the defaults when there is no row. False on failure
    // (the defaults stay in force).
    bool SelectRecord(TDataKensakuRec& rec);
    bool UpdateRecord(const TDataKensakuRec& rec);
    bool UpdateRecordSortField(const TDataKensakuRec& rec);

private:
    TDM& dm_;
};

}  // namespace korvel
