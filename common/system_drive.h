#pragma once
// The rule against saving into the root of the system drive. Windows keeps
// ordinary users out of "C:\"; here the system drive root is "/", which an
// ordinary user cannot write either, so a location there is refused before
// any file is written rather than failing afterwards.
#include <string>

#include "common/messages.h"

namespace korvel {

// "/": the system drive as messages name it, and its root.
std::string SystemDriveRoot();

// Whether `folder` is the system drive root, however it is spelled ("/",
// "//", "/tmp/..").
bool IsSystemDriveRoot(const std::string& folder);

// The writable location: a folder in the system drive root is refused with
// the permission question; Yes puts the Documents folder in its place (true),
// No gives false. Any other folder is kept (true).
bool WritableLocation(std::string& folder, IMessenger& messenger);

}  // namespace korvel
