// korvel-bench-batch: what running several data sets at a time gains an
// office. An installation of 100 data sets of 1,000 assets each is exported
// with korvel-export --all, with --jobs 1 and with one worker per core in
// turns, and the speed-up is reported (the median of the pairs' ratios, with
// their spread).
//
//   korvel-bench-batch [--scratch DIR] [--sets 100] [--assets 1000] [--repeat 3]
//
// The scratch folder (default: bench-data/batch beside the program folder)
// keeps the installation, which later runs reuse.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <unistd.h>

#include "bench/bench_support.h"
#include "platform/machine_root.h"

namespace fs = std::filesystem;
using namespace korvel;
using Clock = std::chrono::steady_clock;

namespace {

std::string Option(std::vector<std::string>& args, const std::string& name, const std::string& fallback) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || it + 1 == args.end()) return fallback;
    std::string v = *(it + 1);
    args.erase(it, it + 2);
    return v;
}

void Run(const std::vector<std::string>& argv) {
    bench::ChildResult r = bench::RunChild(argv);
    if (r.exitCode != 0) {
        std::string cmd;
        for (const auto& a : argv) cmd += a + " ";
        throw std::runtime_error("failed (exit " + std::to_string(r.exitCode) + "): " + cmd + "\n" + r.output);
    }
}

// The installation with its data sets; made once, marked complete at the end.
std::string EnsureInstallation(const std::string& scratch, int sets, int assets) {
    const std::string root = scratch + "/root-" + std::to_string(sets) + "x" + std::to_string(assets);
    if (fs::exists(root + "/ready")) return root;
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string bin = ExecutableFolder();
    std::ofstream(root + "/password") << "bench\n";
    std::cerr << "making " << sets << " data sets of " << assets << " assets ...\n";
    Run({bin + "/korvel-admin", "init", "--root", root, "--admin-code", "1000", "--password-file", root + "/password"});
    for (int slot = 1; slot <= sets; ++slot)
        Run({bin + "/korvel-admin", "create-data", "--root", root, "--slot", std::to_string(slot), "--name",
             "顧問先" + std::to_string(slot), "--assets", std::to_string(assets)});
    std::ofstream(root + "/ready") << "ready\n";
    return root;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const std::string scratch =
            Option(args, "--scratch", fs::path(ExecutableFolder()).parent_path().string() + "/bench-data/batch");
        const int sets = std::stoi(Option(args, "--sets", "100"));
        const int assets = std::stoi(Option(args, "--assets", "1000"));
        const int repeat = std::stoi(Option(args, "--repeat", "3"));
        if (!args.empty() || sets < 1 || sets > 120 || repeat < 1) {
            std::cerr << "usage: korvel-bench-batch [--scratch DIR] [--sets 1..120] [--assets N] [--repeat N]\n";
            return 2;
        }
        const std::string root = EnsureInstallation(scratch, sets, assets);
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        if (cores < 2) {
            std::printf("one core: no speed-up to measure\n");
            return 0;
        }
        const std::string exe = ExecutableFolder() + "/korvel-export";
        auto timed = [&](int jobs) {
            const std::string out = scratch + "/out";
            fs::remove_all(out);
            // The files of the run before are gone from the disk, too, before
            // the clock starts: no run pays for freeing the other's blocks.
            ::sync();
            auto start = Clock::now();
            bench::ChildResult r =
                bench::RunChild({exe, "--root", root, "--all", "--out-dir", out, "--jobs", std::to_string(jobs)});
            const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (r.exitCode != 0) throw std::runtime_error("korvel-export --all failed:\n" + r.output);
            const auto files = std::distance(fs::directory_iterator(out), {});
            if (files != sets) throw std::runtime_error("expected " + std::to_string(sets) + " files");
            return elapsed;
        };
        // The two settings take turns, so that other work on a shared
        // machine weighs on both alike; each pair gives one speed-up.
        timed(1), timed(cores);  // warming the caches, not counted
        std::vector<double> one, many, ratios;
        for (int i = 0; i < repeat; ++i) {
            one.push_back(timed(1));
            many.push_back(timed(cores));
            ratios.push_back(one.back() / many.back());
        }
        auto runs = [](const std::vector<double>& v, const char* format) {
            for (double x : v) std::printf(format, x);
            std::printf(")\n");
        };
        std::printf("--jobs 1: %.0f ms for %d data sets of %d assets (median of %d; runs:", Median(one), sets, assets,
                    repeat);
        runs(one, " %.0f");
        std::printf("--jobs %d: %.0f ms (runs:", cores, Median(many));
        runs(many, " %.0f");
        const double speedUp = Median(ratios);
        std::printf("speed-up with --jobs %d over --jobs 1: %.2f, from %.2f to %.2f (median of %d pairs; pairs:",
                    cores, speedUp, *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), repeat);
        runs(ratios, " %.2f");
        std::printf("goal at least 1.8 on two cores: %s\n", speedUp >= 1.8 ? "met" : "MISSED");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}
