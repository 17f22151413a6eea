// Backup and restore of real databases, embedded and through the test
// server: what is restored is what was saved, and a failure leaves the older
// backup and the existing database as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "common/app_info.h"
#include "common/environment.h"
#include "database/backup_restore_thread.h"
#include "database/backup_trailer.h"
#include "database/data_module.h"
#include "database/firebird/query.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "tests/support/installation_fixture.h"
#include "tools/companydata/company_builder.h"

namespace fs = std::filesystem;

namespace korvel::test {
namespace {

// Every KS_SISAN row, every column, in key order.
std::string Register(const std::string& db) {
    // Connects with the test login, the SJIS_0208 character set and dialect 3, and reads in a
    // read-committed transaction.
    fb::Database conn;
    conn.SetDatabaseName(db);
    conn.SetParams({TestUser(), TestPassword(), "SJIS_0208", 3});
    conn.Connect();
    fb::Transaction tx(conn, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(conn, tx);
    q.SetSql("SELECT * FROM KS_SISAN ORDER BY REC");
    std::string out;
    for (q.Open(); !q.Eof(); q.Next()) {
        // Each row becomes name=value| for every column and ends with a newline. Ordering by REC
        // makes two registers with the same rows equal as texts.
        for (int i = 0; i < q.FieldCount(); ++i) out += q.FieldAt(i).Name() + "=" + q.FieldAt(i).AsString() + "|";
        out += "\n";
    }
    q.Close();
    tx.Commit();
    return out;
}

// A company data set of `assets` assets in slot `slot`, with a row in OPINF
// as a working operator leaves it.
std::string MakeFilledCompany(Installation& inst, int slot, int assets = 40) {
    // Each slot has its own folder, so data sets in different slots never share a file.
    const std::string folder = inst.SlotFolder(slot);
    fs::create_directories(folder);
    const std::string db = folder + "/lmacc.fdb";
    MakeDatabase(db, "company.sql");
    {
        fb::Database conn;
        companydata::ConnectCompany(conn, db, TestUser(), TestPassword());
        companydata::FillGeneratedCompany(conn, assets);
    }
    // The OPINF row is the one that the tests below expect a restore or rebuild to leave out.
    ExecOn(db, "INSERT INTO OPINF (OPCODE) VALUES (100005)");
    return db;
}

std::string Bytes(const std::string& file) { return ReadWholeFile(file); }

// Makes a backup of `db` stop half-way: the record index of the register's
// data pages points past their records, which the engine finds out only
// when it reads them. Returns the pages broken.
int BreakRegisterPages(const std::string& db) {
    const long long relation =
        CountOn(db, "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='KS_SISAN'");
    // The file is opened for reading and writing in place, without truncation.
    std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
    // Reads two bytes at an offset as a little-endian 16-bit number.
    auto u16 = [](const std::string& b, std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
    };
    std::string page(1024, '\0');
    f.read(page.data(), 1024);
    // The first 1024 bytes are read only to get the page size at offset 0x10; every page is then
    // read at a multiple of that size.
    const unsigned size = u16(page, 0x10);
    int broken = 0;
    for (std::streamoff at = 0;; at += size) {
        page.assign(size, '\0');
        f.seekg(at);
        // The loop ends at the first page that cannot be read whole, which is the end of the file.
        if (!f.read(page.data(), size)) break;
        // Only pages whose first byte is 5 and whose 16-bit field at offset 20 equals the
        // register's relation id are changed.
        if (page[0] != 5 || u16(page, 20) != relation) continue;
        // For each of the n entries counted at offset 22, the 4-byte entry starting at offset 24
        // gets offset size - 8 and length 200. With 4096-byte pages that offset is 4088, written
        // as 0xF8 then 0x0F.
        for (unsigned i = 0, n = u16(page, 22); i < n; ++i) {
            page[24 + 4 * i] = static_cast<char>((size - 8) & 0xFF);
            page[25 + 4 * i] = static_cast<char>((size - 8) >> 8);
            page[26 + 4 * i] = static_cast<char>(200);
            page[27 + 4 * i] = 0;
        }
        // The read left the position after the page, so the stream state is cleared and the put
        // position moved back to the page start before the page is overwritten.
        f.clear();
        f.seekp(at);
        f.write(page.data(), size);
        ++broken;
    }
    // Zero means no page matched; the caller checks this so the failure test never runs on an
    // intact file.
    return broken;
}

ino_t Inode(const std::string& file) {
    struct stat st {};
    // 0 stands for a file that cannot be stat'ed. Tests compare inodes to tell whether a file was
    // replaced by a new one.
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

class BackupRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Working files go to a temp folder inside the installation.
        Env().tempFolder = inst.Root() + "/temp";
        fs::create_directories(Env().tempFolder);
        // Counts every non-empty line the service reports, so a test can check that the output
        // reached the caller.
        inst.dm->OnServiceOutput = [this](const std::string& line) {
            if (!line.empty()) ++lines;
        };
    }
    void TearDown() override {
        // The shown messages are written out only on failure, as a clue to what went wrong.
        if (HasFailure())
            for (const auto& s : inst.messenger.shown) std::cerr << "shown: " << s.text << "\n";
    }

    // Gives the text of the last message shown, or empty when none was shown.
    std::string LastShown() const { return inst.messenger.shown.empty() ? "" : inst.messenger.shown.back().text; }

    Installation inst;
    int lines = 0;
};

void RunJob(TBackupRestoreThread& job, int kind, const std::string& db, const std::string& file, int method = 0) {
    job.JobKind = kind;
    job.TransferMethod = method;
    job.DatabasePath = db;
    job.BackupFile = file;
    // Run is called directly, so the job runs on the test's thread and its results are set when
    // RunJob returns.
    job.Run();
}

TEST_F(BackupRestoreTest, CompanyRoundTripKeepsTheRegisterAndEmptiesOpinf) {
    const std::string db = MakeFilledCompany(inst, 1);
    const std::string before = Register(db);
    ASSERT_NE(before, "");
    const std::string file = inst.dir.File("save.fbk");

    TBackupRestoreThread backup(*inst.dm);
    // WriteTrailer with a company name makes the backup carry a trailer, and the name uses
    // characters from CP932's extended set.
    backup.WriteTrailer = true;
    backup.Trailer.shougou = "株式会社①髙橋";
    backup.Trailer.siwake = 12;
    RunJob(backup, TBackupRestoreThread::kBackup, db, file);
    ASSERT_TRUE(backup.Result) << backup.ErrorCode;
    EXPECT_FALSE(backup.Failed);
    EXPECT_GT(lines, 10) << "every output line of the service reaches the caller";
    EXPECT_FALSE(fs::exists(inst.SlotFolder(1) + "/lmacc.fb_")) << "the working file was moved";
    TBackupTrailer t;
    ASSERT_TRUE(ReadBackupTrailer(file, t));
    EXPECT_EQ(t.shougou, "株式会社①髙橋");
    EXPECT_EQ(t.siwake, 12);

    // The data set is damaged beyond use; the restore brings it back whole,
    // trailer and all, with nobody marked as working in it.
    ExecOn(db, "DELETE FROM KS_SISAN");
    TBackupRestoreThread restore(*inst.dm);
    RunJob(restore, TBackupRestoreThread::kRestore, db, file);
    ASSERT_TRUE(restore.Result) << restore.ErrorCode << " " << restore.ErrorMessage1;
    EXPECT_EQ(Register(db), before);
    EXPECT_EQ(CountOn(db, "SELECT COUNT(*) FROM OPINF"), 0);
    EXPECT_FALSE(fs::exists(inst.SlotFolder(1) + "/lmacc.fr_"));
    // A successful round trip shows no message at all.
    EXPECT_TRUE(inst.messenger.shown.empty());
}

TEST_F(BackupRestoreTest, RestoreKeepsIndexesActiveOnlyWhenAsked) {
    const std::string db = MakeFilledCompany(inst, 1, 5);
    const std::string file = inst.dir.File("save.fbk");
    // The third argument of RestoreFDB decides whether indexes are active after the restore. True
    // leaves IX_KS_SISAN_ORDER active and false leaves it inactive; either way the rows match.
    ASSERT_TRUE(inst.dm->BackupFDB(false, "", false, file, db));
    const char* inactive =
        "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG=0 AND RDB$INDEX_INACTIVE=1 "
        "AND RDB$INDEX_NAME='IX_KS_SISAN_ORDER'";
    for (bool active : {true, false}) {
        // Slots 2 and 3 keep the two restores apart.
        const std::string target = inst.SlotFolder(active ? 2 : 3) + "/lmacc.fdb";
        fs::create_directories(fs::path(target).parent_path());
        ASSERT_TRUE(inst.dm->RestoreFDB(false, "", active, file, target));
        EXPECT_EQ(CountOn(target, inactive), active ? 0 : 1) << "active=" << active;
        EXPECT_EQ(Register(target), Register(db));
    }
}

TEST(BackupTrailer, ReadsWhatWasWrittenAndNothingElse) {
    TBackupTrailer t;
    t.shougou = "有限会社～テスト㈱";
    t.kishu = EncodeDate(2025, 4, 1);
    t.kimatu = EncodeDate(2026, 3, 31);
    t.siwake = 123456;
    t.totalSiwake = 9876543210LL;
    t.dataVersion = "8.1.2";
    t.gassan = 2;
    t.useMyNumber = 1;
    TBackupTrailer back;
    // A marker inside the saved data (a company may bear that name) must not
    // stand for the trailer after it.
    const std::string file = std::string("\x01\x02gbak data ## KalorinZone\r\nSHOUGOU=X\r\n", 36) +
                             std::string(3000, '\0') + FormatBackupTrailer(t);
    // The trailer read must be the one after the 3000 zero bytes, whatever the saved data before
    // it holds.
    ASSERT_TRUE(ParseBackupTrailer(file, back));
    EXPECT_EQ(back.shougou, t.shougou);
    EXPECT_EQ(back.kishu, t.kishu);
    EXPECT_EQ(back.kimatu, t.kimatu);
    EXPECT_EQ(back.siwake, t.siwake);
    EXPECT_EQ(back.totalSiwake, t.totalSiwake);
    EXPECT_EQ(back.dataVersion, t.dataVersion);
    EXPECT_EQ(back.gassan, 2);
    EXPECT_EQ(back.useMyNumber, 1);
    // The trailer is written in CP932, with each line ending in CRLF.
    EXPECT_NE(FormatBackupTrailer(t).find(ToCp932("SHOUGOU=有限会社～テスト㈱\r\n")), std::string::npos);

    // A company named after the marker, or whose name breaks its line, keeps
    // its description: the name never starts a line of the trailer.
    for (const std::string name : {"## KalorinZone", "A\r\n## KalorinZone\r\nSHOUGOU=B\r\nKISHU=2099/01/01"}) {
        TBackupTrailer named = t;
        named.shougou = name;
        ASSERT_TRUE(ParseBackupTrailer("gbak data" + FormatBackupTrailer(named), back)) << name;
        // OneLine(name) is what comes back, and the start of the period stays the real one, so the
        // KISHU line inside the name never takes effect.
        EXPECT_EQ(back.shougou, OneLine(name));
        EXPECT_EQ(back.kishu, t.kishu);
    }

    struct Case {
        const char* name;
        std::string bytes;
        bool present;
        long long siwake;
    } cases[] = {
        {"no trailer", std::string(5000, 'x'), false, 0},
        {"no company name", "## KalorinZone\r\nSHOUGOU=\r\nSIWAKE=5\r\n", false, 5},
        {"bad numbers read as 0", "## KalorinZone\nSHOUGOU=A\nSIWAKE=12x\nGASSAN=\n", true, 0},
        {"cut off", "## KalorinZone\r\nSHOUGOU=A\r\nSIWAKE=7", true, 7},
        {"not CP932", "## KalorinZone\r\nSHOUGOU=\x81\r\n", false, 0},
    };
    for (const auto& c : cases) {
        TBackupTrailer r;
        // siwake starts at 99 in every case, and the expected values show the parse resets the
        // record before reading, so even a file with no trailer gives 0.
        r.siwake = 99;
        // present is true only with a company name; without one the parse returns false even
        // though SIWAKE=5 was still read. A number with trailing text or no digits reads as 0,
        // LF-only line breaks are read, and a last line cut off without a break still counts. A
        // lone CP932 lead byte in the name makes the trailer absent.
        EXPECT_EQ(ParseBackupTrailer(c.bytes, r), c.present) << c.name;
        EXPECT_EQ(r.siwake, c.siwake) << c.name;
        if (!c.present) {
            EXPECT_EQ(r.dataVersion, "") << c.name;
        }
    }
}

TEST_F(BackupRestoreTest, TrailerOnlyWithACompanyNameAndAFileWithoutOneReadsEmpty) {
    const std::string db = MakeFilledCompany(inst, 1, 3);
    const std::string file = inst.dir.File("plain.fbk");
    TBackupRestoreThread job(*inst.dm);
    job.WriteTrailer = true;  // but no company name
    RunJob(job, TBackupRestoreThread::kBackup, db, file);
    ASSERT_TRUE(job.Result);
    TBackupTrailer t;
    t.shougou = "old";
    // With no name, no trailer is written, as the missing marker shows, and reading one returns
    // false with the company name cleared.
    EXPECT_FALSE(ReadBackupTrailer(file, t));
    EXPECT_EQ(t.shougou, "");
    EXPECT_EQ(Bytes(file).find("KalorinZone"), std::string::npos);
}

TEST_F(BackupRestoreTest, FailuresLeaveTheOlderBackupAndTheDatabaseAsTheyWere) {
    const std::string db = MakeFilledCompany(inst, 1, 5);
    const std::string file = inst.dir.File("save.fbk");
    // A good backup is made first, so each failure below can be checked against its bytes.
    ASSERT_TRUE(inst.dm->BackupFDB(false, "", false, file, db));
    const std::string good = Bytes(file);

    // A backup of a database that is not there.
    const std::string missing = inst.SlotFolder(9) + "/lmacc.fdb";
    fs::create_directories(inst.SlotFolder(9));
    // Slot 9's folder exists but holds no database. The backup fails, the older file keeps its
    // bytes, and no working file is left.
    EXPECT_FALSE(inst.dm->BackupFDB(false, "", false, file, missing));
    EXPECT_EQ(Bytes(file), good);
    EXPECT_FALSE(fs::exists(inst.SlotFolder(9) + "/lmacc.fb_"));
    ASSERT_FALSE(inst.messenger.shown.empty());
    EXPECT_NE(LastShown().find("データベースのバックアップに失敗しました。"), std::string::npos);

    // A backup over the database itself.
    const std::string register_ = Register(db);
    // Backing up a file onto itself is refused: BackupFDB returns false, BackupWithGbak throws,
    // and the register is unchanged.
    EXPECT_FALSE(inst.dm->BackupFDB(false, "", false, db, db));
    EXPECT_THROW(inst.dm->BackupWithGbak("", db, db), std::runtime_error);
    EXPECT_EQ(Register(db), register_);

    // A restore from a file that is no backup, and from one that is missing.
    const std::string before = Register(db);
    const std::string junk = inst.dir.File("junk.fbk");
    WriteFileAtomically(junk, std::string(20000, 'J'));
    // A file of 20000 'J' bytes is no backup, so the restore fails with a message and the database
    // is untouched.
    EXPECT_FALSE(inst.dm->RestoreFDB(false, "", true, junk, db));
    EXPECT_NE(LastShown().find("データベースのリストアに失敗しました。"), std::string::npos);
    const std::string fifo = inst.dir.File("fifo.fbk");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading would block until a writer came, so the restore must refuse it
    // instead.
    EXPECT_FALSE(inst.dm->RestoreFDB(false, "", true, fifo, db)) << "refused, not waited on";
    EXPECT_FALSE(inst.dm->RestoreWithGbak("", true, fifo, db));
    TBackupRestoreThread job(*inst.dm);
    RunJob(job, TBackupRestoreThread::kRestore, db, inst.dir.File("none.fbk"));
    EXPECT_TRUE(job.Failed);
    EXPECT_EQ(job.ErrorOperation, "RestoreDatabase");
    // A missing backup file fails the job with code 200 and the restore-stopped message, and no
    // .fr_ working file is left.
    EXPECT_EQ(job.ErrorCode, "200");
    EXPECT_EQ(job.ErrorMessage1, "データベースの復元処理を中止しました。");
    EXPECT_EQ(Register(db), before);
    EXPECT_FALSE(fs::exists(inst.SlotFolder(1) + "/lmacc.fr_"));
}

TEST_F(BackupRestoreTest, GbakBacksUpAndRestoresAndItsErrorsStopTheJob) {
    const std::string db = MakeFilledCompany(inst, 1, 8);
    const std::string before = Register(db);
    const std::string file = inst.dir.File("gbak.fbk");
    ASSERT_TRUE(inst.dm->BackupWithGbak("", file, db));
    TBackupTrailer t;
    t.shougou = "G";
    // The trailer goes on the end of gbak's file, and the restore that follows shows gbak still
    // reads the file.
    AppendBackupTrailer(file, t);  // gbak must read past it
    ExecOn(db, "DELETE FROM KS_SISAN");
    ASSERT_TRUE(inst.dm->RestoreWithGbak("", true, file, db)) << LastShown();
    EXPECT_EQ(Register(db), before);
    EXPECT_EQ(CountOn(db, "SELECT COUNT(*) FROM OPINF"), 0);

    // gbak's own failure: its log says ERROR; the older backup stays.
    const std::string good = Bytes(file);
    fs::create_directories(inst.SlotFolder(9));
    try {
        inst.dm->BackupWithGbak("", file, inst.SlotFolder(9) + "/lmacc.fdb");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // rfind with position 0 checks that the message starts with the backup-error text, and
        // gbak's log with its ERROR follows.
        EXPECT_EQ(std::string(e.what()).rfind("バックアップ中にエラーが発生しました。\r", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("ERROR"), std::string::npos);
    }
    EXPECT_EQ(Bytes(file), good);
    EXPECT_FALSE(fs::exists(inst.dir.File("gbak.fbk.fb_")));

    // A restore whose log has ERROR leaves the database; a missing file is
    // false without a word.
    const std::size_t shown = inst.messenger.shown.size();
    // A missing file gives false and no message, as the unchanged message count shows.
    EXPECT_FALSE(inst.dm->RestoreWithGbak("", true, inst.dir.File("none.fbk"), db));
    EXPECT_EQ(inst.messenger.shown.size(), shown);
    const std::string junk = inst.dir.File("junk.fbk");
    WriteFileAtomically(junk, std::string(20000, 'J'));
    EXPECT_FALSE(inst.dm->RestoreWithGbak("", true, junk, db));
    ASSERT_GT(inst.messenger.shown.size(), shown);
    EXPECT_NE(LastShown().find("レストア中にエラーが発生しました。"), std::string::npos);
    EXPECT_EQ(Register(db), before);

    // No gbak to start.
    const std::string path = std::getenv("PATH");
    // With PATH pointing at the test folder, which holds no gbak, the tool cannot start. PATH is
    // put back afterwards so later tests find gbak again.
    setenv("PATH", inst.dir.Path().c_str(), 1);
    try {
        inst.dm->BackupWithGbak("", file, db);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。");
    }
    // The restore reports the same start failure as a message and returns false rather than
    // throwing.
    EXPECT_FALSE(inst.dm->RestoreWithGbak("", true, file, db));
    EXPECT_NE(LastShown().find("レストアツール(gbak.exe)が起動出来ませんでした。"), std::string::npos);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(Register(db), before);
}

TEST_F(BackupRestoreTest, FileNamesThatAreNotOursAreRefused) {
    const std::string file = inst.dir.File("x.fbk");
    struct Case {
        int kind;
        const char* op;
        const char* code;
        const char* stop;
    } cases[] = {
        {TBackupRestoreThread::kBackup, "BackupDatabase", "101", "データベースの保存処理を中止しました。"},
        {TBackupRestoreThread::kRestore, "RestoreDatabase", "201", "データベースの復元処理を中止しました。"},
    };
    for (const auto& c : cases) {
        TBackupRestoreThread job(*inst.dm);
        // other.fdb is not a file name the program uses. Both kinds stop with their own operation
        // and code, and the backup file is never made.
        RunJob(job, c.kind, inst.dir.File("other.fdb"), file);
        EXPECT_TRUE(job.Failed);
        EXPECT_EQ(job.ErrorOperation, c.op);
        EXPECT_EQ(job.ErrorCode, c.code);
        EXPECT_EQ(job.ErrorMessage1, "指定されたファイルはLumora財務用のデータではありません。");
        EXPECT_EQ(job.ErrorMessage2, c.stop);
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(BackupRestoreTest, RestoreOntoDataInUseIsRefusedAndTouchesNothing) {
    const std::string db = MakeFilledCompany(inst, 1, 5);
    const std::string backup = inst.dir.File("save.fbk");
    ASSERT_TRUE(inst.dm->BackupFDB(false, "", false, backup, db));
    ExecOn(db, "DELETE FROM KS_SISAN WHERE REC=1");
    const std::string before = Register(db);
    const ino_t file = Inode(db);  // a restore would put a new file in its place
    fb::Database other;  // another operator's program
    other.SetDatabaseName(db);
    other.SetParams({TestUser(), TestPassword(), "SJIS_0208", 3});
    other.Connect();
    TBackupRestoreThread job(*inst.dm);
    // The open connection makes the restore refuse with code 202, and the unchanged inode shows
    // the database file was not replaced.
    RunJob(job, TBackupRestoreThread::kRestore, db, backup);
    EXPECT_TRUE(job.Failed);
    EXPECT_EQ(job.ErrorOperation, "RestoreDatabase");
    EXPECT_EQ(job.ErrorCode, "202");
    EXPECT_EQ(job.ErrorMessage1, "このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。");
    EXPECT_EQ(job.ErrorMessage2, "データベースの復元処理を中止しました。");
    other.Disconnect();
    EXPECT_EQ(Inode(db), file);
    EXPECT_EQ(Register(db), before);
    // The data module refuses too when someone comes in between.
    other.Connect();
    EXPECT_FALSE(inst.dm->RestoreFDB(false, "", true, backup, db));
    other.Disconnect();
    EXPECT_EQ(Inode(db), file);
    EXPECT_EQ(Register(db), before);
}

TEST_F(BackupRestoreTest, SystemDatabaseRestoresWithoutOpinf) {
    const std::string file = inst.dir.File("system.fbk");
    ExecOn(inst.SystemDb(), "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, 77, 'X', 1)");
    // The system database is connected first; the check at the end shows the restore connects it
    // again afterwards.
    ASSERT_TRUE(inst.dm->fnAccDefConnected("", 1));
    TBackupRestoreThread backup(*inst.dm);
    RunJob(backup, TBackupRestoreThread::kBackup, inst.SystemDb(), file);
    ASSERT_TRUE(backup.Result);
    ExecOn(inst.SystemDb(), "DELETE FROM OPERATOR WHERE OPCODE=77");
    TBackupRestoreThread restore(*inst.dm);
    RunJob(restore, TBackupRestoreThread::kRestore, inst.SystemDb(), file);
    ASSERT_TRUE(restore.Result) << restore.ErrorCode << LastShown();
    EXPECT_EQ(CountOn(inst.SystemDb(), "SELECT COUNT(*) FROM OPERATOR WHERE OPCODE=77"), 1);
    EXPECT_TRUE(inst.dm->IBDatabaseDEF.Connected()) << "the system database is connected again";
}

TEST_F(BackupRestoreTest, CopyAndRebuildJobs) {
    const std::string db = MakeFilledCompany(inst, 1, 6);
    const std::string before = Register(db);
    // Method 0 and method 1 each copy into their own slot and leave the source as it was.
    for (int method : {0, 1}) {
        const std::string target = inst.SlotFolder(2 + method) + "/lmacc.fdb";
        fs::create_directories(fs::path(target).parent_path());
        TBackupRestoreThread copy(*inst.dm);
        copy.DatabasePath2 = target;
        RunJob(copy, TBackupRestoreThread::kCopy, db, inst.dir.File("copy.fbk"), method);
        ASSERT_TRUE(copy.Result) << method << " " << copy.ErrorCode;
        EXPECT_EQ(Register(target), before);
        EXPECT_EQ(Register(db), before);

        TBackupRestoreThread rebuild(*inst.dm);
        ExecOn(target, "INSERT INTO OPINF (OPCODE) VALUES (1)");
        // A rebuild keeps the rows but, like a restore, leaves OPINF empty, although a row was
        // inserted just before.
        RunJob(rebuild, TBackupRestoreThread::kRebuild, target, inst.dir.File("rebuild.fbk"), method);
        ASSERT_TRUE(rebuild.Result) << method << " " << rebuild.ErrorCode;
        EXPECT_EQ(Register(target), before);
        EXPECT_EQ(CountOn(target, "SELECT COUNT(*) FROM OPINF"), 0);
    }
}

TEST_F(BackupRestoreTest, FileTransferDatabaseCarriesTheBackupBothWays) {
    const std::string db = MakeFilledCompany(inst, 1, 10);
    const std::string before = Register(db);
    MakeDatabase(inst.DataRoot() + "/lmfileman.fdb", "filemanager.sql");
    Env().serverTempFolder = inst.dir.File("servertemp");
    const std::string file = inst.dir.File("viafileman.fbk");
    TBackupRestoreThread backup(*inst.dm);
    // kFileTransfer carries the file through the file-transfer database and the server temporary
    // folder set above.
    RunJob(backup, TBackupRestoreThread::kBackup, db, file, TBackupRestoreThread::kFileTransfer);
    ASSERT_TRUE(backup.Result) << LastShown();
    // After the job the file-transfer connection is closed and no FILETRANS row is left.
    EXPECT_FALSE(inst.dm->IBFileMan.Connected());
    EXPECT_EQ(CountOn(inst.DataRoot() + "/lmfileman.fdb", "SELECT COUNT(*) FROM FILETRANS"), 0);
    ExecOn(db, "DELETE FROM KS_SISAN");
    TBackupRestoreThread restore(*inst.dm);
    RunJob(restore, TBackupRestoreThread::kRestore, db, file, TBackupRestoreThread::kFileTransfer);
    ASSERT_TRUE(restore.Result) << LastShown();
    EXPECT_EQ(Register(db), before);
    EXPECT_EQ(CountOn(inst.DataRoot() + "/lmfileman.fdb", "SELECT COUNT(*) FROM FILETRANS"), 0);
}

// Client/server: the services and the server procedures of the test server
// on 127.0.0.1 do the work, the file-transfer database carries the file.
// The installation's login may not create databases on that server (a
// deliberate limit), so a restore there needs the server's administrator:
// without one the job is refused and the data set stays as it was.
TEST_F(BackupRestoreTest, ThroughTheServer) {
    // The test is skipped, not failed, when the run has no test server.
    if (TestServerName().empty()) GTEST_SKIP() << "no test server in this run";
    const auto [adminUser, adminPassword] = TestServerAdmin();
    ASSERT_FALSE(adminUser.empty() || adminPassword.empty()) << "the test server made no administrator";
    const std::string db = MakeFilledCompany(inst, 1, 10);
    const std::string before = Register(db);
    const std::string fileMan = inst.DataRoot() + "/lmfileman.fdb";
    MakeDatabase(fileMan, "filemanager.sql");
    // Connection mode 1 with a server host sends the work through the server.
    Env().connectionMode = 1;
    Env().serverHost = TestServerName();
    Env().serverTempFolder = inst.dir.File("servertemp");
    // The data root, the server temporary folder, the system database and the file-transfer
    // database are added to the test server's scope.
    AddToTestServerScope({{inst.DataRoot()}, {Env().serverTempFolder}, {inst.SystemDb(), fileMan}});
    ASSERT_TRUE(inst.dm->fnAccDefConnected("", 1));
    for (int method : {0, 1}) {
        const std::string file = inst.dir.File("server" + std::to_string(method) + ".fbk");
        TBackupRestoreThread backup(*inst.dm);
        backup.ServerHost = TestServerName();
        RunJob(backup, TBackupRestoreThread::kBackup, db, file, method);
        ASSERT_TRUE(backup.Result) << method << " " << LastShown();
        // What came back restores, here, into the register that was saved.
        const std::string check = inst.SlotFolder(5 + method) + "/lmacc.fdb";
        fs::create_directories(fs::path(check).parent_path());
        // Restoring the file here and comparing registers shows that the file that came back from
        // the server is whole.
        ASSERT_TRUE(inst.dm->RestoreFDB(false, "", true, file, check)) << LastShown();
        EXPECT_EQ(Register(check), before) << method;
    }
    EXPECT_EQ(CountOn(fileMan, "SELECT COUNT(*) FROM FILETRANS"), 0);
    EXPECT_TRUE(inst.messenger.shown.empty()) << LastShown();

    ExecOn(db, "DELETE FROM KS_SISAN WHERE REC=1");
    const std::string damaged = Register(db);
    const TServerAdmin admin{adminUser, adminPassword};
    // The restored file is the administrator's, yet the installation's own
    // login still saves it (service and gbak) and verifies it (through the
    // server and on this computer).
    auto stillTheInstallations = [&](int round) {
        const std::string again = inst.dir.File("again.fbk");
        EXPECT_TRUE(inst.dm->BackupFDB(true, TestServerName(), true, again, db)) << round << " " << LastShown();
        bool saved = false, sound = false, soundHere = false;
        EXPECT_NO_THROW(saved = inst.dm->BackupWithGbak(TestServerName(), again, db)) << round;
        EXPECT_NO_THROW(sound = inst.dm->ValidateFDB(true, TestServerName(), db)) << round;
        EXPECT_NO_THROW(soundHere = inst.dm->ValidateFDB(false, "", db)) << round;
        EXPECT_TRUE(saved && sound && soundHere) << round;
        // Its own connection still changes the structure, as an upgrade of
        // the data set does.
        ASSERT_TRUE(inst.dm->ConnectCompanyFile(TestServerName() + ":" + db)) << LastShown();
        {
            fb::OwnTransaction own(inst.dm->IBTransactionDAT);
            // Each round creates a table with its own number (0, 1 or 2), so no CREATE TABLE meets
            // a name an earlier round made.
            inst.dm->IBQACC1.SetSql("CREATE TABLE KORVEL_UPGRADE_" + std::to_string(round) + " (I INTEGER)");
            EXPECT_NO_THROW(inst.dm->IBQACC1.ExecSQL()) << round;
            own.Commit();
        }
        // The company connection is closed again, so the next restore finds no open connection.
        inst.dm->fnAccDatDisconnected("", false, false);
    };
    for (int method : {0, 1}) {
        TBackupRestoreThread refused(*inst.dm);
        refused.ServerHost = TestServerName();
        // Without ServerAdmin the restore fails with code 200 and a message, and the damaged
        // register stays.
        RunJob(refused, TBackupRestoreThread::kRestore, db, inst.dir.File("server1.fbk"), method);
        EXPECT_TRUE(refused.Failed) << method;
        EXPECT_EQ(refused.ErrorCode, "200");
        EXPECT_NE(LastShown().find("データベースのリストアに失敗しました。"), std::string::npos) << LastShown();
        EXPECT_EQ(Register(db), damaged);

        const std::size_t shown = inst.messenger.shown.size();
        TBackupRestoreThread restore(*inst.dm);
        restore.ServerHost = TestServerName();
        restore.ServerAdmin = admin;
        // A working operator row is added just before the restore, so the check afterwards shows
        // it was cleared.
        ExecOn(db, "INSERT INTO OPINF (OPCODE) VALUES (100006)");
        RunJob(restore, TBackupRestoreThread::kRestore, db, inst.dir.File("server1.fbk"), method);
        ASSERT_TRUE(restore.Result) << method << " " << restore.ErrorCode << " " << LastShown();
        // The message count stays the same, because a successful restore shows nothing.
        EXPECT_EQ(inst.messenger.shown.size(), shown) << LastShown();
        EXPECT_EQ(Register(db), before) << method;
        EXPECT_EQ(CountOn(db, "SELECT COUNT(*) FROM OPINF"), 0);
        stillTheInstallations(method);
        // The administrator's password reaches no message.
        for (const auto& m : inst.messenger.shown) EXPECT_EQ(m.text.find(adminPassword), std::string::npos);
        // The row is deleted again so the next method has damage to repair.
        ExecOn(db, "DELETE FROM KS_SISAN WHERE REC=1");
    }
    EXPECT_EQ(CountOn(fileMan, "SELECT COUNT(*) FROM FILETRANS"), 0);
    // The file did reach the server's temporary folder through the BLOB.
    EXPECT_EQ(Bytes(Env().serverTempFolder + "/lmacc.100005"), Bytes(inst.dir.File("server1.fbk")));
    EXPECT_FALSE(fs::exists(inst.SlotFolder(1) + "/lmacc.fr_"));

    // gbak through the server: refused with the installation's login, done
    // with the administrator's.
    EXPECT_FALSE(inst.dm->RestoreWithGbak(TestServerName(), true, inst.dir.File("server0.fbk"), db));
    EXPECT_EQ(Register(db), damaged);
    // The administrator is passed this time, and gbak's restore succeeds where the installation's
    // login failed.
    ASSERT_TRUE(inst.dm->RestoreWithGbak(TestServerName(), true, inst.dir.File("server0.fbk"), db, admin))
        << LastShown();
    EXPECT_EQ(Register(db), before);
    stillTheInstallations(2);
}

// Through the server as on this computer, a failure leaves the older backup
// byte for byte, the data set as it was, and no working file on the server
// (its procedures remove it, in the installation's folders).
TEST_F(BackupRestoreTest, FailuresThroughTheServerLeaveNothingBehind) {
    if (TestServerName().empty()) GTEST_SKIP() << "no test server in this run";
    const auto [adminUser, adminPassword] = TestServerAdmin();
    const TServerAdmin admin{adminUser, adminPassword};
    const std::string db = MakeFilledCompany(inst, 1, 10);
    const std::string before = Register(db);
    const std::string damaged = MakeFilledCompany(inst, 2, 10);
    // BreakRegisterPages must change at least one page, or the failed backup below would test
    // nothing.
    ASSERT_GT(BreakRegisterPages(damaged), 0);
    Env().connectionMode = 1;
    Env().serverHost = TestServerName();
    AddToTestServerScope({{inst.DataRoot()}, {}, {inst.SystemDb()}});
    ASSERT_TRUE(inst.dm->fnAccDefConnected("", 1));

    const std::string file = inst.SlotFolder(3) + "/save.fbk";
    fs::create_directories(inst.SlotFolder(3));
    ASSERT_TRUE(inst.dm->BackupFDB(true, TestServerName(), true, file, db)) << LastShown();
    const std::string good = Bytes(file);
    // The backup of the broken data set fails while reading the register. The older file keeps
    // every byte and no .fb_ working file remains.
    EXPECT_FALSE(inst.dm->BackupFDB(true, TestServerName(), true, file, damaged)) << "stops half-way";
    EXPECT_TRUE(fs::exists(file) && Bytes(file) == good) << "the older backup is kept";
    EXPECT_FALSE(fs::exists(file + ".fb_"));

    // A backup cut short stops the restore half-way; a finished restore
    // cannot replace a data set someone has open.
    const std::string half = inst.SlotFolder(3) + "/half.fbk";
    // Half of a good backup is written as the cut-short file.
    WriteFileAtomically(half, good.substr(0, good.size() / 2));
    const std::string work = inst.SlotFolder(1) + "/lmacc.fr_";
    // Both ways of restoring stop on the cut-short file even with the administrator given, and
    // neither leaves the .fr_ working file in slot 1.
    EXPECT_FALSE(inst.dm->RestoreFDB(true, TestServerName(), true, half, db, admin));
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(inst.dm->RestoreWithGbak(TestServerName(), true, half, db, admin));
    EXPECT_FALSE(fs::exists(work));
    {
        fb::Database holder;
        holder.SetDatabaseName(TestServerName() + ":" + db);
        holder.SetParams({TestUser(), TestPassword(), "SJIS_0208", 3});
        holder.Connect();
        // The open holder connection makes even the administrator's restore refuse, with a message
        // naming the other connection.
        EXPECT_FALSE(inst.dm->RestoreFDB(true, TestServerName(), true, file, db, admin));
        EXPECT_NE(LastShown().find("復元先のデータベースに他の接続があるため"), std::string::npos) << LastShown();
        EXPECT_FALSE(fs::exists(work));
    }
    // After every failure the register is still the one first saved.
    EXPECT_EQ(Register(db), before);
}

}  // namespace
}  // namespace korvel::test
