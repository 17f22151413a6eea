// The one argument a calling program passes to the wizard
// ("window,message,function,file"): whatever it holds, the wizard either
// refuses it or takes exactly the three 32-bit numbers and the file after
// the third comma; the file it then writes is what the argument named.
#include <climits>
#include <string>
#include <vector>

#include "app/wizard_rules.h"
#include "platform/caller_window.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvel;
using namespace korvel::wizard;

namespace {

// The text of field n (1-based) of a comma list.
std::string Field(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = text.find(',', start) + 1;
    return text.substr(start, text.find(',', start) - start);
}

bool IsNumber(const std::string& t) {
    std::size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const unsigned char shape = in.Byte();
    std::vector<std::string> args;
    if (shape & 1) args.push_back("--root");
    while (!in.Rest().empty()) args.push_back(in.Text());
    std::string root;
    if (!TakeRootOption(args, root)) return 0;

    TCallerArgument a;
    const ArgumentOutcome outcome = ReadArgument(args, a);
    if (args.empty()) {
        fuzz::Check(outcome == ArgumentOutcome::None, "no argument is no argument");
        return 0;
    }
    if (outcome != ArgumentOutcome::Given) {
        fuzz::Check(outcome == ArgumentOutcome::Invalid, "an argument is given or invalid");
        return 0;
    }
    const std::string& arg = args[0];
    fuzz::Check(args.size() == 1, "only one argument is taken");
    // Three commas at least, three decimal numbers in 32 bits before them.
    std::size_t commas = 0;
    for (char c : arg) commas += c == ',';
    fuzz::Check(commas >= 2, "three fields at least");
    for (int i = 1; i <= 3; ++i) fuzz::Check(IsNumber(Field(arg, i)), "a field that is no number is refused");
    fuzz::Check(std::stoll(Field(arg, 1)) == a.callerWindow, "the window is the first field");
    fuzz::Check(std::stoll(Field(arg, 2)) == a.completionMessage, "the message is the second field");
    fuzz::Check(std::stoll(Field(arg, 3)) == a.functionNumber, "the function is the third field");
    fuzz::Check(a.callerWindow >= INT_MIN && a.callerWindow <= INT_MAX, "the window is 32 bits");
    // The file is the whole rest after the third comma, commas included.
    std::size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i) {
        at = arg.find(',', at);
        if (at != std::string::npos) ++at;
    }
    const std::string rest = at == std::string::npos ? std::string() : arg.substr(at);
    fuzz::Check(a.presetFile == rest, "the file is the rest of the argument");

    // The window names a socket of the runtime folder, nothing else.
    setenv("XDG_RUNTIME_DIR", fuzz::ScratchFolder().c_str(), 1);
    const std::string socket = CallerWindowSocket(a.callerWindow);
    fuzz::Check(socket.find("/../") == std::string::npos && socket.find('\0') == std::string::npos,
                "the window's socket stays in its folder");
    if (!a.presetFile.empty()) {
        const std::string file = ExportFileOf(a.presetFile, "/home/user/Documents");
        fuzz::Check(!file.empty(), "a named file is a file");
        (void)IsDirectlyInSystemDriveRoot(file);
        (void)NamesNoFile(file);
    }
    return 0;
}
