// Faults while the intermediate file is made, each checked for what it
// leaves on disk: the file the user had before stays whole or no file
// appears, every failure is said, and what a killed run left behind goes at
// the next run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <barrier>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "database/firebird/database.h"
#include "database/firebird/query.h"
#include "database/firebird/transaction.h"
#include "platform/cp932.h"
#include "tests/faults/fault_support.h"

namespace fs = std::filesystem;
using namespace korvel;
using namespace korvel::faults;

namespace {

// Whether the program writes its file in `folder`: a file it holds open
// there (named or not yet: a file without a name shows as "#inode (deleted)")
// holds bytes.
bool WritingStarted(pid_t pid, const std::string& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(e.path(), ec).string();
        if (ec || target.rfind(folder + "/", 0) != 0) continue;
        struct stat st{};
        if (::stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) return true;
    }
    return false;
}

}  // namespace

// Killed at random moments while it writes: the target is the old file, and
// nothing else is left beside it (the file being written has no name until it
// is whole); the next run writes the whole file.
TEST(Faults, AnExportKilledDuringTheWriteLeavesOnlyTheOldFile) {
    Office office(4000);
    office.PutOldFile();
    int caught = 0;
    for (int round = 0; round < 4 && caught < 2; ++round) {
        Child run(office.Export(office.company), office.Log());
        // Killed as soon as its temporary file has bytes, or a little later.
        bool killed = false;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (run.Running() && std::chrono::steady_clock::now() < give_up) {
            if (WritingStarted(run.Pid(), office.dir.File("out"))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
                run.Kill();
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const int status = run.Wait();
        if (killed && status == 128 + SIGKILL) {
            ++caught;
            EXPECT_TRUE(office.OldFileIsThere()) << "round " << round;
            EXPECT_EQ(FilesIn(office.dir.File("out")), std::vector<std::string>{"intermediate.xml"}) << "round " << round;
        } else {
            EXPECT_EQ(status, 0) << office.Said();
            EXPECT_TRUE(office.NewFileIsWhole());
            office.PutOldFile();
        }
    }
    ASSERT_GT(caught, 0) << "no run was killed while writing";
    Child next(office.Export(office.company), office.Log());
    ASSERT_EQ(next.Wait(), 0) << office.Said();
    EXPECT_TRUE(office.NewFileIsWhole());
    EXPECT_EQ(FilesIn(office.dir.File("out")), std::vector<std::string>{"intermediate.xml"}) << "nothing left beside it";

    // Without an old file, a killed run leaves no file at all.
    fs::remove(office.out);
    Child killed(office.Export(office.company), office.Log());
    while (killed.Running() && !WritingStarted(killed.Pid(), office.dir.File("out")))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    killed.Kill();
    killed.Wait();
    EXPECT_FALSE(fs::exists(office.out));
}

// The file system fills up while the file is written: a limit on the size
// of the files the process writes stands in for a full disk (above what the
// engine writes into its own files, below the intermediate file), and where
// this machine lets the test mount one, a small file system does too. The
// export fails with a message, and the old file stays.
TEST(Faults, AFullFileSystemLeavesTheOldFileAndSaysSo) {
    Office office(3000);
    office.PutOldFile();
    Child limited(office.Export(office.company), office.Log(), 3 << 20);
    EXPECT_EQ(limited.Wait(), 2) << office.Said();
    EXPECT_NE(office.Said().find("File too large"), std::string::npos) << office.Said();
    EXPECT_TRUE(office.OldFileIsThere());
    EXPECT_EQ(FilesIn(office.dir.File("out")), std::vector<std::string>{"intermediate.xml"}) << "the temporary file went";

    const std::string small = office.dir.File("small");
    fs::create_directories(small);
    if (RunProcess({"mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", small}).exitCode != 0)
        GTEST_SKIP() << "this machine lets the test mount no file system; the file size limit stood in for it";
    struct Unmount {
        std::string at;
        ~Unmount() { RunProcess({"umount", at}); }
    } unmount{small};
    const std::string target = small + "/intermediate.xml";
    std::ofstream(target, std::ios::binary) << "the previous intermediate file";
    Child full({Bin("korvel-export"), "--root", office.root, "--company-db", office.company, "--out", target},
               office.Log());
    EXPECT_EQ(full.Wait(), 2) << office.Said();
    EXPECT_NE(office.Said().find("No space left on device"), std::string::npos) << office.Said();
    EXPECT_NE(office.Said().find("中間ファイルの作成に失敗しました。"), std::string::npos) << office.Said();
    EXPECT_EQ(ReadWholeFile(target), "the previous intermediate file");
    EXPECT_EQ(FilesIn(small), std::vector<std::string>{"intermediate.xml"}) << "the temporary file went";
}

// A company database with damaged data pages: the export stops with the
// engine's message and writes nothing; verify marks the data set damaged.
TEST(Faults, ADamagedPageStopsTheExportAndVerifyMarksIt) {
    Office office(3000);
    office.PutOldFile();
    {
        std::fstream f(office.company, std::ios::in | std::ios::out | std::ios::binary);
        const std::size_t size = fs::file_size(office.company);
        int damaged = 0;
        for (std::size_t page = 10; page * 16384 < size; ++page) {
            char type = 0;
            f.seekg(static_cast<std::streamoff>(page * 16384));
            f.read(&type, 1);
            if (type != 5) continue;  // data pages only
            f.seekp(static_cast<std::streamoff>(page * 16384 + 8192));
            f.write(std::string(400, '\xA5').data(), 400);
            ++damaged;
        }
        ASSERT_GT(damaged, 0);
    }
    Child run(office.Export(office.company), office.Log());
    EXPECT_EQ(run.Wait(), 2) << office.Said();
    EXPECT_NE(office.Said().find("[詳細情報]\nIBXエラーコード:"), std::string::npos) << office.Said();
    EXPECT_TRUE(office.OldFileIsThere());
    EXPECT_EQ(FilesIn(office.dir.File("out")), std::vector<std::string>{"intermediate.xml"});

    ProcessResult verify = RunProcess({Bin("korvel-admin"), "verify", "--root", office.root, office.data + "/0001"},
                                      {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
    EXPECT_EQ(verify.exitCode, 1) << verify.output;
    EXPECT_NE(FromCp932(ReadWholeFile(office.data + "/0001/lmacc.ini")).find("STATUS=10\r\n"), std::string::npos);
}

// The same operator logs on from two computers at the same moment: one gets
// in, the other is refused, round after round.
TEST(Faults, TheSameOperatorFromTwoComputersAtOnceGetsInOnce) {
    Office office(1);
    test::FirebirdRoot();  // the password check is a server procedure: the engine loads the plugin
    const std::string system = office.data + "/lmaccdef.fdb";
    auto logon = [&](const char* computer, std::barrier<>& start) {
        fb::Database d;
        d.SetDatabaseName(system);
        d.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
        d.Connect();
        fb::Transaction tx(d, fb::TxKind::ReadCommitted);
        tx.StartTransaction();
        fb::Query q(d, tx);
        q.SetSql("SELECT NUM FROM LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)");
        q.ParamByName("PCNAME").AsString(computer);
        q.ParamByName("GROUPID").AsInteger(10000);
        q.ParamByName("OPCODE").AsInteger(1000);
        q.ParamByName("APPVERSION").AsInteger(2);
        q.ParamByName("PASWORD").AsString("pw");
        start.arrive_and_wait();
        q.Open();
        const int num = q.FieldByName("NUM").AsInteger();
        q.Close();
        tx.Commit();
        return num;
    };
    for (int round = 0; round < 10; ++round) {
        std::barrier<> start(2);
        int first = 0, second = 0;
        std::thread a([&] { first = logon("PC-A", start); });
        std::thread b([&] { second = logon("PC-B", start); });
        a.join();
        b.join();
        EXPECT_TRUE((first >= 0 && second == -3) || (first == -3 && second >= 0))
            << "round " << round << ": " << first << " " << second;
        test::RunIsql(system, "DELETE FROM LOGONUSERLIST;");
    }
}

namespace {

long long AssetsIn(const std::string& db) { return test::CountOn(db, "SELECT COUNT(*) FROM KS_SISAN"); }

}  // namespace

// A restore killed part-way: the data set's database is the old one and
// opens, or, when the restore had finished, the restored one.
TEST(Faults, ARestoreKilledPartWayLeavesADatabaseThatOpens) {
    Office office(3000);
    test::FirebirdRoot();
    const std::string folder = office.data + "/0001", backup = office.dir.File("company.fbk");
    ProcessResult saved = RunProcess({Bin("korvel-admin"), "backup", "--root", office.root, folder, backup},
                                     {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
    ASSERT_EQ(saved.exitCode, 0) << saved.output;
    test::RunIsql(office.company, "DELETE FROM KS_SISAN WHERE REC > 1000;");
    ASSERT_EQ(AssetsIn(office.company), 1000);
    int interrupted = 0;
    for (int wait : {30, 150, 400, 900}) {
        Child run({Bin("korvel-admin"), "restore", "--root", office.root, backup, folder}, office.Log());
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        const bool running = run.Running();
        run.Kill();  // with the engine's tools it started
        run.Wait();
        // The old data set or the whole restored one; a restore that was
        // still running when looked at may yet have put its file in place
        // before the kill reached it.
        const long long assets = AssetsIn(office.company);
        EXPECT_TRUE(assets == 1000 || assets == 3000) << "killed after " << wait << " ms: " << assets;
        if (running && assets == 1000) ++interrupted;
        if (assets == 3000) test::RunIsql(office.company, "DELETE FROM KS_SISAN WHERE REC > 1000;");
    }
    EXPECT_GT(interrupted, 0) << "no restore was killed part-way";
}

// Two computers export the same data set at the same time: the data lock lets
// one read it and keeps the other out with a notice, and once the first is
// done the data set is free again. The second computer is this one under
// another name (a namespace of its own); both engines share one lock folder,
// as two programs on one database must.
TEST(Faults, TwoExportsOfOneDataSetAtOnceLetOneIn) {
    if (RunProcess({"unshare", "-u", "true"}).exitCode != 0)
        GTEST_SKIP() << "this machine gives the test no second computer name";
    Office office(20000);
    const std::string info = office.data + "/0001/lmacc.ini";
    const std::string locks = office.dir.File("locks");
    fs::create_directories(locks);
    auto exportTo = [&](const std::string& out) {
        return std::vector<std::string>{Bin("korvel-export"), "--root", office.root, "--data", "1", "--out", out};
    };
    auto fromOtherComputer = [](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"/usr/bin/unshare", "-u", "/bin/sh", "-c", "hostname otherpc && exec \"$0\" \"$@\""});
        return argv;
    };
    const std::string first = office.dir.File("out/first.xml"), second = office.dir.File("out/second.xml");
    bool overlapped = false;
    for (int round = 0; round < 3 && !overlapped; ++round) {
        Child one(exportTo(first), office.dir.File("one.log"), RLIM_INFINITY, locks);
        while (one.Running() && ReadWholeFile(info).find("PCNAME=") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Child other(fromOtherComputer(exportTo(second)), office.dir.File("other.log"), RLIM_INFINITY, locks);
        const int otherStatus = other.Wait();
        overlapped = one.Running();
        const int oneStatus = one.Wait();
        const std::string oneSaid = ReadWholeFile(office.dir.File("one.log"));
        const std::string otherSaid = ReadWholeFile(office.dir.File("other.log"));
        EXPECT_EQ(oneStatus, 0) << oneSaid;
        if (!overlapped) {
            fs::remove(second);
            continue;  // the first was done before the second looked: nothing was tested
        }
        EXPECT_EQ(otherStatus, 1) << otherSaid;
        EXPECT_FALSE(fs::exists(second)) << otherSaid;
        EXPECT_NE(otherSaid.find("使用中"), std::string::npos) << otherSaid;
    }
    ASSERT_TRUE(overlapped) << "the first export was always done before the second began";
    const std::string written = ReadWholeFile(first);
    EXPECT_EQ(written.compare(written.size() - 9, 9, "</REPORT>"), 0);
    Child again(fromOtherComputer(exportTo(second)), office.dir.File("other.log"), RLIM_INFINITY, locks);
    EXPECT_EQ(again.Wait(), 0) << ReadWholeFile(office.dir.File("other.log"));
    EXPECT_EQ(ReadWholeFile(second), written) << "the free data set, read by the other computer";
}

// A batch export killed part-way: every file it wrote is whole, nothing half
// written is left in the folder, and the next batch, on the same computer,
// takes the data sets the killed one still marked as in use and writes them all.
TEST(Faults, ABatchKilledPartWayLeavesWholeFilesAndTheNextBatchWritesAll) {
    Office office(3000);
    for (int slot = 2; slot <= 6; ++slot) office.AddDataSet(slot, 3000);
    const std::string dir = office.dir.File("batch");
    const std::vector<std::string> argv = {Bin("korvel-export"), "--root", office.root, "--all", "--out-dir", dir,
                                           "--jobs", "2"};
    auto written = [&] {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) files.push_back(e.path().string());
        return files;
    };
    {
        Child batch(argv, office.Log());
        while (batch.Running() && written().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        batch.Kill();
        EXPECT_EQ(batch.Wait(), 128 + SIGKILL) << "the batch was done before it could be killed: " << office.Said();
    }
    const std::vector<std::string> left = written();
    EXPECT_LT(left.size(), 6u);
    for (const auto& f : left) {
        const std::string text = ReadWholeFile(f);
        // A file gets a name only once it is whole and flushed; a kill between
        // that name and the rename leaves it as "<file>.tmp…", whole, for the
        // next write of the file to clear away.
        const bool named = f.size() > 4 && f.compare(f.size() - 4, 4, ".xml") == 0;
        EXPECT_TRUE(named || f.find(".xml.tmp") != std::string::npos) << f;
        EXPECT_TRUE(text.size() > 9 && text.compare(text.size() - 9, 9, "</REPORT>") == 0) << f << " is not whole";
    }
    Child next(argv, office.Log());
    EXPECT_EQ(next.Wait(), 0) << office.Said();
    EXPECT_EQ(written().size(), 6u) << office.Said() << "(a leftover of the killed batch stayed?)";
    for (const auto& f : written()) {
        const std::string text = ReadWholeFile(f);
        EXPECT_TRUE(text.size() > 9 && text.compare(text.size() - 9, 9, "</REPORT>") == 0) << f << " is not whole";
    }
}
