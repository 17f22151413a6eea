// The stand-ins of the single-instance guard and of the caller window.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/caller_window.h"
#include "platform/machine_root.h"
#include "platform/named_mutex.h"
#include "tests/support/test_env.h"

using namespace korvel;

namespace {

// Each test gets its own machine root, so its runtime folder is private.
struct OwnRoot {
    // Declared before saved, so it is built first.
    test::TempDir dir;
    // Captured before the constructor body changes the root, so it holds the caller's root. When
    // it is empty, the destructor unsets KORVEL_ROOT rather than setting an empty root.
    std::string saved = MachineRoot();
    OwnRoot() { SetMachineRoot(dir.Path()); }
    ~OwnRoot() {
        if (saved.empty()) unsetenv("KORVEL_ROOT"); else SetMachineRoot(saved);
    }
};

}  // namespace

TEST(NamedMutex, ExistsOnlyWhileALiveHolderKeepsIt) {
    OwnRoot root;
    // The root is new, so no holder exists yet.
    EXPECT_FALSE(NamedMutexExists("KORVEL_RENDO"));
    {
        NamedMutex first("KORVEL_RENDO");
        ASSERT_TRUE(first.Held());
        EXPECT_TRUE(NamedMutexExists("KORVEL_RENDO"));
        EXPECT_FALSE(NamedMutexExists("KALORIN000"));
        // Even in the same process, a second holder of the name is refused while the first lives.
        NamedMutex second("KORVEL_RENDO");
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(NamedMutexExists("KORVEL_RENDO")) << "a refused second creation keeps the first holder";
    }
    // The lock file outlives its holder, as after a crash: it holds nothing.
    EXPECT_TRUE(std::filesystem::exists(NamedMutexFile("KORVEL_RENDO")));
    EXPECT_FALSE(NamedMutexExists("KORVEL_RENDO"));
    EXPECT_TRUE(NamedMutex("KORVEL_RENDO").Held());
    // A name that would leave the runtime folder throws instead of answering false.
    EXPECT_THROW(NamedMutexExists("../KORVEL_RENDO"), std::system_error);
}

TEST(NamedMutex, RefusesARuntimeFolderOthersCouldWriteOrASymlinkedLockFile) {
    OwnRoot root;
    std::string run = root.dir.Path() + "/run";
    std::filesystem::create_directories(run);
    chmod(run.c_str(), 0777);
    EXPECT_THROW(NamedMutex("KORVEL_RENDO"), std::system_error);
    chmod(run.c_str(), 0700);
    std::filesystem::create_symlink(root.dir.File("elsewhere"), run + "/KALORIN000.lock");
    EXPECT_THROW(NamedMutex("KALORIN000"), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(root.dir.File("elsewhere")));
}

TEST(CallerWindow, ReceivesEachPostedMessageAsOneDatagramInOrder) {
    OwnRoot root;
    // The endpoint exists before anything is sent, so every datagram below reaches it.
    CallerWindowEndpoint caller(12345);
    EXPECT_TRUE(EnableCallerWindow(12345, false));
    {
        // Something that is no message is skipped by the reader.
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::string path = CallerWindowSocket(12345);
        // Copies the terminating NUL as well, so the path must fit sun_path.
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        // Seven bytes of text in a raw datagram: the reader must not take them for message 32769.
        // Only the later posted copy arrives, after the two window messages.
        sendto(fd, "32769 3", 7, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        close(fd);
    }
    EXPECT_TRUE(BringCallerToFront(12345));
    EXPECT_TRUE(PostCallerMessage(12345, {32769, 3, 0}));
    using namespace std::chrono_literals;
    // EnableCallerWindow(…, false) arrives as kWmEnable with 0, and BringCallerToFront as
    // kWmActivate with 1, in the order sent.
    EXPECT_EQ(caller.Receive(1s), (CallerMessage{kWmEnable, 0, 0}));
    EXPECT_EQ(caller.Receive(1s), (CallerMessage{kWmActivate, 1, 0}));
    EXPECT_EQ(caller.Receive(1s), (CallerMessage{32769, 3, 0}));
    // The stray datagram produced no message.
    EXPECT_FALSE(caller.Receive(10ms).has_value());
    EXPECT_FALSE(PostCallerMessage(54321, {32769, 3, 0})) << "no such caller";
    // Pid 0 is refused like a caller that does not exist.
    EXPECT_FALSE(PostCallerMessage(0, {32769, 3, 0}));
}
