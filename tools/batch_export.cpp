#include "tools/batch_export.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "common/environment.h"
#include "common/printable_text.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "platform/stop_request.h"

namespace fs = std::filesystem;

namespace korvel::batch {
namespace {

// Longest code and name parts in bytes: with a place, "_", "(n)" and ".xml"
// they stay within the 255 bytes of a file name.
constexpr std::size_t kCodeBytes = 60;
constexpr std::size_t kNameBytes = 150;

// What no file name may hold here or on the Windows computer the files are
// often carried to: the folder delimiters, control characters and : * ? " < > |.
// A byte that begins no UTF-8 character, or one cut short, is not copied, so
// that a broken text cannot carry a '/' into the name as part of a "character".
std::string SafeName(const std::string& text, std::size_t maxBytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8CharacterBytes(text, i);
        if (out.size() + std::max<std::size_t>(n, 1) > maxBytes) break;  // whole characters only
        if (n == 0 || c < 0x20 || c == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
            out += '_';
        else
            out.append(text, i, n);
        i += std::max<std::size_t>(n, 1);
    }
    // Leading dots would hide the file; trailing dots and blanks vanish on Windows.
    while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(0, 1);
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string Lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Display columns of a UTF-8 text on a terminal: wide characters take two.
std::size_t Columns(const std::string& s) {
    std::size_t cols = 0;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        const bool halfKana = cp >= 0xFF61 && cp <= 0xFF9F;
        cols += cp >= 0x1100 && !halfKana ? 2 : 1;
        i += n;
    }
    return cols;
}

std::string Pad(const std::string& s, std::size_t width, bool right = false) {
    std::size_t c = Columns(s);
    std::string fill(width > c ? width - c : 0, ' ');
    return right ? fill + s : s + fill;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> SplitEscaped(const std::string& line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

std::string JobLine(const Job& job) { return Escape(job.folder) + "\t" + Escape(job.out) + "\t" + Escape(job.html); }

bool ParseJobLine(const std::string& line, Job& job) {
    std::vector<std::string> f = SplitEscaped(line);
    if (f.size() != 3 || f[0].empty() || f[1].empty()) return false;
    job = {f[0], f[1], f[2]};
    return true;
}

std::string ReportLine(const Report& report) {
    std::string line = kReportMark + Escape(report.status) + "\t" + Escape(report.company);
    for (std::size_t i = 1; i <= 6; ++i) line += "\t" + std::to_string(report.counts[i]);
    return line;
}

bool ParseReportLine(const std::string& line, Report& report) {
    const std::string mark = kReportMark;
    if (line.compare(0, mark.size(), mark) != 0) return false;
    std::vector<std::string> f = SplitEscaped(line.substr(mark.size()));
    if (f.size() != 8) return false;
    Report r;
    r.status = f[0];
    r.company = f[1];
    try {
        for (std::size_t i = 1; i <= 6; ++i) r.counts[i] = std::stoul(f[i + 1]);
    } catch (const std::exception&) {
        return false;
    }
    report = r;
    return true;
}

std::string FolderToRead(const TDataListRec& row) {
    if (row.NETDRIVE == 1 && row.KYOYULOCK == 0 && !row.PASNAME.empty()) {
        std::string p = row.PASNAME;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        return p;
    }
    return TDataSentakuListCtl::LocalPathOf(row);
}

namespace {

// One worker process of the batch, started when first needed and again after
// it ended (a data set brought it down): the data sets it is given are
// exported one after another, each with the lock taken and given back.
class Worker {
public:
    // What became of the data set, with what the worker said about it.
    Report Export(const Job& job, std::string& messages) {
        Report report;
        if (Start(messages)) {
            if (process_.WriteLine(JobLine(job))) {
                for (std::string line; process_.ReadLine(line);) {
                    if (ParseReportLine(line, report)) return report;
                    if (!line.empty()) messages += line + "\n";
                }
            }
            // Gone without an answer: this data set failed, and the next one
            // gets a fresh worker.
            Finish();
            if (!StopRequested()) messages += "中間ファイルの作成に失敗しました。\n";
        }
        // A worker stopped (or never started) because the batch was asked to
        // stop has not failed at the data set.
        report.status = StopRequested() ? kStopped : kFailed;
        return report;
    }

    // From another thread: the worker running now stops as the batch does,
    // and none starts after it.
    void PassOnStop() {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
        process_.Signal(SIGTERM);
    }

private:
    bool Start(std::string& messages) {
        std::lock_guard<std::mutex> lock(m_);
        if (process_.Running()) return true;
        if (stopping_) return false;
        std::vector<std::string> argv = {ExecutablePath()};
        if (!MachineRoot().empty()) argv.insert(argv.end(), {"--root", MachineRoot()});
        argv.push_back("--batch-worker");
        std::string error;
        if (process_.Start(argv, error)) return true;
        messages += error + "\n";
        return false;
    }
    void Finish() {
        std::lock_guard<std::mutex> lock(m_);
        process_.Finish();
    }
    std::mutex m_;  // the process, between its thread and PassOnStop
    bool stopping_ = false;
    ChildProcess process_;
};

std::string StatusText(const std::string& status) {
    if (status == kWritten) return "作成";
    if (status == kNothing) return "対象なし";
    if (status == kLocked) return "使用中のため省略";
    if (status == kOldVersion) return "データバージョン不足のため省略";
    if (status == "damaged") return "破損のため省略";
    if (status == kStopped) return "中断";
    return "失敗";
}

// A data set as the table names it: place, slot, child number, name.
std::string Label(const DataSetEntry& e) {
    std::string label = (e.place != 0 ? "P" + std::to_string(e.place) + "-" : "") + std::to_string(e.row.REC);
    if (e.row.IsChild()) label += "-" + std::to_string(e.row.ROWNO);
    return label + " " + e.row.ENTTEXT;
}

class ProgressBar {
public:
    ProgressBar(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) { Draw(); }
    void Step() {
        std::lock_guard<std::mutex> lock(m_);
        ++done_;
        Draw();
    }
    void End() {
        if (shown_) std::cerr << "\n" << std::flush;
    }
    // Messages on the same terminal start on a line of their own.
    template <class F>
    void Say(F&& f) {
        std::lock_guard<std::mutex> lock(m_);
        if (shown_) std::cerr << "\r\x1b[K";
        f();
        Draw();
    }

private:
    void Draw() {
        if (!shown_) return;
        constexpr std::size_t kWidth = 40;
        std::size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
        std::cerr << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done_ << "/"
                  << total_ << std::flush;
    }
    std::mutex m_;
    std::size_t total_, done_ = 0;
    bool shown_;
};

}  // namespace

bool ListDataSets(TDM& dm, std::vector<DataSetEntry>& out) {
    out.clear();
    const int mode = Env().connectionMode;
    std::vector<int> places = {0};
    if (mode == 1 || mode == 2) {
        try {
            fb::OwnTransaction own(dm.IBTransactionDEF);
            fb::Query& q = dm.IBSQLDEF;
            q.SetSql("SELECT REC FROM DATAPLACEMAN WHERE REC > 0 ORDER BY ORDERKBN, REC");
            q.Open();
            for (; !q.Eof(); q.Next()) places.push_back(q.FieldByName("REC").AsInteger());
            q.Close();
            own.Commit();
        } catch (const fb::DatabaseError& e) {
            dm.IBSQLDEF.CloseQuietly();
            dm.Reporter().Report(e, "korvel-export.ListDataSets", "データの場所の取得に失敗しました。", true);
            return false;
        }
    }
    TDataSentakuListCtl ctl(dm);
    ctl.ListMode = static_cast<std::uint8_t>(mode);
    ctl.FilterKind = 1;
    for (int place : places) {
        ctl.SetDataPlace(place);
        ctl.ClearList();
        ctl.Execute(0, 1, false, "");
        for (const TDataSentakuRec& row : ctl.Rows()) {
            if (row.ENTTEXT.empty()) continue;
            out.push_back({place, row});
            for (const TDataListRec& child : row.Children) out.push_back({place, child});
        }
    }
    return true;
}

std::vector<std::string> FileNames(const std::vector<DataSetEntry>& sets) {
    std::vector<std::string> names;
    std::set<std::string> taken;  // compared without letter case, as Windows does
    for (const auto& e : sets) {
        std::string key = SafeName(e.row.DATACODE, kCodeBytes);
        if (key.empty()) {
            char slot[32];
            std::snprintf(slot, sizeof slot, "%03d", e.row.REC);
            key = slot;
            if (e.row.IsChild()) key += "-" + std::to_string(e.row.ROWNO);
        }
        if (e.place != 0) key = "P" + std::to_string(e.place) + "-" + key;
        std::string name = SafeName(e.row.ENTTEXT, kNameBytes);
        std::string base = name.empty() ? key : key + "_" + name;
        std::string file = base + ".xml";
        for (int n = 2; taken.count(Lower(file)) != 0; ++n) file = base + "(" + std::to_string(n) + ").xml";
        taken.insert(Lower(file));
        names.push_back(file);
    }
    return names;
}

int ExportAll(TDM& dm, const std::string& outDir, int jobs, bool html, IMessenger& messenger) {
    TEnvironment& env = Env();
    env.jobLevel = 9;
    if (!dm.fnAccDefConnected(env.serverHost, 1)) return 2;
    std::vector<DataSetEntry> sets;
    const bool listed = ListDataSets(dm, sets);
    dm.fnAccDatDisconnected("", false, false);
    dm.IBDatabaseDEF.Disconnect();
    if (!listed) return 2;
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir)) {
        messenger.Show(MsgType::Error, "出力先のフォルダを作成できません。\r" + outDir + "\r", MsgButtons::Ok);
        return 2;
    }
    const std::string dir = fs::absolute(outDir).lexically_normal().string();
    const std::vector<std::string> names = FileNames(sets);

    std::vector<Report> outcomes(sets.size());
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        outcomes[i].company = sets[i].row.SHOUGOU;
        // A damaged data set is not even opened, as the data selection refuses it.
        if (sets[i].row.IsDamaged()) {
            outcomes[i].status = "damaged";
        } else {
            outcomes[i].status = kStopped;  // until a worker has done it
            todo.push_back(i);
        }
    }
    if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    ProgressBar bar(todo.size());
    std::atomic<std::size_t> next{0};
    const int workerCount = std::min<int>(jobs, static_cast<int>(todo.size()));
    std::vector<Worker> workers(static_cast<std::size_t>(workerCount));
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    int running = workerCount;
    auto worker = [&](Worker& process) {
        for (std::size_t k; !StopRequested() && (k = next++) < todo.size();) {
            const std::size_t i = todo[k];
            const std::string file = dir + "/" + names[i];
            Job job{FolderToRead(sets[i].row), file, html ? fs::path(file).replace_extension(".html").string() : ""};
            std::string messages;
            outcomes[i] = process.Export(job, messages);
            if (outcomes[i].company.empty()) outcomes[i].company = sets[i].row.SHOUGOU;
            if (!messages.empty())
                bar.Say([&] {
                    std::cerr << "[" << PrintableText(Label(sets[i])) << "]\n" << PrintableText(messages, true) << std::flush;
                });
            bar.Step();
        }
        std::lock_guard<std::mutex> lock(doneMutex);
        --running;
        doneChanged.notify_one();
    };
    std::vector<std::thread> pool;
    for (auto& w : workers) pool.emplace_back(worker, std::ref(w));
    {
        // A stop asked of the batch alone (a kill of this process) reaches
        // the workers too: a worker waiting on a pipe would keep it forever.
        std::unique_lock<std::mutex> lock(doneMutex);
        bool passedOn = false;
        while (running > 0) {
            doneChanged.wait_for(lock, std::chrono::milliseconds(100));
            if (!passedOn && StopRequested()) {
                passedOn = true;
                for (auto& w : workers) w.PassOnStop();
            }
        }
    }
    for (auto& t : pool) t.join();
    bar.End();

