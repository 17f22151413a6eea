/*
 * Resolves the special folders, the registry file and the runtime folder either below the machine
 * root kept in KORVEL_ROOT or, when none is set, from XDG variables and HOME. The root is read
 * back from the environment on every call, so a SetMachineRoot in this process takes effect for
 * every later lookup and for the programs it starts. Each folder function checks the root first,
 * then a variable, then a path under the home folder.
 */
#include "platform/machine_root.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace korvel {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// An empty or unset HOME falls back to "/tmp", so the config fallback becomes "/tmp/.config".
std::string Home() {
    std::string h = Env("HOME");
    return h.empty() ? std::string("/tmp") : h;
}

std::string XdgOr(const char* var, const std::string& fallback) {
    std::string v = Env(var);
    return v.empty() ? fallback : v;
}

// Called only once the root is known to be non-empty; root "/m" and "Temp" give "/m/Temp".
std::string BelowRoot(const char* name) { return MachineRoot() + "/" + name; }

}  // namespace

void SetMachineRoot(const std::string& folder) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(folder), ec);
    // When the path cannot be made absolute it is stored as given, without normalising.
    std::string s = (ec ? fs::path(folder) : p.lexically_normal()).string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    setenv("KORVEL_ROOT", s.c_str(), 1);
}

std::string MachineRoot() {
    std::string r = Env("KORVEL_ROOT");
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

std::string CommonAppDataFolder() {
    if (!MachineRoot().empty()) return BelowRoot("ProgramData");
    return XdgOr("XDG_DATA_HOME", Home() + "/.local/share");
}

std::string UserAppDataFolder() {
    if (!MachineRoot().empty()) return BelowRoot("AppData");
    return XdgOr("XDG_CONFIG_HOME", Home() + "/.config");
}

std::string DocumentsFolder() {
    if (!MachineRoot().empty()) return BelowRoot("Documents");
    return XdgOr("XDG_DOCUMENTS_DIR", Home() + "/Documents");
}

std::string DesktopFolder() {
    if (!MachineRoot().empty()) return BelowRoot("Desktop");
    return XdgOr("XDG_DESKTOP_DIR", Home() + "/Desktop");
}

std::string TempFolder() {
    if (!MachineRoot().empty()) return BelowRoot("Temp");
    std::string t = Env("TMPDIR");
    return t.empty() ? std::string("/tmp") : t;
}

std::string RegistryFile() {
    if (!MachineRoot().empty()) return BelowRoot("registry.ini");
    return XdgOr("XDG_CONFIG_HOME", Home() + "/.config") + "/korvel/registry.ini";
}

std::string RuntimeFolder() {
    if (!MachineRoot().empty()) return BelowRoot("run");
    std::string r = Env("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the folder is told apart per user by the uid, e.g. uid 1000 gives
    // "/tmp/korvel-1000".
    return r.empty() ? "/tmp/korvel-" + std::to_string(getuid()) : r + "/korvel";
}

std::string ExecutablePath() {
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running binary; when it cannot be read the result is
    // empty text.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string ExecutableFolder() {
    std::string p = ExecutablePath();
    // With no executable path the current working folder stands in.
    return p.empty() ? fs::current_path().string() : fs::path(p).parent_path().string();
}

}  // namespace korvel
