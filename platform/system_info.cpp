/*
 * Reads the host name and the effective user's name.
 */
#include "platform/system_info.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace korvel {

std::string ComputerName() {
    char buf[256] = {};
    // Passing one byte less than the zeroed buffer keeps a final NUL when the name is truncated.
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string LogonUserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
    const char* l = std::getenv("LOGNAME");
    return l ? l : "";
}

}  // namespace korvel
