/*
 * Refuses saving into "/": the folder is normalised and, when it is the root, the user is asked
 * whether the Documents folder should be used instead.
 */
#include "common/system_drive.h"

#include <filesystem>

#include "platform/machine_root.h"

namespace fs = std::filesystem;

namespace korvel {

std::string SystemDriveRoot() { return "/"; }

bool IsSystemDriveRoot(const std::string& folder) {
    // An empty or relative folder is never the root. Normalising folds "." and "..", so "/tmp/.."
    // compares equal to "/".
    if (folder.empty() || folder.front() != '/') return false;
    fs::path p = fs::path(folder).lexically_normal();
    return p == fs::path("/");
}

bool WritableLocation(std::string& folder, IMessenger& messenger) {
    if (!IsSystemDriveRoot(folder)) return true;
    MsgResult r = messenger.Show(MsgType::Warning,
                                 "この場所に保存するアクセス許可がありません。\r"
                                 "管理者に連絡してアクセス許可を取得してください。\r\r"
                                 "代わりに［ドキュメント］フォルダに保存しますか？\r",
                                 MsgButtons::YesNo);
    // Any answer but Yes leaves `folder` unchanged and refuses.
    if (r != MsgResult::Yes) return false;
    folder = DocumentsFolder();
    return true;
}

}  // namespace korvel
