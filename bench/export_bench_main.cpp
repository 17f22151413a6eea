// korvel-bench-export: how the depreciation export compares with the least
// the same work could cost. For each number of assets it measures, in one run:
//   export  the creation run as korvel-export does it (TDM, the job,
//           CreateIntermediateFile into a file);
//   fetch   the six queries of the export through the same query layer and
//           connection, every column of every row read and thrown away;
//   write   a file of the exported size written through AtomicFileWriter,
//           fsync and rename included, as the export's save writes it;
// and reports export / (fetch + write) with the export's peak memory.
//
//   korvel-bench-export [--scratch DIR] [--sizes 10000,100000] [--repeat 5]
//
// The scratch folder (default: bench-data beside the program folder) keeps the
// machine root and the generated databases, which later runs reuse.
//
// Every measurement runs in a fresh child process (this program again, with
// --child): each starts with a cold engine cache as a user's run does, and
// the peak memory of one size does not carry over into the next.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "bench/bench_support.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "database/data_module.h"
#include "depreciation/fixed_asset_reader.h"
#include "depreciation/hojinzei_genka_data_make.h"
#include "export/creation_run.h"
#include "platform/atomic_file.h"
#include "platform/machine_root.h"
#include "depreciation/data_set_hand_over.h"
#include "export/product_startup.h"
#include "tools/tool_startup.h"

namespace fs = std::filesystem;
using namespace korvel;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A measured run must not have asked the user anything.
class CountingMessenger : public IMessenger {
public:
    MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) override {
        ++shown;
        return console_.Show(type, text, buttons);
    }
    int shown = 0;

private:
    ConsoleMessenger console_;
};

// ---- child side ------------------------------------------------------------

// `check` carries a sum of the values read, so that no read can be optimised away.
void PrintResult(double ms, long hwmKiB, long long bytes, long long rows, std::uint64_t check = 0) {
    std::printf("RESULT ms=%.3f hwm=%ld bytes=%lld rows=%lld check=%llu\n", ms, hwmKiB, bytes, rows,
                static_cast<unsigned long long>(check));
}

// The connection as korvel-export has it when its creation run begins; none
// of it is measured.
bool OpenLikeTheTool(TDM& dm, const std::string& db) {
    Env().jobLevel = 9;
    if (!dm.ConnectCompanyFile(db)) return false;
    if (!dm.fnGetAccInfo()) return false;
    Env().databaseVersionText = dm.fnGetDataBaseVer();
    return true;
}

int ChildExport(const std::string& db, const std::string& out) {
    CountingMessenger m;
    if (!tools::LoadProductInfo(m)) return 2;
    bench::StartLikeTheTools();
    TDM dm(m);
    THojinZeiGenkaDataExport job(dm, 0, out);
    if (!OpenLikeTheTool(dm, db)) return 2;
    HandOverDataSet(job, dm.Company, fs::path(db).parent_path().string());
    job.ExportFile = out;

    auto start = Clock::now();
    int result = CreateIntermediateFile(job, m);
    double ms = MsSince(start);
    long hwm = bench::PeakRssKiB();

    dm.fnAccDatDisconnected("", false, false);
    job.SaveSettings();
    if (result != kRunCreated || m.shown != 0) {
        std::cerr << "export run ended with " << result << "\n";
        return 2;
    }
    PrintResult(ms, std::max(hwm, bench::PeakRssKiB()), static_cast<long long>(fs::file_size(out)), -1);
    return 0;
}

// How a column is read in the bare fetch: with the accessor of its stored
// type, so that no value is converted into another form on the way.
enum class ColumnKind { Bytes, Integer, Scaled, Double, DateTime };

