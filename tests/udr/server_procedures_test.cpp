// The server procedures through the real embedded engine: databases made from
// the schema scripts, the call texts exactly as the programs send them, every
// value bound as a parameter through the project's own database layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "common/password_hash.h"
#include "database/firebird/database.h"
#include "database/firebird/fb_error.h"
#include "database/firebird/query.h"
#include "database/firebird/transaction.h"
#include "tests/support/test_env.h"

using namespace korvel;
using namespace korvel::fb;
namespace fs = std::filesystem;

namespace {

// Call texts bound by name. FILEOPERATION and DIRECTORYTEST answer in WBOOL, which the tests read
// as 1 when the action was done and 0 when it was refused or failed.
constexpr const char* kFileOperationSql = "SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)";
constexpr const char* kDirectoryTestSql = "SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)";
// LONGTOSHORTFILENAME returns one SHORTNAME row; the test below expects the fully resolved path,
// not a shortened one.
constexpr const char* kLongToShortSql = "SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)";
// Returns one row whose NUM carries the outcome the logon tests check: -1 refused, 0 first of the
// group, 1 others of the group logged on, -3 operator already logged on.
constexpr const char* kLogonSql =
    "SELECT NUM,LOGINCODE,JOBLEVEL FROM LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)";

// Bundles one connection, one read-committed transaction and one query on it. Members are built in
// declaration order, so db exists before tx and q take it; the constructor connects and starts the
// transaction, so a Db is ready for statements as soon as it is made.
struct Db {
    Database db;
    Transaction tx{db, TxKind::ReadCommitted};
    Query q{db, tx};

