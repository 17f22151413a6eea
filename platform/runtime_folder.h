#pragma once
#include <string>

namespace korvel {

// The runtime folder (machine_root.h) made ready for lock files and sockets:
// created with mode 0700 when missing, then accepted only when it is a real
// folder of this user that nobody else may write into. Throws
// std::system_error otherwise, so that nobody else's file can stand in for
// one of ours.
std::string PrivateRuntimeFolder();

}  // namespace korvel
