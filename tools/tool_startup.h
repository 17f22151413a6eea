#pragma once
// What every command-line program of the installation does first: the
// machine root, AppInfo.ini and the product settings, as the wizard's
// start-up does, with the messages it would show.
#include <string>
#include <vector>

#include "common/messages.h"
#include "database/company_settings.h"
#include "export/com_data_export.h"

namespace korvel::tools {

// Takes "--root R" out of args (or uses KORVEL_ROOT); false with a message
// when no root is given.
bool TakeRoot(std::vector<std::string>& args, IMessenger& m);

// Reads AppInfo.ini beside the program and applies it. False after showing
// the start-up message when it is missing or unreadable.
bool LoadProductInfo(IMessenger& m);

// The installed accounting product's version check of start-up; false after
// showing the version message.
bool CheckInstalledVersion(const std::string& installedVersion, const std::string& minVersion, IMessenger& m);

// The data page's hand-over of the selected data set to the export job:
// names, dates, period, tax and type settings of the open company data set.
void HandOverDataSet(TComDataExport& job, const TCompanySettings& c, const std::string& folder);

// Reads "--name value" out of args; empty when absent.
std::string TakeOption(std::vector<std::string>& args, const std::string& name);

}  // namespace korvel::tools