std::map<std::string, ColumnKind> ColumnKinds(TDM& dm) {
    std::map<std::string, ColumnKind> kinds;
    fb::Query& q = dm.IBQACC1;
    fb::OwnTransaction own(dm.IBTransactionDAT);
    q.SetSql(
        "SELECT RF.RDB$FIELD_NAME AS FNAME, F.RDB$FIELD_TYPE AS FTYPE, F.RDB$FIELD_SCALE AS FSCALE\n"
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\n"
        "WHERE RF.RDB$RELATION_NAME = :R1 OR RF.RDB$RELATION_NAME = :R2");
    q.ParamByName("R1").AsString("KS_SISAN");
    q.ParamByName("R2").AsString("KAMOKUMST");
    for (q.Open(); !q.Eof(); q.Next()) {
        std::string name = q.FieldByName("FNAME").AsString();
        while (!name.empty() && name.back() == ' ') name.pop_back();
        int type = q.FieldByName("FTYPE").AsInteger();
        int scale = q.FieldByName("FSCALE").AsInteger();
        ColumnKind k = ColumnKind::Bytes;
        switch (type) {
            case 7: case 8: case 16: k = scale < 0 ? ColumnKind::Scaled : ColumnKind::Integer; break;  // SMALLINT INTEGER BIGINT
            case 10: case 27: k = ColumnKind::Double; break;                                          // FLOAT DOUBLE
            case 12: case 13: case 35: k = ColumnKind::DateTime; break;                               // DATE TIME TIMESTAMP
            default: k = ColumnKind::Bytes; break;                                                    // CHAR VARCHAR BLOB
        }
        kinds.emplace(name, k);
    }
    q.Close();
    own.Commit();
    return kinds;
}

int ChildFetch(const std::string& db) {
    CountingMessenger m;
    if (!tools::LoadProductInfo(m)) return 2;
    bench::StartLikeTheTools();
    TDM dm(m);
    if (!OpenLikeTheTool(dm, db)) return 2;
    const auto kinds = ColumnKinds(dm);
    fb::Query& q = dm.IBQACC1;
    fb::Transaction& tx = dm.IBTransactionDAT;
    long long rows = 0;
    std::uint64_t sink = 0;

    auto start = Clock::now();
    tx.StartTransaction();
    // The methods in the order the loader reads them.
    for (int method : {1, 2, 3, 5, 4, 6}) {
        q.ClearSql();
        q.SetSql(AssetQuerySql(method));
        if (method == 5) {
            q.ParamByName("KIKAN1").AsDateTime(dm.Company.kishu);
            q.ParamByName("KIKAN2").AsDateTime(dm.Company.kimatu);
        }
        q.Open();
        std::vector<std::pair<fb::Field, ColumnKind>> columns;
        for (int i = 0; i < q.FieldCount(); ++i) {
            auto it = kinds.find(q.FieldAt(i).Name());
            columns.emplace_back(q.FieldAt(i), it == kinds.end() ? ColumnKind::Bytes : it->second);
        }
        for (; !q.Eof(); q.Next()) {
            ++rows;
            for (const auto& [field, kind] : columns) {
                switch (kind) {
                    case ColumnKind::Bytes: {
                        std::string v = field.AsBytes();
                        sink += v.size();
                        break;
                    }
                    case ColumnKind::Integer: {
                        std::int64_t v = field.AsInt64();
                        sink += static_cast<std::uint64_t>(v);
                        break;
                    }
                    case ColumnKind::Scaled: {
                        Money v = field.AsMoney();
                        sink += static_cast<std::uint64_t>(v);
                        break;
                    }
                    case ColumnKind::Double: {
                        double v = field.AsDouble();
                        sink += std::bit_cast<std::uint64_t>(v);
                        break;
                    }
                    case ColumnKind::DateTime: {
                        TDateTime v = field.AsDateTime();
                        sink += std::bit_cast<std::uint64_t>(v);
                        break;
                    }
                }
            }
        }
        q.Close();
    }
    tx.Commit();
    double ms = MsSince(start);

    long hwm = bench::PeakRssKiB();
    dm.fnAccDatDisconnected("", false, false);
    if (m.shown != 0) return 2;
    PrintResult(ms, hwm, -1, rows, sink);
    return 0;
}

int ChildWrite(const std::string& source, const std::string& out) {
    const std::string bytes = ReadWholeFile(source);
    // The save hands the writer chunks of a little over 1 MiB.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    auto start = Clock::now();
    AtomicFileWriter w(out);
    for (std::size_t off = 0; off < bytes.size(); off += kChunk)
        w.Write(std::string_view(bytes).substr(off, kChunk));
    w.Commit();
    double ms = MsSince(start);
    PrintResult(ms, bench::PeakRssKiB(), static_cast<long long>(fs::file_size(out)), -1);
    return 0;
}

