#pragma once
// Where the server procedures may act. Every client knows the shared
// database login, so without a limit it could name any path on the database
// server's disks, or make a database of its own and declare the procedures
// there. The limit is the installation's: its data root folder (with the
// folders of its data places), its server temporary folder, and its system
// and file-transfer databases, the only databases the procedures run in.
//
// The installation keeps them in "korvel_udr.conf" of its Firebird root (the
// folder FIREBIRD names for the engine: korvel-admin init writes it, nothing
// else does). The plugin reads it afresh on every call, so a change takes
// effect without restarting a server. One entry per line, "#" starts a
// comment:
//   DataRoot = /srv/lumorazaimu/data    the data root folder; the folders of
//                                        its data places (its path followed
//                                        directly by 01 to 99) come with it
//   Folder = /srv/lumorazaimu/temp      a further folder (server temporary)
//   Database = /srv/lumorazaimu/data/lmaccdef.fdb
// Unless the file is a regular file (not a link) owned by the engine's user
// or root and writable by nobody else, in a folder nobody else may write to,
// it counts as absent: the scope is empty and every file procedure refused.
#include <string>
#include <vector>

namespace korvel::udr {

inline constexpr const char* kServerScopeFile = "korvel_udr.conf";

struct ServerScope {
    std::vector<std::string> dataRoots;
    std::vector<std::string> folders;
    std::vector<std::string> databases;
};

// The scope kept in `firebirdRoot`; empty when there is none to trust.
ServerScope ReadServerScope(const std::string& firebirdRoot) noexcept;

// Writes the scope into `firebirdRoot` (paths made absolute), replacing the
// file whole, readable by everyone and writable by its owner only. Throws
// FileError.
void WriteServerScope(const std::string& firebirdRoot, const ServerScope& scope);

// The folders the procedures may act in, each absolute with symbolic links
// resolved as far as it exists: the data roots, their data places and the
// further folders.
std::vector<std::string> ScopeFolders(const ServerScope& scope);

// Whether `databaseName` (as the engine names the calling database) is one
// of the scope's databases; symbolic links count as what they lead to.
bool IsScopeDatabase(const ServerScope& scope, const std::string& databaseName) noexcept;

}  // namespace korvel::udr
