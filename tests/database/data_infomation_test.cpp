// The data information of company data sets on real embedded databases: the
// information file, the data list lock of the server modes, the data lock of
// the data module, permissions, shared copies, the companion lists and the
// data verification routine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/app_info.h"
#include "common/date.h"
#include "common/environment.h"
#include "common/messages.h"
#include "database/data_infomation.h"
#include "database/data_lists.h"
#include "database/data_module.h"
#include "database/data_verification.h"
#include "database/file_routines.h"
#include "database/firebird/database.h"
#include "database/firebird/query.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "platform/machine_root.h"
#include "platform/mounts.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"
#include "tools/companydata/company_builder.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

// Tests how a company data set's status is recorded and read, using real embedded databases built
// for each test. In stand-alone mode the status lives in the folder's lmacc.ini file, in the
// server modes in the DATALOCK column of the system database's data list, and the data module
// takes and gives back a lock when it opens and closes a data set. The fixture points the
// environment at a temporary machine root and data root, logs in as operator 3 of group 10000, and
// puts the earlier environment back afterwards, so each test starts from empty folders. Helpers
// build a company database with one basic settings row, a system database with a second operator,
// and data list rows naming a folder. Further tests cover permissions, shared copies, the
// verification hook, the companion lists and the network mount check, mostly by reading keys back
// from the file, rows through fresh connections, and the messages the recording messenger caught.
constexpr int kLogin = 100000003;  // group 10000, operator 3

// Parameters for the side connections the tests open themselves, to stand for another client that
// is attached to a database or holds an uncommitted update.
fb::ConnectParams Login() { return {test::TestUser(), test::TestPassword(), "SJIS_0208", 3}; }

using test::ExecOn;
using test::TextOn;

std::string IniValue(const std::string& file, const char* section, const char* key) {
    return IniFile(file).Find(section, key).value_or("<none>");
}

// Creates missing parent folders, then writes the text converted from UTF-8 to code page 932 in
// binary mode, so the CRLF line ends in the test strings reach the file unchanged and in the
// encoding the information file is read in.
void WriteText(const std::string& file, const std::string& utf8) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << ToCp932(utf8);
}

// Fixture for most tests. SetUp saves the whole environment and fills it with a known login and
// empty folders; TearDown closes whatever a test left open and restores the environment.
class DataInfoTest : public ::testing::Test {
protected:
    // saved_ is copied before anything changes so TearDown can restore the caller's environment
    // whole. The fields are assigned after ApplyProductInfo, so their values are the ones in force
    // when each test starts.
    void SetUp() override {
        saved_ = Env();
        SetMachineRoot(dir_.File("machine"));
        ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
        TEnvironment& e = Env();
        e.logFolder = dir_.File("log");
        fs::create_directories(e.logFolder);
        e.dbUser = test::TestUser();
        e.dbPassword = test::TestPassword();
        e.dataRootFolder = dir_.File("root");
        fs::create_directories(e.dataRootFolder);
        // Connection mode 0 with launch mode 0 is the stand-alone case, which keeps the lock in
        // the information file; tests set connectionMode to 1 with a server host to reach the data
        // list lock instead.
        e.connectionMode = 0;
        e.launchMode = 0;
        e.serverHost.clear();
        e.selectedDataFolder.clear();
        e.groupId = 10000;
        e.operatorCode = 3;
        // The login code is groupId * 10000 + operatorCode, here 10000 * 10000 + 3 = 100000003.
        // Tests that change only loginCode to 100000005 act as operator 5 for the data list lock.
        e.loginCode = kLogin;
        e.operatorName = "山田";
        e.jobLevel = 1;
        e.officeFlag = false;
        e.allDataFlag = 0;
        e.oemVariant = 0;
        e.terminating = false;
    }
    // Disconnects the company database with an empty folder and neither release nor refresh, then
    // the system database if it is still connected, before restoring the environment, so an
    // assertion that stops a test midway leaves no connection open into the next one.
    void TearDown() override {
        dm_.fnAccDatDisconnected("", false, false);
        if (dm_.IBDatabaseDEF.Connected()) dm_.IBDatabaseDEF.Disconnect();
        Env() = saved_;
    }

    // A slot folder of the data root, holding a company
    // database with a basic settings row.
    std::string MakeCompany(const std::string& slot, const companydata::CompanyInfo& info) {
        // Builds <data root>/<slot>/lmacc.fdb from the company script and inserts the single basic
        // settings row from info. The returned folder is what the data list rows and the lock
        // calls use to identify the data set.
        std::string folder = Env().dataRootFolder + "/" + slot;
        fs::create_directories(folder);
        test::MakeDatabase(folder + "/lmacc.fdb", "company.sql");
        fb::Database db;
        companydata::ConnectCompany(db, folder + "/lmacc.fdb", test::TestUser(), test::TestPassword());
        companydata::InsertCompany(db, info);
        return folder;
    }
    // Default data set: fiscal year 5 running from 2023/04/01 to 2024/03/31, version 8.1.0. An
    // empty dataName makes readers fall back to companyName, which the first test checks.
    static companydata::CompanyInfo Company(const std::string& dataName = "東京本社データ") {
        companydata::CompanyInfo c;
        c.dataName = dataName;
        c.companyName = "株式会社テスト商事";
        c.code = "A001";
        c.nendo = 5;
        c.kishu = EncodeDate(2023, 4, 1);
        c.kimatu = EncodeDate(2024, 3, 31);
        c.verMajor = 8;
        c.verMinor1 = 1;
        c.verMinor2 = 0;
        return c;
    }
    std::string SystemDb() const { return Env().dataRootFolder + "/lmaccdef.fdb"; }
    // Builds the system database at the data root and adds operator 5, 佐藤, in group 10000; the
    // server mode tests expect that name whenever DATALOCK holds 5.
    void MakeSystem() {
        test::MakeDatabase(SystemDb(), "system.sql");
        ExecOn(SystemDb(), "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, :C, :N, 1)",
             [](fb::Query& q) {
                 q.ParamByName("C").AsInteger(5);
                 q.ParamByName("N").AsString("佐藤");
             });
    }
    // PASNAME holds the folder and is the only link between a row and its data set. ENTTEXT and
    // SHOUGOU get placeholder text so a test can see whether a refresh rewrote them, and dataLock
    // is the code of the operator holding the row, 0 when it is free.
    void AddDataListRow(int rec, const std::string& folder, int dataLock) {
        ExecOn(SystemDb(),
             "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, DATALOCK, NENDO) "
             "VALUES (:REC, 10000, :ENTTEXT, :SHOUGOU, :PASNAME, :DATALOCK, 1)",
             [&](fb::Query& q) {
                 q.ParamByName("REC").AsInteger(rec);
                 q.ParamByName("ENTTEXT").AsString("一覧の名前");
                 q.ParamByName("SHOUGOU").AsString("一覧の会社");
                 q.ParamByName("PASNAME").AsString(folder);
                 q.ParamByName("DATALOCK").AsInteger(dataLock);
             });
    }

    test::TempDir dir_;
    RecordingMessenger messenger_;
    // Constructed after messenger_, which it takes, because members are initialised in declaration
    // order; every message the module shows is collected in messenger_.shown.
    TDM dm_{messenger_};
    TEnvironment saved_;
};

// ---- the information file (stand-alone) ------------------------------------------