int RunChildMode(std::vector<std::string> args) {
    ConsoleMessenger messenger;
    std::string mode = tools::TakeOption(args, "--child");
    if (!tools::TakeRoot(args, messenger)) return 2;
    std::string db = tools::TakeOption(args, "--db");
    std::string out = tools::TakeOption(args, "--out");
    std::string source = tools::TakeOption(args, "--source");
    if (mode == "export") return ChildExport(db, out);
    if (mode == "fetch") return ChildFetch(db);
    if (mode == "write") return ChildWrite(source, out);
    return 2;
}

// ---- parent side -----------------------------------------------------------

struct Sample {
    double ms = 0;
    long hwmKiB = 0;
    long long bytes = -1;
    long long rows = -1;
};

Sample RunMeasurement(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ExecutablePath()};
    argv.insert(argv.end(), args.begin(), args.end());
    bench::ChildResult r = bench::RunChild(argv);
    Sample s;
    auto at = r.output.find("RESULT ");
    if (r.exitCode != 0 || at == std::string::npos) {
        std::string cmd;
        for (const auto& a : argv) cmd += a + " ";
        throw std::runtime_error("measurement failed (exit " + std::to_string(r.exitCode) + "): " + cmd + "\n" +
                                 r.output);
    }
    std::sscanf(r.output.c_str() + at, "RESULT ms=%lf hwm=%ld bytes=%lld rows=%lld", &s.ms, &s.hwmKiB, &s.bytes,
                &s.rows);
    return s;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct SizeResult {
    int n = 0;
    std::vector<Sample> exports, fetches, writes;
    double exportMs() const { return Median(Ms(exports)); }
    double fetchMs() const { return Median(Ms(fetches)); }
    double writeMs() const { return Median(Ms(writes)); }
    double ratio() const { return exportMs() / (fetchMs() + writeMs()); }
    long exportPeak() const { return MaxHwm(exports); }
    long fetchPeak() const { return MaxHwm(fetches); }
    long long bytes() const { return exports.empty() ? 0 : exports.front().bytes; }

    static std::vector<double> Ms(const std::vector<Sample>& v) {
        std::vector<double> r;
        for (const auto& s : v) r.push_back(s.ms);
        return r;
    }
    static long MaxHwm(const std::vector<Sample>& v) {
        long m = 0;
        for (const auto& s : v) m = std::max(m, s.hwmKiB);
        return m;
    }
};

double MB(long kib) { return static_cast<double>(kib) * 1024.0 / 1e6; }

std::vector<int> ParseSizes(const std::string& text) {
    std::vector<int> sizes;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) sizes.push_back(std::stoi(item));
    return sizes;
}

int Usage() {
    std::cerr << "usage: korvel-bench-export [--scratch DIR] [--sizes 10000,100000] [--repeat 5]\n";
    return 2;
}

void PrintSamples(const SizeResult& r) {
    auto line = [](const char* what, const std::vector<Sample>& v) {
        std::printf("  %-6s", what);
        for (const auto& s : v) std::printf(" %9.1f", s.ms);
        std::printf("  ms\n");
    };
    std::printf("N = %d, every sample:\n", r.n);
    line("export", r.exports);
    line("fetch", r.fetches);
    line("write", r.writes);
}