    explicit Db(const std::string& path) {
        db.SetDatabaseName(path);
        // The connection character set is SJIS_0208, so every string parameter and result crosses
        // as CP932.
        db.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
        db.Connect();
        tx.StartTransaction();
    }
};

// The folder comes first: the connection is made from a database inside it.
struct Folder {
    test::TempDir dir;
};

// Made runs as Db's constructor argument, so lmaccdef.fdb is built from system.sql inside dir
// before the connection is opened; with the bases swapped, dir would be used before it exists.
struct SystemDb : Folder, Db {
    SystemDb() : Db(Made(dir.File("lmaccdef.fdb"), "system.sql")) {}
    // Builds the database from the schema script and returns its path, so it can be called inside
    // the initializer that feeds Db.
    static std::string Made(const std::string& path, const char* script) {
        test::MakeDatabase(path, script);
        return path;
    }
};

// Runs FILEOPERATION once and returns its WBOOL, also checking that the procedure yields exactly
// one row; p2 defaults to empty for modes that take one path.
int FileOperation(Query& q, const std::string& mode, const std::string& p1, const std::string& p2 = "") {
    q.SetSql(kFileOperationSql);
    q.ParamByName("MODE").AsString(mode);
    q.ParamByName("FILEPATH1").AsString(p1);
    q.ParamByName("FILEPATH2").AsString(p2);
    q.Open();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return from the function and only
    // work in functions returning void.
    EXPECT_FALSE(q.Eof());
    int r = q.FieldByName("WBOOL").AsInteger();
    q.Next();
    EXPECT_TRUE(q.Eof()) << "one row";
    q.Close();
    return r;
}

// Does what FileOperation does for DIRECTORYTEST, without the one-row check.
int DirectoryTest(Query& q, const std::string& mode, const std::string& path) {
    q.SetSql(kDirectoryTestSql);
    q.ParamByName("MODE").AsString(mode);
    q.ParamByName("FILEPATH1").AsString(path);
    q.Open();
    EXPECT_FALSE(q.Eof());
    int r = q.FieldByName("WBOOL").AsInteger();
    q.Close();
    return r;
}

// The fixed seed 7 makes the content the same on every run; each char takes the low byte of one
// draw.
std::string RandomBytes(std::size_t n) {
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Reads the whole file as bytes; a missing file reads as the empty string, because the failed
// stream yields an empty range.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ServerProcedures, FileAndFolderCallsActOnTheServerDisk) {
    SystemDb s;
    // Names cross the SJIS_0208 connection as code page 932 and reach the disk
    // as the UTF-8 this computer would use for them (～ －, NEC and IBM extensions).
    const std::string folder = s.dir.File("データ髙橋①㈱～－/0007");
    const std::string file = folder + "/lmacc.fdb", copy = folder + "/控え.fdb";
    // Before MkDir the folder is absent; afterwards DExist sees it.
    EXPECT_EQ(DirectoryTest(s.q, "DExist", folder), 0);
    EXPECT_EQ(DirectoryTest(s.q, "MkDir", folder), 1);
    EXPECT_EQ(DirectoryTest(s.q, "DExist", folder), 1);
    // With no file yet, FExist answers 0, and FCopy of the missing source answers 0.
    EXPECT_EQ(FileOperation(s.q, "FExist", file), 0);
    EXPECT_EQ(FileOperation(s.q, "FCopy", file, copy), 0);
    ASSERT_TRUE(fs::is_directory(folder));
    // The file is written straight to disk, not through the engine, so FExist below proves the
    // procedure sees the same name.
    std::ofstream(file, std::ios::binary) << "company data";

    // The mode is given in lower case: the procedure matches mode names without regard to case.
    EXPECT_EQ(FileOperation(s.q, "fexist", file), 1);
    EXPECT_EQ(FileOperation(s.q, "FCopy", file, copy), 1);
    EXPECT_EQ(Read(copy), "company data");
    // After FDel the file is gone from disk, while the copy stays.
    EXPECT_EQ(FileOperation(s.q, "FDel", file), 1);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(FileOperation(s.q, "FExist", copy), 1);
    EXPECT_EQ(FileOperation(s.q, "FMove", copy, file), 0);
    // RmDir on the top folder succeeds though it still holds 0007, and the next check confirms the
    // whole tree is gone.
    EXPECT_EQ(DirectoryTest(s.q, "RmDir", s.dir.File("データ髙橋①㈱～－")), 1);
    EXPECT_FALSE(fs::exists(s.dir.File("データ髙橋①㈱～－")));
    // An empty path is refused with 0.
    EXPECT_EQ(DirectoryTest(s.q, "RmDir", ""), 0);
}

TEST(ServerProcedures, ActOnlyInTheInstallationsScopeAndDatabases) {
    SystemDb s;
    test::TempDir outside;
    std::ofstream(outside.File("secret")) << "secret";
    // The process-wide scope is saved here and put back at the end, so later tests see the scope
    // they started with.
    const udr::ServerScope saved = test::ServerProcedureScope();
    // Three lists, in the order ServerProcedureScope fills them in the admin tool: the folders the
    // procedures may act in, temporary folders (none here), and the databases allowed to call them
    // (only this system database).
    test::SetServerProcedureScope({{s.dir.File("data")}, {}, {s.db.DatabaseName()}});
    EXPECT_EQ(DirectoryTest(s.q, "MkDir", s.dir.File("data/0001")), 1);
    // Reading from outside the data folder is refused, whether the source is another temporary
    // folder or a system file.
    EXPECT_EQ(FileOperation(s.q, "FCopy", outside.File("secret"), s.dir.File("data/0001/copy")), 0);
    EXPECT_EQ(FileOperation(s.q, "FCopy", "/etc/passwd", s.dir.File("data/0001/passwd")), 0);
    // s.dir holds both lmaccdef.fdb and the data folder, so the system database itself lies
    // outside the scope's folders.
    EXPECT_EQ(FileOperation(s.q, "FExist", s.dir.File("lmaccdef.fdb")), 0) << "beside the data root, not in it";
    EXPECT_EQ(DirectoryTest(s.q, "RmDir", outside.Path()), 0);
    // Neither the refused copy nor the refused RmDir changed anything on disk.
    EXPECT_EQ(Read(outside.File("secret")), "secret");
    EXPECT_FALSE(fs::exists(s.dir.File("data/0001/copy")));

    // A database of one's own making that declares the procedure gets nothing.
    const std::string own = outside.File("own.fdb");
    // A company database made outside the scope, which then declares FILEOPERATION against the
    // same UDR entry point.
    test::MakeDatabase(own, "company.sql");
    test::RunIsql(own,
                  "CREATE PROCEDURE FILEOPERATION (MODE VARCHAR(20) CHARACTER SET SJIS_0208, "
                  "FILEPATH1 VARCHAR(1024) CHARACTER SET SJIS_0208, FILEPATH2 VARCHAR(1024) CHARACTER SET SJIS_0208) "
                  "RETURNS (WBOOL INTEGER) EXTERNAL NAME 'korvel_udr!fileoperation' ENGINE UDR;");
    // Its path is not in the scope's database list, so the call must throw a DatabaseError naming
    // the installation's own databases rather than return any WBOOL.
    Db mine(own);
    try {
        FileOperation(mine.q, "FExist", s.dir.File("data/0001/passwd"));
        ADD_FAILURE() << "the procedure ran in a foreign database";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("installation's own databases"), std::string::npos) << e.what();
    }
    test::SetServerProcedureScope(saved);
}

