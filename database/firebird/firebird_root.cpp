/*
 * Writes the configuration files of a private Firebird root folder and copies the engine's
 * character-set module into it. UseFirebirdRoot then points the process at that folder through the
 * FIREBIRD environment variable. The configuration is rewritten on each call, while an existing
 * databases.conf and an up-to-date module copy are left alone.
 */
#include "database/firebird/firebird_root.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace korvel::fb {

std::string SystemFirebirdFolder() { return "/usr/lib/x86_64-linux-gnu/firebird/3.0"; }

void WriteFirebirdRoot(const std::string& folder, const FirebirdRootOptions& options) {
    fs::create_directories(fs::path(folder) / "intl");
    std::string conf =
        "# Written by korvel-admin. Classic mode lets several processes open one database file.\n"
        "ServerMode = Classic\n"
        "RemoteBindAddress = 127.0.0.1\n"
        "RemoteServicePort = " + std::to_string(options.serverPort) + "\n"
        "UdfAccess = None\n"
        "ExternalFileAccess = None\n";
    // Each configuration file is replaced as a whole, so the settings follow the options of the
    // latest call.
    WriteFileAtomically((fs::path(folder) / "firebird.conf").string(), conf);

    std::string plugins =
        "Plugin = UDR {\n"
        "\tModule = $(dir_plugins)/udr_engine\n"
        "\tConfig = UDR_config\n"
        "}\n"
        "Config = UDR_config {\n"
        "\tpath = " + options.udrFolder + "\n"
        "}\n";
    WriteFileAtomically((fs::path(folder) / "plugins.conf").string(), plugins);

    udr::WriteServerScope(folder, options.scope);

    fs::path databases = fs::path(folder) / "databases.conf";
    // Written only when missing, so aliases added by hand survive a refresh.
    if (!fs::exists(databases)) WriteFileAtomically(databases.string(), "# no aliases: paths are used as given\n");

    // The character-set module must be a real copy: loaded through a symlink
    // the engine does not know SJIS_0208.
    fs::path intl = fs::path(SystemFirebirdFolder()) / "intl";
    for (const char* name : {"libfbintl.so", "fbintl.conf"}) {
        fs::path src = intl / name, dst = fs::path(folder) / "intl" / name;
        if (!fs::exists(src)) throw std::runtime_error("Firebird file not found: " + src.string());
        std::error_code ec;
        // A copy with the same size as the source counts as current; any other copy is
        // overwritten.
        if (fs::exists(dst) && fs::file_size(dst, ec) == fs::file_size(src, ec)) continue;
        fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    }
}

void UseFirebirdRoot(const std::string& folder) {
    const char* current = std::getenv("FIREBIRD");
    // A FIREBIRD that is already set and non-empty wins; setenv is reached only when it is unset
    // or empty.
    if (current && *current) return;
    setenv("FIREBIRD", folder.c_str(), 1);
}

}  // namespace korvel::fb
