// The database server stops in the middle of an export in client/server
// mode: the export fails with the data module's message and the file the
// user had stays as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/faults/fault_support.h"

using namespace korvel;
using namespace korvel::faults;

namespace {

std::string ServerFolder() {
    const char* folder = std::getenv("KORVEL_TEST_SERVER_FOLDER");
    return folder ? folder : "";
}

void ServerScript(const std::string& action) {
    ProcessResult r = RunProcess({test::SourceDir() + "/scripts/firebird-server.sh", action, ServerFolder()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// Whether the server serves a connection: in Classic mode each one is a
// process of its own below the server.
bool ServesAConnection() {
    const std::string pid = ReadWholeFile(ServerFolder() + "/server.pid");
    return RunProcess({"pgrep", "-P", pid.substr(0, pid.find('\n'))}).exitCode == 0;
}

}  // namespace

TEST(ServerFaults, TheServerStoppedDuringAnExportLeavesTheOldFile) {
    const char* server = std::getenv("KORVEL_TEST_SERVER");
    if (!server || !*server) GTEST_SKIP() << "KORVEL_TEST_SERVER is not set (scripts/test.sh starts a server)";
    Office office(6000);
    office.PutOldFile();
    ASSERT_FALSE(ServesAConnection());
    Child run(office.Export(std::string(server) + ":" + office.company), office.Log());
    while (run.Running() && !ServesAConnection()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ServerScript("stop");
    const int status = run.Wait();
    ServerScript("start");
    EXPECT_EQ(status, 2) << office.Said();
    const std::string said = office.Said();
    EXPECT_TRUE(said.find("Firebirdサービス(RDBMS)との通信が切断されました。") != std::string::npos ||
                said.find("ユーザーデータベースの接続処理に失敗しました。") != std::string::npos)
        << said;
    EXPECT_TRUE(office.OldFileIsThere());
    EXPECT_EQ(FilesIn(office.dir.File("out")), std::vector<std::string>{"intermediate.xml"});
}
