#pragma once
#include <string>

namespace korvel {

// The computer name: the host name; empty when it cannot be read.
std::string ComputerName();
// The logon name of the user; empty when it cannot be read.
std::string LogonUserName();

}  // namespace korvel
