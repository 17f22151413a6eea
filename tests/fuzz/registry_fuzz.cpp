// The registry file below the machine root, as any hand may have left it:
// every key it lists exists, is listed among its parent's sub-keys, and its
// values read, and any key asked for is answered without a failure.
#include <string>

#include "platform/ini_file.h"
#include "platform/registry.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::string probe = in.Text();
    const std::string path = fuzz::WriteScratchFile("registry.ini", in.Rest());
    Registry reg(path);
    IniFile ini(path);
    for (const auto& section : ini.Sections()) {
        const std::string key = NormalizeKeyPath(section);
        if (key.empty()) continue;
        fuzz::Check(reg.KeyExists(key) && reg.KeyExists("\\" + key + "\\"), "a listed key exists");
        const auto cut = key.rfind('\\');
        if (cut != std::string::npos && cut > 0 && key[cut - 1] != '\\') {
            bool listed = false;
            for (const auto& child : reg.SubKeys(key.substr(0, cut))) listed = listed || SameTextAscii(child, key.substr(cut + 1));
            fuzz::Check(listed, "a key is a sub-key of its parent");
        }
        for (const auto& name : ini.ReadSection(section)) (void)reg.ReadString(key, name);
    }
    (void)reg.KeyExists(probe);
    (void)reg.SubKeys(probe);
    (void)reg.ReadString(probe, probe);
    return 0;
}