TEST_F(DataInfoTest, FirstReadOfABareDataFolderWritesTheInformationFile) {
    // No data name: the company name stands in for it.
    std::string folder = MakeCompany("0001", Company(""));
    // ReadIniFile with an empty host takes the stand-alone path. Because the folder has no
    // lmacc.ini, it reads the company database, fills rec and writes the file.
    TDataInfomation info(dm_);
    TDataInfoRec rec;
    ASSERT_TRUE(info.ReadIniFile("", folder, rec));

    const std::string ini = folder + "/lmacc.ini";
    ASSERT_TRUE(fs::exists(ini));
    // STATUS 1 marks the data set free. Elsewhere in these tests 2 marks it held, 3 locked in the
    // data list and 10 broken.
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(IniValue(ini, "DATASTS", "OPCODE"), "<none>");  // written only for a holder
    EXPECT_EQ(IniValue(ini, "DATAINFO", "SHOUGOU"), "株式会社テスト商事");
    // Dates are written as yyyy/mm/dd and the version as major.minor1.minor2.
    EXPECT_EQ(IniValue(ini, "DATAINFO", "KISHU"), "2023/04/01");
    EXPECT_EQ(IniValue(ini, "DATAINFO", "VERSION1"), "8.1.0");
    EXPECT_EQ(rec.status, 1);
    EXPECT_EQ(rec.dataName, "株式会社テスト商事");
    EXPECT_EQ(rec.dataCode, "A001");
    EXPECT_EQ(rec.nendo, 5);
    EXPECT_EQ(rec.kimatu, "2024/03/31");
    EXPECT_EQ(rec.verMajor, 8);
    EXPECT_EQ(rec.verMinor1, 1);
    EXPECT_TRUE(messenger_.shown.empty());
}

// Each case writes only the information file. Missing keys read as status 1, operator 0, version
// 0.0.0 and an empty name; an empty DATALISTNAME falls back to SHOUGOU; shareStatus reads 1 in all
// three cases.
TEST_F(DataInfoTest, InformationFileReadsBack) {
    struct Case {
        const char* text;
        int status, opCode, major, minor1, minor2;
        const char* dataName;
    };
    const Case cases[] = {
        {"[DATASTS]\r\nSTATUS=2\r\nOPCODE=100000007\r\nOPERATOR=鈴木\r\n[DATAINFO]\r\nDATALISTNAME=名前\r\n"
         "SHOUGOU=会社\r\nVERSION1=12.3.0\r\n",
         2, 100000007, 12, 3, 0, "名前"},
        {"[DATAINFO]\r\nDATALISTNAME=\r\nSHOUGOU=㈱髙橋～商店\r\n", 1, 0, 0, 0, 0, "㈱髙橋～商店"},
        {"[DATASTS]\r\nSTATUS=10\r\n", 10, 0, 0, 0, 0, ""},
    };
    TDataInfomation info(dm_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::TempDir folder;
        WriteText(folder.File("lmacc.ini"), c.text);
        TDataInfoRec rec;
        ASSERT_TRUE(info.ReadIniFile("", folder.Path(), rec));
        EXPECT_EQ(rec.status, c.status);
        EXPECT_EQ(rec.opCode, c.opCode);
        EXPECT_EQ(rec.verMajor, c.major);
        EXPECT_EQ(rec.verMinor1, c.minor1);
        EXPECT_EQ(rec.verMinor2, c.minor2);
        EXPECT_EQ(rec.dataName, c.dataName);
        EXPECT_EQ(rec.shareStatus, 1);
    }
    test::TempDir empty;
    TDataInfoRec rec;
    // A folder holding neither the file nor a database makes ReadIniFile return false.
    EXPECT_FALSE(info.ReadIniFile("", empty.Path(), rec));
}

TEST_F(DataInfoTest, WritingASectionReplacesItAndKeepsTheOther) {
    test::TempDir folder;
    const std::string ini = folder.File("lmacc.ini");
    WriteText(ini, "[DATASTS]\r\nSTATUS=2\r\nOPCODE=100000009\r\nOPERATOR=誰か\r\nOLDKEY=x\r\n[DATAINFO]\r\nSHOUGOU=残る\r\n");
    TDataInfomation info(dm_);
    TDataInfoRec rec;
    rec.status = 1;
    rec.shareStatus = 2;
    rec.shareOpCode = kLogin;
    rec.shareOpName = "山田";
    ASSERT_TRUE(info.WriteIniFile(folder.Path(), "DATASTS", rec));
    // Only the keys of the written section remain, in this order, so OLDKEY, OPCODE and OPERATOR
    // are gone, while the DATAINFO section is left as it was.
    EXPECT_EQ(IniFile(ini).ReadSection("DATASTS"),
              (std::vector<std::string>{"STATUS", "SHARE_STATUS", "SHARE_OPCODE", "SHARE_OPERATOR", "UPDATE_LOCK"}));
    EXPECT_EQ(IniValue(ini, "DATAINFO", "SHOUGOU"), "残る");

    // The server modes keep no file.
    info.ConnectionMode = 1;
    // With ConnectionMode set to 1, WriteStatus returns true without touching the file, so STATUS
    // stays 1 rather than becoming 10.
    EXPECT_TRUE(info.WriteStatus(folder.Path(), 10));
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "1");
}

TEST_F(DataInfoTest, RefreshRewritesOneSectionFromTheDatabase) {
    std::string folder = MakeCompany("0009", Company());
    const std::string ini = folder + "/lmacc.ini";
    WriteText(ini, "[DATASTS]\r\nSTATUS=2\r\nOPCODE=100000009\r\n[DATAINFO]\r\nSHOUGOU=古い名前\r\nNENDO=1\r\n");
    TDataInfomation info(dm_);
    // Rewrites DATAINFO from the company database and leaves the DATASTS keys alone; the data
    // connection it opens for this is closed again.
    info.RefreshIniFile(folder, "DATAINFO");
    EXPECT_EQ(IniValue(ini, "DATAINFO", "SHOUGOU"), "株式会社テスト商事");
    EXPECT_EQ(IniValue(ini, "DATAINFO", "NENDO"), "5");
    EXPECT_EQ(IniValue(ini, "DATASTS", "OPCODE"), "100000009");
    EXPECT_FALSE(dm_.IBDatabaseDAT.Connected());

    // No section: the lock is taken and given back, which rewrites both.
    info.RefreshIniFile(folder, "");
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(IniValue(ini, "DATASTS", "OPCODE"), "<none>");
}

// ---- the data lock of the data module ------------------------------------------------

