// The wizard's rules without windows: the caller's argument, the file page's
// checks and the summary.
#include <gtest/gtest.h>

#include "app/wizard_rules.h"
#include "common/gengo.h"
#include "depreciation/hojinzei_genka_data_make.h"
#include "tests/support/installation_fixture.h"

using namespace korvel;
using namespace korvel::wizard;

// Each case checks the outcome and all four fields. The file part after the third comma may itself
// hold commas ("/work/a,b.xml"), and it may be missing ("1,2,3"). Two separate arguments, a
// non-digit, an empty number, 2147483648 (one past the int32 maximum) and a leading space each
// read as Invalid.
TEST(WizardRules, ArgumentOfACallingProgram) {
    struct Case {
        std::vector<std::string> args;
        ArgumentOutcome outcome;
        TCallerArgument read;
    } cases[] = {
        {{}, ArgumentOutcome::None, {}},
        {{"12345,32769,3,/work/out.xml"}, ArgumentOutcome::Given, {12345, 32769, 3, "/work/out.xml"}},
        {{"1,2,3"}, ArgumentOutcome::Given, {1, 2, 3, ""}},
        {{"1,2,3,/work/a,b.xml"}, ArgumentOutcome::Given, {1, 2, 3, "/work/a,b.xml"}},
        {{"/work/my", "file.xml"}, ArgumentOutcome::Invalid, {}},
        {{"12x,1,1,/f"}, ArgumentOutcome::Invalid, {}},
        {{",1,1,/f"}, ArgumentOutcome::Invalid, {}},
        {{"1,2147483648,1,/f"}, ArgumentOutcome::Invalid, {}},
        {{"1, 2,1,/f"}, ArgumentOutcome::Invalid, {}},
    };
    for (const auto& c : cases) {
        // Starting from 9, 9, 9, "x" shows that ReadArgument clears every field, even when the
        // outcome is None or Invalid.
        TCallerArgument got{9, 9, 9, "x"};
        EXPECT_EQ(ReadArgument(c.args, got), c.outcome) << testing::PrintToString(c.args);
        EXPECT_EQ(got.callerWindow, c.read.callerWindow);
        EXPECT_EQ(got.completionMessage, c.read.completionMessage);
        EXPECT_EQ(got.functionNumber, c.read.functionNumber);
        EXPECT_EQ(got.presetFile, c.read.presetFile);
    }

    // "--root" and its value are taken out of the list, leaving only the caller argument for
    // ReadArgument.
    std::vector<std::string> args = {"--root", "/r", "1,2,3,/f"};
    std::string root;
    ASSERT_TRUE(TakeRootOption(args, root));
    EXPECT_EQ(root, "/r");
    EXPECT_EQ(args, std::vector<std::string>{"1,2,3,/f"});
    // A "--root" after the caller argument is not taken, yet the call still returns true and root
    // stays empty; the untouched list then reads as Invalid.
    std::vector<std::string> late = {"1,2,3,/f", "--root", "/r"};
    root.clear();
    ASSERT_TRUE(TakeRootOption(late, root));
    EXPECT_TRUE(root.empty());
    EXPECT_EQ(ReadArgument(late, *std::make_unique<TCallerArgument>()), ArgumentOutcome::Invalid);
    // "--root" with no value after it makes TakeRootOption fail.
    std::vector<std::string> bare = {"--root"};
    EXPECT_FALSE(TakeRootOption(bare, root));
}

// A path ending in a slash, or an empty one, names no file. The root check works on the resolved
// path, so "/tmp/../out.xml" counts as "/out.xml", while relative paths never count. A bare name
// is placed in the documents folder; an absolute path is kept.
TEST(WizardRules, FilePageChecks) {
    for (const char* p : {"", "/", "/work/", "out/"}) EXPECT_TRUE(NamesNoFile(p)) << p;
    for (const char* p : {"out.xml", "/out.xml", "/work/out.xml"}) EXPECT_FALSE(NamesNoFile(p)) << p;
    for (const char* p : {"/out.xml", "//out.xml", "/tmp/../out.xml", "/./out.xml"})
        EXPECT_TRUE(IsDirectlyInSystemDriveRoot(p)) << p;
    for (const char* p : {"/work/out.xml", "out.xml", "work/out.xml", "/tmp/./x/../out.xml"})
        EXPECT_FALSE(IsDirectlyInSystemDriveRoot(p)) << p;
    EXPECT_EQ(ExportFileOf("out.xml", "/home/u/Documents"), "/home/u/Documents/out.xml");
    EXPECT_EQ(ExportFileOf("/work/out.xml", "/home/u/Documents"), "/work/out.xml");
}

// With era display on, Nendo 0 prints as "-" and the dates show in era form. Era display is turned
// off right after, so the second part expects Western years. Without a caller, the summary also
// writes the resolved file into job.ExportFile.
TEST(WizardRules, SummaryAlignsItsLabelsAndPlacesABareNameInTheDocuments) {
    test::Installation inst;
    THojinZeiGenkaDataExport job(*inst.dm, 0, "");
    job.KomonsakiName = "株式会社テスト";
    job.Nendo = 0;
    job.JigyouNendoFrom = EncodeDate(2025, 4, 1);
    job.JigyouNendoTo = EncodeDate(2026, 3, 31);
    SetEraDisplay(true);
    std::vector<std::string> lines = SummaryLines(job, false, "out.xml", "/home/u/Documents");
    SetEraDisplay(false);
    EXPECT_EQ(lines, (std::vector<std::string>{"【連動元情報】", " 会社名        : 株式会社テスト", " 会計年度      : - 期",
                                               " 会計期間      : 令和  7年 4月 1日 ～ 令和  8年 3月31日", "",
                                               "【中間ﾌｧｲﾙ】", " /home/u/Documents/out.xml"}));
    EXPECT_EQ(job.ExportFile, "/home/u/Documents/out.xml");

    // For a caller, the file name given here is ignored, there is no file section, and ExportFile
    // keeps the caller's path.
    job.Nendo = 12;
    job.ExportFile = "/caller/out.xml";
    lines = SummaryLines(job, true, "ignored.xml", "/home/u/Documents");
    ASSERT_EQ(lines.size(), 4u) << "no file section for a calling program";
    EXPECT_EQ(lines[2], " 会計年度      : 12 期");
    EXPECT_EQ(lines[3], " 会計期間      : 2025年 4月 1日 ～ 2026年 3月31日");
    EXPECT_EQ(job.ExportFile, "/caller/out.xml");
}