TEST(ServerProcedures, LongToShortNamesTheFileAsTheEngineDoes) {
    SystemDb s;
    fs::create_directories(s.dir.File("実体①～/0001"));
    // The input has a link and a "." segment, and the answer must resolve both.
    fs::create_directory_symlink(s.dir.File("実体①～"), s.dir.File("link"));
    // The expected text also comes from fs::canonical, so any link above the temporary folder is
    // resolved on both sides.
    const std::string real = fs::canonical(s.dir.File("実体①～")).string();
    s.q.SetSql(kLongToShortSql);
    for (const auto& [in, out] : {std::pair<std::string, std::string>{s.dir.File("link/./0001/lmacc.fdb"),
                                                                      real + "/0001/lmacc.fdb"},
                                  {"", ""}}) {
        s.q.ParamByName("LONGNAME").AsString(in);
        s.q.Open();
        ASSERT_FALSE(s.q.Eof());
        EXPECT_EQ(s.q.FieldByName("SHORTNAME").AsString(), out) << in;
        s.q.Close();
    }
    // A name code page 932 cannot hold is an engine error, never a wrong name.
    fs::create_directory(s.dir.File("\U0001F600"));
    fs::create_directory_symlink(s.dir.File("\U0001F600"), s.dir.File("emoji-link"));
    s.q.ParamByName("LONGNAME").AsString(s.dir.File("emoji-link/lmacc.fdb"));
    EXPECT_THROW(s.q.Open(), DatabaseError);
}

TEST(ServerProcedures, LogonUserTestChecksTheHashAndRegistersTheLogon) {
    SystemDb s;
    // Operators are inserted directly with hashed passwords; operator 14 gets a NULL PASWORD
    // through Clear().
    s.q.SetSql("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) "
               "VALUES (:GROUPID, :OPCODE, :OPNAME, :JOBLEVEL, :PASWORD)");
    struct Op {
        int code, level;
        const char* password;  // nullptr: none stored
    } ops[] = {{12, 9, "pw12"}, {13, 1, "パス～①髙"}, {14, 1, nullptr}};
    for (const auto& op : ops) {
        s.q.ParamByName("GROUPID").AsInteger(10000);
        s.q.ParamByName("OPCODE").AsInteger(op.code);
        s.q.ParamByName("OPNAME").AsString("担当" + std::to_string(op.code));
        s.q.ParamByName("JOBLEVEL").AsInteger(op.level);
        if (op.password)
            s.q.ParamByName("PASWORD").AsString(HashPassword(op.password));
        else
            s.q.ParamByName("PASWORD").Clear();
        s.q.ExecSQL();
    }
    // Committed so the rows are in place for the attempts. Each attempt runs and commits in its
    // own transaction, which is how a logon made by one attempt is seen by the next.
    s.tx.Commit();

    struct Attempt {
        const char* pc;
        int code;
        std::string password;
        int num, level;
    } attempts[] = {
        {"PC-A", 12, "wrong", -1, 0},
        {"PC-A", 12, "PW12", -1, 0},
        {"PC-A", 99, "pw12", -1, 0},          // unknown operator
        {"PC-A", 14, "", -1, 0},              // no password stored lets nobody in
        {"PC-A", 12, "pw12", 0, 9},           // first logon of the group
        {"PC-B", 12, "pw12", -3, 9},          // already logged on, from another computer
        {"PC-A", 12, "pw12", -3, 9},          // ... or from the same one
        {"PC-B", 13, "パス～①髙", 1, 1},     // others of the group are logged on
    };
    // Refusals (a wrong password, "PW12" showing the check is case-sensitive, an unknown code, a
    // NULL password) give NUM -1 and JOBLEVEL 0; LOGINCODE echoes the code asked for in every
    // case.
    for (const auto& a : attempts) {
        s.tx.StartTransaction();
        s.q.SetSql(kLogonSql);
        s.q.ParamByName("PCNAME").AsString(a.pc);
        s.q.ParamByName("GROUPID").AsInteger(10000);
        s.q.ParamByName("OPCODE").AsInteger(a.code);
        s.q.ParamByName("APPVERSION").AsInteger(2);
        s.q.ParamByName("PASWORD").AsString(a.password);
        s.q.Open();
        ASSERT_FALSE(s.q.Eof());
        EXPECT_EQ(s.q.FieldByName("NUM").AsInteger(), a.num) << a.code << " " << a.password;
        EXPECT_EQ(s.q.FieldByName("LOGINCODE").AsInteger(), a.code);
        EXPECT_EQ(s.q.FieldByName("JOBLEVEL").AsInteger(), a.level) << a.code;
        s.q.Next();
        EXPECT_TRUE(s.q.Eof()) << "one row";
        s.tx.Commit();
    }

    s.tx.StartTransaction();
    // Only the two accepted first logons leave rows: refused attempts and the -3 answers add none,
    // and operator 12 stays on PC-A though PC-B asked later.
    s.q.SetSql("SELECT OPCODE, GROUPID, OPERATORCODE, PCNAME FROM LOGONUSERLIST ORDER BY OPCODE");
    s.q.Open();
    std::vector<std::string> rows;
    for (; !s.q.Eof(); s.q.Next())
        rows.push_back(s.q.FieldByName("OPCODE").AsString() + " " + s.q.FieldByName("GROUPID").AsString() + " " +
                       s.q.FieldByName("OPERATORCODE").AsString() + " " + s.q.FieldByName("PCNAME").AsString());
    // OPCODE here is GROUPID × 10000 + operator code: 10000 × 10000 + 12 = 100000012, the same
    // value LockForOperator puts in loginCode.
    EXPECT_EQ(rows, (std::vector<std::string>{"100000012 10000 12 PC-A", "100000013 10000 13 PC-B"}));
}

