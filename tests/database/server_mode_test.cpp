// Client/server mode against the real Firebird server that the test script
// starts on 127.0.0.1 (KORVEL_TEST_SERVER names it, e.g. "127.0.0.1/3051").
// The network tests stop and start that server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/environment.h"
#include "database/data_verification.h"
#include "platform/process.h"
#include "tests/support/installation_fixture.h"

using namespace korvel;
using test::Installation;

namespace {

std::string Server() {
    const char* s = std::getenv("KORVEL_TEST_SERVER");
    return s ? s : "";
}

// The test server's Firebird root, where an installation keeps the scope of
// the server procedures.
std::string ServerRoot() {
    const char* folder = std::getenv("KORVEL_TEST_SERVER_FOLDER");
    return std::string(folder ? folder : "") + "/firebird";
}

void ServerScript(const std::string& action) {
    const char* folder = std::getenv("KORVEL_TEST_SERVER_FOLDER");
    std::vector<std::string> args = {test::SourceDir() + "/scripts/firebird-server.sh", action};
    if (folder) args.push_back(folder);
    ProcessResult r = RunProcess(args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// Runs a query on the company connection; the failure it meets, if any.
std::optional<fb::DatabaseError> Touch(TDM& dm) {
    try {
        fb::OwnTransaction own(dm.IBTransactionDAT);
        dm.IBQACC1.SetSql("SELECT COUNT(*) FROM ACCVERSION");
        dm.IBQACC1.Open();
        dm.IBQACC1.Close();
        own.Commit();
        return std::nullopt;
    } catch (const fb::DatabaseError& e) {
        dm.IBQACC1.CloseQuietly();
        return e;
    }
}

class ServerMode : public ::testing::Test {
protected:
    void SetUp() override {
        if (Server().empty()) GTEST_SKIP() << "KORVEL_TEST_SERVER is not set (scripts/test.sh starts a server)";
        Env().connectionMode = 1;
        Env().serverHost = Server();
    }
};

}  // namespace

TEST_F(ServerMode, OperationsRunThroughTheServer) {
    Installation inst;
    Env().connectionMode = 1;
    Env().serverHost = Server();
    TDM& dm = *inst.dm;
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    EXPECT_EQ(dm.IBDatabaseDEF.DatabaseName(), Server() + ":" + inst.SystemDb());
    std::string folder = inst.MakeCompany(1);
    inst.FillCompany(folder);
    ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
    ASSERT_TRUE(dm.fnGetAccInfo());
    EXPECT_EQ(dm.fnGetDataBaseVer(), "8.1.0");
    // the server's own procedures, on the server's file system, inside the
    // installation's folders only
    udr::WriteServerScope(ServerRoot(), {{inst.DataRoot()}, {}, {inst.SystemDb()}});
    EXPECT_TRUE(dm.FileExistsAt(1, folder + "/lmacc.fdb"));
    EXPECT_TRUE(dm.MakeDirectoryAt(1, inst.DataRoot() + "/on-server"));
    EXPECT_FALSE(dm.MakeDirectoryAt(1, inst.dir.File("outside")));
    EXPECT_FALSE(std::filesystem::exists(inst.dir.File("outside")));
    // the server sees every attachment of the file, embedded ones included
    fb::Database other;
    other.SetDatabaseName(folder + "/lmacc.fdb");
    other.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
    other.Connect();
    EXPECT_TRUE(dm.AccDatInConnection(1, "", folder));
}

// The office's data root below Japanese folder names, through the server:
// its databases, its procedures on the server's files, and validation there.
TEST_F(ServerMode, DataBelowJapaneseFolderNamesWorksThroughTheServer) {
    Installation inst("山田会計/①髙橋");
    Env().connectionMode = 1;
    Env().serverHost = Server();
    TDM& dm = *inst.dm;
    const std::string folder = inst.MakeCompany(1);
    inst.FillCompany(folder);
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
    ASSERT_TRUE(dm.fnGetAccInfo());
    udr::WriteServerScope(ServerRoot(), {{inst.DataRoot()}, {}, {inst.SystemDb()}});
    EXPECT_TRUE(dm.FileExistsAt(1, folder + "/lmacc.fdb"));
    EXPECT_TRUE(dm.MakeDirectoryAt(1, inst.DataRoot() + "/髙橋①"));
    EXPECT_TRUE(std::filesystem::is_directory(inst.DataRoot() + "/髙橋①"));
    dm.fnAccDatDisconnected(folder, false, false);
    EXPECT_EQ(VerifyDataSet(dm, Server(), folder, false), DataVerification::Sound);
    EXPECT_TRUE(inst.messenger.shown.empty()) << inst.messenger.shown[0].text;
}

// A validation the server refuses says nothing about the data: the task on
// a file of another owner (refused after the login), the login itself.
TEST_F(ServerMode, AValidationTheServerRefusesMarksNothing) {
    Installation inst;
    Env().connectionMode = 1;
    Env().serverHost = Server();
    TDM& dm = *inst.dm;
    const std::string mine = inst.MakeCompany(1), theirs = inst.SlotFolder(2);
    std::filesystem::create_directories(theirs);
    {
        fb::Database made;
        made.SetDatabaseName(theirs + "/lmacc.fdb");
        made.SetParams({"SYSDBA", "", "SJIS_0208", 3});
        made.CreateDatabase(16384, "SJIS_0208");
    }
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    EXPECT_EQ(VerifyDataSet(dm, Server(), theirs, true), DataVerification::NotVerified);
    Env().dbPassword = "wrong";
    EXPECT_EQ(VerifyDataSet(dm, Server(), mine, true), DataVerification::NotVerified);
    EXPECT_TRUE(inst.messenger.shown.empty());
    for (const std::string& folder : {mine, theirs}) EXPECT_FALSE(std::filesystem::exists(folder + "/lmacc.ini"));
    std::ifstream log(Env().logFolder + "/ErrFbAccess.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    for (const char* code : {"[335544788]", "[335544472]"}) EXPECT_NE(text.find(code), std::string::npos) << text;
}

TEST_F(ServerMode, ALostServerIsReconnectedOrEndsTheProgram) {
    Installation inst;
    Env().connectionMode = 1;
    Env().serverHost = Server();
    TDM& dm = *inst.dm;
    std::string folder = inst.MakeCompany(1);
    Env().selectedDataFolder = folder;
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
    ASSERT_FALSE(Touch(dm));

    // Without recovery a lost connection is only logged.
    ServerScript("drop");
    auto lost = Touch(dm);
    ASSERT_TRUE(lost);
    EXPECT_TRUE(IsConnectionLost(lost->EngineCode())) << lost->EngineCode() << " " << lost->what();
    dm.Reporter().Report(*lost, "TDM.test", "見せない", false);
    EXPECT_TRUE(inst.messenger.shown.empty());

    // With recovery, and the server reachable: both reconnect silently.
    auto stale = Touch(dm);
    ASSERT_TRUE(stale);
    dm.Reporter().Report(*stale, "TDM.test", "見せない", true);
    EXPECT_TRUE(inst.messenger.shown.empty());
    EXPECT_FALSE(Env().terminating);
    EXPECT_TRUE(dm.IBDatabaseDEF.Connected());
    EXPECT_TRUE(dm.IBDatabaseDAT.Connected());
    EXPECT_FALSE(Touch(dm)) << "the company database works again";

    // With recovery and the server stopped: the program ends with the message.
    ServerScript("stop");
    auto gone = Touch(dm);
    ASSERT_TRUE(gone);
    dm.Reporter().Report(*gone, "TDM.test", "", true);
    // The program ends here; its ending drops what is left of the company
    // connection, whose half-closed socket would otherwise keep a new server
    // from taking the port.
    dm.IBDatabaseDAT.ForceClose();
    ServerScript("start");
    EXPECT_TRUE(Env().terminating);
    EXPECT_TRUE(inst.messenger.terminateRequested);
    ASSERT_FALSE(inst.messenger.shown.empty());
    EXPECT_EQ(inst.messenger.shown.back().text.rfind("何らかの原因でネットワークが物理的に切断されている か", 0), 0u)
        << inst.messenger.shown.back().text;
}

// The verification finds the damage on this computer; the mark in the data
// list then meets a server that has gone. The damage is still reported, and
// the failed mark neither shows anything nor ends the program.
TEST_F(ServerMode, AFailedMarkInTheDataListStillReportsTheDamage) {
    Installation inst;
    Env().connectionMode = 1;
    Env().serverHost = Server();
    TDM& dm = *inst.dm;
    const std::string folder = inst.MakeCompany(1);
    ASSERT_GT(test::DamageCompanyDatabase(folder + "/lmacc.fdb"), 0);
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    ServerScript("stop");
    const int result = VerifyCompanyData(dm, "", folder, false);
    // The stale connection's socket would keep a new server from the port.
    dm.IBDatabaseDEF.ForceClose();
    ServerScript("start");
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(Env().terminating);
    EXPECT_FALSE(inst.messenger.terminateRequested);
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    EXPECT_EQ(inst.messenger.shown[0].text.rfind("データ検証の結果、このデータは破損している恐れがあります。", 0), 0u);
    std::ifstream log(Env().logFolder + "/ErrFbAccess.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("TDM.CheckDataHook"), std::string::npos) << "the failed mark is logged";
}
