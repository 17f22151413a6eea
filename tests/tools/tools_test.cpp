// The command-line programs as a user runs them: installation, demo company,
// export, and the refusals of start-up.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <utility>

#include "common/app_info.h"
#include "common/configuration.h"
#include "database/firebird/database.h"
#include "database/firebird/query.h"
#include "database/firebird/transaction.h"
#include "database/udr/server_scope.h"

#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

// Builds the path of a built program below the test build folder. For example, Bin("korvel-admin")
// gives BinaryDir() + "/bin/korvel-admin".
std::string Bin(const std::string& name) { return test::BinaryDir() + "/bin/" + name; }

// std::map::insert never replaces a key that is already present. So FIREBIRD and KORVEL_ROOT are
// blanked only when the caller has not set them, and any other variable a caller passes, such as
// PATH, reaches the program unchanged.
ProcessResult RunTool(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    // The programs use the installation's Firebird root, not the tests' one.
    env.insert({{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
    return RunProcess(args, env);
}

// Each test gets a fresh installation in its own temporary folder, with an administrator already
// made by init. The root and company paths are plain strings that the tests pass to the programs
// as arguments.
struct Installation {
    test::TempDir dir;
    // Members are initialised in declaration order, so dir must stay declared first: both root and
    // company call dir.Path() while they are built.
    std::string root = dir.Path() + "/root";
    std::string company = dir.Path() + "/co";
    Installation() {
        // The temporary ofstream is destroyed at the end of the statement, so "pw" is flushed and
        // closed before init reads it.
        std::ofstream(dir.File("pw")) << "pw\n";
        ProcessResult r =
            RunTool({Bin("korvel-admin"), "init", "--root", root, "--admin-code", "1000", "--password-file", dir.File("pw")});
        // A failed init is only recorded, not fatal. The test body still runs, and its later
        // checks show what the missing installation breaks.
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // Returns the result unchecked, so callers can assert exit code 0, 1 or 2 and read the printed
    // messages themselves.
    ProcessResult Export(const std::string& db, const std::string& out) {
        return RunTool({Bin("korvel-export"), "--root", root, "--company-db", db, "--out", out});
    }
};

}  // namespace

// A second init with no administrator options must change neither the settings file nor the
// registry. The server scope it writes names only this installation's data root, temporary folder
// and two system databases, and a settings file with SYSDIR moves all three.
TEST(Tools, InitIsIdempotentAndDemoCompanyExports) {
    Installation inst;
    std::string settings = inst.root + "/ProgramData/orvent/lumorazaimu/lmzaimu.ini";
    // The settings file's bytes are captured before the second init, so any rewrite by it, even an
    // identical-looking one, would show as a difference.
    std::string before = ReadWholeFile(settings);
    ProcessResult again = RunTool({Bin("korvel-admin"), "init", "--root", inst.root});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(ReadWholeFile(settings), before);
    // Exactly one subkey under SOFTWARE\ORVENT, so re-running init does not add a second product
    // entry.
    EXPECT_EQ(Registry(inst.root + "/registry.ini").SubKeys("SOFTWARE\\ORVENT").size(), 1u);
    EXPECT_TRUE(fs::exists(inst.root + "/ProgramData/orvent/lumorazaimu/firebird/intl/libfbintl.so"));
    // The server procedures act in the installation's own folders and databases only.
    const std::string data = inst.root + "/ProgramData/orvent/lumorazaimu/data";
    // The scope is read back from the files init wrote into the installation's firebird folder,
    // the same folder a server would read.
    const udr::ServerScope scope = udr::ReadServerScope(inst.root + "/ProgramData/orvent/lumorazaimu/firebird");
    EXPECT_EQ(scope.dataRoots, std::vector<std::string>{data});
    // The server temporary folder is the one the logon derives from the data root.
    ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
    // The temporary folder is a sibling of the data folder: ".../data" gives ".../temp".
    EXPECT_EQ(scope.folders, std::vector<std::string>{inst.root + "/ProgramData/orvent/lumorazaimu/temp"});
    // The expected folder is also checked against the same derivation the logon uses, so the two
    // cannot drift apart.
    EXPECT_EQ(scope.folders, std::vector<std::string>{ServerTempFolderOf(data)});
    // Vectors compare in order, so the system database must come before the file manager database.
    EXPECT_EQ(scope.databases, (std::vector<std::string>{data + "/lmaccdef.fdb", data + "/lmfileman.fdb"}));
    // A database server's installation whose settings file puts the data
    // elsewhere, as its clients' server settings name it.
    test::TempDir server;
    const std::string serverRoot = server.File("root"), serverData = server.File("srv/lumorazaimu/data");
    fs::create_directories(serverRoot + "/ProgramData/orvent/lumorazaimu");
    // The settings file is written with CRLF line ends and a [LOCAL] section. SYSDIR points
    // outside the root, at srv/lumorazaimu/data.
    std::ofstream(serverRoot + "/ProgramData/orvent/lumorazaimu/lmzaimu.ini") << "[LOCAL]\r\nSYSDIR=" << serverData << "\r\n";
    // This init has no --admin-code, so it is only expected to prepare the machine part and the
    // scope.
    ProcessResult serverInit = RunTool({Bin("korvel-admin"), "init", "--root", serverRoot});
    ASSERT_EQ(serverInit.exitCode, 0) << serverInit.output;
    const udr::ServerScope serverScope = udr::ReadServerScope(serverRoot + "/ProgramData/orvent/lumorazaimu/firebird");
    EXPECT_EQ(serverScope.dataRoots, std::vector<std::string>{serverData});
    // Same sibling rule as the local case: srv/lumorazaimu/data gives srv/lumorazaimu/temp.
    EXPECT_EQ(serverScope.folders, std::vector<std::string>{server.File("srv/lumorazaimu/temp")});
    EXPECT_EQ(serverScope.folders, std::vector<std::string>{ServerTempFolderOf(serverData)});

    // The company folder is given as a positional argument after --root.
    ProcessResult made = RunTool({Bin("korvel-admin"), "demo-company", "--root", inst.root, inst.company});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::string out = inst.dir.File("out.xml");
    ProcessResult r = inst.Export(inst.company + "/lmacc.fdb", out);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // On success the export prints nothing but the written file's path and a newline.
    EXPECT_EQ(r.output, out + "\n");
    // The intermediate file is in CP932, so it is converted before searching for UTF-8 text.
    std::string xml = FromCp932(ReadWholeFile(out));
    // Each form must appear as an opening element. The form name is streamed with a failure so a
    // missing one is identified.
    for (const char* form : {"HJK160119", "HJK160219", "HJK160419", "HJK160619", "HJK160719", "HJK160819"})
        EXPECT_NE(xml.find(std::string("<") + form + ">"), std::string::npos) << form;
    EXPECT_NE(xml.find("<KOMONSAKINAME>株式会社みなと精機</KOMONSAKINAME>"), std::string::npos);
}

// Exit code 2 means the export could not run at all (too old a product, or no database). Exit code
// 1 means it ran but found nothing to export. In neither case is an output file left behind.
TEST(Tools, ExportRefusesAnOldProductAndStopsOnAnEmptyRegister) {
    Installation inst;
    ASSERT_EQ(RunTool({Bin("korvel-admin"), "demo-company", "--root", inst.root, inst.company}).exitCode, 0);
    std::string out = inst.dir.File("out.xml");

    Registry reg(inst.root + "/registry.ini");
    // Overwrites the installed version in the registry file; the export reads it from there at
    // start.
    reg.WriteString("SOFTWARE\\ORVENT\\LUMORAZAIMU08", "Version", "7.9.9");
    ProcessResult old = inst.Export(inst.company + "/lmacc.fdb", out);
    EXPECT_EQ(old.exitCode, 2);
    EXPECT_NE(old.output.find("バージョン:8.0.0以降をインストールしてください。"), std::string::npos) << old.output;
    EXPECT_FALSE(fs::exists(out));
    // 8.0.0 is the lowest accepted version. Restoring it lets the later cases get past the version
    // check.
    reg.WriteString("SOFTWARE\\ORVENT\\LUMORAZAIMU08", "Version", "8.0.0");

    // Deleting every row of KS_SISAN gives a company with no depreciable assets registered.
    test::RunIsql(inst.company + "/lmacc.fdb", "DELETE FROM KS_SISAN;");
    ProcessResult empty = inst.Export(inst.company + "/lmacc.fdb", out);
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.output.find("対象の減価償却資産が登録されていません。"), std::string::npos) << empty.output;
    // No file was made by the earlier refusal either, so nothing needs removing between cases.
    EXPECT_FALSE(fs::exists(out));

    // The folder "none" does not exist, so connecting to the company database fails.
    ProcessResult missing = inst.Export(inst.dir.File("none/lmacc.fdb"), out);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.output.find("ユーザーデータベースの接続処理に失敗しました。"), std::string::npos) << missing.output;
}

// The program is run from a copy in an otherwise empty folder, with the root set to that same
// folder, so no AppInfo.ini exists where start-up looks. It must refuse before touching the
// company database or the output.
TEST(Tools, StartUpRefusesWithoutAppInfo) {
    test::TempDir dir;
    fs::copy_file(Bin("korvel-export"), dir.File("korvel-export"));
    // "x" and "y" are never opened, because the refusal comes first.
    ProcessResult r = RunTool({dir.File("korvel-export"), "--root", dir.Path(), "--company-db", "x", "--out", "y"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。"), std::string::npos)
        << r.output;
}

namespace {

// The first column of the first row of a query on a database.
long long CountIn(const std::string& db, const std::string& sql, const std::string& text = {}) {
    return test::CountOn(db, sql, [&](fb::Query& q) {
        // Only queries that use a :TEXT parameter get one bound. With the default empty text, no
        // parameter is looked up at all.
        if (!text.empty()) q.ParamByName("TEXT").AsString(text);
    });
}

// The administrator's password holds non-ASCII characters, so every logon check in these tests
// also covers their encoding on the way to the database.
struct SystemInstallation {
    test::TempDir dir;
    std::string root = dir.Path() + "/root";
    // data is built from root, so it must stay declared after root.
    std::string data = root + "/ProgramData/orvent/lumorazaimu/data";
    std::string passwordFile = dir.File("pw.txt");
    SystemInstallation() {
        std::ofstream(passwordFile) << "kanri-①髙\n";
        ProcessResult r = RunTool({Bin("korvel-admin"), "init", "--root", root, "--admin-code", "1000", "--admin-name",
                                   "管理者", "--password-file", passwordFile});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // Counts in the system database, not in any company database.
    long long Count(const std::string& sql) { return CountIn(data + "/lmaccdef.fdb", sql); }
    // The server's logon check, with the password as typed; the logon stays
    // registered when `keep`, as a program that never logged off leaves it.
    int Logon(int code, const std::string& password, bool keep = false) {
        // Each call opens its own connection. So a logon kept by an earlier call belongs to a
        // finished transaction, as it would for another program.
        fb::Database d;
        d.SetDatabaseName(data + "/lmaccdef.fdb");
        // The connection uses SJIS_0208, so the password typed in UTF-8 is passed through that
        // character set before the procedure compares it.
        d.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
        d.Connect();
        fb::Transaction tx(d, fb::TxKind::ReadCommitted);
        tx.StartTransaction();
        fb::Query q(d, tx);
        // The procedure is called with fixed PC name TESTPC, group 10000 and application version
        // 2. So a kept logon shows in the logon list under TESTPC.
        q.SetSql("SELECT NUM,LOGINCODE,JOBLEVEL FROM LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)");
        q.ParamByName("PCNAME").AsString("TESTPC");
        q.ParamByName("GROUPID").AsInteger(10000);
        q.ParamByName("OPCODE").AsInteger(code);
        q.ParamByName("APPVERSION").AsInteger(2);
        q.ParamByName("PASWORD").AsString(password);
        q.Open();
        // The tests here read NUM this way: zero or more is an accepted logon, -1 a wrong
        // password, -3 an operator already registered as logged on.
        int num = q.FieldByName("NUM").AsInteger();
        // The query is closed before the transaction ends, because its cursor belongs to that
        // transaction.
        q.Close();
        // Rolling back undoes whatever the procedure recorded, so repeated logons do not pile up.
        // Committing leaves the logon registered, as a crashed program would.
        if (keep)
            tx.Commit();
        else
            tx.Rollback();
        return num;
    }
};

}  // namespace

// Init with an administrator creates the 120 data slots and one level-9 operator. It stores a
// pbkdf2-sha256 hash in place of the password. Logon accepts the full password and refuses its
// prefix "kanri" with -1.
TEST(Admin, InitCreatesTheSystemDatabaseWithSlotsAndAnAdministrator) {
    SystemInstallation inst;
    EXPECT_EQ(inst.Count("SELECT COUNT(*) FROM DATALIST"), 120);
    EXPECT_EQ(inst.Count("SELECT COUNT(*) FROM OPERATOR WHERE OPCODE=1000 AND JOBLEVEL=9"), 1);
    EXPECT_EQ(inst.Count("SELECT COUNT(*) FROM OPERATOR WHERE PASWORD STARTING WITH 'pbkdf2-sha256$'"), 1)
        << "never the password itself";
    EXPECT_GE(inst.Logon(1000, "kanri-①髙"), 0);
    EXPECT_EQ(inst.Logon(1000, "kanri"), -1);
    // again, without an administrator: nothing is asked and nothing changes
    ProcessResult again = RunTool({Bin("korvel-admin"), "init", "--root", inst.root});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(inst.Count("SELECT COUNT(*) FROM DATALIST"), 120);

    test::TempDir other;
    // A root with no system database and no administrator gets only the machine part. Init still
    // succeeds, mentions --admin-code in its output, and creates no system database.
    ProcessResult bare = RunTool({Bin("korvel-admin"), "init", "--root", other.Path()});
    EXPECT_EQ(bare.exitCode, 0) << "the machine part alone";
    EXPECT_NE(bare.output.find("--admin-code"), std::string::npos) << bare.output;
    EXPECT_FALSE(std::filesystem::exists(other.Path() + "/ProgramData/orvent/lumorazaimu/data/lmaccdef.fdb"));
}

TEST(Admin, OperatorsAndDataSetsAreRegistered) {
    SystemInstallation inst;
    // The password is piped through bash so add-operator reads it from standard input. This goes
    // through RunProcess directly with the same two blanked variables RunTool sets.
    ProcessResult op = RunProcess({"bash", "-c",
                                   "printf 'tantou-pw\\n' | '" + Bin("korvel-admin") + "' add-operator --root '" +
                                       inst.root + "' --code 1007 --name 経理"},
                                  {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
    ASSERT_EQ(op.exitCode, 0) << op.output;
    EXPECT_GE(inst.Logon(1007, "tantou-pw"), 0) << "the password came from standard input";

    // create-data puts slot 5's files in a four-digit folder: 5 gives data/0005.
    ProcessResult made = RunTool({Bin("korvel-admin"), "create-data", "--root", inst.root, "--slot", "5", "--name",
                                  "五番のデータ", "--company", "株式会社五番"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The slot's row gets a non-empty ENTTEXT and NENDO=1, and its information file gets STATUS=1
    // and the company name, both followed by CRLF.
    EXPECT_EQ(inst.Count("SELECT COUNT(*) FROM DATALIST WHERE REC=5 AND ENTTEXT<>'' AND NENDO=1"), 1);
    std::string ini = FromCp932(ReadWholeFile(inst.data + "/0005/lmacc.ini"));
    EXPECT_NE(ini.find("STATUS=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SHOUGOU=株式会社五番\r\n"), std::string::npos) << ini;
    // A slot that is already used is refused with exit code 2, even without names.
    ProcessResult twice = RunTool({Bin("korvel-admin"), "create-data", "--root", inst.root, "--slot", "5"});
    EXPECT_EQ(twice.exitCode, 2) << "a slot in use is not overwritten";
}

// Every way create-data can fail, from argument checks to a failure part-way through building the
// schema, must leave slot 5's folder absent. Names exactly at the limits then succeed.
TEST(Admin, ADataSetThatCannotBeMadeLeavesItsSlotFree) {
    SystemInstallation inst;
    // A schema tool that gives up half-way, as one stopped by Ctrl-C does.
    const std::string tools = inst.dir.File("failing-tools");
    fs::create_directories(tools);
    WriteFileAtomically(tools + "/isql-fb", "#!/bin/sh\necho 'operation was cancelled'\nexit 1\n", 0755);
    // The script's folder goes in front of the inherited PATH, so only isql-fb is replaced and
    // every other program still resolves as usual.
    const std::string path = tools + ":" + std::getenv("PATH");
    struct Case {
        std::vector<std::string> args;
        const char* message;
        std::map<std::string, std::string> env;
    } cases[] = {
        {{"--name", std::string(79, 'a') + "名"}, "データ名は全角40文字（半角80文字）以内", {}},
        {{"--company", std::string(119, 'a') + "社"}, "会社名は全角60文字（半角120文字）以内", {}},
        // Fails only when the names go into the new database.
        {{"--name", "絵文字\U0001F600"}, "UTF-8 to CP932", {}},
        {{"--name", "途中"}, "operation was cancelled", {{"PATH", path}}},
    };
    // The slot's folder must not exist before the loop, otherwise the absence checks would prove
    // nothing.
    ASSERT_FALSE(fs::exists(inst.data + "/0005"));
    for (const auto& c : cases) {
        std::vector<std::string> command = {Bin("korvel-admin"), "create-data", "--root", inst.root, "--slot", "5"};
        command.insert(command.end(), c.args.begin(), c.args.end());
        // RunTool keeps the case's PATH, since it only adds FIREBIRD and KORVEL_ROOT.
        ProcessResult r = RunTool(command, c.env);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // After every refusal, including the one from the interrupted schema tool, the slot's
        // folder is gone.
        EXPECT_FALSE(fs::exists(inst.data + "/0005")) << c.message;
    }
    // Counted as the limits state: 78 half-width letters plus one full-width character is 80 for
    // the name, and 118 plus one is 120 for the company. One more letter (79+2=81, 119+2=121) is
    // refused above.
    ProcessResult made = RunTool({Bin("korvel-admin"), "create-data", "--root", inst.root, "--slot", "5", "--name",
                                  std::string(78, 'a') + "名", "--company", std::string(118, 'a') + "社"});
    EXPECT_EQ(made.exitCode, 0) << made.output;
}

// The demo builds a data set of each state the data selection shows, records them in both the data
// list and the information files, and prints the operators' passwords. Verify then separates a
// sound data set from one with overwritten pages, marks the damage only where the folder really is
// a slot, and calls an empty or missing folder an error.
TEST(Admin, DemoExportsAndVerifyFindsDamage) {
    test::TempDir dir;
    std::string root = dir.Path() + "/root";
    std::string data = root + "/ProgramData/orvent/lumorazaimu/data";
    ProcessResult demo = RunTool({Bin("korvel-admin"), "demo", "--root", root});
    ASSERT_EQ(demo.exitCode, 0) << demo.output;
    EXPECT_NE(demo.output.find("operator 1000 (管理者, level 9): password "), std::string::npos) << demo.output;
    EXPECT_NE(demo.output.find("operator 1001 (経理担当, level 1): password "), std::string::npos) << demo.output;
    // A data set of every kind the data selection shows, in the data list and
    // in the information files, as the programs leave them.
    const std::string system = data + "/lmaccdef.fdb", share = root + "/Share/lumorazaimu/sv0001";
    // Slots 1 to 3 are ordinary: named, no status, no lock, not on a network drive.
    EXPECT_EQ(CountIn(system, "SELECT COUNT(*) FROM DATALIST WHERE ENTTEXT<>'' AND DATA_STATUS=0 AND DATALOCK=0 "
                              "AND UPDATE_LOCK=0 AND NETDRIVE=0 AND REC IN (1, 2, 3)"), 3);
    EXPECT_EQ(CountIn(system, "SELECT COUNT(*) FROM DATALIST WHERE REC=4 AND DATA_STATUS=1"), 1);
    // Slot 5 is held by an update lock and records version 7.5.0, in both the data list and its
    // information file.
    EXPECT_EQ(CountIn(system, "SELECT COUNT(*) FROM DATALIST WHERE REC=5 AND UPDATE_LOCK=1 AND VER_MAJOR=7 "
                              "AND VER_MINOR1=5 AND VER_MINOR2=0"), 1);
    EXPECT_EQ(CountIn(system, "SELECT COUNT(*) FROM DATALIST WHERE REC=6 AND DATALOCK=1001"), 1);
    // Slot 7 lives in the share folder. Its PASNAME is compared through the :TEXT parameter, so
    // the path's characters are matched exactly.
    EXPECT_EQ(CountIn(system, "SELECT COUNT(*) FROM DATALIST WHERE REC=7 AND NETDRIVE=1 AND KYOYULOCK=0 "
                              "AND PASNAME=:TEXT", share), 1);
    EXPECT_TRUE(fs::exists(share + "/lmacc.fdb"));
    // The shared folder's drive is a network drive of this machine root.
    EXPECT_NE(ReadWholeFile(root + "/registry.ini").find("[NetworkMounts]\r\nMount1=Share\r\n"), std::string::npos);
    struct InfoFile {
        std::string folder;
        std::vector<std::string> lines;
    } infos[] = {
        {data + "/0004", {"STATUS=10"}},
        {data + "/0005", {"STATUS=1", "UPDATE_LOCK=1", "VERSION1=7.5.0"}},
        {data + "/0006", {"STATUS=2", "OPCODE=100001001", "OPERATOR=経理担当"}},
        {share, {"STATUS=1"}},
        {root + "/Share/lumorazaimu/sv0002", {"STATUS=1", "SHOUGOU=株式会社東町サービス"}},  // in no slot yet
    };
    for (const auto& info : infos) {
        const std::string text = FromCp932(ReadWholeFile(info.folder + "/lmacc.ini"));
        // Each expected line is searched with its CRLF, so "STATUS=1\r\n" cannot match inside
        // "STATUS=10\r\n".
        for (const auto& line : info.lines) EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << info.folder << "\n" << text;
    }
    ProcessResult out = RunTool({Bin("korvel-export"), "--root", root, "--company-db", data + "/0001/lmacc.fdb",
                                 "--out", dir.File("demo.xml")});
    EXPECT_EQ(out.exitCode, 0) << out.output;
    // A second demo over the same root must succeed, not fail on data it made itself.
    ProcessResult again = RunTool({Bin("korvel-admin"), "demo", "--root", root});
    EXPECT_EQ(again.exitCode, 0) << "running the demo twice is harmless: " << again.output;

    // 3000 assets make the company database large enough to have pages past page 10 for the damage
    // below.
    ASSERT_EQ(RunTool({Bin("korvel-admin"), "create-data", "--root", root, "--slot", "9", "--assets", "3000"}).exitCode, 0);
    ProcessResult sound = RunTool({Bin("korvel-admin"), "verify", "--root", root, data + "/0009"});
    EXPECT_EQ(sound.exitCode, 0) << sound.output;
    // Overwrite the middle of a few data pages of the closed file.
    {
        std::fstream f(data + "/0009/lmacc.fdb", std::ios::in | std::ios::out | std::ios::binary);
        std::size_t size = std::filesystem::file_size(data + "/0009/lmacc.fdb");
        int damaged = 0;
        // The file is walked in 16384-byte steps from step 10, stopping at the end of the file or
        // after three changes. Step 10 starts at byte 163840, and its damage is written at 163840
        // + 8192 = 172032.
        for (std::size_t page = 10; page * 16384 < size && damaged < 3; ++page) {
            char type = 0;
            f.seekg(static_cast<std::streamoff>(page * 16384));
            f.read(&type, 1);
            // Only steps whose first byte is 5 are changed; all others are skipped.
            if (type != 5) continue;
            f.seekp(static_cast<std::streamoff>(page * 16384 + 8192));
            f.write(std::string(400, '\xA5').data(), 400);
            ++damaged;
        }
        // If no step qualified, the later expectations of damage would test nothing, so the test
        // stops here.
        ASSERT_GT(damaged, 0);
    }
    ProcessResult broken = RunTool({Bin("korvel-admin"), "verify", "--root", root, data + "/0009"});
    // A damaged data set gives exit code 1 and the damage message. The slot is marked both in its
    // information file (STATUS=10) and in the data list (DATA_STATUS=1), matching how the demo's
    // slot 4 is stored.
    EXPECT_EQ(broken.exitCode, 1) << broken.output;
    EXPECT_NE(broken.output.find("データ検証の結果、このデータは破損している恐れがあります。"), std::string::npos);
    EXPECT_NE(FromCp932(ReadWholeFile(data + "/0009/lmacc.ini")).find("STATUS=10\r\n"), std::string::npos);
    EXPECT_EQ(CountIn(system, "SELECT COUNT(*) FROM DATALIST WHERE REC=9 AND DATA_STATUS=1"), 1);

    // A damaged copy elsewhere, below a folder that happens to be named DATA,
    // is not slot 2 of the data list.
    const std::string elsewhere = dir.File("elsewhere/DATA/0002");
    fs::create_directories(elsewhere);
    fs::copy_file(data + "/0009/lmacc.fdb", elsewhere + "/lmacc.fdb");
    // The copy sits in a folder that ends in DATA/0002, like a slot path. Verify still finds the
    // damage and marks the copy's own information file, but slot 2's row in the data list stays
    // DATA_STATUS=0.
    ProcessResult copy = RunTool({Bin("korvel-admin"), "verify", "--root", root, elsewhere});
    EXPECT_EQ(copy.exitCode, 1) << copy.output;
    EXPECT_EQ(CountIn(system, "SELECT COUNT(*) FROM DATALIST WHERE REC=2 AND DATA_STATUS=0"), 1);
    EXPECT_NE(FromCp932(ReadWholeFile(elsewhere + "/lmacc.ini")).find("STATUS=10\r\n"), std::string::npos);

    // Nothing to verify is an error, never "sound".
    fs::create_directories(dir.File("empty"));
    // A folder that does not exist and an empty folder are both refused with exit code 2. They are
    // not reported as sound.
    for (const std::string& folder : {dir.File("nonexistent/folder"), dir.File("empty")}) {
        ProcessResult nothing = RunTool({Bin("korvel-admin"), "verify", "--root", root, folder});
        EXPECT_EQ(nothing.exitCode, 2) << folder;
        EXPECT_NE(nothing.output.find("会社データベースがありません"), std::string::npos) << nothing.output;
    }
}

// An office keeps its books below Japanese folder names (a user's home, a
// client's folder). The programs run in the "C" locale here, as a bare
// terminal or a service starts them.
TEST(Admin, AnInstallationBelowJapaneseFolderNamesWorksEndToEnd) {
    test::TempDir dir;
    const std::string root = dir.File("山田会計/①髙橋");
    const std::string data = root + "/ProgramData/orvent/lumorazaimu/data", system = data + "/lmaccdef.fdb";
    // Same environment as RunTool, plus LC_ALL=C. The map is written out whole here, since
    // RunTool's insert would add to it anyway.
    auto run = [](const std::vector<std::string>& args) {
        return RunProcess(args, {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}, {"LC_ALL", "C"}});
    };
    std::ofstream(dir.File("pw")) << "pw\n";
    ProcessResult init =
        run({Bin("korvel-admin"), "init", "--root", root, "--admin-code", "1000", "--password-file", dir.File("pw")});
    ASSERT_EQ(init.exitCode, 0) << init.output;
    // The slots' folders are stored as written.
    EXPECT_EQ(CountIn(system, "SELECT COUNT(*) FROM DATALIST WHERE REC=1 AND PASNAME=:TEXT", data + "/0001"), 1);
    EXPECT_EQ(test::TextOn(system, "SELECT PASNAME FROM DATALIST WHERE REC=120"), data + "/0120");
    ProcessResult made = run({Bin("korvel-admin"), "create-data", "--root", root, "--slot", "1", "--company",
                              "㈱髙橋商店", "--demo-assets"});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const std::string company = data + "/0001/lmacc.fdb", out = root + "/申告①.xml";
    std::vector<std::string> names = {company};
    // When a test server is named, the same export is also run as "server:path". Otherwise only
    // the local path is tried.
    if (const char* server = std::getenv("KORVEL_TEST_SERVER"); server && *server)
        names.push_back(std::string(server) + ":" + company);
    for (const std::string& name : names) {
        // The output is removed before each round so a file left by the previous name cannot
        // satisfy the check.
        fs::remove(out);
        ProcessResult exported = run({Bin("korvel-export"), "--root", root, "--company-db", name, "--out", out});
        ASSERT_EQ(exported.exitCode, 0) << name << "\n" << exported.output;
        EXPECT_NE(FromCp932(ReadWholeFile(out)).find("<KOMONSAKINAME>㈱髙橋商店</KOMONSAKINAME>"), std::string::npos);
    }
    ProcessResult verified = run({Bin("korvel-admin"), "verify", "--root", root, data + "/0001"});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// Each bad administrator argument is refused with exit code 2 and its message, and the root folder
// is never created. A 16-character password then succeeds, and add-operator refuses code 5 in the
// same way.
TEST(Admin, EveryArgumentIsCheckedBeforeAnythingIsMade) {
    test::TempDir dir;
    const std::string root = dir.File("root");
    const std::string systemDb = root + "/ProgramData/orvent/lumorazaimu/data/lmaccdef.fdb";
    auto passwordFile = [&](const std::string& password) {
        // The file name comes from the password's byte count. In UTF-8, "good-パス①" is 14 bytes and
        // goes to pw14, while 17 'p' go to pw17. A later password of the same length rewrites the
        // same file.
        std::string file = dir.File("pw" + std::to_string(password.size()));
        std::ofstream(file) << password << "\n";
        return file;
    };
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--admin-code", "10000"}, "オペレータコードは 10 から 9999 で指定して下さい"},
        {{"--admin-code", "9"}, "9 以下のコードではログインできません"},
        {{"--admin-code", "1o00"}, "--admin-code は数値で指定して下さい"},
        {{"--admin-code", "1000", "--admin-name", "管理者\U0001F600"}, "オペレータ名に使えない文字"},
        {{"--admin-code", "1000", "--password-file", passwordFile("pass\U0001F511")}, "パスワードに使えない文字"},
        {{"--admin-code", "1000", "--password-file", passwordFile(std::string(17, 'p'))}, "16 文字以内"},
        {{"--admin-code", "1000", "--password-file", dir.File("missing")}, "パスワードファイルを開けません"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {Bin("korvel-admin"), "init", "--root", root};
        command.insert(command.end(), c.args.begin(), c.args.end());
        // The default good password file is added only when a case brings no file of its own, so
        // each case tests a single fault.
        if (std::find(c.args.begin(), c.args.end(), "--password-file") == c.args.end()) {
            command.push_back("--password-file");
            command.push_back(passwordFile("good-パス①"));
        }
        ProcessResult r = RunTool(command);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // Checked after every case, so no refusal may leave anything behind, however late in the
        // checks it comes.
        EXPECT_FALSE(fs::exists(root)) << c.message << ": nothing is made";
    }
    // Then a valid administrator: the system database with that operator.
    ProcessResult r = RunTool({Bin("korvel-admin"), "init", "--root", root, "--admin-code", "1000", "--password-file",
                               passwordFile(std::string(16, 'p'))});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(CountIn(systemDb, "SELECT COUNT(*) FROM OPERATOR WHERE OPCODE=1000 AND JOBLEVEL=9"), 1);
    ProcessResult low = RunTool({Bin("korvel-admin"), "add-operator", "--root", root, "--code", "5", "--name", "五",
                                 "--password-file", passwordFile("pw")});
    EXPECT_EQ(low.exitCode, 2);
    EXPECT_NE(low.output.find("9 以下のコードではログインできません"), std::string::npos) << low.output;
    // Still only the administrator, so the refused add-operator added nothing.
    EXPECT_EQ(CountIn(systemDb, "SELECT COUNT(*) FROM OPERATOR"), 1);
}

// Each malformed command line exits 2, and its specific complaint appears in the output before any
// usage text.
TEST(Admin, AWrongCommandLineSaysWhatIsWrongBeforeTheUsage) {
    test::TempDir dir;
    const std::string root = dir.File("root");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"creat-data"}, "使えないコマンドです: creat-data"},
        {{"create-data", "--slot"}, "--slot の後に値を指定して下さい。"},
        {{"create-data", "--slot", "1", "--slot", "2"}, "--slot は一度だけ指定して下さい。"},
        {{"create-data", "--name", "x"}, "--slot を指定して下さい。"},
        {{"create-data", "--slot", "1", "--demo"}, "使えない指定です: --demo"},
        {{"add-operator", "--code", "1007"}, "--name を指定して下さい。"},
        {{"init", "--admin-name", "管理者"}, "--admin-name には --admin-code も指定して下さい。"},
        {{"verify"}, "データのフォルダを一つ指定して下さい。"},
        {{"backup", "system"}, "バックアップするフォルダ（または system）と、バックアップファイルを指定して下さい。"},
    };
    for (const auto& c : cases) {
        // The command word goes first and --root right after it. The case's own arguments follow,
        // so missing-value cases like a trailing --slot stay last.
        std::vector<std::string> command = {Bin("korvel-admin"), c.args.front(), "--root", root};
        command.insert(command.end(), c.args.begin() + 1, c.args.end());
        ProcessResult r = RunTool(command);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        // When no "usage" text is printed, find returns npos, the largest size_t. The order check
        // then passes whenever the message itself was found.
        const std::size_t said = r.output.find(c.says), usage = r.output.find("usage");
        EXPECT_NE(said, std::string::npos) << r.output;
        EXPECT_LT(said, usage) << r.output;
    }
    // Checked once after all cases: none of them may create the root.
    EXPECT_FALSE(fs::exists(root)) << "nothing is made";
}

TEST(Admin, AStaleLogonIsListedAndCleared) {
    SystemInstallation inst;
    // Puts the program first and "--root root" after the command word. {"clear-logon", "--code",
    // "1000"} becomes {bin, "clear-logon", "--root", root, "--code", "1000"}.
    auto admin = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {Bin("korvel-admin")});
        args.insert(args.begin() + 2, {"--root", inst.root});
        return RunTool(args);
    };
    ProcessResult none = admin({"logons"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_NE(none.output.find("ログイン中のオペレータはいません。"), std::string::npos) << none.output;

    // With keep set, the logon is committed and stays registered, so a second logon by the same
    // operator is refused with -3.
    ASSERT_EQ(inst.Logon(1000, "kanri-①髙", true), 0);
    EXPECT_EQ(inst.Logon(1000, "kanri-①髙"), -3) << "the program that logged on is gone, its logon is not";
    ProcessResult listed = admin({"logons"});
    EXPECT_EQ(listed.exitCode, 0);
    // The listing prints code, name and PC name separated by tabs, one operator per line.
    EXPECT_NE(listed.output.find("1000\t管理者\tTESTPC\n"), std::string::npos) << listed.output;

    // Clearing an operator who is not logged on gives exit code 1 and changes nothing.
    ProcessResult other = admin({"clear-logon", "--code", "1001"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_NE(other.output.find("オペレータ 1001 はログインしていません。"), std::string::npos) << other.output;
    ProcessResult cleared = admin({"clear-logon", "--code", "1000"});
    EXPECT_EQ(cleared.exitCode, 0) << cleared.output;
    EXPECT_NE(cleared.output.find("オペレータ 1000（管理者、TESTPC）のログインを解除しました。"), std::string::npos)
        << cleared.output;
    // After clearing, the same operator can log on again.
    EXPECT_GE(inst.Logon(1000, "kanri-①髙"), 0);
}

TEST(Tools, ExportReachesACompanyDatabaseThroughAServerAndSaysWhatFailed) {
    Installation inst;
    ASSERT_EQ(RunTool({Bin("korvel-admin"), "demo-company", "--root", inst.root, inst.company}).exitCode, 0);
    const std::string out = inst.dir.File("out.xml");

    // Nothing listens on port 1: the failure is said, not only logged.
    ProcessResult refused = inst.Export("127.0.0.1/1:" + inst.company + "/lmacc.fdb", out);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.output.find("ユーザーデータベースの接続処理に失敗しました。"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("335544721"), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(out));

    const char* server = std::getenv("KORVEL_TEST_SERVER");
    // The server part runs only when a test server is named; the local refusal above is checked
    // either way.
    if (!server || !*server) GTEST_SKIP() << "KORVEL_TEST_SERVER is not set (scripts/test.sh starts a server)";
    ProcessResult r = inst.Export(std::string(server) + ":" + inst.company + "/lmacc.fdb", out);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, out + "\n");
    EXPECT_NE(FromCp932(ReadWholeFile(out)).find("<KOMONSAKINAME>株式会社みなと精機</KOMONSAKINAME>"), std::string::npos);
}

// What an administrator does after an accident: back the data set up, lose
// it, restore it, and export exactly what was exported before.
TEST(Admin, BackupAndRestoreBringBackTheSameIntermediateFile) {
    Installation inst;
    ProcessResult made = RunTool({Bin("korvel-admin"), "create-data", "--root", inst.root, "--slot", "1", "--name",
                                  "保存テスト", "--company", "株式会社保存", "--demo-assets"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // create-data prints the new data set's folder as its first line, which the rest of the test
    // uses.
    const std::string folder = made.output.substr(0, made.output.find('\n'));
    const std::string db = folder + "/lmacc.fdb", file = inst.dir.File("save.fbk");
    ASSERT_EQ(inst.Export(db, inst.dir.File("before.xml")).exitCode, 0);

    ProcessResult backup = RunTool({Bin("korvel-admin"), "backup", "--root", inst.root, folder, file});
    ASSERT_EQ(backup.exitCode, 0) << backup.output;
    EXPECT_NE(backup.output.find("gbak:closing file, committing, and finishing."), std::string::npos)
        << "the engine's progress lines are shown";
    const std::string saved = ReadWholeFile(file);
    // The backup file must carry the information file's text in CP932, including the company name,
    // so a restore can bring it back.
    EXPECT_NE(saved.find(ToCp932("## KalorinZone\r\nSHOUGOU=株式会社保存\r\n")), std::string::npos);

    // Only the database file is removed; the folder and its information file stay for the restore.
    fs::remove(db);
    ProcessResult restore = RunTool({Bin("korvel-admin"), "restore", "--root", inst.root, file, folder});
    ASSERT_EQ(restore.exitCode, 0) << restore.output;
    ASSERT_EQ(inst.Export(db, inst.dir.File("after.xml")).exitCode, 0);
    // The restored data set must export byte for byte what it exported before it was lost.
    EXPECT_EQ(ReadWholeFile(inst.dir.File("after.xml")), ReadWholeFile(inst.dir.File("before.xml")));

    // A server administrator given here is read from its file and is not
    // needed on this computer's own files; a password file alone is no
    // command.
    WriteFileAtomically(inst.dir.File("admin.pw"), "not-used-here\n");
    // A server user with a password file is accepted even though the files are local here. A
    // password file given without a user is refused with exit code 2.
    ProcessResult asAdmin = RunTool({Bin("korvel-admin"), "restore", "--root", inst.root, "--server-user", "SYSDBA",
                                     "--server-password-file", inst.dir.File("admin.pw"), file, folder});
    EXPECT_EQ(asAdmin.exitCode, 0) << asAdmin.output;
    EXPECT_EQ(RunTool({Bin("korvel-admin"), "restore", "--root", inst.root, "--server-password-file",
                       inst.dir.File("admin.pw"), file, folder})
                  .exitCode,
              2);

    // Restoring from a file that does not exist gives exit code 1 with the restore's message. The
    // data set restored earlier must still export unchanged afterwards.
    ProcessResult missing = RunTool({Bin("korvel-admin"), "restore", "--root", inst.root, inst.dir.File("none"), folder});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("RestoreDatabase 200: データベースの復元処理を中止しました。"), std::string::npos)
        << missing.output;
    ASSERT_EQ(inst.Export(db, inst.dir.File("again.xml")).exitCode, 0);
    EXPECT_EQ(ReadWholeFile(inst.dir.File("again.xml")), ReadWholeFile(inst.dir.File("before.xml")));
}

// Through a database server: its administrator restores the data set (the
// installation's login may not create databases there), and the
// installation's own login then saves and verifies it as before.
TEST(Admin, ThroughTheServerAnAdministratorsRestoreLeavesTheDataSetToTheInstallation) {
    // Needs both a server name and its administrator. Without them, nothing below can be checked.
    const std::string server = test::TestServerName();
    const auto [adminUser, adminPassword] = test::TestServerAdmin();
    if (server.empty() || adminUser.empty()) GTEST_SKIP() << "needs the test server (scripts/test.sh starts it)";
    Installation inst;
    ProcessResult made = RunTool({Bin("korvel-admin"), "create-data", "--root", inst.root, "--slot", "1", "--name",
                                  "保存テスト", "--company", "株式会社保存", "--demo-assets"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string folder = made.output.substr(0, made.output.find('\n'));
    const std::string data = inst.root + "/ProgramData/orvent/lumorazaimu/data";
    // Adds the data root and the system database to the test server's scope. This uses the same
    // order the scope lists are read in above: data roots, then folders, then databases.
    test::AddToTestServerScope({{data}, {}, {data + "/lmaccdef.fdb"}});
    auto admin = [&](const std::string& command, const std::vector<std::string>& rest) {
        std::vector<std::string> argv = {Bin("korvel-admin"), command, "--root", inst.root, "--server", server};
        argv.insert(argv.end(), rest.begin(), rest.end());
        return RunTool(argv);
    };
    const std::string file = inst.dir.File("save.fbk");
    ProcessResult saved = admin("backup", {folder, file});
    ASSERT_EQ(saved.exitCode, 0) << saved.output;

    // Without the server administrator, the restore through the server fails with exit code 1.
    ProcessResult refused = admin("restore", {file, folder});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    std::ofstream(inst.dir.File("admin.pw")) << adminPassword << "\n";
    ProcessResult restored =
        admin("restore", {"--server-user", adminUser, "--server-password-file", inst.dir.File("admin.pw"), file, folder});
    ASSERT_EQ(restored.exitCode, 0) << restored.output;
    // The administrator's password, read from its file, must not be echoed in the output.
    EXPECT_EQ(restored.output.find(adminPassword), std::string::npos);

    // After the administrator's restore, the installation's own login can still back up and verify
    // the data set.
    ProcessResult again = admin("backup", {folder, inst.dir.File("again.fbk")});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    ProcessResult verified = RunTool({Bin("korvel-admin"), "verify", "--root", inst.root, folder});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_NE(verified.output.find("sound: " + folder), std::string::npos) << verified.output;
}

// An office's data server: serve prepares the (private test) server for the
// installation, a further data place gets a data set from create-data, and
// a client reaches it through the server.
TEST(Tools, ServePreparesTheServerAndADataSetOfAFurtherPlaceIsExportedThroughIt) {
    const char* server = std::getenv("KORVEL_TEST_SERVER");
    const char* folder = std::getenv("KORVEL_TEST_SERVER_FOLDER");
    if (!server || !*server || !folder) GTEST_SKIP() << "needs the test server (scripts/test.sh starts it)";
    const std::string host = server;
    const std::string port = host.substr(host.find('/') + 1);
    const std::string fbRoot = std::string(folder) + "/firebird";
    Installation inst;
    const std::string data = inst.root + "/ProgramData/orvent/lumorazaimu/data";
    // Never the machine's service: the private server, on 127.0.0.1 only.
    // As root, the data goes to a user of the system's as it would go to the
    // service's user (the private server runs as root and opens it all the same).
    const passwd* daemon = ::geteuid() == 0 ? ::getpwnam("daemon") : nullptr;
    const std::optional<std::pair<uid_t, gid_t>> owner =
        daemon ? std::optional(std::pair{daemon->pw_uid, daemon->pw_gid}) : std::nullopt;
    ProcessResult served = RunTool({Bin("korvel-admin"), "serve", "--root", inst.root, "--firebird-root", fbRoot,
                                    "--udr-folder", test::BinaryDir() + "/lib/udr", "--port", port, "--bind", "127.0.0.1",
                                    "--host", "127.0.0.1", "--service", "none", "--owner", owner ? "daemon" : "none"});
    ASSERT_EQ(served.exitCode, 0) << served.output;
    // serve reports the data server and data root the clients are to use.
    EXPECT_NE(served.output.find("clients: data server " + host + ", data root " + data + "\n"), std::string::npos)
        << served.output;
    // The served data root must be among the scope's data roots, which may also list others.
    const udr::ServerScope scope = udr::ReadServerScope(fbRoot);
    EXPECT_NE(std::find(scope.dataRoots.begin(), scope.dataRoots.end(), data), scope.dataRoots.end());
    EXPECT_NE(ReadWholeFile(fbRoot + "/firebird.conf").find("RemoteBindAddress = 127.0.0.1"), std::string::npos);

    // Place 5 named as the data places dialog names it, then filled.
    const std::string system = data + "/lmaccdef.fdb", place = data + "05";
    test::ExecOn(system, "INSERT INTO DATAPLACEMAN (REC, ORDERKBN, NAME, PATH) VALUES (5, 6, '支店', :P)",
                 [&](fb::Query& q) { q.ParamByName("P").AsString(place); });
    EXPECT_EQ(test::CountOn(system, "SELECT COUNT(*) FROM SP_DATALIST_INSERT(5, :P, 120)",
                            [&](fb::Query& q) { q.ParamByName("P").AsString(place); }),
              120);
    ProcessResult made = RunTool({Bin("korvel-admin"), "create-data", "--root", inst.root, "--place", "5", "--slot", "2",
                                  "--name", "支店の会社", "--company", "株式会社支店", "--demo-assets"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // A data set in a further place goes to that place's own four-digit folder: slot 2 gives
    // place/0002.
    EXPECT_EQ(made.output, place + "/0002\n");
    // Only when running as root: the new place, its slot folder, its database and the system
    // database all belong to the server's user.
    if (owner) {
        // What the tools make after serve is the server user's too, and the
        // server may add the further data places beside the data root.
        for (const std::string& path : {place, place + "/0002", place + "/0002/lmacc.fdb", data + "/lmaccdef.fdb"}) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(st.st_uid, owner->first) << path;
        }
        struct stat parent {};
        ASSERT_EQ(::stat(fs::path(data).parent_path().c_str(), &parent), 0);
        EXPECT_EQ(parent.st_gid, owner->second);
        // Both bits must be set: the parent is group-writable and sticky, with the server user's
        // group, but still owned by the user running the test.
        EXPECT_EQ(parent.st_mode & (S_IWGRP | S_ISVTX), static_cast<mode_t>(S_IWGRP | S_ISVTX));
        EXPECT_EQ(parent.st_uid, ::geteuid());
    }
    // The further place's slot is recorded in DATALIST_EX under place 5, slot 2.
    EXPECT_EQ(test::TextOn(system, "SELECT ENTTEXT FROM DATALIST_EX WHERE DATAPLACEREC=5 AND REC=2"), "支店の会社");
    // Place 6 was never defined, so its slot 1 does not exist and create-data refuses with exit
    // code 2.
    ProcessResult missing = RunTool({Bin("korvel-admin"), "create-data", "--root", inst.root, "--place", "6", "--slot", "1"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.output.find("データの場所 6 にデータ領域 1 はありません"), std::string::npos) << missing.output;

    const std::string out = inst.dir.File("place.xml");
    // The client reaches the further place's database through the served host.
    ProcessResult exported = inst.Export(host + ":" + place + "/0002/lmacc.fdb", out);
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    EXPECT_NE(FromCp932(ReadWholeFile(out)).find("<KOMONSAKINAME>株式会社支店</KOMONSAKINAME>"), std::string::npos);
}

// A system database made before the shared-server lists were kept per mount
// point gets the new tables from init; the lists are a cache of the folders.
TEST(Admin, InitUpgradesTheSharedServerListsOfAnOlderSystemDatabase) {
    Installation inst;
    const std::string system = inst.root + "/ProgramData/orvent/lumorazaimu/data/lmaccdef.fdb";
    // Reads the declared character length of SERVERDATALIST.DRIVELETTER from the system tables,
    // which tells the old layout (1) from the new one (127).
    const char* length = "SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                         "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'SERVERDATALIST' "
                         "AND RF.RDB$FIELD_NAME = 'DRIVELETTER'";
    // Recreates both tables in their old layout, holding one drive letter per entry.
    // CHILD_SERVERDATALIST is dropped first, and each step is committed before the next one runs.
    test::RunIsql(system,
                  "DROP TABLE CHILD_SERVERDATALIST;\nDROP TABLE SERVERDATALIST;\nCOMMIT;\n"
                  "CREATE TABLE SERVERDATALIST (GROUPID INTEGER NOT NULL, DRIVELETTER VARCHAR(1) CHARACTER SET ASCII "
                  "NOT NULL, REC INTEGER NOT NULL, PASNAME VARCHAR(128), CONSTRAINT PK_SERVERDATALIST PRIMARY KEY "
                  "(GROUPID, DRIVELETTER, REC));\n"
                  "CREATE TABLE CHILD_SERVERDATALIST (GROUPID INTEGER NOT NULL, DRIVELETTER VARCHAR(1) CHARACTER SET "
                  "ASCII NOT NULL, REC INTEGER NOT NULL, ROWNO INTEGER NOT NULL);\nCOMMIT;\n");
    ASSERT_EQ(test::CountOn(system, length), 1);
    // Init notices the short column, rebuilds the lists, and says so in its output.
    ProcessResult again = RunTool({Bin("korvel-admin"), "init", "--root", inst.root});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("system database upgraded"), std::string::npos) << again.output;
    EXPECT_EQ(test::CountOn(system, length), 127);
    // A mount-point path only fits in DRIVELETTER after the upgrade.
    test::ExecOn(system, "INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC) VALUES (10000, '/mnt/共有', 1)");
    // With the new layout already in place, a third init must not upgrade again, even though the
    // table now holds a row.
    ProcessResult third = RunTool({Bin("korvel-admin"), "init", "--root", inst.root});
    EXPECT_EQ(third.output.find("upgraded"), std::string::npos) << third.output;
}
