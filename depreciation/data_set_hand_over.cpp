/*
 * Fills the export job from the open company's settings and the chosen folder; the sales
 * calculation is fixed at 0.
 */
#include "depreciation/data_set_hand_over.h"

namespace korvel {

void HandOverDataSet(TComDataExport& job, const TCompanySettings& c, const std::string& folder) {
    job.SelectedDataCode = folder;
    job.KomonsakiName = c.companyName;
    job.Nendo = c.nendo;
    job.JigyouNendoFrom = c.kishu;
    job.JigyouNendoTo = c.kimatu;
    job.ShimeDay = c.sime;
    job.PeriodFrom = c.firstMonthSlot;
    job.PeriodTo = c.lastMonthSlot;
    job.PeriodLast = c.lastMonthSlot;
    job.TaxDefault = c.taxDefuh;
    job.TaxKanni = c.taxKanni;
    job.TaxJigyou = c.taxJigyou;
    job.UriageKeisan = 0;
    job.DataType = c.dataType;
    job.CodeType = c.codeType;
    job.ShotokuKind = 0;
    // With data type 2, code type 2 gives kind 3, code type 4 gives 4, any other 1.
    if (c.dataType == 2) job.ShotokuKind = c.codeType == 2 ? 3 : c.codeType == 4 ? 4 : 1;
}

}  // namespace korvel