TEST_F(DataInfoTest, LockRoundTripAndDataListRefresh) {
    std::string folder = MakeCompany("0002", Company());
    MakeSystem();
    // Row 2 names the folder and is free.
    AddDataListRow(2, folder, 0);
    // The same data set as a row of another data place and as a
    // consolidation child: every list that names it follows it.
    ExecOn(SystemDb(), "INSERT INTO DATAPLACEMAN (REC, NAME) VALUES (1, 'place')");
    ExecOn(SystemDb(), "INSERT INTO DATALIST_EX (DATAPLACEREC, REC, PASNAME, SHOUGOU) VALUES (1, 1, :P, 'old')",
         [&](fb::Query& q) { q.ParamByName("P").AsString(folder); });
    ExecOn(SystemDb(), "INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, SHOUGOU) VALUES (2, 1, :P, 'old')",
         [&](fb::Query& q) { q.ParamByName("P").AsString(folder); });
    // The system database is connected so that closing the data set can refresh the list rows; the
    // lock itself is kept in the file.
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));
    const std::string ini = folder + "/lmacc.ini";

    // true asks for the lock. The file gets STATUS 2 with the holder's login code and name, and
    // DATALISTNAME is taken from the company database.
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, true));
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "2");
    EXPECT_EQ(IniValue(ini, "DATASTS", "OPCODE"), std::to_string(kLogin));
    EXPECT_EQ(IniValue(ini, "DATASTS", "OPERATOR"), "山田");
    EXPECT_EQ(IniValue(ini, "DATAINFO", "DATALISTNAME"), "東京本社データ");

    // Release and refresh together. The file goes back to STATUS 1 with no holder keys, and every
    // DATALIST, DATALIST_EX and CHILD_DATALIST row whose PASNAME is this folder gets the company
    // name, year and version.
    EXPECT_TRUE(dm_.fnAccDatDisconnected(folder, true, true));
    EXPECT_FALSE(dm_.IBDatabaseDAT.Connected());
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(IniValue(ini, "DATASTS", "OPCODE"), "<none>");
    // Disconnected first, so the rows are read back through a separate connection.
    dm_.IBDatabaseDEF.Disconnect();
    // VER_TEXT keeps only major.minor, so 8.1.0 becomes 8.1.
    EXPECT_EQ(TextOn(SystemDb(), "SELECT SHOUGOU || '|' || NENDO || '|' || VER_TEXT || '|' || DATACODE FROM DATALIST "
                                "WHERE REC=2"),
              "株式会社テスト商事|5|8.1|A001");
    EXPECT_EQ(TextOn(SystemDb(), "SELECT SHOUGOU || '|' || NENDO || '|' || VER_TEXT FROM DATALIST_EX WHERE REC=1"),
              "株式会社テスト商事|5|8.1");
    EXPECT_EQ(TextOn(SystemDb(), "SELECT SHOUGOU || '|' || NENDO || '|' || GASSAN FROM CHILD_DATALIST WHERE REC=2"),
              "株式会社テスト商事|5|10")
        << "a child keeps its consolidation kind";
    EXPECT_TRUE(messenger_.shown.empty());
}

// Two programs on two computers under one login: the lock is one step, so
// only one of them gets it, and neither can give back the other's.
TEST_F(DataInfoTest, OnlyOneComputerHoldsTheDataLock) {
    std::string folder = MakeCompany("0002", Company());
    const std::string ini = folder + "/lmacc.ini";
    // The file starts free but marked as a copy taken out by this login, a mark the lock must
    // keep.
    WriteText(ini, "[DATASTS]\r\nSTATUS=1\r\nSHARE_STATUS=2\r\nSHARE_OPCODE=100000003\r\nSHARE_OPERATOR=山田\r\n");
    RecordingMessenger otherMessenger;
    TDM other(otherMessenger);
    // Both modules share one environment, so changing computerName between calls is what makes
    // them two computers; PCNAME records which computer holds the lock.
    Env().computerName = "pc-a";
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, true));
    EXPECT_EQ(IniValue(ini, "DATASTS", "PCNAME"), "pc-a");

    Env().computerName = "pc-b";
    // Same login on the other computer: refused and not connected, with one message that starts
    // with the in-use text and status 2 and names pc-a.
    EXPECT_FALSE(other.fnAccDatConnected("", folder, true));
    EXPECT_FALSE(other.IBDatabaseDAT.Connected());
    ASSERT_EQ(otherMessenger.shown.size(), 1u);
    EXPECT_EQ(otherMessenger.shown[0].text.rfind("このデータは、使用中のため処理が行えません。\r\r[詳細情報]\r状態: 2\r", 0), 0u)
        << otherMessenger.shown[0].text;
    EXPECT_NE(otherMessenger.shown[0].text.find("pc-a"), std::string::npos);
    // Closing with release where the lock is not ours leaves it alone.
    ASSERT_TRUE(other.fnAccDatConnected("", folder, false));
    // Releasing here must leave STATUS and PCNAME as they were, because the lock belongs to pc-a.
    other.fnAccDatDisconnected(folder, true, false);
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "2");
    EXPECT_EQ(IniValue(ini, "DATASTS", "PCNAME"), "pc-a");

    // The holder opens it again (after a failure, say) and gives it back.
    Env().computerName = "pc-a";
    // With the same login and computer as the holder, taking the lock again succeeds.
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, true));
    dm_.fnAccDatDisconnected(folder, true, false);
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(IniValue(ini, "DATASTS", "PCNAME"), "<none>");
    EXPECT_EQ(IniValue(ini, "DATASTS", "SHARE_STATUS"), "2") << "a copy taken out stays marked";
    EXPECT_EQ(IniValue(ini, "DATASTS", "SHARE_OPCODE"), std::to_string(kLogin));

    Env().computerName = "pc-b";
    // Once the lock is free again, the other computer gets it.
    ASSERT_TRUE(other.fnAccDatConnected("", folder, true));
    other.fnAccDatDisconnected(folder, true, false);
    EXPECT_TRUE(messenger_.shown.empty());
}

// A mark set while the data set was open (found broken) outlives the close,
// and a lock that cannot be written is not reported taken.
TEST_F(DataInfoTest, ALockIsOnlyEverWhatTheFileSays) {
    std::string folder = MakeCompany("0002", Company());
    const std::string ini = folder + "/lmacc.ini";
    TDataInfomation info(dm_);
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, true));
    // The broken status, written as 10, is set while the data set is open; the release on close
    // keeps it instead of writing 1.
    ASSERT_TRUE(info.WriteStatus(folder, datasts::kBroken));
    dm_.fnAccDatDisconnected(folder, true, false);
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "10");
    // Opening a broken data set with the lock fails with the other-process message rather than the
    // in-use one.
    EXPECT_FALSE(dm_.fnAccDatConnected("", folder, true)) << "a broken data set is not locked for use";
    ASSERT_EQ(messenger_.shown.size(), 1u);
    EXPECT_EQ(messenger_.shown[0].text.rfind("このデータは、他の処理中のため処理が行えません。", 0), 0u);

    // A byte that is no CP932 in the file: read around, the lock written.
    messenger_.shown.clear();
    fs::remove(ini);
    // The value is finished by appending a raw byte after the conversion, because WriteText would
    // convert it.
    WriteText(ini, "[DATASTS]\r\nSTATUS=1\r\n[DATAINFO]\r\nKANA=");
    std::ofstream(ini, std::ios::binary | std::ios::app) << "\xFD\r\n";
    // The unreadable value does not stop the lock from being read and written.
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, true));
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "2");
    dm_.fnAccDatDisconnected(folder, true, false);
    EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "1");

    // A link planted in place of the file: no lock, and the reason names it.
    fs::remove(ini);
    const std::string victim = folder + "/victim.txt";
    WriteText(victim, "keep");
    // lmacc.ini is replaced by a symbolic link to another file in the same folder.
    fs::create_symlink(victim, ini);
    // The lock write is refused, the database stays closed, the message names the information
    // file's path, and the link's target gets no DATASTS section.
    EXPECT_FALSE(dm_.fnAccDatConnected("", folder, true));
    EXPECT_FALSE(dm_.IBDatabaseDAT.Connected());
    ASSERT_EQ(messenger_.shown.size(), 1u);
    EXPECT_EQ(messenger_.shown[0].text.rfind("データのロック情報を書き込めませんでした。", 0), 0u);
    EXPECT_NE(messenger_.shown[0].text.find(ini), std::string::npos) << messenger_.shown[0].text;
    EXPECT_EQ(IniValue(victim, "DATASTS", "STATUS"), "<none>");
}

