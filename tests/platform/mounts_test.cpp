// Network drives: the mounts table and the folders a machine root declares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/machine_root.h"
#include "platform/mounts.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"

using namespace korvel;
namespace fs = std::filesystem;

namespace {

// Sets a machine root for one test and puts the old one back.
class RootScope {
public:
    // Remembers the caller's KORVEL_ROOT before SetMachineRoot changes the root. The destructor
    // touches only that variable, and a variable that was unset and one that was empty both end up
    // unset.
    explicit RootScope(const std::string& root) {
        if (const char* old = std::getenv("KORVEL_ROOT")) old_ = old;
        SetMachineRoot(root);
    }
    ~RootScope() {
        if (old_.empty()) ::unsetenv("KORVEL_ROOT");
        else ::setenv("KORVEL_ROOT", old_.c_str(), 1);
    }

private:
    // Empty when KORVEL_ROOT was unset or empty before the test.
    std::string old_;
};

}  // namespace

TEST(Mounts, NetworkMountPointsAreTheReachableNetworkFileSystemsAndTheDeclaredFolders) {
    // The last line for a mount point decides it. An ext4 mount over /mnt/old hides the share
    // below it. The repeated /mnt/share line still gives one entry, and the escape \040 in a mount
    // point reads as a space.
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "//server/share /mnt/share cifs rw 0 0\n"
        "//server/old /mnt/old cifs rw 0 0\n"
        "/dev/sdb1 /mnt/old ext4 rw 0 0\n"  // mounted over the share: it is gone
        "host:/export /srv/nfs\\040data nfs4 rw 0 0\n"
        "//server/share /mnt/share cifs rw 0 0\n";
    // The declared folder appears without its trailing slash, among the reachable network mounts.
    EXPECT_EQ(NetworkMountPoints(mounts, {"/root/Share/"}),
              (std::vector<std::string>{"/mnt/share", "/root/Share", "/srv/nfs data"}));
    EXPECT_TRUE(IsOnNetworkDrive("/root/Share/lumorazaimu/sv0001", mounts, {"/root/Share"}));
    // /root/Shared begins with the text /root/Share but is not below it, so matching goes by whole
    // path components.
    EXPECT_FALSE(IsOnNetworkDrive("/root/Shared/x", mounts, {"/root/Share"}));
    EXPECT_FALSE(IsOnNetworkDrive("/mnt/old/x", mounts, {}));
}

TEST(Mounts, AFolderBelowTheMachineRootIsDeclaredOnceAndOthersAreRefused) {
    test::TempDir dir;
    RootScope scope(dir.Path());
    fs::create_directories(dir.Path() + "/Share/lumorazaimu");
    EXPECT_TRUE(DeclareNetworkMount(dir.Path() + "/Share"));
    EXPECT_TRUE(DeclareNetworkMount(dir.Path() + "/Share/"));
    // The machine root itself, a folder outside it, and a path that leaves it through .. are each
    // refused.
    EXPECT_FALSE(DeclareNetworkMount(dir.Path()));
    EXPECT_FALSE(DeclareNetworkMount("/tmp"));
    EXPECT_FALSE(DeclareNetworkMount(dir.Path() + "/../elsewhere"));
    EXPECT_EQ(DeclaredNetworkMounts(), std::vector<std::string>{dir.Path() + "/Share"});
    // These forms take no table, so they read the machine's own mounts plus the declared folders.
    const auto points = NetworkMountPoints();
    EXPECT_NE(std::find(points.begin(), points.end(), dir.Path() + "/Share"), points.end());
    EXPECT_TRUE(IsOnNetworkDrive(dir.Path() + "/Share/lumorazaimu"));
    EXPECT_EQ(NetworkMountOf(dir.Path() + "/Share/lumorazaimu/sv0001"), dir.Path() + "/Share");
    // An empty string means no network mount holds the path.
    EXPECT_EQ(NetworkMountOf(dir.Path() + "/Documents"), "");
    // A declared folder outside the root, written by hand, is ignored.
    Registry().WriteString("NetworkMounts", "Mount9", "/etc");
    EXPECT_EQ(DeclaredNetworkMounts().size(), 1u);
}
