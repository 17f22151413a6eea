#pragma once
#include <string>

namespace korvel {

// The text of a data set's own status code (its information file, or the
// data list in the server modes), as the lists and state reports show it.
std::string DataStatusText(int status);

}  // namespace korvel
