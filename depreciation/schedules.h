#pragma once
// Turning one register row into one line of its schedule. Pure rules: no
// database, no I/O; the reader and the run are elsewhere.
#include "depreciation/asset_record.h"

namespace korvel {

// Acquired before 2007-04-01: the old straight-line and declining methods.
bool IsOldMethod(TDateTime acquired);
// The old-method asset's final five-percent phase.
bool InFivePercentPhase(const TAssetRow& a, const TSchedulePeriod& p);
// Throws EDataExportError code 4 when the acquisition date is not set.
void CheckAcquisitionDate(const TAssetRow& a);
// Counted in 64 bits: the register's month numbers are any 32-bit integers.
long long MonthsUsed(const TAssetRow& a);
// Whether the declining-balance asset is depreciated by the 200% table.
bool UsesRateTable200(const TAssetRow& a, const TSchedulePeriod& p);

ScheduleLine TeigakuLine(const TAssetRow& a, const TSchedulePeriod& p);   // method 1
ScheduleLine TeirituLine(const TAssetRow& a, const TSchedulePeriod& p);   // method 2
ScheduleLine KintouLine(const TAssetRow& a, const TSchedulePeriod& p);    // method 3
ScheduleLine IkkatuLine(const TAssetRow& a, const TSchedulePeriod& p);    // method 4
ScheduleLine ShougakuLine(const TAssetRow& a, const TSchedulePeriod& p);  // method 5
ScheduleLine LeaseLine(const TAssetRow& a, const TSchedulePeriod& p);     // method 6
// The lump-sum summary from the total of KISOKIN over the lines.
ScheduleLine IkkatuTouki(Money total, int sdaiHasuu1);

// An amount of the asset that money cannot hold (an absurd rate, a sum
// beyond 64 bits): the run stops with a message naming the asset, never a
// wrong amount in the file (EDataExportError code 4).
[[noreturn]] void ThrowAmountOutOfRange(const TAssetRow& a);

// The line of method `gshouhou` (1 to 5; anything else the lease line) into
// `line`, as the method's function above makes it; the strings of `line`
// are reused, so that a register is read without allocating per item. Every
// line function throws ThrowAmountOutOfRange's error for an amount out of
// range.
void MakeLineInto(int gshouhou, const TAssetRow& a, const TSchedulePeriod& p, ScheduleLine& line);

}  // namespace korvel
