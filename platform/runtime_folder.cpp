/*
 * Creates the per-user runtime folder when it is missing, then checks what is actually there.
 */
#include "platform/runtime_folder.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/machine_root.h"

namespace korvel {

std::string PrivateRuntimeFolder() {
    const std::string folder = RuntimeFolder();
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // An existing folder goes on to the same checks as a new one.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), folder);
    struct stat st {};
    // lstat does not follow links, so a symbolic link fails the folder test.
    if (lstat(folder.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), folder);
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw std::system_error(EPERM, std::generic_category(), folder);
    return folder;
}

}  // namespace korvel
