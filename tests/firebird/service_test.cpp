// Validation through the service manager, on a sound file and on a copy
// whose data page was overwritten; a file below Japanese folder names, here
// and through the test server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ibase.h>

#include "database/firebird/database.h"
#include "database/firebird/fb_error.h"
#include "database/firebird/query.h"
#include "database/firebird/service.h"
#include "tests/support/test_env.h"

using namespace korvel;
using namespace korvel::fb;

namespace {

// Overwrites the middle of the data pages (page type 5) past the first ones.
int DamageDataPages(const std::string& file, int pages) {
    const std::size_t pageSize = 16384;
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    std::size_t size = std::filesystem::file_size(file);
    int damaged = 0;
    for (std::size_t page = 10; page * pageSize < size && damaged < pages; ++page) {
        char type = 0;
        f.seekg(static_cast<std::streamoff>(page * pageSize));
        f.read(&type, 1);
        if (type != 5) continue;
        std::string junk(400, '\xA5');
        f.seekp(static_cast<std::streamoff>(page * pageSize + pageSize / 2));
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        ++damaged;
    }
    return damaged;
}

}  // namespace

TEST(Service, ValidationTellsSoundFromDamaged) {
    test::TempDir dir;
    std::string sound = dir.File("sound.fdb"), broken = dir.File("broken.fdb");
    test::MakeDatabase(sound, "company.sql");
    {
        Database db;
        db.SetDatabaseName(sound);
        db.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
        db.Connect();
        Transaction tx(db, TxKind::ReadCommitted);
        tx.StartTransaction();
        Query q(db, tx);
        q.SetSql("INSERT INTO KS_SISAN (REC, MEISYOU, KCODE) VALUES (:REC, :NAME, 1)");
        for (int i = 1; i <= 4000; ++i) {
            q.ParamByName("REC").AsInteger(i);
            q.ParamByName("NAME").AsString("資産の名前を長めに付けて頁を埋める" + std::to_string(i));
            q.ExecSQL();
        }
        tx.Commit();
    }
    std::filesystem::copy_file(sound, broken);
    ASSERT_GT(DamageDataPages(broken, 3), 0);

    ServiceManager svc({"", test::TestUser(), test::TestPassword()});
    EXPECT_TRUE(svc.Validate(sound).empty());
    bool damaged = false;
    try {
        ServiceManager again({"", test::TestUser(), test::TestPassword()});
        damaged = !again.Validate(broken).empty();
    } catch (const DatabaseError&) {
        damaged = true;  // offline validation of a damaged file ends with the summary as an error
    }
    EXPECT_TRUE(damaged);
}

// Offices name their folders in Japanese; ① is an NEC and 髙 an IBM
// extension of code page 932. A program that never chose a locale (this test
// is one) must still open, create and validate such a file, and a failure
// must name it legibly.
TEST(Service, AFileBelowJapaneseFolderNamesOpensAndValidates) {
    test::TempDir dir;
    const std::string folder = dir.File("山田会計/①髙橋");
    std::filesystem::create_directories(folder);
    {
        Database made;
        made.SetDatabaseName(folder + "/new.fdb");
        made.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
        ASSERT_NO_THROW(made.CreateDatabase(16384, "SJIS_0208"));
    }
    EXPECT_TRUE(std::filesystem::exists(folder + "/new.fdb"));
    const std::string file = folder + "/lmacc.fdb";
    test::MakeDatabase(file, "company.sql");

    std::vector<std::string> servers = {""};
    if (const char* s = std::getenv("KORVEL_TEST_SERVER"); s && *s) servers.push_back(s);
    for (const std::string& server : servers) {
        SCOPED_TRACE(server.empty() ? "embedded" : server);
        const std::string prefix = server.empty() ? "" : server + ":";
        {
            Database db;
            db.SetDatabaseName(prefix + file);
            db.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
            ASSERT_NO_THROW(db.Connect());
        }
        Database missing;
        missing.SetDatabaseName(prefix + folder + "/無い.fdb");
        missing.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
        try {
            missing.Connect();
            ADD_FAILURE() << "a file that is not there";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("/山田会計/①髙橋/無い.fdb"), std::string::npos) << e.what();
        }
        ServiceManager svc({server, test::TestUser(), test::TestPassword()});
        std::vector<std::string> lines;
        ASSERT_NO_THROW(lines = svc.Validate(file));
        EXPECT_TRUE(lines.empty()) << lines.front();
    }
}

TEST(Service, ReplyLengthsAreCheckedAgainstTheReply) {
    std::vector<std::string> lines;
    auto collect = [&](const std::string& line) { lines.push_back(line); };
    const unsigned char good[] = {isc_info_svc_line, 3, 0, 'a', 'b', 'c', isc_info_svc_line, 0, 0, isc_info_end};
    EXPECT_TRUE(ReadServiceLines(good, sizeof good, collect));
    EXPECT_EQ(lines, std::vector<std::string>{"abc"});
    const unsigned char last[] = {isc_info_svc_line, 0, 0, isc_info_end};
    EXPECT_FALSE(ReadServiceLines(last, sizeof last, collect)) << "an empty line is the end";
    // A length beyond the reply (a damaged or hostile server's) is refused,
    // not read past the buffer.
    const unsigned char overlong[] = {isc_info_svc_line, 0xFF, 0x7F, 'a', 'b'};
    EXPECT_THROW(ReadServiceLines(overlong, sizeof overlong, collect), DataAccessError);
    const unsigned char cut[] = {isc_info_svc_line, 5};
    EXPECT_THROW(ReadServiceLines(cut, sizeof cut, collect), DataAccessError);
    EXPECT_EQ(lines.size(), 1u);
}