// A company name from the database can never add keys to the file.
TEST_F(DataInfoTest, NamesWithLineBreaksStayOneValue) {
    companydata::CompanyInfo c = Company();
    // The name carries CR LF and a section header.
    c.companyName = "株式会社\r\nEXPORTFILE=/tmp/x.xml\r\n[OTHER]";
    std::string folder = MakeCompany("0002", c);
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, true));
    dm_.fnAccDatDisconnected(folder, true, false);
    IniFile ini(folder + "/lmacc.ini");
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"DATASTS", "DATAINFO"}));
    // Each CR and each LF became one blank, so the two-character break shows as two blanks and all
    // the text stays inside SHOUGOU.
    EXPECT_EQ(ini.ReadString("DATAINFO", "SHOUGOU"), "株式会社  EXPORTFILE=/tmp/x.xml  [OTHER]");
    EXPECT_FALSE(ini.Find("DATAINFO", "EXPORTFILE"));
}

// The server modes' lock: one UPDATE takes a free row or keeps one's own.
TEST_F(DataInfoTest, DataListLockIsTakenOnlyWhenFree) {
    std::string folder = MakeCompany("0001", Company());
    MakeSystem();
    AddDataListRow(1, folder, 0);
    Env().connectionMode = 1;
    Env().serverHost = "127.0.0.1";
    TDataInfomation info(dm_);
    int holder = -1;
    // holder receives the code in DATALOCK. It is the operator part of loginCode: 100000005 later
    // gives 5, although Env().operatorCode stays 3.
    EXPECT_EQ(info.TakeDataListLock(folder, holder), DataLockOutcome::Taken);
    EXPECT_EQ(holder, 3);
    EXPECT_EQ(info.TakeDataListLock(folder, holder), DataLockOutcome::Taken) << "one's own lock is taken again";

    Env().loginCode = 100000005;
    // On Held, holder is set to the current holder's code, still 3.
    EXPECT_EQ(info.TakeDataListLock(folder, holder), DataLockOutcome::Held);
    EXPECT_EQ(holder, 3);
    // A release by a login that does not hold the row returns false and leaves DATALOCK at 3.
    EXPECT_FALSE(info.ReleaseDataListLock(folder)) << "the lock of operator 3 is not 5's to lift";
    EXPECT_EQ(TextOn(SystemDb(), "SELECT DATALOCK FROM DATALIST WHERE REC=1"), "3");

    Env().loginCode = kLogin;
    EXPECT_TRUE(info.ReleaseDataListLock(folder));
    Env().loginCode = 100000005;
    EXPECT_EQ(info.TakeDataListLock(folder, holder), DataLockOutcome::Taken);
    EXPECT_EQ(holder, 5);
    // A folder with no data list row gives NoRow.
    EXPECT_EQ(info.TakeDataListLock(Env().dataRootFolder + "/0099", holder), DataLockOutcome::NoRow);
    EXPECT_TRUE(info.ReleaseDataListLock(folder));

    // Another program in the middle of taking it: the row is theirs.
    fb::Database db;
    // A separate connection updates row 1 and does not commit; while that update is pending, the
    // take returns Held.
    db.SetDatabaseName(SystemDb());
    db.SetParams(Login());
    db.Connect();
    fb::Transaction tx(db, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(db, tx);
    q.SetSql("UPDATE DATALIST SET DATALOCK=7 WHERE REC=1");
    q.ExecSQL();
    EXPECT_EQ(info.TakeDataListLock(folder, holder), DataLockOutcome::Held);
    tx.Rollback();
    // TakeDataListLock connects to the system database only for its own statements and leaves no
    // connection open.
    EXPECT_FALSE(dm_.IBDatabaseDEF.Connected());
    EXPECT_TRUE(messenger_.shown.empty());
}

// The data list names a folder by its path as written: the engine's UPPER
// fails on ① and 髙 in any row's path, and the file system tells "Root" from
// "root".
TEST_F(DataInfoTest, TheDataListFindsAFolderByItsPathAsWritten) {
    const std::string folder = MakeCompany("0001", Company());
    MakeSystem();
    // Row 1 is held by operator 5.
    AddDataListRow(1, folder, 5);
    // This row's path puts ① and 髙 in front of any comparison the lookup makes over the rows.
    AddDataListRow(2, dir_.File("共有/髙橋①㈱/sv0002"), 0);
    std::string otherCase = folder;
    // Row 3 names the same folder with Root capitalised. On a case-sensitive file system that is a
    // different path, so it must not match.
    otherCase.replace(otherCase.rfind("/root/"), 6, "/Root/");
    AddDataListRow(3, otherCase, 0);

    // Closing the data set refreshes its own row only.
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, false));
    // A refresh without release rewrites row 1 only; rows 2 and 3 keep the placeholder company
    // name.
    dm_.fnAccDatDisconnected(folder, false, true);
    dm_.IBDatabaseDEF.Disconnect();
    EXPECT_EQ(TextOn(SystemDb(), "SELECT LIST(REC || ':' || SHOUGOU) FROM (SELECT REC, SHOUGOU FROM DATALIST ORDER BY REC)"),
              "1:株式会社テスト商事,2:一覧の会社,3:一覧の会社");

    Env().connectionMode = 1;
    Env().serverHost = "127.0.0.1";
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));
    int rec = 0, rowNo = 0;
    // GetDataListRec finds row 1 by the path exactly as written.
    dm_.GetDataListRec(folder, rec, rowNo);
    EXPECT_EQ(rec, 1);
    dm_.IBDatabaseDEF.Disconnect();
    TDataInfomation info(dm_);
    TDataInfoRec read;
    // In server mode row 1 is held by operator 5, so the read returns false with status 3 and the
    // holder's name.
    EXPECT_FALSE(info.ReadIniFile("127.0.0.1", folder, read));
    EXPECT_EQ(read.status, 3);
    EXPECT_EQ(read.opName, "佐藤");
    ExecOn(SystemDb(), "UPDATE DATALIST SET DATALOCK=0 WHERE REC=1");
    int holder = -1;
    // Only row 1 gets operator 3's lock.
    EXPECT_EQ(info.TakeDataListLock(folder, holder), DataLockOutcome::Taken);
    EXPECT_EQ(TextOn(SystemDb(), "SELECT LIST(REC || ':' || DATALOCK) FROM (SELECT REC, DATALOCK FROM DATALIST ORDER BY REC)"),
              "1:3,2:0,3:0");
    EXPECT_TRUE(info.ReleaseDataListLock(folder));
    // Each message shown is reported as a separate failure carrying its text.
    for (const auto& shown : messenger_.shown) ADD_FAILURE() << shown.text;
}

TEST_F(DataInfoTest, LaunchModeOneNeverTouchesTheDataList) {
    std::string folder = MakeCompany("0002", Company());
    MakeSystem();
    AddDataListRow(2, folder, 0);
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));
    // Launch mode 1 is set after the system database connects. Opening and closing then neither
    // refresh row 2 nor create the information file.
    Env().launchMode = 1;
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, false));
    EXPECT_TRUE(dm_.fnAccDatDisconnected(folder, false, true));
    dm_.IBDatabaseDEF.Disconnect();
    EXPECT_EQ(TextOn(SystemDb(), "SELECT SHOUGOU FROM DATALIST WHERE REC=2"), "一覧の会社");
    EXPECT_FALSE(fs::exists(folder + "/lmacc.ini"));
}

