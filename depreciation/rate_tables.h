#pragma once
// The statutory declining-balance rate tables: the 250% table (assets from
// 2007-04-01) and the 200% table (assets from 2012-04-01), one row per useful
// life from 0 to 100 years. The schedule reads the revised rate and the
// guarantee rate only, so only those are carried.
namespace korvel {

struct RateRow {
    int usefulLife;
    double revisedRate;
    double guaranteeRate;
};

constexpr int kRateRows = 101;

const RateRow* RateTable250();
const RateRow* RateTable200();
// The row of `usefulLife`; a row of zeros outside 0..100.
const RateRow& RateRowFor(const RateRow* table, int usefulLife);

}  // namespace korvel
