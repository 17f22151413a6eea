// korvel-bench-generate: a company database with N fixed assets spread over
// the six depreciation methods, for measuring the export.
//
//   korvel-bench-generate [--root R] --assets N [--seed S] OUTPUT
//
// OUTPUT is the database file to create, or a folder (an existing one, or a
// path ending in "/") that receives the product's company database file.
// The machine root is made into an installation first when it is not one.
#include <chrono>
#include <filesystem>
#include <iostream>

#include "bench/bench_support.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "database/firebird/database.h"
#include "tools/companydata/company_builder.h"
#include "tools/tool_startup.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

int Usage() {
    std::cerr << "usage: korvel-bench-generate [--root R] --assets N [--seed S] OUTPUT\n";
    return 2;
}

int Run(std::vector<std::string> args) {
    if (args.empty()) return Usage();
    ConsoleMessenger messenger;
    if (!tools::TakeRoot(args, messenger)) return 2;
    std::string assets = tools::TakeOption(args, "--assets");
    std::string seedText = tools::TakeOption(args, "--seed");
    if (assets.empty() || args.size() != 1) return Usage();
    int count = 0;
    unsigned seed = 1;
    try {
        count = std::stoi(assets);
        if (!seedText.empty()) seed = static_cast<unsigned>(std::stoul(seedText));
    } catch (const std::exception&) {
        return Usage();
    }
    if (count < 0) return Usage();

    if (!bench::PrepareInstallation(messenger)) return 2;
    bench::StartLikeTheTools();

    std::string out = args[0];
    std::error_code ec;
    if (out.back() == '/' || fs::is_directory(out, ec)) out = (fs::path(out) / bench::CompanyDbFileName()).string();
    out = fs::absolute(out).lexically_normal().string();
    if (!MakeFolder(fs::path(out).parent_path().string()))
        throw std::runtime_error("cannot make the folder of " + out);

    auto start = std::chrono::steady_clock::now();
    companydata::CreateDatabaseFromScript(out, Env().sqlFolder + "/company.sql", Env().dbUser, Env().dbPassword);
    fb::Database db;
    companydata::ConnectCompany(db, out, Env().dbUser, Env().dbPassword);
    companydata::FillGeneratedCompany(db, count, seed);
    db.Disconnect();
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::cout << out << "\n";
    std::cerr << count << " assets in " << static_cast<long>(ms) << " ms\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const std::exception& e) {
        std::cerr << ToDisplayLines(e.what()) << "\n";
        return 2;
    }
}