// ---- the server modes -------------------------------------------------------------

TEST_F(DataInfoTest, ServerModeReadsTheLockFromTheDataList) {
    std::string folder = MakeCompany("0001", Company());
    MakeSystem();
    AddDataListRow(1, folder, 5);
    Env().connectionMode = 1;
    Env().serverHost = "127.0.0.1";
    TDataInfomation info(dm_);
    // TDataInfomation takes its connection mode from the environment when it is constructed.
    ASSERT_EQ(info.ConnectionMode, 1);

    TDataInfoRec rec;
    // A row held by another operator makes the read return false with status 3 and the holder's
    // code and name; the data name then comes from the row's ENTTEXT.
    EXPECT_FALSE(info.ReadIniFile("127.0.0.1", folder, rec));
    EXPECT_EQ(rec.status, 3);
    EXPECT_EQ(rec.opCode, 100000005);
    EXPECT_EQ(rec.opName, "佐藤");
    EXPECT_EQ(rec.dataName, "一覧の名前");
    EXPECT_FALSE(dm_.IBDatabaseDEF.Connected());  // connected only for the read

    // Unlocked: the description comes from the company database.
    ExecOn(SystemDb(), "UPDATE DATALIST SET DATALOCK=0 WHERE REC=1");
    // An unlocked row reads true with status 1 and the name from the company database, and no file
    // is written in the server modes.
    EXPECT_TRUE(info.ReadIniFile("127.0.0.1", folder, rec));
    EXPECT_EQ(rec.status, 1);
    EXPECT_EQ(rec.dataName, "東京本社データ");
    EXPECT_FALSE(fs::exists(folder + "/lmacc.ini"));

    // Attached by another client without a lock: still in use.
    fb::Database other;
    // Another connection attached to the company database, with no data list lock, makes the read
    // report status 2.
    other.SetDatabaseName(folder + "/lmacc.fdb");
    other.SetParams(Login());
    other.Connect();
    EXPECT_TRUE(info.ReadIniFile("127.0.0.1", folder, rec));
    EXPECT_EQ(rec.status, 2);
    EXPECT_TRUE(messenger_.shown.empty());
}

// ---- permission, update --------------------------------------------------------------

TEST_F(DataInfoTest, AdministratorPassesWithoutOpeningTheDatabase) {
    test::TempDir folder;
    // The file is not a database, so opening it would fail. Job level 9, the level the user list
    // gives the administrator, must pass before any open is tried.
    WriteText(folder.File("lmacc.fdb"), "no database at all");
    Env().jobLevel = 9;
    TDataInfomation info(dm_);
    EXPECT_TRUE(info.IsUseData(folder.Path()));
    EXPECT_TRUE(messenger_.shown.empty());
    EXPECT_FALSE(dm_.IBDatabaseDEF.Connected());
}