    // The table: one row per data set, columns aligned for a terminal.
    const std::vector<std::string> head = {"データ", "会社名", "ファイル", "定額法", "定率法", "リース",
                                           "均等償却", "少額", "一括償却", "状態"};
    std::vector<std::vector<std::string>> rows;
    int exitCode = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const auto& e = sets[i];
        const Report& o = outcomes[i];
        // Names come from the data sets: none may break the table or steer the terminal.
        std::vector<std::string> r = {PrintableText(Label(e)), PrintableText(o.company),
                                      o.status == kWritten ? names[i] : "-"};
        for (std::size_t s = 1; s <= 6; ++s) r.push_back(std::to_string(o.counts[s]));
        r.push_back(StatusText(o.status));
        rows.push_back(r);
        if (o.status == kFailed || o.status == kStopped)
            exitCode = 2;
        else if (o.status != kWritten && exitCode == 0)
            exitCode = 1;
    }
    std::vector<std::size_t> width(head.size());
    for (std::size_t c = 0; c < head.size(); ++c) {
        width[c] = Columns(head[c]);
        for (const auto& r : rows) width[c] = std::max(width[c], Columns(r[c]));
    }
    auto print = [&](const std::vector<std::string>& r) {
        std::string line;
        for (std::size_t c = 0; c < r.size(); ++c) {
            const bool number = c >= 3 && c <= 8;
            line += Pad(r[c], width[c], number);
            if (c + 1 < r.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::cout << line << "\n";
    };
    print(head);
    for (const auto& r : rows) print(r);
    std::cout << std::flush;
    return exitCode;
}

}  // namespace korvel::batch
