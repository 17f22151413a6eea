#pragma once
// The data verification routine this application installs into the data
// module: a company database that fails validation is marked broken in the
// data list and in its information file.
#include <string>

namespace korvel {

class TDM;

void InstallDataVerification(TDM& dm);

enum class DataVerification {
    Sound,
    Broken,       // the validation found damage: marked so, shown unless quiet
    NotVerified,  // the validation could not run: logged, shown unless quiet
};
DataVerification VerifyDataSet(TDM& dm, const std::string& host, const std::string& folder, bool quiet);

// The routine itself: 1 when the data set is usable (sound, or not verified:
// nothing says it is damaged), 0 when it was found broken (and marked so).
int VerifyCompanyData(TDM& dm, const std::string& host, const std::string& folder, bool quiet);

}  // namespace korvel