TEST_F(DataInfoTest, OperatorMayUseTheDataOnlyWithEveryBranchLicensed) {
    struct Case {
        bool usual;
        std::vector<const char*> licensed;
        bool expected;
    };
    // Cases: with a usual branch set and both branches licensed the result is true; with a usual
    // branch but only 01 licensed it is false; with no usual branch it is false and a message is
    // shown.
    const Case cases[] = {{true, {"01", "02"}, true}, {true, {"01"}, false}, {false, {"01", "02"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.licensed.size());
        messenger_.shown.clear();
        std::string folder = MakeCompany("0003", Company());
        const std::string db = folder + "/lmacc.fdb";
        // Both branches exist in every pass; only the licences and the usual branch vary.
        for (const char* code : {"01", "02"})
            ExecOn(db, "INSERT INTO SISETUMST (SCODE, SNAME) VALUES (:S, :N)", [&](fb::Query& q) {
                q.ParamByName("S").AsString(code);
                q.ParamByName("N").AsString("支店");
            });
        for (const char* code : c.licensed)
            ExecOn(db, "INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (:O, :S)", [&](fb::Query& q) {
                q.ParamByName("O").AsInteger(kLogin);
                q.ParamByName("S").AsString(code);
            });
        if (c.usual)
            ExecOn(db, "INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (:O, '01')",
                 [&](fb::Query& q) { q.ParamByName("O").AsInteger(kLogin); });

        TDataInfomation info(dm_);
        EXPECT_EQ(info.IsUseData(folder), c.expected);
        EXPECT_FALSE(dm_.IBDatabaseDAT.Connected());
        // Only a missing usual branch shows the no-permission message; an unlicensed branch makes
        // the call return false without a message.
        ASSERT_EQ(messenger_.shown.size(), c.usual ? 0u : 1u);
        if (!c.usual) {
            EXPECT_EQ(messenger_.shown[0].text.rfind("このデータを扱う権限がありません。\r\r", 0), 0u);
        }
    }
}

TEST_F(DataInfoTest, UpdateCutsTheDataNameWithoutSplittingACharacter) {
    std::string folder = MakeCompany("0004", Company());
    TDataInfomation info(dm_);
    TDataInfoRec rec;
    // 2 + 1 + 40 bytes: the cut at 40 drops the 20th あ whole, then the
    // leading full-width blank goes.
    rec.dataName = "　a";
    for (int i = 0; i < 20; ++i) rec.dataName += "あ";
    // updateLock is stored in ACCDEF1.DATALOCK.
    rec.updateLock = 1;
    ASSERT_TRUE(info.UpdateDataInfomation("", folder, rec));
    // Trace: the blank (2 bytes) and a (1 byte) plus 18 あ (36 bytes) make 39 bytes; the next あ
    // would take bytes 40 and 41, so it is dropped whole, and then the leading blank is trimmed.
    std::string expected = "a";
    for (int i = 0; i < 18; ++i) expected += "あ";
    const std::string db = folder + "/lmacc.fdb";
    EXPECT_EQ(TextOn(db, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), expected);
    EXPECT_EQ(TextOn(db, "SELECT DATALOCK FROM ACCDEF1 WHERE REC=1"), "1");

    // An empty name keeps the stored one.
    rec.dataName.clear();
    rec.updateLock = 0;
    ASSERT_TRUE(info.UpdateDataInfomation("", folder, rec));
    EXPECT_EQ(TextOn(db, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), expected);
    // UpdateDataInfomation closes the data connection it opened.
    EXPECT_FALSE(dm_.IBDatabaseDAT.Connected());
}

// ---- shared data -------------------------------------------------------------------

TEST_F(DataInfoTest, BrokenSharedCopyIsNotFetched) {
    for (bool quiet : {true, false}) {
        SCOPED_TRACE(quiet);
        messenger_.shown.clear();
        test::TempDir shared, local;
        WriteText(shared.File("lmacc.ini"), "[DATASTS]\r\nSTATUS=10\r\n");
        WriteText(shared.File("lmacc.fdb"), "copy me not");
        TDataInfomation info(dm_);
        // Returns -1 when quiet and 0 otherwise, copies nothing, and only the call that is not
        // quiet shows the broken-data error.
        EXPECT_EQ(info.DownloadShareData(shared.Path(), local.File("work"), quiet), quiet ? -1 : 0);
        EXPECT_FALSE(fs::exists(local.File("work/lmacc.fdb")));
        ASSERT_EQ(messenger_.shown.size(), quiet ? 0u : 1u);
        if (!quiet) {
            EXPECT_EQ(messenger_.shown[0].type, MsgType::Error);
            EXPECT_EQ(messenger_.shown[0].text,
                      "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                      "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
        }
    }
}

TEST_F(DataInfoTest, SharedCopyTakenOutAndReturned) {
    test::TempDir shared, local;
    WriteText(shared.File("lmacc.fdb"), "database bytes");
    WriteText(shared.File("lmacc.ini"), "[DATASTS]\r\nSTATUS=1\r\nSHARE_STATUS=1\r\n[DATAINFO]\r\nSHOUGOU=共有\r\n");
    WriteText(shared.File("other.txt"), "not ours");
    TDataInfomation info(dm_);

    // 1 means fetched. Only the lmacc.* files are copied, and both information files get
    // SHARE_STATUS 2 with this login as SHARE_OPCODE.
    EXPECT_EQ(info.DownloadShareData(shared.Path(), local.Path(), true), 1);
    EXPECT_TRUE(fs::exists(local.File("lmacc.fdb")));
    EXPECT_FALSE(fs::exists(local.File("other.txt")));
    for (const auto& ini : {shared.File("lmacc.ini"), local.File("lmacc.ini")}) {
        EXPECT_EQ(IniValue(ini, "DATASTS", "STATUS"), "1");
        EXPECT_EQ(IniValue(ini, "DATASTS", "SHARE_STATUS"), "2");
        EXPECT_EQ(IniValue(ini, "DATASTS", "SHARE_OPCODE"), std::to_string(kLogin));
    }
    // Taken out already: the local copy is refreshed, nothing else changes.
    EXPECT_EQ(info.DownloadShareData(shared.Path(), local.Path(), true), -1);
    // SetShareMark refuses to set the mark to 2 while the copy is out.
    EXPECT_FALSE(info.SetShareMark(shared.Path(), 2));

    WriteText(local.File("lmacc.fdb"), "changed locally");
    EXPECT_EQ(info.UploadShareData(shared.Path(), local.Path(), true), 1);
    std::ifstream back(shared.File("lmacc.fdb"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "changed locally");
    EXPECT_EQ(IniValue(shared.File("lmacc.ini"), "DATASTS", "SHARE_STATUS"), "1");
    EXPECT_EQ(IniValue(shared.File("lmacc.ini"), "DATASTS", "SHARE_OPCODE"), "");
    // Once the copy has been returned, setting the mark succeeds.
    EXPECT_TRUE(info.SetShareMark(shared.Path(), 2));
    EXPECT_EQ(IniValue(shared.File("lmacc.ini"), "DATASTS", "SHARE_STATUS"), "2");
    EXPECT_TRUE(messenger_.shown.empty());
}

// Nothing planted in the target folder is written through: not a link at
// the name a copy once went to, not a link in place of a file.
TEST(FileRoutines, CopiesNeverWriteThroughPlantedLinks) {
    test::TempDir from, to, elsewhere;
    WriteText(from.File("lmacc.fdb"), "database bytes");
    WriteText(from.File("lmacc.ini"), "[DATASTS]\r\nSTATUS=1\r\n");
    const std::string victim = elsewhere.File("victim");
    WriteText(victim, "precious");
    // Both links point at a file outside the target folder: one at the temporary name
    // lmacc.fdb.copying, one at lmacc.ini.
    fs::create_symlink(victim, to.File("lmacc.fdb.copying"));
    fs::create_symlink(victim, to.File("lmacc.ini"));
    RecordingMessenger m;
    ASSERT_TRUE(CopyFilesByMask(from.File("lmacc.*"), to.Path(), false, m));
    // The outside file is unchanged, the database arrives in full, and lmacc.ini is a regular file
    // again.
    EXPECT_EQ(ReadWholeFile(victim), "precious");
    EXPECT_EQ(ReadWholeFile(to.File("lmacc.fdb")), "database bytes");
    EXPECT_FALSE(fs::is_symlink(to.File("lmacc.ini")));
    EXPECT_EQ(IniValue(to.File("lmacc.ini"), "DATASTS", "STATUS"), "1");
    EXPECT_EQ(std::distance(fs::directory_iterator(to.Path()), {}), 3) << "no temporary file left";
    EXPECT_TRUE(m.shown.empty());
}

// ---- the data verification routine -------------------------------------------------

TEST_F(DataInfoTest, VerificationMarksADamagedDataSetBroken) {
    MakeSystem();
    std::string sound = MakeCompany("0003", Company());
    // A parent slot and a consolidation child, each with a damaged copy.
    const std::string parent = Env().dataRootFolder + "/0005";
    const std::string child = Env().dataRootFolder + "/0006/0001";
    // Each damaged copy starts free, with a SHOUGOU value the verification must keep.
    for (const auto& folder : {parent, child}) {
        fs::create_directories(folder);
        fs::copy_file(sound + "/lmacc.fdb", folder + "/lmacc.fdb");
        ASSERT_GT(test::DamageCompanyDatabase(folder + "/lmacc.fdb"), 0);
        WriteText(folder + "/lmacc.ini", "[DATASTS]\r\nSTATUS=1\r\n[DATAINFO]\r\nSHOUGOU=残す\r\n");
    }
    AddDataListRow(5, parent, 0);
    // Row 6 is the parent of the consolidation; its child's path is listed in CHILD_DATALIST under
    // REC 6, row number 1.
    AddDataListRow(6, Env().dataRootFolder + "/0006", 0);
    ExecOn(SystemDb(), "INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME) VALUES (6, 1, :P)",
         [&](fb::Query& q) { q.ParamByName("P").AsString(child); });
    AddDataListRow(3, sound, 0);

    // Installs the routine that the data module calls through CheckDataHook.
    InstallDataVerification(dm_);
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));
    // The arguments are host, folder and two flags, the last being the quiet one. The sound data
    // set returns 1 and each damaged one returns 0.
    EXPECT_EQ(dm_.CheckDataHook("", sound, true, false), 1);
    EXPECT_EQ(dm_.CheckDataHook("", parent, true, false), 0);
    EXPECT_EQ(dm_.CheckDataHook("", child, true, true), 0);
    dm_.IBDatabaseDEF.Disconnect();

    ASSERT_EQ(messenger_.shown.size(), 1u);  // the quiet check shows nothing
    EXPECT_EQ(messenger_.shown[0].type, MsgType::Error);
    EXPECT_EQ(messenger_.shown[0].text,
              "データ検証の結果、このデータは破損している恐れがあります。\r"
              "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
              "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");
    // DATA_STATUS 1 marks the damaged parent's row. Row 6 stays 0 because only its child was
    // damaged, and the child's own CHILD_DATALIST row gets 1.
    EXPECT_EQ(TextOn(SystemDb(), "SELECT LIST(REC || ':' || DATA_STATUS) FROM (SELECT REC, DATA_STATUS FROM DATALIST "
                                "ORDER BY REC)"),
              "3:0,5:1,6:0");
    EXPECT_EQ(TextOn(SystemDb(), "SELECT DATA_STATUS FROM CHILD_DATALIST WHERE REC=6 AND ROWNO=1"), "1");
    // In each damaged folder only STATUS is rewritten, to 10, and the other keys stay; the sound
    // folder gets no file at all.
    for (const auto& folder : {parent, child}) {
        EXPECT_EQ(IniValue(folder + "/lmacc.ini", "DATASTS", "STATUS"), "10");
        EXPECT_EQ(IniValue(folder + "/lmacc.ini", "DATAINFO", "SHOUGOU"), "残す");
    }
    EXPECT_FALSE(fs::exists(sound + "/lmacc.ini"));
}

// A validation that could not run says nothing about the data, damaged or
// not: nothing reaches the server on port 1, as when it is stopped. The data
// stays usable and unmarked; the failure is logged, and shown unless quiet.
TEST_F(DataInfoTest, VerificationThatCouldNotRunMarksNothing) {
    MakeSystem();
    const std::string sound = MakeCompany("0003", Company());
    const std::string damaged = Env().dataRootFolder + "/0005";
    fs::create_directories(damaged);
    fs::copy_file(sound + "/lmacc.fdb", damaged + "/lmacc.fdb");
    ASSERT_GT(test::DamageCompanyDatabase(damaged + "/lmacc.fdb"), 0);
    AddDataListRow(3, sound, 0);
    AddDataListRow(5, damaged, 0);
    InstallDataVerification(dm_);
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));

    for (const bool quiet : {false, true}) {
        for (const std::string& folder : {sound, damaged}) {
            messenger_.shown.clear();
            EXPECT_EQ(dm_.CheckDataHook("127.0.0.1/1", folder, true, quiet), 1) << folder;
            if (quiet) {
                EXPECT_TRUE(messenger_.shown.empty());
            } else {
                ASSERT_EQ(messenger_.shown.size(), 1u) << folder;
                EXPECT_EQ(messenger_.shown[0].text.rfind("データ検証を実行できませんでした。", 0), 0u);
                // The message carries the engine's error code.
                EXPECT_NE(messenger_.shown[0].text.find("335544721"), std::string::npos) << messenger_.shown[0].text;
            }
        }
    }
    dm_.IBDatabaseDEF.Disconnect();
    // Neither row is marked and neither folder gets an information file.
    EXPECT_EQ(TextOn(SystemDb(), "SELECT LIST(DATA_STATUS) FROM DATALIST WHERE REC IN (3, 5)"), "0,0");
    EXPECT_FALSE(fs::exists(sound + "/lmacc.ini"));
    EXPECT_FALSE(fs::exists(damaged + "/lmacc.ini"));
    // The failure is logged in ErrFbAccess.log in the log folder, under TDM.ValidateFDB with the
    // engine code.
    std::ifstream log(Env().logFolder + "/ErrFbAccess.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("TDM.ValidateFDB [335544721]"), std::string::npos) << text;
    // Here the same damaged file is found so.
    EXPECT_EQ(dm_.CheckDataHook("", damaged, true, true), 0);
}

