#pragma once
// An installation carries its own Firebird root (the folder FIREBIRD names):
// Classic server mode so the wizard, the tools and a server can open one file
// at once, the UDR path of the installation's plugin folder, a real copy of
// the character-set module, and a server bound to 127.0.0.1.
#include <string>

#include "database/udr/server_scope.h"

namespace korvel::fb {

struct FirebirdRootOptions {
    std::string udrFolder;        // folder of the server procedures plugin
    int serverPort = 3050;        // RemoteServicePort of a server started on this root
    udr::ServerScope scope;       // where the server procedures may act (none: nowhere)
};

// Creates or refreshes the root's configuration files (idempotent), the
// server procedures' scope included.
// Throws std::runtime_error when the engine's files cannot be found or copied.
void WriteFirebirdRoot(const std::string& folder, const FirebirdRootOptions& options);

// Points this process (and the programs it starts) at `folder` unless the
// environment already names a root. Must run before the first database call.
void UseFirebirdRoot(const std::string& folder);

// The Debian location of the engine's own files.
std::string SystemFirebirdFolder();

}  // namespace korvel::fb
