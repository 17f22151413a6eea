// The data module on real embedded databases: connections and paths, company
// and operator settings, typed settings, eras, logon bookkeeping, server file
// procedures, and the error reporter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/gengo.h"
#include "database/data_module.h"
#include "database/error_reporter.h"
#include "database/operator_settings.h"
#include "database/settings_registry.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "tests/support/installation_fixture.h"

using namespace korvel;
using test::Installation;

namespace {

using test::CountOn;

// Tests run the data module against embedded databases built by the Installation fixture. Each
// test makes a fresh installation, opens the system (DEF) or company (DAT) database through the
// module's connect calls, acts, and then checks results three ways: rows counted directly in the
// database files with CountOn, the texts the recording messenger was asked to show, and files on
// disk. Several tests assign the process-wide Env() settings before a call, so the order of those
// assignments matters. Company files are often changed with RunIsql between a disconnect and a
// reconnect. Shown is true when any shown message contains the given part, so it checks neither
// order nor count.
bool Shown(const RecordingMessenger& m, const std::string& part) {
    for (const auto& e : m.shown)
        if (e.text.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(DataModule, DatabasePathsFollowTheConnectionMode) {
    Installation inst;
    struct Case {
        int mode;
        const char* host;
        bool drop;
        const char* path;
    } cases[] = {
        {0, "server1", false, "/f/lmacc.fdb"},       {0, "server1", true, "/f/lmacc.fdb"},
        {1, "127.0.0.1", false, "/f/lmacc.fdb"},     {1, "127.0.0.1", true, "127.0.0.1:/f/lmacc.fdb"},
        {1, "server1", false, "server1:/f/lmacc.fdb"}, {2, "server1", false, "server1:/f/lmacc.fdb"},
    };
    for (const auto& c : cases) {
        // Env() is shared, so the mode set here stays in force for the rest of the test. The
        // streamed mode and host label a failing case.
        Env().connectionMode = c.mode;
        EXPECT_EQ(inst.dm->DatabasePath(c.host, "/f/", "lmacc.fdb", c.drop), c.path) << c.mode << c.host;
    }
}

TEST(DataModule, ConnectionsOpenWhatTheSettingsNameAndCloseAlways) {
    Installation inst;
    TDM& dm = *inst.dm;
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    std::string name = dm.IBDatabaseDEF.DatabaseName();
    // Changing the data root after connecting must not reopen or move the system database. The
    // call returns true and keeps the old name.
    Env().dataRootFolder = "/elsewhere";
    EXPECT_TRUE(dm.fnAccDefConnected("", 1)) << "a connected system database is left as it is";
    EXPECT_EQ(dm.IBDatabaseDEF.DatabaseName(), name);

    EXPECT_TRUE(dm.fnAccDatDisconnected("", true, false)) << "nothing open is fine too";
    std::string folder = inst.MakeCompany(1);
    Env().selectedDataFolder = folder;
    ASSERT_TRUE(dm.fnAccDatConnected("", "", false)) << "an empty folder means the selected one";
    EXPECT_EQ(dm.IBDatabaseDAT.DatabaseName(), folder + "/lmacc.fdb");
    EXPECT_TRUE(dm.fnAccDatDisconnected("", false, false));
    EXPECT_FALSE(dm.IBDatabaseDAT.Connected());
    // Disconnecting clears the connection parameters as well as closing it.
    EXPECT_TRUE(dm.IBDatabaseDAT.Params().empty());
}

// Slot 7 holds no database file, so opening it fails without verification. Slot 8 holds 40000
// bytes of 'x', which is not a database, so its open fails another way and is handed to the
// verifier once.
TEST(DataModule, AFailedCompanyOpenVerifiesUnlessTheFileIsMissing) {
    Installation inst;
    TDM& dm = *inst.dm;
    std::vector<std::string> verified;
    dm.InstallVerification([&](const std::string&, const std::string& folder, bool quiet) {
        EXPECT_TRUE(quiet);
        verified.push_back(folder);
        return 1;
    });
    // The data check setting is turned on before any connect, because the verification path
    // checked below depends on it.
    dm.SetDataCheckSetting(1);
    EXPECT_FALSE(dm.fnAccDatConnected("", inst.SlotFolder(7), true));
    EXPECT_TRUE(verified.empty()) << "an I/O error (335544344) is not verified";
    EXPECT_TRUE(Shown(inst.messenger, "ユーザーデータベースの接続処理に失敗しました。"));

    std::string garbage = inst.SlotFolder(8);
    std::filesystem::create_directories(garbage);
    // The temporary stream writes the bytes and closes the file at the end of the statement,
    // before the connect reads it.
    std::ofstream(garbage + "/lmacc.fdb") << std::string(40000, 'x');
    EXPECT_FALSE(dm.fnAccDatConnected("", garbage, false));
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0], garbage);
    // The failed open also writes the error log under the installation's log folder.
    EXPECT_TRUE(std::filesystem::exists(inst.dir.Path() + "/log/ErrFbAccess.log"));
}

TEST(DataModule, CompanySettingsAndTheirRefusals) {
    Installation inst;
    TDM& dm = *inst.dm;
    std::string empty = inst.MakeCompany(1);
    ASSERT_TRUE(dm.fnAccDatConnected("", empty, false));
    EXPECT_FALSE(dm.fnGetAccInfo());
    EXPECT_TRUE(Shown(inst.messenger, "基本設定(ACCDEF1)のレコードが見つかりませんでした。"));
    EXPECT_FALSE(dm.IBTransactionDAT.InTransaction());

    std::string type4 = inst.MakeCompany(2);
    // FillCompany writes data type 4, and the refusal message quotes that number back.
    inst.FillCompany(type4, 4, 1);
    ASSERT_TRUE(dm.fnAccDatConnected("", type4, false));
    EXPECT_FALSE(dm.fnGetAccInfo());
    EXPECT_TRUE(Shown(inst.messenger, "このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=4)"));

    std::string ok = inst.MakeCompany(3);
    inst.FillCompany(ok);
    ASSERT_TRUE(dm.fnAccDatConnected("", ok, false));
    ASSERT_TRUE(dm.fnGetAccInfo());
    EXPECT_EQ(dm.Company.companyName, "株式会社テスト");
    EXPECT_EQ(dm.Company.dataTypeName, "法人");
    EXPECT_EQ(dm.Company.periodMonths, 11);
    EXPECT_EQ(dm.Company.entryStartOffset, 0);
    EXPECT_EQ(dm.Company.lastMonthSlot, 15);
    EXPECT_EQ(dm.Company.kobetuGenkaName, "個別原価");
    EXPECT_EQ(dm.Company.prevKishu, EncodeDate(2024, 4, 1));
    EXPECT_EQ(dm.fnGetDataBaseVer(), "8.1.0");
    // The module's connection is closed before CountOn reads the file directly.
    dm.fnAccDatDisconnected("", false, false);
    // every setting asked for now exists in the data set
    EXPECT_EQ(CountOn(ok + "/lmacc.fdb", "SELECT COUNT(*) FROM ACCREG WHERE ACODE='200%定率法で償却する経過措置'"), 1);
    // Reading the company settings creates the ones that are missing, so the file now holds at
    // least 18 ACCREG rows.
    EXPECT_GE(CountOn(ok + "/lmacc.fdb", "SELECT COUNT(*) FROM ACCREG"), 18);
    EXPECT_EQ(CountOn(ok + "/lmacc.fdb", "SELECT COUNT(*) FROM ACCREG WHERE ACODE='＃USE' AND ATYPE='整数' AND ATEXT='0'"), 1);

    // After the ACCVERSION row is renumbered to 2, fnGetDataBaseVer returns 0.0.0 instead of
    // 8.1.0.
    test::RunIsql(ok + "/lmacc.fdb", "UPDATE ACCVERSION SET REC=2;");
    ASSERT_TRUE(dm.fnAccDatConnected("", ok, false));
    EXPECT_EQ(dm.fnGetDataBaseVer(), "0.0.0");
}

// A failure of the names only is reported and the settings load; any other
// failure takes back what the read wrote (settings created with defaults).
// Neither a closed connection escapes as an exception.
TEST(DataModule, FailuresWhileReadingCompanySettings) {
    // drop is SQL run on the company before it is opened, loaded is the expected result of
    // fnGetAccInfo, and message is the start of the single message shown.
    struct Case {
        const char* drop;
        bool loaded;
        const char* message;
    } cases[] = {{"DROP TABLE ACCTOTALNAME;", true, "集計名称の取得に失敗しました。"},
                 {"DROP TABLE ACCVERSION;", false, "基本情報の取得に失敗しました。"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        Installation inst;
        TDM& dm = *inst.dm;
        std::string folder = inst.MakeCompany(1);
        inst.FillCompany(folder);
        test::RunIsql(folder + "/lmacc.fdb", c.drop);
        const long long before = CountOn(folder + "/lmacc.fdb", "SELECT COUNT(*) FROM ACCREG");
        ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
        EXPECT_EQ(dm.fnGetAccInfo(), c.loaded);
        ASSERT_EQ(inst.messenger.shown.size(), 1u);
        // rfind with position 0 tests whether the text starts with the message. The detail part
        // that follows is not compared.
        EXPECT_EQ(inst.messenger.shown[0].text.rfind(c.message, 0), 0u) << inst.messenger.shown[0].text;
        EXPECT_EQ(dm.Company.companyName, c.loaded ? "株式会社テスト" : "");
        EXPECT_FALSE(dm.IBTransactionDAT.InTransaction());
        dm.fnAccDatDisconnected("", false, false);
        const long long after = CountOn(folder + "/lmacc.fdb", "SELECT COUNT(*) FROM ACCREG");
        // When the settings load, defaults were written for the settings that were missing, so the
        // count grows. When the read fails, those writes are taken back and the count stays the
        // same.
        if (c.loaded)
            EXPECT_GT(after, before);
        else
            EXPECT_EQ(after, before);
    }

    Installation inst;
    TDM& dm = *inst.dm;
    Env().jobLevel = 1;
    EXPECT_FALSE(dm.fnGetAccInfo());
    EXPECT_FALSE(dm.fnGetExistsOpeDefSisetu());
    ASSERT_EQ(inst.messenger.shown.size(), 2u);
    EXPECT_EQ(inst.messenger.shown[0].text.rfind("基本情報の取得に失敗しました。", 0), 0u);
    EXPECT_EQ(inst.messenger.shown[1].text.rfind("通常使用するデータ（本・支店）の取得に失敗しました。", 0), 0u);
}

// periodMonths is one less than the number of months in the period: April 2025 to March 2026 gives
// 11, and January to June gives 5. entryStartOffset counts months from kishu to kaisi: April to
// October gives 6.
TEST(DataModule, DerivedPeriodValues) {
    struct Case {
        Ymd kishu, kimatu, kaisi;
        int sime, months, offset;
    } cases[] = {
        {{2025, 4, 1}, {2026, 3, 31}, {2025, 4, 1}, 99, 11, 0},
        {{2025, 4, 1}, {2026, 3, 31}, {2025, 10, 1}, 99, 11, 6},
        {{2025, 4, 21}, {2026, 4, 20}, {2025, 4, 21}, 20, 11, 0},  // closing on the 20th
        {{2025, 1, 1}, {2025, 6, 30}, {2025, 1, 1}, 99, 5, 0},
    };
    for (const auto& c : cases) {
        TCompanySettings s;
        s.kishu = EncodeDate(c.kishu.year, c.kishu.month, c.kishu.day);
        s.kimatu = EncodeDate(c.kimatu.year, c.kimatu.month, c.kimatu.day);
        s.kaisi = EncodeDate(c.kaisi.year, c.kaisi.month, c.kaisi.day);
        s.sime = c.sime;
        DerivePeriodValues(s);
        EXPECT_EQ(s.periodMonths, c.months) << c.kishu.month << "/" << c.sime;
        EXPECT_EQ(s.entryStartOffset, c.offset) << c.kaisi.month;
    }
    // Closing day 28: 31 January is past it, so the date moves to 28 February.
    EXPECT_EQ(ClosingDateOf(EncodeDate(2025, 1, 31), 28), EncodeDate(2025, 2, 28)) << "past the day: next month";
    EXPECT_EQ(ClosingDateOf(EncodeDate(2025, 1, 31), 30), EncodeDate(2025, 1, 31)) << "other days move nothing";
    // Closing day 99 lands on the last day of the month, here 29 February of the leap year 2024.
    EXPECT_EQ(ClosingDateOf(EncodeDate(2024, 2, 3), 99), EncodeDate(2024, 2, 29));
    // These pin the edges. Month 13 maps to slot 0, and a period of 12 gives -1 where 11 gives 15.
    EXPECT_EQ(FirstMonthSlot(4), 4);
    EXPECT_EQ(FirstMonthSlot(13), 0);
    EXPECT_EQ(LastMonthSlot(11), 15);
    EXPECT_EQ(LastMonthSlot(12), -1);
}

TEST(DataModule, PermissionOfTheOperator) {
    Installation inst;
    TDM& dm = *inst.dm;
    Env().jobLevel = 9;
    // With jobLevel 9 the call answers true even before any company is connected.
    EXPECT_TRUE(dm.fnGetExistsOpeDefSisetu()) << "an administrator needs no query, not even an open database";
    Env().jobLevel = 1;
    std::string folder = inst.MakeCompany(1);
    ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
    // Operator 100005 has no OPDEFSISETU or OPLICENSE rows yet, so the check fails.
    EXPECT_FALSE(dm.fnGetExistsOpeDefSisetu());
    dm.fnAccDatDisconnected("", false, false);
    test::RunIsql(folder + "/lmacc.fdb",
                  "INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (100005, '01');"
                  "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (100005, '01');");
    ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
    EXPECT_TRUE(dm.fnGetExistsOpeDefSisetu());
    EXPECT_FALSE(dm.IBTransactionDAT.InTransaction());
}

TEST(DataModule, TypedSettingsFollowTheTypeTable) {
    Installation inst;
    TDM& dm = *inst.dm;
    std::string folder = inst.MakeCompany(1);
    ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    // a missing setting is created with its default and read back
    EXPECT_EQ(RegInt(ReadAccReg(dm, "基本設定", "合算データ数", regtype::kInteger, "3")), 3);
    EXPECT_EQ(RegInt(ReadAccReg(dm, "基本設定", "合算データ数", regtype::kInteger, "9")), 3);
    WriteAccReg(dm, "基本設定", "空の整数", regtype::kText, std::string());
    // An empty stored text reads as 0 when asked for as an integer, and as a single space when
    // asked for as text.
    EXPECT_EQ(RegInt(ReadAccReg(dm, "基本設定", "空の整数", regtype::kInteger, "7")), 0);
    EXPECT_EQ(RegText(ReadAccReg(dm, "基本設定", "空の整数", regtype::kText, "7")), " ");
    WriteAccReg(dm, "基本設定", "論理", regtype::kText, std::string("true"));
    EXPECT_TRUE(std::get<bool>(ReadAccReg(dm, "基本設定", "論理", regtype::kBool, "")));
    // A zero TDateTime is stored as empty text, which reads back as a single space.
    WriteAccReg(dm, "基本設定", "日付", regtype::kDate, TDateTime{0});
    EXPECT_EQ(RegText(ReadAccReg(dm, "基本設定", "日付", regtype::kText, "")), " ") << "a zero date is stored empty";
    // 100 yen plus the fraction 5000 is stored as a whole amount and comes back as 101 yen, both
    // as Money and as the text "101".
    WriteAccReg(dm, "基本設定", "金額", regtype::kMoney, Money{Yen(100) + 5000});
    EXPECT_EQ(std::get<Money>(ReadAccReg(dm, "基本設定", "金額", regtype::kMoney, "")), Yen(101));
    EXPECT_EQ(RegText(ReadAccReg(dm, "基本設定", "金額", regtype::kText, "")), "101");
    // An unknown type name gives the text Data Type Error instead of failing.
    EXPECT_EQ(RegText(ReadAccReg(dm, "基本設定", "謎", "型", "x")), "Data Type Error");

    auto sys = dm.funcGetSysReg(100005, "論理", regtype::kText, "true");
    ASSERT_TRUE(sys);
    EXPECT_FALSE(std::get<bool>(*dm.funcGetSysReg(100005, "論理", regtype::kBool, ""))) << "SYSREG wants exactly TRUE";
    EXPECT_TRUE(dm.funcPutSysReg(100005, "論理", regtype::kBool, true));
    EXPECT_TRUE(std::get<bool>(*dm.funcGetSysReg(100005, "論理", regtype::kBool, "")));
    EXPECT_TRUE(dm.funcPutSysReg(100005, "無い設定", regtype::kInteger, 1LL)) << "a missing row is not created";
    EXPECT_EQ(CountOn(inst.SystemDb(), "SELECT COUNT(*) FROM SYSREG WHERE OPCODE=100005"), 1);
}

TEST(DataModule, OperatorSettingsAreCreatedLoadedAndSaved) {
    Installation inst;
    TDM& dm = *inst.dm;
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    // fnGetSysDef creates the operator settings that are missing, with their defaults, and then
    // loads them.
    ASSERT_TRUE(dm.fnGetSysDef());
    EXPECT_EQ(dm.Operator.Number("ClientColor2"), 14807295);
    EXPECT_EQ(dm.Operator.Number("ColHeaderGradColor2"), 14408667);
    EXPECT_FALSE(dm.Operator.AutoSharedUpload());
    EXPECT_EQ(CountOn(inst.SystemDb(), "SELECT COUNT(*) FROM SYSREG WHERE OPCODE=100009999"), 1)
        << "the data check setting belongs to the group";
    Env().selectedDataFolder = inst.SlotFolder(3);
    dm.Operator.reserve4[1] = true;
    dm.Operator.reserve4ThreeWay = 2;
    ASSERT_TRUE(dm.fnPutSysDef());
    Env().selectedDataFolder.clear();
    ASSERT_TRUE(dm.fnGetSysDef());
    EXPECT_EQ(Env().selectedDataFolder, inst.SlotFolder(3));
    EXPECT_TRUE(dm.Operator.AutoSharedUpload());
    EXPECT_EQ(dm.Operator.reserve4ThreeWay, 2);
    EXPECT_EQ(dm.Operator.Number("Reserve4"), 1 + 32);
    EXPECT_FALSE(dm.IBTransactionDEF.InTransaction());
}

// One setting that cannot be read is reported once; the others load and
// start-up goes on.
TEST(DataModule, OperatorSettingsGoOnPastASettingThatCannotBeRead) {
    Installation inst;
    TDM& dm = *inst.dm;
    // The trigger makes the insert of that one setting fail. So the first load tries to create it,
    // fails, reports once and goes on with the rest.
    test::RunIsql(inst.SystemDb(), "CREATE EXCEPTION E_REFUSED 'refused';\n"
                                   "SET TERM ^;\n"
                                   "CREATE TRIGGER T_REFUSE FOR SYSREG BEFORE INSERT AS BEGIN\n"
                                   "  IF (NEW.SCODE = '試算表タイトル') THEN EXCEPTION E_REFUSED;\n"
                                   "END^\n"
                                   "SET TERM ;^\n");
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    ASSERT_TRUE(dm.fnGetSysDef());
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    EXPECT_EQ(inst.messenger.shown[0].text.rfind("システム共通変数の取得に失敗しました。", 0), 0u);
    EXPECT_EQ(dm.Operator.sysreg.count("試算表タイトル"), 0u) << "left unset";
    EXPECT_EQ(RegText(dm.Operator.sysreg.at("２期試算表タイトル")), "２期比較試算表");
    EXPECT_EQ(CountOn(inst.SystemDb(), "SELECT COUNT(*) FROM SYSREG WHERE SCODE='連想辞書リスト並び順'"), 1);
    EXPECT_FALSE(dm.IBTransactionDEF.InTransaction());
}

TEST(DataModule, SystemIniRowsAndEras) {
    Installation inst;
    TDM& dm = *inst.dm;
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    TDM::SysIniRow row;
    row.reserve[0] = 1;
    row.sstr = "NAME=会計事務所\nTEL=03-0000-0000";
    // SetSysIni inserts a row keyed by its number. Calling it twice for 10 updates that row, and
    // row 20 keeps reserve 1.
    ASSERT_TRUE(dm.SetSysIni(20, row));
    row.reserve[0] = 7;
    ASSERT_TRUE(dm.SetSysIni(10, row));
    ASSERT_TRUE(dm.SetSysIni(10, row));  // an update touches only its own row
    TDM::SysIniRow back;
    ASSERT_TRUE(dm.GetSysIni(20, back));
    EXPECT_EQ(back.reserve[0], 1);
    // KeyValueOf picks the value of NAME out of the newline-separated text stored in sstr.
    EXPECT_EQ(KeyValueOf(back.sstr, "NAME"), "会計事務所");
    test::RunIsql(inst.SystemDb(), "INSERT INTO SYSTEMINI (REC, RESERVE1) VALUES (30, 5);"
                                   "INSERT INTO SYSTEMINI (REC, RESERVE1) VALUES (30, 6);");
    TDM::SysIniRow twice;
    EXPECT_TRUE(dm.GetSysIni(30, twice)) << "two rows for one number: the call succeeds";
    EXPECT_EQ(twice.reserve[0], 0) << "and takes neither";

    // The era table is loaded from the GENGO rows, with the newest era first.
    dm.LoadGengoTable();
    ASSERT_FALSE(GengoTable().empty());
    EXPECT_EQ(GengoTable()[0].name, "令和");
    EXPECT_EQ(GengoTable()[0].startYear, 2019);
    test::RunIsql(inst.SystemDb(), "DELETE FROM GENGO;");
    SetGengoTable({{"X", "X", 0, 1}});
    dm.LoadGengoTable();
    ASSERT_EQ(GengoTable().size(), BuiltInGengoTable().size());
    EXPECT_EQ(GengoTable()[1].name, "平成");
}

TEST(DataModule, LogonRowsStylesAndServerFiles) {
    Installation inst;
    TDM& dm = *inst.dm;
    ASSERT_TRUE(dm.fnAccDefConnected("", 1));
    test::RunIsql(inst.SystemDb(), "INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME) "
                                   "VALUES (100005, 10000, 5, 'PC1');"
                                   "INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME) "
                                   "VALUES (100006, 10000, 6, 'PC2');");
    // Of the two logon rows inserted, DeleteLogonInfo removes one.
    dm.DeleteLogonInfo();
    EXPECT_EQ(CountOn(inst.SystemDb(), "SELECT COUNT(*) FROM LOGONUSERLIST"), 1);

    EXPECT_TRUE(dm.PutStyleText(100005, "020-FORM1", "COLOR=255\nWIDTH=3"));
    // A second put for the same operator and form replaces the text instead of adding to it.
    EXPECT_TRUE(dm.PutStyleText(100005, "020-FORM1", "COLOR=0"));
    EXPECT_EQ(dm.GetStyleText(100005, "020-FORM1"), "COLOR=0");
    // An unknown form name gives an empty text.
    EXPECT_EQ(dm.GetStyleText(100005, "NONE"), "");
    // Values are parsed by key. COLOR=255 gives the integer 255, but COLOR=0 and a missing COLOR
    // both give the default 16756608. WIDTH stays text ("3" even after CRLF), and a missing WIDTH
    // gives an empty string.
    const struct {
        const char* text;
        const char* name;
        RegValue value;
    } styles[] = {{"COLOR=255\nWIDTH=3", "COLOR", 255LL},
                  {"COLOR=0", "COLOR", 16756608LL},
                  {"WIDTH=3", "color", 16756608LL},
                  {"COLOR=255\r\nWIDTH=3", "WIDTH", std::string("3")},
                  {"COLOR=255", "WIDTH", std::string()}};
    for (const auto& st : styles) EXPECT_EQ(StyleSettingOf(st.text, st.name), st.value) << st.text << " " << st.name;

    // The source file name is outside ASCII, so the file calls are exercised with such names.
    std::string a = inst.dir.File("髙橋①.txt"), b = inst.dir.File("copy.txt");
    std::ofstream(a) << "x";
    EXPECT_FALSE(dm.ServerFileOperation("FCOPY", a, "")) << "a copy without a target does nothing";
    EXPECT_FALSE(dm.ServerFileOperation("NOSUCH", a, ""));
    EXPECT_TRUE(dm.ServerFileOperation("FExist", a, ""));
    EXPECT_TRUE(dm.CopyFileAt(1, a, b));
    EXPECT_TRUE(dm.FileExistsAt(0, b));
    EXPECT_TRUE(dm.MakeDirectoryAt(1, inst.dir.File("made/deep")));
    EXPECT_TRUE(dm.DirectoryExistsAt(0, inst.dir.File("made/deep")));
    // The path comes back with the made/.. step removed.
    EXPECT_EQ(dm.ShortPathAt(1, inst.dir.Path() + "/made/../made/deep"), inst.dir.File("made/deep"));
    EXPECT_FALSE(dm.RemoveDirectoryAt(0, "/", false));
    // Removing the root is refused. The refusal message may or may not be shown, but nothing else
    // may be.
    EXPECT_TRUE(inst.messenger.shown.empty() || Shown(inst.messenger, "ルート・システムディレクトリは、削除できません。"));

    int rec = -1, rowNo = -1;
    // The rec and row numbers are read from the two numbered folders below the data root. A folder
    // outside the root resets rec to 0.
    dm.GetDataListRec(inst.DataRoot() + "/0007/0002", rec, rowNo);
    EXPECT_EQ(rec, 7);
    EXPECT_EQ(rowNo, 2);
    dm.GetDataListRec("/somewhere/else", rec, rowNo);
    EXPECT_EQ(rec, 0);
}

// The data list row of a data folder is read from the folders below the data
// root folder itself; a folder named DATA elsewhere says nothing.
TEST(DataModule, TheDataListRowOfAFolderComesFromTheDataRootFolderItself) {
    Installation inst;
    const std::string root = inst.DataRoot();
    const struct {
        std::string folder;
        int rec, rowNo;
    } cases[] = {
        {root + "/0007", 7, 0},
        {root + "/0007/", 7, 0},
        {root + "/0007/0002", 7, 2},
        {root + "/x/../0012", 12, 0},
        {inst.dir.File("elsewhere/DATA/0002"), 0, 0},
        {inst.dir.File("elsewhere/data/0002"), 0, 0},
        {root + "/DATA/0002", 0, 0},
        {root + "07/0003", 0, 0},  // a further data place beside the root
        {root + "/0007/0002/below", 0, 0},
        {root + "/0007/child", 0, 0},
        {root, 0, 0},
    };
    for (const auto& c : cases) {
        int rec = -1, rowNo = -1;
        inst.dm->GetDataListRec(c.folder, rec, rowNo);
        EXPECT_EQ(std::make_pair(rec, rowNo), std::make_pair(c.rec, c.rowNo)) << c.folder;
    }
}

TEST(DataModule, AttachmentsAndJournalCounts) {
    Installation inst;
    TDM& dm = *inst.dm;
    std::string folder = inst.MakeCompany(1);
    // With only the module's own files there, nobody is connected. A slot without a file also
    // answers false.
    EXPECT_FALSE(dm.AccDatInConnection(1, "", folder));
    EXPECT_FALSE(dm.AccDatInConnection(1, "", inst.SlotFolder(9))) << "no file, nobody in it";
    {
        // A second, independent connection opened in this block is counted as someone in the
        // company file. It closes when the block ends.
        fb::Database other;
        other.SetDatabaseName(folder + "/lmacc.fdb");
        other.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
        other.Connect();
        EXPECT_TRUE(dm.AccDatInConnection(1, "", folder));
    }
    ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
    EXPECT_FALSE(dm.AccDatInConnection(1, "", folder)) << "the module's own connection does not count";
    EXPECT_TRUE(dm.IBDatabaseDAT.Connected()) << "and is open again afterwards";

    dm.fnAccDatDisconnected("", false, false);
    test::RunIsql(folder + "/lmacc.fdb",
                  "INSERT INTO SISETUMST (SCODE, SIWAKECOUNT) VALUES ('01', 10);"
                  "INSERT INTO SISETUMST (SCODE, SIWAKECOUNT) VALUES ('02', 5);"
                  "INSERT INTO SIWAKE (REC, SCODE, DELFLG, TAISHAKU) VALUES (1, '01', 1, 1);"
                  "INSERT INTO SIWAKE (REC, SCODE, DELFLG, TAISHAKU) VALUES (2, '02', 2, 1);"
                  "INSERT INTO SIWAKE (REC, SCODE, DELFLG, TAISHAKU) VALUES (3, '02', 2, 2);");
    ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
    // The valid count sums SIWAKECOUNT over all branches, 10 + 5 = 15, or takes the one branch
    // asked for, 5 for 02.
    EXPECT_EQ(dm.GetYukouSiwakeCount(""), 15);
    EXPECT_EQ(dm.GetYukouSiwakeCount("02"), 5);
    // The two SIWAKE rows with DELFLG 2 are counted, whatever their TAISHAKU.
    EXPECT_EQ(dm.GetUpDelSiwakeCount(""), 2);
    // Branch 01 gives 11: its stored count of 10 plus its one inserted journal row.
    EXPECT_EQ(dm.GetSiwakeCount("01"), 11);
    Env().launchMode = 4;
    // With launchMode 4 the count is not taken and -1 is returned.
    EXPECT_EQ(dm.GetYukouSiwakeCount(""), -1);
}

TEST(ErrorReporter, ExplainsLogsAndEndsOnConsistencyFailures) {
    Installation inst;
    TDM& dm = *inst.dm;
    // The message, the IBX code, the server text and an explanation are joined with \r. The last
    // argument is true, so the text is shown.
    dm.Reporter().Report(fb::DatabaseError("lock conflict on no wait transaction", 335544345, -901, "40001"),
                         "TDM.DeleteLogonInfo", "ログイン情報の削除に失敗しました。", true);
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    EXPECT_EQ(inst.messenger.shown[0].text,
              "ログイン情報の削除に失敗しました。\r\r[詳細情報]\rIBXエラーコード:335544345\r"
              "lock conflict on no wait transaction\r（NO WAIT トランザクションのロックが衝突しています）");
    // The log is written in CP932 and has two lines per report: a header with the PC, the operator
    // and version fields, and then the error line.
    std::string log = FromCp932(ReadWholeFile(inst.dir.Path() + "/log/ErrFbAccess.txt"));
    EXPECT_NE(log.find(",TESTPC,100005,Serial=,AppVer=,DBName=:,DataVer=\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error=TDM.DeleteLogonInfo [335544345] (-901) （NO WAIT トランザクションのロックが衝突しています）,"
                       "lock conflict on no wait transaction\r\n"),
              std::string::npos)
        << log;

    inst.messenger.shown.clear();
    // With false as the last argument, a lost-network code is logged but not shown.
    dm.Reporter().Report(fb::DatabaseError("network", 335544721, -902, ""), "TDM.x", "見せない", false);
    EXPECT_TRUE(inst.messenger.shown.empty()) << "a lost network without recovery only logs";

    // A consistency-check code shows a termination notice and sets both the messenger's terminate
    // request and Env().terminating.
    dm.Reporter().Report(fb::DatabaseError("consistency check", 335544333, -902, ""), "TDM.fnGetSysDef", "x", true);
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    EXPECT_EQ(inst.messenger.shown[0].text.rfind("（isc 内部のソフトウェア一貫性チェック）\r\r[OK]ボタンを押すと", 0), 0u);
    EXPECT_NE(inst.messenger.shown[0].text.find("※注意 共有サーバーのデータ利用時は自動保管されません。"),
              std::string::npos);
    EXPECT_TRUE(inst.messenger.terminateRequested);
    EXPECT_TRUE(Env().terminating);
    dm.Reporter().Report(fb::DatabaseError("again", 335544345, -901, ""), "TDM.y", "もう出ない", true);
    EXPECT_EQ(inst.messenger.shown.size(), 1u) << "once ending, later reports are dropped";
    std::string all = FromCp932(ReadWholeFile(inst.dir.Path() + "/log/ErrFbAccess.log"));
    // The .log file keeps all three reports that were not dropped.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 6) << "three reports, two lines each";
}

// Only a connection the network or the server dropped is silenced (and
// reconnected); other failures of a connection are shown.
TEST(ErrorReporter, OnlyALostConnectionIsSilenced) {
    // Only the first three codes count as a lost connection. 335544741 is reported normally, as
    // the rest of the test shows.
    const std::pair<long, bool> codes[] = {{335544721, true},  {335544726, true},  {335544727, true},
                                           {335544648, false}, {335544741, false}, {335544344, false}};
    for (const auto& [code, lost] : codes) EXPECT_EQ(IsConnectionLost(code), lost) << code;

    Installation inst;
    TDM& dm = *inst.dm;
    dm.Reporter().Report(fb::DatabaseError("connection lost to database", 335544741, -902, ""), "TDM.x", "見せる",
                         true);
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    EXPECT_EQ(inst.messenger.shown[0].text.rfind("見せる\r\r[詳細情報]\rIBXエラーコード:335544741", 0), 0u);
    EXPECT_FALSE(Env().terminating);
    // Because the code is not a lost connection, no reconnect of the system database is tried.
    EXPECT_FALSE(dm.IBDatabaseDEF.Connected()) << "no reconnection was tried";
}

// The logs are written in place, never through a link planted there.
TEST(ErrorReporter, LogsAreNotWrittenThroughLinks) {
    test::TempDir dir;
    const std::string victim = dir.File("victim");
    std::ofstream(victim) << "precious";
    // A link at the .txt name is replaced by a real file holding only the new lines. The file the
    // link pointed to is not appended to.
    std::filesystem::create_symlink(victim, dir.File("ErrFbAccess.txt"));
    WriteErrorLog(dir.Path(), "one", "two");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("ErrFbAccess.txt")));
    EXPECT_EQ(ReadWholeFile(dir.File("ErrFbAccess.txt")), "one\r\ntwo\r\n");
    // The .log file made by the first call is removed so that a link can take its name.
    std::filesystem::remove(dir.File("ErrFbAccess.log"));
    std::filesystem::create_symlink(victim, dir.File("ErrFbAccess.log"));
    // A link at the .log name makes the write throw FileError, and the file the link pointed to
    // keeps its content.
    EXPECT_THROW(WriteErrorLog(dir.Path(), "three", "four"), FileError);
    EXPECT_EQ(ReadWholeFile(victim), "precious");
}