TEST(ServerProcedures, TwoComputersRacingForOneOperatorLetOnlyOneIn) {
    SystemDb s;
    s.q.SetSql("INSERT INTO OPERATOR (GROUPID, OPCODE, PASWORD) VALUES (10000, 20, :PASWORD)");
    s.q.ParamByName("PASWORD").AsString(HashPassword("pw"));
    s.q.ExecSQL();
    s.tx.Commit();

    // A second connection to the same file; its transaction was started by Db's constructor.
    Db other(s.db.DatabaseName());
    auto logon = [](Db& d, const char* pc) {
        d.q.SetSql(kLogonSql);
        d.q.ParamByName("PCNAME").AsString(pc);
        d.q.ParamByName("GROUPID").AsInteger(10000);
        d.q.ParamByName("OPCODE").AsInteger(20);
        d.q.ParamByName("APPVERSION").AsInteger(2);
        d.q.ParamByName("PASWORD").AsString("pw");
        d.q.Open();
        int num = d.q.FieldByName("NUM").AsInteger();
        d.q.Close();
        return num;
    };
    // s's transaction was committed after the insert, so it is started again; both transactions
    // then stay open across the two logons.
    s.tx.StartTransaction();
    // PC-A's logon is registered but not yet committed.
    EXPECT_EQ(logon(s, "PC-A"), 0);
    // PC-A has not committed yet: PC-B cannot see its row, only collide with it.
    EXPECT_EQ(logon(other, "PC-B"), -3);
    other.tx.Commit();
    s.tx.Commit();
}

