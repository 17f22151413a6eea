// The command-line programs as a user runs them: installation, demo company,
// export, and the refusals of start-up.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

std::string Bin(const std::string& name) { return test::BinaryDir() + "/bin/" + name; }

ProcessResult RunTool(const std::vector<std::string>& args) {
    // The programs use the installation's Firebird root, not the tests' one.
    return RunProcess(args, {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
}

struct Installation {
    test::TempDir dir;
    std::string root = dir.Path() + "/root";
    std::string company = dir.Path() + "/co";
    Installation() {
        ProcessResult r = RunTool({Bin("korvel-admin"), "init", "--root", root});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    ProcessResult Export(const std::string& db, const std::string& out) {
        return RunTool({Bin("korvel-export"), "--root", root, "--company-db", db, "--out", out});
    }
};

}  // namespace

TEST(Tools, InitIsIdempotentAndDemoCompanyExports) {
    Installation inst;
    std::string settings = inst.root + "/ProgramData/orvent/lumorazaimu/lmzaimu.ini";
    std::string before = ReadWholeFile(settings);
    ProcessResult again = RunTool({Bin("korvel-admin"), "init", "--root", inst.root});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(ReadWholeFile(settings), before);
    EXPECT_EQ(Registry(inst.root + "/registry.ini").SubKeys("SOFTWARE\\ORVENT").size(), 1u);
    EXPECT_TRUE(fs::exists(inst.root + "/ProgramData/orvent/lumorazaimu/firebird/intl/libfbintl.so"));

    ProcessResult made = RunTool({Bin("korvel-admin"), "demo-company", "--root", inst.root, inst.company});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::string out = inst.dir.File("out.xml");
    ProcessResult r = inst.Export(inst.company + "/lmacc.fdb", out);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, out + "\n");
    std::string xml = FromCp932(ReadWholeFile(out));
    for (const char* form : {"HJK160119", "HJK160219", "HJK160419", "HJK160619", "HJK160719", "HJK160819"})
        EXPECT_NE(xml.find(std::string("<") + form + ">"), std::string::npos) << form;
    EXPECT_NE(xml.find("<KOMONSAKINAME>株式会社みなと精機</KOMONSAKINAME>"), std::string::npos);
}

TEST(Tools, ExportRefusesAnOldProductAndStopsOnAnEmptyRegister) {
    Installation inst;
    ASSERT_EQ(RunTool({Bin("korvel-admin"), "demo-company", "--root", inst.root, inst.company}).exitCode, 0);
    std::string out = inst.dir.File("out.xml");

    Registry reg(inst.root + "/registry.ini");
    reg.WriteString("SOFTWARE\\ORVENT\\LUMORAZAIMU08", "Version", "7.9.9");
    ProcessResult old = inst.Export(inst.company + "/lmacc.fdb", out);
    EXPECT_EQ(old.exitCode, 2);
    EXPECT_NE(old.output.find("バージョン:8.0.0以降をインストールしてください。"), std::string::npos) << old.output;
    EXPECT_FALSE(fs::exists(out));
    reg.WriteString("SOFTWARE\\ORVENT\\LUMORAZAIMU08", "Version", "8.0.0");

    test::RunIsql(inst.company + "/lmacc.fdb", "DELETE FROM KS_SISAN;");
    ProcessResult empty = inst.Export(inst.company + "/lmacc.fdb", out);
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.output.find("対象の減価償却資産が登録されていません。"), std::string::npos) << empty.output;
    EXPECT_FALSE(fs::exists(out));

    ProcessResult missing = inst.Export(inst.dir.File("none/lmacc.fdb"), out);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.output.find("ユーザーデータベースの接続処理に失敗しました。"), std::string::npos) << missing.output;
}

TEST(Tools, StartUpRefusesWithoutAppInfo) {
    test::TempDir dir;
    fs::copy_file(Bin("korvel-export"), dir.File("korvel-export"));
    ProcessResult r = RunTool({dir.File("korvel-export"), "--root", dir.Path(), "--company-db", "x", "--out", "y"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。"), std::string::npos)
        << r.output;
}
