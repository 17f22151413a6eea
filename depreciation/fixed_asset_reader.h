#pragma once
// Reads the register rows of one depreciation method from the open company
// database, in the order the schedules list them.
#include <functional>

#include "database/firebird/query.h"
#include "depreciation/asset_record.h"

namespace korvel {

// Runs the method's query on `q` (its transaction must be active) and calls
// `onRow` for each row. Missing optional columns read as absent; a missing
// required column throws fb::DataAccessError.
void ReadAssets(fb::Query& q, int gshouhou, const TSchedulePeriod& period,
                const std::function<void(const TAssetRow&)>& onRow);

// The method's SQL text.
std::string AssetQuerySql(int gshouhou);

}  // namespace korvel