TEST(ServerProcedures, DataListSlotsAreCreatedOnceUpToTheCount) {
    SystemDb s;
    // Each call returns the slots the procedure made, as "REC PATHNAME" strings.
    auto insertSlots = [&](int place, const std::string& path, int count) {
        s.q.SetSql("SELECT REC, PATHNAME FROM SP_DATALIST_INSERT(:DATAPLACEREC, :PATHTEXT, :MAXCNT)");
        s.q.ParamByName("DATAPLACEREC").AsInteger(place);
        s.q.ParamByName("PATHTEXT").AsString(path);
        s.q.ParamByName("MAXCNT").AsInteger(count);
        std::vector<std::string> made;
        for (s.q.Open(); !s.q.Eof(); s.q.Next())
            made.push_back(s.q.FieldByName("REC").AsString() + " " + s.q.FieldByName("PATHNAME").AsString());
        return made;
    };
    // Place 0 with 120 slots: each slot folder is the path plus the slot number padded to four
    // digits.
    std::vector<std::string> made = insertSlots(0, "/srv/会計/data", 120);
    ASSERT_EQ(made.size(), 120u);
    // made[6] is the seventh row: slot 7, folder 0007.
    EXPECT_EQ(made[6], "7 /srv/会計/data/0007");
    EXPECT_EQ(made[119], "120 /srv/会計/data/0120");
    // A second call over existing slots makes nothing.
    EXPECT_TRUE(insertSlots(0, "/srv/会計/data", 120).empty());

    // Place 3 is registered in DATAPLACEMAN before its slots are asked for.
    s.q.SetSql("INSERT INTO DATAPLACEMAN (REC, NAME, PATH) VALUES (3, :NAME, :PATH)");
    s.q.ParamByName("NAME").AsString("別の場所");
    s.q.ParamByName("PATH").AsString("D:\\別");
    s.q.ExecSQL();
    // A trailing backslash is kept and not doubled, and a path written with backslashes gets
    // backslash separators.
    EXPECT_EQ(insertSlots(3, "D:\\別\\", 2), (std::vector<std::string>{"1 D:\\別\\0001", "2 D:\\別\\0002"}));
    // Folder names the engine's character functions refuse (① ㈱, and 髙 of
    // the IBM extensions), and 表, whose second byte is "\": no separator.
    const struct {
        int place;
        const char* path;
        const char* first;
    } places[] = {{4, "/srv/①髙橋/㈱", "1 /srv/①髙橋/㈱/0001"},
                  {5, "/srv/①髙橋/", "1 /srv/①髙橋/0001"},
                  {6, "D:\\表", "1 D:\\表\\0001"},
                  {7, "D:\\纊\\", "1 D:\\纊\\0001"}};
    // One slot per place; the first folder shows that a separator is added where the path lacks
    // one and left alone where the path ends in one.
    for (const auto& p : places) {
        s.q.SetSql("INSERT INTO DATAPLACEMAN (REC, NAME, PATH) VALUES (:REC, 'x', :PATH)");
        s.q.ParamByName("REC").AsInteger(p.place);
        s.q.ParamByName("PATH").AsString(p.path);
        s.q.ExecSQL();
        EXPECT_EQ(insertSlots(p.place, p.path, 1), std::vector<std::string>{p.first}) << p.path;
    }

    // Only place 0's 120 slots are counted in DATALIST; the slots of places 3 to 7 add no rows
    // here.
    s.q.SetSql("SELECT COUNT(*) AS N, MIN(GROUPID) AS G, MAX(ENTTEXT) AS E, MAX(KISHU) AS K FROM DATALIST");
    s.q.Open();
    EXPECT_EQ(s.q.FieldByName("N").AsInteger(), 120);
    // New slot rows carry GROUPID 10000, an empty ENTTEXT, and a MAX(KISHU) of 0.0, so no slot has
    // a later date.
    EXPECT_EQ(s.q.FieldByName("G").AsInteger(), 10000);
    EXPECT_EQ(s.q.FieldByName("E").AsString(), "");
    EXPECT_EQ(s.q.FieldByName("K").AsDateTime(), 0.0);  // 1899-12-30, the "not set" date
    s.q.Close();
}

TEST(ServerProcedures, EraTableStartsWithTheFiveModernEras) {
    SystemDb s;
    // Newest era first; exactly these five rows are expected, with the start year as YEAROFFSET.
    s.q.SetSql("SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO ORDER BY YEAROFFSET DESC");
    std::vector<std::string> eras;
    for (s.q.Open(); !s.q.Eof(); s.q.Next())
        eras.push_back(s.q.FieldByName("GNAME").AsString() + " " + s.q.FieldByName("GSIGN").AsString() + " " +
                       s.q.FieldByName("STARTDATE").AsString() + " " + s.q.FieldByName("YEAROFFSET").AsString());
    EXPECT_EQ(eras, (std::vector<std::string>{"令和 R 2019/05/01 2019", "平成 H 1989/01/08 1989",
                                              "昭和 S 1926/12/25 1926", "大正 T 1912/07/30 1912",
                                              "明治 M 1868/09/08 1868"}));
}

