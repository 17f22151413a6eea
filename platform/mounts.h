#pragma once
// Whether a folder lies on a network file system. A data folder there is
// shared with other computers: it must not be locked or rewritten as if it
// belonged to this machine alone.
#include <string>

namespace korvel {

// True when the longest mount point that contains `path` (made absolute) is a
// network file system (cifs, smb3, nfs, nfs4, sshfs, fuse.sshfs) in
// /proc/mounts.
bool IsOnNetworkDrive(const std::string& path);
// The same decision on the text of a mounts table (one "device mountpoint
// fstype ..." line per mount, with octal escapes as the kernel writes them).
bool IsOnNetworkDrive(const std::string& path, const std::string& mountsText);

}  // namespace korvel