TEST_F(DataInfoTest, VerificationLeavesADataSetInUseAlone) {
    // Validation is refused while anyone else is attached (engine code
    // 335544325): that must not read as damage.
    MakeSystem();
    std::string folder = MakeCompany("0007", Company());
    AddDataListRow(7, folder, 0);
    fb::Database other;
    other.SetDatabaseName(folder + "/lmacc.fdb");
    other.SetParams(Login());
    other.Connect();

    InstallDataVerification(dm_);
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));
    // While another connection is attached, the check returns 1 and marks nothing.
    EXPECT_EQ(dm_.CheckDataHook("", folder, true, false), 1);
    other.Disconnect();
    // Opened by this program itself: the routine lets go of it for the check.
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, false));
    EXPECT_EQ(dm_.CheckDataHook("", folder, true, false), 1);
    // The data connection is open again after the check, so the routine reconnects the connection
    // it let go of.
    EXPECT_TRUE(dm_.IBDatabaseDAT.Connected());
    dm_.IBDatabaseDEF.Disconnect();
    EXPECT_EQ(TextOn(SystemDb(), "SELECT DATA_STATUS FROM DATALIST WHERE REC=7"), "0");
    EXPECT_TRUE(messenger_.shown.empty());
}

// A data root below Japanese folder names (① is an NEC, 髙 an IBM extension
// of code page 932): the slots' folders enter the data list and come back
// byte for byte, the data lock and the refresh on closing find the row by its
// path, and the data set validates.
TEST_F(DataInfoTest, DataBelowJapaneseFolderNamesIsListedLockedAndValidated) {
    // The data root lies below folder names containing ① and 髙.
    Env().dataRootFolder = dir_.File("山田会計/①髙橋");
    fs::create_directories(Env().dataRootFolder);
    MakeSystem();
    // The procedure must return three rows for this root, and row 2 must then hold the path of
    // slot 0002 byte for byte.
    EXPECT_EQ(test::CountOn(SystemDb(), "SELECT COUNT(*) FROM SP_DATALIST_INSERT(0, :P, 3)",
                            [](fb::Query& q) { q.ParamByName("P").AsString(Env().dataRootFolder + "/"); }),
              3);
    const std::string folder = MakeCompany("0002", Company());
    EXPECT_EQ(TextOn(SystemDb(), "SELECT PASNAME FROM DATALIST WHERE REC=2"), folder);

    InstallDataVerification(dm_);
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, true));
    EXPECT_EQ(IniValue(folder + "/lmacc.ini", "DATASTS", "STATUS"), "2");
    EXPECT_EQ(dm_.CheckDataHook("", folder, true, false), 1);
    EXPECT_TRUE(dm_.fnAccDatDisconnected(folder, true, true));
    EXPECT_EQ(IniValue(folder + "/lmacc.ini", "DATASTS", "STATUS"), "1");
    EXPECT_EQ(TextOn(SystemDb(), "SELECT SHOUGOU FROM DATALIST WHERE REC=2"), "株式会社テスト商事");

    Env().connectionMode = 1;
    Env().serverHost = "127.0.0.1";
    TDataInfomation info(dm_);
    int holder = 0;
    EXPECT_EQ(info.TakeDataListLock(folder, holder), DataLockOutcome::Taken);
    EXPECT_EQ(TextOn(SystemDb(), "SELECT DATALOCK FROM DATALIST WHERE REC=2"), std::to_string(Env().operatorCode));
    EXPECT_TRUE(info.ReleaseDataListLock(folder));
    // gtest evaluates streamed text only when the expectation fails, so shown[0] is read only when
    // a message exists.
    EXPECT_TRUE(messenger_.shown.empty()) << messenger_.shown[0].text;
}

// ---- companion lists ----------------------------------------------------------------

TEST(SeihinVersionList, NamesDataVersions) {
    test::TempDir dir;
    // This is not a fixture test, so it saves and restores the environment itself.
    TEnvironment saved = Env();
    SetMachineRoot(dir.Path());
    ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
    Env().oemVariant = 0;
    Registry reg;
    // Registry entries: the key ending in 08 has a three-part version with a Type name, the key
    // ending in 09 a two-part version, and an unrelated key a version of its own.
    reg.WriteString("SOFTWARE\\ORVENT\\LUMORAZAIMU08", "Version", "8.1.0");
    reg.WriteString("SOFTWARE\\ORVENT\\LUMORAZAIMU08", "Type", "16版プロ");
    reg.WriteString("SOFTWARE\\ORVENT\\LUMORAZAIMU09", "Version", "9.0");  // not three parts
    reg.WriteString("SOFTWARE\\ORVENT\\OTHERPRODUCT", "Version", "7.7.0");

    TSeihinVersionList list(DefaultSeihinVersionSource(), "すべて");
    // Major 8 minor 1 matches the registered Type name. Other pairs give a listed name or fall
    // back to major.minor text, as 9.0, 7.7 and 0.0 show.
    const std::pair<std::pair<int, int>, const char*> cases[] = {
        {{2, 0}, "10版"}, {{8, 0}, "16版"}, {{8, 1}, "16版プロ"}, {{9, 0}, "9.0"},
        {{7, 7}, "7.7"},  {{0, 5}, "評価版"}, {{0, 0}, "0.0"}};
    for (const auto& [version, name] : cases)
        EXPECT_EQ(list.VersionName(version.first, version.second), name) << version.first << "." << version.second;

    list.Sort(false);
    ASSERT_GE(list.Items().size(), 3u);
    EXPECT_EQ(list.Items()[0].name, "すべて");
    // Sort(false) puts the highest version first after the all entry: 8.1, checked as 8 * 100 + 1
    // = 801. The last entry has major 1.
    EXPECT_EQ(list.Items()[1].major * 100 + list.Items()[1].minor, 801);
    EXPECT_EQ(list.Items().back().major, 1);
    Env() = saved;
}

