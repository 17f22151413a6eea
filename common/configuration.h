#pragma once
// The configuration every program of the installation starts with: folders
// of the machine, the product settings file and its LOCAL section.
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/ini_file.h"

namespace korvel {

// Carries the message the user is shown before the program ends.
class ConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills the environment settings from the machine and the product settings
// file. `initialSetup` is asked to write that file when it is missing or its
// LOCAL section is empty; it returns false when the user declines.
// Throws ConfigurationError with the user's message.
void LoadConfiguration(const std::function<bool()>& initialSetup);

// The folders of the environment settings only (steps that need no file).
void LoadFolders();

// Writes the initial contents of the product settings file from the
// environment settings (server host, data root, login, flags). A new file is
// readable by its owner and group only (it holds the database password).
void WriteInitialProductSettings(const std::string& file);

// The product settings file's section of a connection mode: "LOCAL" (0),
// "SERVER" (1) or "SBC" (2).
std::string ProductSettingsSection(int connectionMode);

// The product settings file, locked for a change until the object goes (its
// folder made when missing). A file created by UpdateFile is readable by its
// owner and group only: it holds the database password.
IniFile OpenProductSettings(const std::string& file);

// Writes the section of a connection mode from the environment settings
// (server host, flags, data root, login), the same keys the initial contents
// give "LOCAL", and flushes the file.
void WriteProductSettingsSection(const std::string& file, int connectionMode);

// The server temporary folder of client/server mode for a data root folder:
// what stands for the data root's drive (its part before the product's
// server data folder, or nothing) followed by the server temporary folder
// ("/srv/lumorazaimu/data" → "/srv/lumorazaimu/temp"). The logon sets it and
// korvel-admin allows the server procedures to act in it.
std::string ServerTempFolderOf(const std::string& dataRoot);

// A message with the application name in place of its "%s" (the name is
// empty while start-up runs).
std::string WithAppName(const char* pattern);

// Folder creation with all missing parents; true when the folder exists.
bool MakeFolder(const std::string& path);

}  // namespace korvel
