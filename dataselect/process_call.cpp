/*
 * Keeps the process-wide table of entry points and the registry of named process factories, and
 * starts a named process. TProcessHost fills the slots when it is built. StartProcess and AskMenu
 * call through those slots, and StartNamedProcess looks up the factory, hands the dialog its
 * parameter lines and runs it under an hourglass. The hourglass also marks a start as under way,
 * so a second start while it shows returns -1. TProcessCursorPause lifts every stacked hourglass
 * while a dialog is shown and puts the same number back afterwards. The host's destructor empties
 * the table and the data module's hooks, because their lambdas capture the host.
 */
#include "dataselect/process_call.h"

#include <cstdio>
#include <map>
#include <memory>

#include <QApplication>
#include <QCursor>
#include <QObject>
#include <QWidget>

#include "common/environment.h"
#include "common/messages.h"
#include "database/data_module.h"
#include "database/data_verification.h"
#include "dataselect/data_sentaku_box.h"
#include "platform/ini_file.h"

namespace korvel {
namespace {

const char* const kMsgNoInterface =
    "処理を起動するためのインターフェースが実装されていません。\rライブラリのロードに失敗した可能性があります。";

// A function-local static is built on first use, so a registration made from another static
// initializer finds the map ready, whatever the order of initialization.
std::map<std::string, TProcessFactory>& Registry() {
    static std::map<std::string, TProcessFactory> registry;
    return registry;
}

// Only the top override cursor is looked at; any other override shape counts as no hourglass.
bool HourglassShowing() {
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// Sets the hourglass and takes it off again whatever happens in between.
class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() {
        // The cursor is restored only while the top override is still the wait cursor, so an
        // hourglass already taken off in between does not pop an unrelated cursor.
        if (HourglassShowing()) QApplication::restoreOverrideCursor();
    }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

}  // namespace

TProcessEntryTable& ProcessEntries() {
    static TProcessEntryTable table;
    return table;
}

int StartProcess(const std::string& name, int mode, const std::string& params) {
    const auto& slot = ProcessEntries().StartProcess;
    // -1 is the same value that StartNamedProcess gives for a start that did not happen.
    return slot ? slot(name, mode, params) : -1;
}

int AskMenu(int queryCode, const std::string& text) {
    const auto& slot = ProcessEntries().MenuQuery;
    return slot ? slot(queryCode, text) : 0;
}

bool RegisterProcess(const std::string& name, TProcessFactory factory) {
    // emplace leaves an existing entry untouched and reports false for a duplicate name.
    return Registry().emplace(name, std::move(factory)).second;
}

bool IsProcessRegistered(const std::string& name) { return Registry().count(name) > 0; }

// CR and LF both end a line and empty lines are dropped, so "A=1\r\nB=2" with mode 1 gives {"A=1",
// "B=2", "FormStyle=2"}.
std::vector<std::string> ProcessParamLines(const std::string& text, int mode) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    if (mode == 0) lines.push_back("FormStyle=0");
    if (mode == 1) lines.push_back("FormStyle=2");
    return lines;
}

bool ProcessParamValue(const std::vector<std::string>& lines, const char* key, std::string& value) {
    for (const auto& line : lines) {
        // The line is split at its first '=', so a value may itself contain '='; the value is not
        // trimmed.
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (SameTextAscii(TrimAscii(line.substr(0, eq)), key)) {
            value = line.substr(eq + 1);
            return true;
        }
    }
    return false;
}

bool ProcessParamInt(const std::string& text, int& value) {
    const std::string t = TrimAscii(text);
    if (t.empty()) return false;
    try {
        std::size_t used = 0;
        // stol throws when there are no digits or the number is out of range of long, and that
        // lands in the catch; used != size rejects trailing text such as "12a".
        const long v = std::stol(t, &used, 10);
        if (used != t.size() || v < -2147483647L || v > 2147483647L) return false;
        value = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// For example, (1, 3, "5") gives
// "SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=5".
std::string DataSelectionParams(int selectMode, int syoriType, const std::string& dataVerMajor) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "SyoriType=%d", syoriType);
    std::string text = std::string(buf) + "\rJyokenSet=1";
    if (selectMode == 1 || selectMode == 2) {
        std::snprintf(buf, sizeof buf, "\rDataType=%d\rCodeType=%d", selectMode == 1 ? -13 : 2, 0);
        text += buf;
    }
    return text + "\rDataVerMajor=" + dataVerMajor;
}

// ---- the host ------------------------------------------------------------------------------

TProcessHost::TProcessHost(TDM& dm) : dm_(dm) {
    RegisterDataSelectionProcess();
    TProcessEntryTable& t = ProcessEntries();
    // This menu answers 0 to every query, including code 10, so callers see no other open
    // processes.
    t.MenuQuery = [](int, const std::string&) { return 0; };
    t.StartProcess = [this](const std::string& name, int mode, const std::string& params) {
        return StartNamedProcess(name, mode, params);
    };
    t.VerifyData = [this](const std::string& host, const std::string& folder, int silent) {
        return VerifyCompanyData(host, folder, silent);
    };
}

TProcessHost::~TProcessHost() {
    // Replacing the whole table empties all four slots, so the free functions fall back to -1 and
    // 0 instead of calling a destroyed host.
    ProcessEntries() = TProcessEntryTable{};
    dm_.InstallVerification({});
    dm_.StartNamedProcess = {};
}

int TProcessHost::StartNamedProcess(const std::string& name, int mode, const std::string& params) {
    if (name.empty()) return -1;
    // Another start is under way.
    if (HourglassShowing()) return -1;
    // The hourglass is set before the factory runs, so building the dialog also counts as the
    // start being under way.
    Hourglass hourglass;
    auto found = Registry().find(name);
    std::unique_ptr<QObject> object;
    // An unknown name leaves the object null, and it then takes the same interface-error path as a
    // factory result that is not a process.
    if (found != Registry().end()) object.reset(found->second(dm_, QApplication::activeWindow()));
    IKvProcess* process = dynamic_cast<IKvProcess*>(object.get());
    if (!process) {
        object.reset();
        dm_.Messenger().Show(MsgType::Error, kMsgNoInterface, MsgButtons::Ok);
        return -1;
    }
    try {
        process->SetParams(ProcessParamLines(params, mode));
        const int result = process->Run(mode);
        // A self-owning dialog is released; otherwise the unique_ptr deletes the dialog on return,
        // and also when Run throws.
        if (process->OwnsItself()) (void)object.release();
        return result;
    } catch (const std::exception& e) {
        // A process that could not start (parameters out of range) says why.
        dm_.Messenger().Show(MsgType::Error, e.what(), MsgButtons::Ok);
        return -1;
    }
}

int TProcessHost::VerifyCompanyData(const std::string& host, const std::string& folder, int silent) {
    // The flag is cleared first, so it reflects only this check.
    Env().dataCorrupt = false;
    const int result = korvel::VerifyCompanyData(dm_, host, folder, silent != 0);
    if (result == 0) Env().dataCorrupt = true;
    return result;
}

void TProcessHost::InstallVerification() {
    dm_.InstallVerification([this](const std::string& host, const std::string& folder, bool quiet) {
        return VerifyCompanyData(host, folder, quiet ? 1 : 0);
    });
    dm_.StartNamedProcess = [this](const std::string& name, int mode, const std::string& params) {
        // The outcome is dropped because the data module's hook returns nothing.
        StartNamedProcess(name, mode, params);
    };
}

// ---- the cursor while a process dialog is shown ---------------------------------------------

TProcessCursorPause::TProcessCursorPause() {
    // Every stacked wait cursor is popped and counted; for example, two nested starts give paused_
    // 2, and the destructor pushes two back.
    while (HourglassShowing()) {
        QApplication::restoreOverrideCursor();
        ++paused_;
    }
}

TProcessCursorPause::~TProcessCursorPause() {
    for (int i = 0; i < paused_; ++i) QApplication::setOverrideCursor(Qt::WaitCursor);
}

}  // namespace korvel