TEST_F(DataInfoTest, OperatorListsOfTheSystemDatabase) {
    MakeSystem();
    // Operators 12, 10 and 3 join operator 5, whom MakeSystem added.
    for (int code : {12, 10, 3})
        ExecOn(SystemDb(), "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, :C, :N, 1)",
             [&](fb::Query& q) {
                 q.ParamByName("C").AsInteger(code);
                 q.ParamByName("N").AsString("担当" + std::to_string(code));
             });
    // Operators 3 and 12 are logged on.
    for (int code : {3, 12})
        ExecOn(SystemDb(), "INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME) VALUES (:L, 10000, :C, 'pc')",
             [&](fb::Query& q) {
                 // OPCODE holds the login code, group * 10000 + operator; for operator 12 that is
                 // 10000 * 10000 + 12 = 100000012.
                 q.ParamByName("L").AsInteger(10000 * 10000 + code);
                 q.ParamByName("C").AsInteger(code);
             });
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));

    TLoginUserListOnDef logged(dm_);
    // With false the current login, operator 3, is left out and only 12 remains; with true both
    // are listed.
    logged.Execute(false);
    ASSERT_EQ(logged.Items().size(), 1u);
    EXPECT_EQ(logged.Items()[0].Display(), "12:担当12");
    logged.Execute(true);
    EXPECT_EQ(logged.Items().size(), 2u);

    auto names = [](const TUserList& l) {
        std::string s;
        for (const auto& u : l.Items()) s += u.Display() + ";";
        return s;
    };
    TUserList users(dm_);
    // The administrator comes first as operator 0 with job level 9, followed by operators 10 and
    // 12 in code order.
    ASSERT_TRUE(users.Execute(10000, "管理者"));
    EXPECT_EQ(names(users), "0:管理者;10:担当10;12:担当12;");
    EXPECT_EQ(users.Items()[0].jobLevel, 9);

    // An older system database without the personal-number column.
    dm_.IBDatabaseDEF.Disconnect();
    // Dropping the column imitates an older system database; Execute(10000), called without an
    // administrator name, must still load and list the operators alone.
    ExecOn(SystemDb(), "ALTER TABLE OPERATOR DROP MYNUMBER_ADM");
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));
    ASSERT_TRUE(users.Execute(10000));
    EXPECT_EQ(names(users), "10:担当10;12:担当12;");
    EXPECT_TRUE(messenger_.shown.empty());
}

TEST_F(DataInfoTest, ScreenValuesAreKeptPerLogin) {
    MakeSystem();
    ASSERT_TRUE(dm_.fnAccDefConnected("", 1));
    TGamenKeyValue value(dm_, "dataSelect");
    // The style name is 020- followed by the key in upper case.
    EXPECT_EQ(value.StyleName(), "020-DATASELECT");
    std::string long1100;
    for (int i = 0; i < 550; ++i) long1100 += "表";
    // 550 full-width characters are 1100 bytes, with a full-width blank at each end; the restored
    // value is cut to 1024 bytes.
    ASSERT_TRUE(value.HozonValue("　" + long1100 + "　"));
    std::string back;
    ASSERT_TRUE(value.FukugenValue(back));
    EXPECT_EQ(Cp932Length(back), 1024u);

    // A different login code finds no stored value and gets an empty string.
    Env().loginCode = kLogin + 1;
    ASSERT_TRUE(value.FukugenValue(back));
    EXPECT_EQ(back, "");
}

TEST_F(DataInfoTest, CodeSystemKindsAreRepairedFromTheirProductKind) {
    std::string folder = MakeCompany("0008", Company());
    const std::string db = folder + "/lmacc.fdb";
    // Row 3 has no product kind in INIDAT1.
    const std::pair<int, const char*> rows[] = {{1, "11"}, {2, "22"}, {3, ""}};
    for (const auto& row : rows)
        ExecOn(db, "INSERT INTO USERCODE (RECNO, NAME, DATATYPE, CODETYPE, INIDAT1) VALUES (:R, 'x', 1, 1, :K)",
             [&](fb::Query& q) {
                 q.ParamByName("R").AsInteger(row.first);
                 q.ParamByName("K").AsString(row.second);
             });
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, false));
    TCodeTaikeiIO io(dm_);
    ASSERT_TRUE(io.KubunSyufuku());
    dm_.fnAccDatDisconnected(folder, false, false);
    // Rows 1 and 2 take DATATYPE and CODETYPE from the two digits of INIDAT1 (11 and 22), and row
    // 3, with an empty kind, ends as 11.
    EXPECT_EQ(TextOn(db, "SELECT LIST(RECNO || ':' || DATATYPE || CODETYPE) FROM (SELECT * FROM USERCODE ORDER BY RECNO)"),
              "1:11,2:22,3:11");

    // A row with kind 99 makes the repair fail with a message naming the product kind.
    ExecOn(db, "INSERT INTO USERCODE (RECNO, NAME, DATATYPE, CODETYPE, INIDAT1) VALUES (4, 'x', 1, 1, '99')");
    ASSERT_TRUE(dm_.fnAccDatConnected("", folder, false));
    EXPECT_FALSE(io.KubunSyufuku());
    ASSERT_EQ(messenger_.shown.size(), 1u);
    EXPECT_NE(messenger_.shown[0].text.find("コード体系の区分修復に失敗しました。"), std::string::npos);
    EXPECT_NE(messenger_.shown[0].text.find("製品区分"), std::string::npos);
}

TEST(Mounts, NetworkFileSystemsAreNetworkDrives) {
    // Mount table text in /proc/mounts format, where \040 is the escaped space in a mount point.
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "//server/share /mnt/share cifs rw 0 0\n"
        "/dev/sdb1 /mnt/share/local ext4 rw 0 0\n"
        "host:/export /srv/nfs\\040data nfs4 rw 0 0\n"
        "user@host:/x /home/u/remote fuse.sshfs rw 0 0\n";
    // The longest mount point that contains the path decides. /mnt/share/local is a local ext4
    // mount inside a cifs mount, and /mnt/shared does not fall under /mnt/share because matching
    // is by whole path components.
    const std::pair<const char*, bool> cases[] = {
        {"/mnt/share/0001", true},       {"/mnt/share", true},      {"/mnt/shared/0001", false},
        {"/mnt/share/local/0001", false}, {"/srv/nfs data/a", true}, {"/home/u/remote/d", true},
        {"/home/u/other", false},
    };
    for (const auto& [path, network] : cases) EXPECT_EQ(IsOnNetworkDrive(path, mounts), network) << path;
}

}  // namespace
