#pragma once
// One row of the fixed-asset register joined with its account, typed as the
// schedules read it, and the values of the open data set they use.
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/money.h"

namespace korvel {

struct TAssetRow {
    int kcode = 0;
    std::string kname;      // account name (UTF-8)
    int gshouhou = 0;
    int kanri = 0;
    int rec = 0;
    std::string meisyou;    // asset name (UTF-8)
    TDateTime syutodate = 0;
    int taiyouyy = 0;
    int syoukikanStr = 0, syoukikanEnd = 0;
    Money syutokin = 0, kisokin = 0, matumisyoukin = 0, syoukinkei = 0, futusyoukin = 0, warisyoukin = 0;
    double syouritu = 0;
    std::optional<int> teiritu250, teiritu200;  // absent when the column is missing
    Money syutokukagakuchosei = 0, kaiteisyutokukagaku = 0, kaiteisyutokukagakuInput = 0;
    int isinpKaitei = 0;
    Money zankahosyougaku = 0;
};

struct TSchedulePeriod {
    TDateTime kishu = 0;     // first day of the fiscal year
    TDateTime kimatu = 0;    // last day
    int periodMonths = 0;    // accounting months from KAISI to KIMATU, both counted
    int sdaiHasuu1 = 0;      // rounding of the lump-sum third
};

using ScheduleLine = std::vector<std::string>;

}  // namespace korvel
