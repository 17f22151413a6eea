#pragma once
// The process-call interface: dialogs of the shared library ("processes")
// are started by name with a parameter text instead of by class, through a
// process-wide table of entry points that the main program fills at start.
//
// What the wizard does:
//   TProcessHost host(dm);          // in FormCreate: registers "KvDataSenkaku",
//   host.InstallVerification();     // fills the slots, verification of TDM
//   int r = StartProcess("KvDataSenkaku", 1,
//                        DataSelectionParams(job.SelectMode, 3, job.DataVerMajor));
//   // r: 1 a data set was chosen (Env().selectedDataFolder, selectedListPath),
//   //    2 cancelled, -1 not started (a message was shown unless another
//   //    start was under way).
// The host must outlive every start; its destructor empties the slots.
#include <functional>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace korvel {

class TDM;

// The four slots; an empty slot is skipped by its callers.
struct TProcessEntryTable {
    // (query code, text) → answer. Code 10: how many other processes are open.
    std::function<int(int queryCode, const std::string& text)> MenuQuery;
    std::function<void(int, int)> DialogNotice;
    // (process name, mode 1 modal / 0 modeless, parameter text) → outcome.
    std::function<int(const std::string& name, int mode, const std::string& params)> StartProcess;
    // (server host, data folder, silent) → non-zero sound, 0 damaged.
    std::function<int(const std::string& host, const std::string& folder, int silent)> VerifyData;
};
TProcessEntryTable& ProcessEntries();

// Starts a process through the slot; -1 when the slot is empty.
int StartProcess(const std::string& name, int mode, const std::string& params);
// Asks the host's menu; 0 when the slot is empty.
int AskMenu(int queryCode, const std::string& text);

// The interface a process dialog offers.
class IKvProcess {
public:
    virtual ~IKvProcess() = default;
    // Hands over the parameter lines ("name=value") before Run.
    virtual void SetParams(const std::vector<std::string>& lines) = 0;
    // Shows the dialog, modally when the mode is 1; its outcome (1 finished
    // with OK).
    virtual int Run(int mode) = 0;
    // True after a modeless Run: the dialog frees itself when it closes.
    virtual bool OwnsItself() const { return false; }
};

// The registry of named processes. The factory creates the dialog owned by
// `owner`; it may return an object that offers no process interface (the
// start then fails with the interface error).
using TProcessFactory = std::function<QObject*(TDM& dm, QWidget* owner)>;
// False when the name is taken already (a name is registered only once).
bool RegisterProcess(const std::string& name, TProcessFactory factory);
bool IsProcessRegistered(const std::string& name);

// The lines of a parameter text ("\r" between lines) with the window-style
// line of the mode: mode 0 "FormStyle=0", mode 1 "FormStyle=2", others none.
std::vector<std::string> ProcessParamLines(const std::string& text, int mode);

// The value of the first "name=value" line whose name, trimmed and in any
// case of its ASCII letters, is `key`; false when no line names it.
bool ProcessParamValue(const std::vector<std::string>& lines, const char* key, std::string& value);

// A parameter's whole number (blanks around it allowed) between -2147483647
// and 2147483647; false for anything else.
bool ProcessParamInt(const std::string& text, int& value);

// The parameter text of "KvDataSenkaku" for an export job's data-selection
// mode (1: data type -13 and code type 0, 2: data type 2 and code type 0,
// other: neither), processing type and major data version.
std::string DataSelectionParams(int selectMode, int syoriType, const std::string& dataVerMajor);

// This program's side of the interface.
class TProcessHost {
public:
    // Registers this program's one process ("KvDataSenkaku") and fills the
    // menu query, process start and verification slots.
    explicit TProcessHost(TDM& dm);
    ~TProcessHost();
    TProcessHost(const TProcessHost&) = delete;
    TProcessHost& operator=(const TProcessHost&) = delete;

    // -1 for an empty name, a start while another is under way (the
    // hourglass is showing), or a name without a process interface (with
    // the interface error); otherwise the process's outcome.
    int StartNamedProcess(const std::string& name, int mode, const std::string& params);
    // Validates the data set's company database (on the host's server when
    // the host is another computer): 1 sound, 0 damaged. Damage sets the
    // data-corrupt flag, is shown unless silent, and is marked in the data
    // list and the data set's information file.
    int VerifyCompanyData(const std::string& host, const std::string& folder, int silent);
    // Makes VerifyCompanyData the data module's verification routine and
    // StartNamedProcess its deferred process start.
    void InstallVerification();

private:
    TDM& dm_;
};

// The hourglass of a process start covers its preparation; a dialog that is
// about to run modally takes it off for the time it is shown, so the user
// sees the normal cursor and the dialog may start processes of its own.
class TProcessCursorPause {
public:
    TProcessCursorPause();
    ~TProcessCursorPause();
    TProcessCursorPause(const TProcessCursorPause&) = delete;
    TProcessCursorPause& operator=(const TProcessCursorPause&) = delete;

private:
    int paused_ = 0;
};

}  // namespace korvel
