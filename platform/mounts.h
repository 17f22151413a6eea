#pragma once
// Network drives. A data folder on one is shared with other computers: it
// must not be locked or rewritten as if it belonged to this machine alone,
// and a drive whose root carries the product's shared folder is offered for
// fetching shared data sets.
//
// A network drive is a mount point of a network file system in /proc/mounts.
// Demos and tests have no file server, so a folder below the machine root can
// be declared one in the machine's registry file:
//   [NetworkMounts]
//   Mount1=Share              (relative to the machine root, or absolute)
// A declared folder is treated exactly like a real mount; one outside the
// machine root is ignored.
#include <string>
#include <vector>

namespace korvel {

// True when the longest mount point that contains `path` (made absolute) is a
// network file system (cifs, smb3, nfs, nfs4, sshfs, fuse.sshfs) in
// /proc/mounts or a declared network mount.
bool IsOnNetworkDrive(const std::string& path);
// The same decision on the text of a mounts table (one "device mountpoint
// fstype ..." line per mount, with octal escapes as the kernel writes them)
// and a list of declared mount points.
bool IsOnNetworkDrive(const std::string& path, const std::string& mountsText,
                      const std::vector<std::string>& declared = {});

// Mount points of the network drives, sorted, without duplicates: the
// network file systems of /proc/mounts and the declared folders that exist.
std::vector<std::string> NetworkMountPoints();
std::vector<std::string> NetworkMountPoints(const std::string& mountsText, const std::vector<std::string>& declared);

// The network drive a path lies on (the longest mount point containing it),
// or empty text.
std::string NetworkMountOf(const std::string& path);

// The declared network mounts of the machine root (absolute paths).
std::vector<std::string> DeclaredNetworkMounts();
// Adds a folder below the machine root to the declared list (for the
// installation tool); false when it lies outside the machine root.
bool DeclareNetworkMount(const std::string& folder);

}  // namespace korvel
