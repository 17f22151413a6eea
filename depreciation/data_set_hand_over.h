#pragma once
// The data page's hand-over of the chosen data set to the export job.
#include <string>

#include "database/company_settings.h"
#include "export/com_data_export.h"

namespace korvel {

// Names, dates, period, tax and type settings of the open company data set
// (folder: the selected data folder), and the income kind they imply.
void HandOverDataSet(TComDataExport& job, const TCompanySettings& c, const std::string& folder);

}  // namespace korvel
