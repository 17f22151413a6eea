/*
 * Makes an installation under the machine root by running korvel-admin init only when the product
 * settings file is absent. It also starts the configuration and the Firebird root as the tools do,
 * and generates each asset database once for reuse. The rest runs child programs and reads peak
 * memory from /proc.
 */
#include "bench/bench_support.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "database/firebird/firebird_root.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "tools/tool_startup.h"

namespace korvel::bench {

bool PrepareInstallation(IMessenger& m) {
    if (!tools::LoadProductInfo(m)) return false;
    LoadFolders();
    std::error_code ec;
    // An error from exists counts as missing, so init still runs.
    if (std::filesystem::exists(Env().productSettingsFile, ec)) return true;
    ProcessResult r = RunProcess({ExecutableFolder() + "/korvel-admin", "init", "--root", MachineRoot()});
    if (r.exitCode != 0) {
        m.Show(MsgType::Error, "korvel-admin init failed:\r" + r.output, MsgButtons::Ok);
        return false;
    }
    return true;
}

void StartLikeTheTools() {
    LoadConfiguration({});
    fb::UseFirebirdRoot(Env().firebirdRoot);
}

std::string CompanyDbFileName() { return ProductSettings().companyDbFile; }

std::string EnsureGeneratedDatabase(const std::string& scratch, int assets) {
    namespace fs = std::filesystem;
    const std::string folder = scratch + "/assets-" + std::to_string(assets);
    const std::string db = folder + "/" + CompanyDbFileName();
    std::error_code ec;
    if (fs::exists(db, ec)) return db;
    // Generation writes into a fresh ".part" folder, so the check above only finds a database
    // after the final rename.
    const std::string part = folder + ".part";
    fs::remove_all(part, ec);
    std::cerr << "generating " << assets << " assets ...\n";
    ChildResult r = RunChild({ExecutableFolder() + "/korvel-bench-generate", "--root", MachineRoot(), "--assets",
                              std::to_string(assets), part + "/"});
    if (r.exitCode != 0) throw std::runtime_error("korvel-bench-generate failed for " + std::to_string(assets));
    fs::rename(part, folder);
    return db;
}

ChildResult RunChild(const std::vector<std::string>& argv) {
    ProcessResult r = RunProcess(argv, {}, false);
    return ChildResult{r.exitCode, std::move(r.output)};
}

long PeakRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

}  // namespace korvel::bench