TEST(ServerProcedures, FilesTravelThroughTheTransferTable) {
    test::TempDir dir;
    const std::string path = dir.File("lmfileman.fdb");
    test::MakeDatabase(path, "filemanager.sql");
    Db f(path);
    const std::string content = RandomBytes(150 * 1024 + 3);  // several BLOB segments, every byte value

    // Restore direction: this computer's bytes become a file on the server.
    f.q.SetSql("INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(:CONTENT_ID,:CONTENT)");
    f.q.ParamByName("CONTENT_ID").AsString("LMZ_100000012");
    f.q.ParamByName("CONTENT").AsBytes(content);
    f.q.ExecSQL();
    // The target folder is made first, so the write has a place to go, whereas missing/ below is
    // never made.
    const std::string serverFile = dir.File("サーバ/lmacc.100000012");
    fs::create_directory(dir.File("サーバ"));
    // SP_BLOBTOFILE writes the row's BLOB to FILEPATH and answers 1 or 0 in the column named
    // CONTENT.
    f.q.SetSql("SELECT CONTENT_ID,SP_BLOBTOFILE(:FILEPATH, CONTENT) AS CONTENT FROM FILETRANS "
               "WHERE CONTENT_ID=:CONTENT_ID");
    // A file in the system temporary folder, outside the test's folder, named with the process id
    // so parallel runs do not share it.
    const std::string outsideScope =
        fs::temp_directory_path().string() + "/korvel-outside-" + std::to_string(getpid()) + ".fbk";
    // Only the existing folder under the test directory succeeds; a missing parent folder, a
    // relative name and a target outside the scope all answer 0.
    for (const auto& [target, result] : {std::pair<std::string, int>{serverFile, 1},
                                         {dir.File("missing/lmacc.fbk"), 0},
                                         {"lmacc.fbk", 0},
                                         {outsideScope, 0}}) {
        f.q.ParamByName("FILEPATH").AsString(target);
        f.q.ParamByName("CONTENT_ID").AsString("LMZ_100000012");
        f.q.Open();
        ASSERT_FALSE(f.q.Eof());
        EXPECT_EQ(f.q.FieldByName("CONTENT").AsInteger(), result) << target;
        f.q.Close();
    }
    // The server file holds every byte sent, and nothing was written outside.
    EXPECT_EQ(Read(serverFile), content);
    EXPECT_FALSE(fs::exists(outsideScope));

    // Backup direction: a file on the server becomes bytes here.
    f.q.SetSql("INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(:CONTENT_ID,SP_FILETOBLOB(:FILEPATH))");
    // A real file, a missing file, a folder, and a file outside the data folder.
    for (const auto& [id, file] : {std::pair<std::string, std::string>{"LMZ_1", serverFile},
                                   {"LMZ_2", dir.File("サーバ/missing.fbk")},
                                   {"LMZ_3", dir.File("サーバ")},
                                   {"LMZ_4", "/etc/passwd"}}) {
        f.q.ParamByName("CONTENT_ID").AsString(id);
        f.q.ParamByName("FILEPATH").AsString(file);
        f.q.ExecSQL();
    }
    f.q.SetSql("SELECT CONTENT_ID,CONTENT FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID");
    // Failures still insert a row, with a non-null empty BLOB rather than NULL.
    for (const auto& [id, bytes] : {std::pair<std::string, std::string>{"LMZ_1", content},
                                    {"LMZ_2", ""},  // an empty BLOB is the failure the callers test for
                                    {"LMZ_3", ""},
                                    {"LMZ_4", ""}}) {
        f.q.ParamByName("CONTENT_ID").AsString(id);
        f.q.Open();
        ASSERT_FALSE(f.q.Eof());
        EXPECT_FALSE(f.q.FieldByName("CONTENT").IsNull()) << id;
        // Comparing as a bool keeps a failed check from printing the whole 150 KiB content.
        EXPECT_EQ(f.q.FieldByName("CONTENT").AsBytes() == bytes, true) << id;
        f.q.Close();
    }
    f.tx.Commit();
}
