#pragma once
// The data verification routine this application installs into the data
// module: a company database that fails validation is marked broken in the
// data list and in its information file.
#include <string>

namespace korvel {

class TDM;

void InstallDataVerification(TDM& dm);

// The routine itself: 1 when the data set is usable, 0 when it was found
// broken (and marked so).
int VerifyCompanyData(TDM& dm, const std::string& host, const std::string& folder, bool quiet);

}  // namespace korvel
