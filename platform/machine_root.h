#pragma once
// Windows keeps special folders (common application data, Documents, ...) and
// the registry in fixed places of the machine. Here one *machine root* stands
// in for the machine: when KORVEL_ROOT (or a tool's --root) names a folder,
// every special folder and the registry file live below it; otherwise the
// user's XDG locations are used. Tests and demos always set their own root.
#include <string>

namespace korvel {

// Makes `folder` the machine root of this process and of the programs it
// starts (it is kept in KORVEL_ROOT). The folder is made absolute.
void SetMachineRoot(const std::string& folder);
// The machine root, or empty text when none is set.
std::string MachineRoot();

// Special folders, without trailing "/". They are not created here.
std::string CommonAppDataFolder();   // CSIDL_COMMON_APPDATA
std::string UserAppDataFolder();     // CSIDL_APPDATA
std::string DocumentsFolder();       // CSIDL_PERSONAL
std::string DesktopFolder();         // CSIDL_DESKTOPDIRECTORY
// The folder the TEMP variable would name.
std::string TempFolder();
// The ini-style file that holds the HKEY_LOCAL_MACHINE entries we read.
std::string RegistryFile();
// Folder for lock files of named mutexes and caller sockets.
std::string RuntimeFolder();

// Folder of the running executable (without trailing "/").
std::string ExecutableFolder();
// Full path of the running executable.
std::string ExecutablePath();

}  // namespace korvel
