#include "tools/tool_startup.h"

#include "export/product_startup.h"
#include "platform/machine_root.h"

namespace korvel::tools {

std::string TakeOption(std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != name) continue;
        std::string v = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return v;
    }
    return {};
}

bool TakeRoot(std::vector<std::string>& args, IMessenger& m) {
    std::string root = TakeOption(args, "--root");
    if (!root.empty()) SetMachineRoot(root);
    if (MachineRoot().empty()) {
        m.Show(MsgType::Error, "--root でマシンルートを指定して下さい。", MsgButtons::Ok);
        return false;
    }
    return true;
}

bool LoadProductInfo(IMessenger& m) { return korvel::LoadProductInfo(m, ExecutableFolder()); }

}  // namespace korvel::tools
