#pragma once
// What every program of the installation checks first, with the messages the
// user is shown before it ends: the product information file beside the
// program and the installed accounting product's version.
#include <string>

#include "common/messages.h"

namespace korvel {

// Reads AppInfo.ini of `programFolder` into the product settings (brand
// variant included). False after showing the start-up message when the file
// is missing or unreadable.
bool LoadProductInfo(IMessenger& m, const std::string& programFolder);

// The installed accounting product against the job's minimum version; false
// after showing the version message.
bool CheckInstalledVersion(const std::string& installedVersion, const std::string& minVersion, IMessenger& m);

}  // namespace korvel
