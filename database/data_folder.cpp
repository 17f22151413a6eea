/*
 * Places a folder relative to the data root folder from the environment by comparing lexically
 * normalized path components. FolderNumber decides whether a single component is a numbered
 * folder.
 */
#include "database/data_folder.h"

#include <filesystem>

#include "common/environment.h"

namespace korvel {

int FolderNumber(const std::string& name) {
    // At most nine digits, so stoi cannot overflow. "0000" gives 0 and so counts as not numbered.
    if (name.empty() || name.size() > 9) return 0;
    for (char c : name)
        if (c < '0' || c > '9') return 0;
    return std::stoi(name);
}

TDataFolderPlace SplitDataFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    TDataFolderPlace place;
    const std::string rootText = Env().dataRootFolder;
    if (rootText.empty() || folder.empty()) return place;
    const fs::path root = fs::path(rootText).lexically_normal();
    const fs::path path = fs::path(folder).lexically_normal();
    // A relative path never matches an absolute root, and the reverse.
    if (root.is_absolute() != path.is_absolute()) return place;
    // Component by component, so "/srv/data2/0001" is not below "/srv/data".
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end() && !r->empty(); ++r, ++p)
        if (p == path.end() || *p != *r) return place;
    while (p != path.end() && p->empty()) ++p;  // the root's own trailing separator
    if (p == path.end()) return place;
    place.slot = FolderNumber(p->string());
    if (place.slot == 0) return place;
    for (++p; p != path.end(); ++p) {
        if (p->empty()) continue;
        if (!place.rest.empty()) place.rest += "/";
        place.rest += p->string();
    }
    // Only a rest that is a single all-digit name gives a child: "0001" gives 1, while "0001/x"
    // gives 0.
    place.child = FolderNumber(place.rest);
    return place;
}

}  // namespace korvel
