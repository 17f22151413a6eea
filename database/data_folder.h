#pragma once
// Where a data folder sits among the data root folder's numbered folders.
#include <string>

namespace korvel {

// A data set of the data root folder lives in the slot folder right below it
// ("<root>/0012"), a consolidation child one level further down
// ("<root>/0012/0001"). Only the data root folder itself counts: what the
// folders above it are called says nothing.
struct TDataFolderPlace {
    int slot = 0;      // number of the folder right below the data root; 0 when none
    int child = 0;     // number of a single folder below the slot folder; 0 when none
    std::string rest;  // what follows the slot folder ("0001", "0001/x"), "" when nothing
};

// The number a numbered folder's name stands for ("0012" → 12); 0 for a name
// that is not all digits.
int FolderNumber(const std::string& name);

// Splits `folder` against the data root folder of the environment settings.
// Paths are compared as written (the file system distinguishes case); a
// folder that is not below the data root, or whose first folder below it is
// not a number, has slot 0.
TDataFolderPlace SplitDataFolder(const std::string& folder);

}  // namespace korvel
