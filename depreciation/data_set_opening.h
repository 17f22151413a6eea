#pragma once
// What a data set must pass before its intermediate file is made, for the
// wizard's data page and the command-line export alike: opened with its data
// lock, its company settings read, the operator's permission, and a data
// version this program can read. A refused data set is closed again at once,
// so its lock never outlives the refusal.
#include <string>

#include "database/data_module.h"

namespace korvel {

enum class DataSetOpening {
    Opened,         // open with its lock; Company and the version text are read
    Unreachable,    // could not be opened or read (the reason was shown)
    HeldElsewhere,  // opened, but someone else holds its lock (shown)
    NoPermission,   // the operator may not work on it
    OldVersion      // its data version is below minVersion
};

DataSetOpening OpenDataSetForExport(TDM& dm, const std::string& host, const std::string& folder,
                                    const std::string& minVersion);

// The refusal of a data set whose version is too old, ending in "\r".
std::string OldDataVersionText(const std::string& minVersion);

}  // namespace korvel
