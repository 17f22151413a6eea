// korvel-bench-backup: backup and restore of a company data set with
// korvel-admin against plain gbak on the same database in the same run:
//   backup   korvel-admin backup FOLDER FILE    vs  gbak -b DB FILE
//   restore  korvel-admin restore FILE FOLDER   vs  gbak -c FILE NEWDB
// Both sides are started as programs (no shell) and timed from start to
// exit, alternately, and the medians are compared.
//
//   korvel-bench-backup [--scratch DIR] [--assets 100000] [--repeat 3]
//
// The scratch folder (default: bench-data beside the program folder) keeps the
// machine root and the generated database, which later runs reuse.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <vector>

#include "bench/bench_support.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "tools/tool_startup.h"

namespace fs = std::filesystem;
using namespace korvel;
using Clock = std::chrono::steady_clock;

namespace {

double Timed(const std::vector<std::string>& argv, bool withPassword) {
    std::map<std::string, std::string> env;
    if (withPassword) env = {{"ISC_USER", Env().dbUser}, {"ISC_PASSWORD", Env().dbPassword}};
    const auto start = Clock::now();
    ProcessResult r = RunProcess(argv, env);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (r.exitCode != 0) {
        std::string cmd;
        for (const auto& a : argv) cmd += a + " ";
        throw std::runtime_error("failed (exit " + std::to_string(r.exitCode) + "): " + cmd + "\n" + r.output);
    }
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int Usage() {
    std::cerr << "usage: korvel-bench-backup [--scratch DIR] [--assets 100000] [--repeat 3]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        std::string scratch = tools::TakeOption(args, "--scratch");
        const std::string assetsText = tools::TakeOption(args, "--assets");
        const std::string repeatText = tools::TakeOption(args, "--repeat");
        if (!args.empty()) return Usage();
        const int assets = assetsText.empty() ? 100000 : std::stoi(assetsText);
        const int repeat = repeatText.empty() ? 3 : std::stoi(repeatText);
        if (scratch.empty()) scratch = fs::path(ExecutableFolder()).parent_path().string() + "/bench-data";
        scratch = fs::absolute(scratch).lexically_normal().string();
        if (!MakeFolder(scratch + "/backup")) throw std::runtime_error("cannot make " + scratch);
        SetMachineRoot(scratch + "/root");
        ConsoleMessenger m;
        if (!bench::PrepareInstallation(m)) return 2;
        bench::StartLikeTheTools();

        const std::string db = bench::EnsureGeneratedDatabase(scratch, assets);
        const std::string folder = fs::path(db).parent_path().string();
        const std::string work = scratch + "/backup";
        const std::string admin = ExecutableFolder() + "/korvel-admin";
        const std::string ourFile = work + "/korvel.fbk", gbakFile = work + "/gbak.fbk";
        const std::string ourFolder = work + "/restored", gbakDb = work + "/gbak-restored.fdb";
        MakeFolder(ourFolder);

        std::vector<double> ourBackup, gbakBackup, ourRestore, gbakRestore;
        for (int i = 0; i < repeat; ++i) {
            ourBackup.push_back(Timed({admin, "backup", "--root", MachineRoot(), folder, ourFile}, false));
            fs::remove(gbakFile);
            gbakBackup.push_back(Timed({"gbak", "-b", db, gbakFile}, true));
            ourRestore.push_back(Timed({admin, "restore", "--root", MachineRoot(), ourFile, ourFolder}, false));
            fs::remove(gbakDb);
            gbakRestore.push_back(Timed({"gbak", "-c", gbakFile, gbakDb}, true));
            std::fprintf(stderr, "run %d: backup %.0f / %.0f ms, restore %.0f / %.0f ms\n", i + 1, ourBackup.back(),
                         gbakBackup.back(), ourRestore.back(), gbakRestore.back());
        }
        const double b = Median(ourBackup), gb = Median(gbakBackup), r = Median(ourRestore), gr = Median(gbakRestore);
        std::printf("assets %d, backup file %.1f MB, medians of %d runs\n", assets,
                    static_cast<double>(fs::file_size(ourFile)) / 1e6, repeat);
        std::printf("  backup   korvel-admin %8.0f ms   gbak -b %8.0f ms   ratio %.2f\n", b, gb, b / gb);
        std::printf("  restore  korvel-admin %8.0f ms   gbak -c %8.0f ms   ratio %.2f\n", r, gr, r / gr);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}
