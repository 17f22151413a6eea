#pragma once
#include <string>

namespace korvel {

// The file-system root and the system folders, which nothing of ours deletes,
// moves or overwrites, whichever spelling or symbolic link names them. Empty
// and relative paths count as protected too: they name no place for sure.
bool IsProtectedPath(const std::string& path) noexcept;

}  // namespace korvel
