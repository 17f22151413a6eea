/*
 * Pulls each option out of the argument list as a name-value pair, so whatever is left can be
 * reported by LeftoverText. TakeRoot builds on TakeOption, and LoadProductInfo reads from the
 * executable's folder.
 */
#include "tools/tool_startup.h"

#include <algorithm>

#include "export/product_startup.h"
#include "platform/machine_root.h"

namespace korvel::tools {

std::string TakeOption(std::vector<std::string>& args, const std::string& name) {
    // A name in the last slot has no value and is left in args, and only the first occurrence is
    // removed, so LeftoverText can report either case.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != name) continue;
        std::string v = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return v;
    }
    return {};
}

std::string LeftoverText(const std::vector<std::string>& left, const std::vector<std::string>& valueOptions) {
    // left must not be empty.
    const std::string& first = left.front();
    if (std::find(valueOptions.begin(), valueOptions.end(), first) == valueOptions.end())
        return "使えない指定です: " + first;
    // Taken once already, or with nothing after it.
    return left.size() > 1 ? first + " は一度だけ指定して下さい。" : first + " の後に値を指定して下さい。";
}

bool TakeRoot(std::vector<std::string>& args, IMessenger& m) {
    // Checked before taking, since an empty result cannot tell an absent "--root" from one with no
    // value.
    const bool given = std::find(args.begin(), args.end(), "--root") != args.end();
    std::string root = TakeOption(args, "--root");
    if (given && root.empty()) {
        m.Show(MsgType::Error, "--root でマシンルートを指定して下さい。", MsgButtons::Ok);
        return false;
    }
    if (!root.empty()) SetMachineRoot(root);
    return true;
}


bool LoadProductInfo(IMessenger& m) { return korvel::LoadProductInfo(m, ExecutableFolder()); }

}  // namespace korvel::tools