TEST(DataModule, DropsExistenceChecksFactoryAndDeferredActions) {
    Installation inst;
    TDM& dm = *inst.dm;
    std::string folder = inst.MakeCompany(1);
    ASSERT_TRUE(dm.fnAccDatConnected("", folder, false));
    EXPECT_TRUE(dm.fnExistence_Table("KS_SISAN"));
    EXPECT_FALSE(dm.fnExistence_Table("NO_SUCH_TABLE"));
    EXPECT_TRUE(dm.fnExistence_Field("KS_SISAN", "TEIRITU250"));
    EXPECT_FALSE(dm.fnExistence_Field("KS_SISAN", "NO_SUCH_COLUMN"));
    // CreateQuery picks the transaction from the database name and the flag: ACCDAT with true uses
    // the snapshot transaction, and ACCDEF with false uses the DEF one.
    auto snapshot = dm.CreateQuery("ACCDAT", true);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(&snapshot->Tx(), &dm.IBTransactionDATSS);
    EXPECT_EQ(&dm.CreateQuery("ACCDEF", false)->Tx(), &dm.IBTransactionDEF);
    // The query is released before the connection closes.
    snapshot.reset();
    dm.fnAccDatDisconnected("", false, false);

    EXPECT_TRUE(dm.AccDatDropDatabase("", folder));
    EXPECT_FALSE(std::filesystem::exists(folder + "/lmacc.fdb"));
    // Dropping again fails because the file is gone, and the failure is shown as a message.
    EXPECT_FALSE(dm.AccDatDropDatabase("", folder));
    EXPECT_TRUE(Shown(inst.messenger, "ユーザーデータベースの削除処理に失敗しました。"));

    long long closed = 0;
    std::string started;
    // The timers act through these callbacks, so the test captures what they are called with.
    dm.CloseWindow = [&](long long w) { closed = w; };
    dm.StartNamedProcess = [&](const std::string& name, int, const std::string&) { started = name; };
    // The form-close timer passes its Tag to CloseWindow and then resets it to 0.
    dm.TimerFormClose.Tag = 4711;
    dm.TimerFormClose.Enable();
    // The start-up timer starts the pending process by name, then clears the name and disables
    // itself.
    dm.PendingProcessName = "KvDataSenkaku";
    dm.TimerSyoriKidou.Enable();
    // Poll does not fire before the interval. Fire runs the action at once.
    EXPECT_FALSE(dm.TimerFormClose.Poll()) << "not before its interval";
    dm.TimerFormClose.Fire();
    dm.TimerSyoriKidou.Fire();
    EXPECT_EQ(closed, 4711);
    EXPECT_EQ(dm.TimerFormClose.Tag, 0);
    EXPECT_EQ(started, "KvDataSenkaku");
    EXPECT_TRUE(dm.PendingProcessName.empty());
    EXPECT_FALSE(dm.TimerSyoriKidou.Enabled());
}
