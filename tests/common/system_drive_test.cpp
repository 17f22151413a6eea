// The rule against saving into the root of the system drive.
#include <gtest/gtest.h>

#include "common/system_drive.h"
#include "platform/machine_root.h"

using namespace korvel;

TEST(SystemDrive, WritableLocationRefusesTheRootUnlessTheDocumentsAreTaken) {
    // Paths that resolve to the root through doubled slashes, "." or ".." count as the root; an
    // empty or relative path does not.
    for (const char* f : {"/", "//", "/tmp/..", "/./"}) EXPECT_TRUE(IsSystemDriveRoot(f)) << f;
    for (const char* f : {"", "/tmp", "tmp", "./"}) EXPECT_FALSE(IsSystemDriveRoot(f)) << f;

    RecordingMessenger m;
    std::string folder = "/work";
    // A folder that is not the root is accepted unchanged and without a question.
    EXPECT_TRUE(WritableLocation(folder, m));
    EXPECT_EQ(folder, "/work");
    EXPECT_TRUE(m.shown.empty());

    folder = "//";
    m.answers = {MsgResult::No};
    // At the root the user is asked. No refuses the location, and Yes replaces the folder with the
    // documents folder and accepts it.
    EXPECT_FALSE(WritableLocation(folder, m));
    ASSERT_EQ(m.shown.size(), 1u);
    EXPECT_EQ(m.shown[0].text,
              "この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。\r\r"
              "代わりに［ドキュメント］フォルダに保存しますか？\r");
    m.answers = {MsgResult::Yes};
    EXPECT_TRUE(WritableLocation(folder, m));
    EXPECT_EQ(folder, DocumentsFolder());
}