int RunBenchmark(std::vector<std::string> args) {
    ConsoleMessenger messenger;
    std::string scratch = tools::TakeOption(args, "--scratch");
    std::string sizesText = tools::TakeOption(args, "--sizes");
    std::string repeatText = tools::TakeOption(args, "--repeat");
    if (!args.empty()) return Usage();
    std::vector<int> sizes{10000, 100000};
    int repeat = 5;
    try {
        if (!sizesText.empty()) sizes = ParseSizes(sizesText);
        if (!repeatText.empty()) repeat = std::stoi(repeatText);
    } catch (const std::exception&) {
        return Usage();
    }
    if (sizes.empty() || repeat < 1) return Usage();
    if (scratch.empty()) scratch = fs::path(ExecutableFolder()).parent_path().string() + "/bench-data";
    scratch = fs::absolute(scratch).lexically_normal().string();
    if (!MakeFolder(scratch + "/out")) throw std::runtime_error("cannot make " + scratch);
    SetMachineRoot(scratch + "/root");
    if (!MakeFolder(MachineRoot())) throw std::runtime_error("cannot make " + MachineRoot());
    if (!bench::PrepareInstallation(messenger)) return 2;

    std::map<int, std::string> dbs;
    for (int n : sizes) dbs[n] = bench::EnsureGeneratedDatabase(scratch, n);

    std::vector<SizeResult> results;
    for (int n : sizes) {
        const std::string& db = dbs[n];
        std::string exported = scratch + "/out/export-" + std::to_string(n) + ".xml";
        std::string written = scratch + "/out/write-" + std::to_string(n) + ".xml";
        std::vector<std::string> exportArgs{"--child", "export", "--root", MachineRoot(), "--db", db, "--out", exported};
        std::vector<std::string> fetchArgs{"--child", "fetch", "--root", MachineRoot(), "--db", db};
        std::vector<std::string> writeArgs{"--child", "write", "--root", MachineRoot(), "--source", exported,
                                           "--out", written};
        std::cerr << "measuring " << n << " assets ...\n";
        // One unmeasured round brings the database and the program into the
        // file cache, which every later run finds as a user's second run would.
        RunMeasurement(exportArgs);
        RunMeasurement(fetchArgs);
        RunMeasurement(writeArgs);
        SizeResult r;
        r.n = n;
        // Interleaved, so that load from other work on the machine falls on
        // all three alike.
        for (int i = 0; i < repeat; ++i) {
            r.exports.push_back(RunMeasurement(exportArgs));
            r.fetches.push_back(RunMeasurement(fetchArgs));
            r.writes.push_back(RunMeasurement(writeArgs));
        }
        long long rows = r.fetches.front().rows;
        if (rows != n) std::cerr << "note: the six queries returned " << rows << " rows for " << n << " assets\n";
        results.push_back(r);
    }

    std::printf("\nmedian of %d runs each; peak RSS is the largest VmHWM of the process (MB = 10^6 bytes)\n\n",
                repeat);
    std::printf("%9s %11s %10s %10s %7s %15s %14s %10s\n", "N", "export ms", "fetch ms", "write ms", "ratio",
                "export peak MB", "fetch peak MB", "file MB");
    for (const auto& r : results)
        std::printf("%9d %11.1f %10.1f %10.1f %7.2f %15.1f %14.1f %10.1f\n", r.n, r.exportMs(), r.fetchMs(),
                    r.writeMs(), r.ratio(), MB(r.exportPeak()), MB(r.fetchPeak()),
                    static_cast<double>(r.bytes()) / 1e6);
    std::printf("\n");
    for (const auto& r : results) PrintSamples(r);

    auto find = [&](int n) -> const SizeResult* {
        for (const auto& r : results)
            if (r.n == n) return &r;
        return nullptr;
    };
    const SizeResult* small = find(10000);
    const SizeResult* large = find(100000);
    std::printf("\n");
    // The goals: the export at most 1.2 times the bare work at both sizes,
    // and a peak that does not grow with the register (under 64 MB at
    // 100,000 assets).
    for (const SizeResult* r : {small, large}) {
        if (!r) continue;
        std::printf("ratio at %d:%*s%.2f (goal at most 1.2): %s\n", r->n, r->n >= 100000 ? 6 : 7, "", r->ratio(),
                    r->ratio() <= 1.2 ? "met" : "MISSED");
        std::printf("peak RSS at %d:%*s%.1f MB", r->n, r->n >= 100000 ? 3 : 4, "", MB(r->exportPeak()));
        if (r == large) std::printf(" (goal under 64 MB): %s", MB(r->exportPeak()) < 64 ? "met" : "MISSED");
        std::printf("\n");
    }
    if (small && large) {
        // What the export holds beyond a process that only reads the rows:
        // streamed, the difference stays the same whatever the size.
        const double a = MB(small->exportPeak() - small->fetchPeak()), b = MB(large->exportPeak() - large->fetchPeak());
        std::printf("above the fetch process: %.1f MB at 10,000, %.1f MB at 100,000: %s\n", a, b,
                    b <= a + 8 ? "does not grow with the register (met)" : "grows with the register (MISSED)");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (std::find(args.begin(), args.end(), "--child") != args.end()) return RunChildMode(args);
        return RunBenchmark(args);
    } catch (const std::exception& e) {
        std::cerr << ToDisplayLines(e.what()) << "\n";
        return 2;
    }
}
