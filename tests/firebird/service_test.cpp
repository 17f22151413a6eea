// Validation through the service manager, on a sound file and on a copy
// whose data page was overwritten.
#include <gtest/gtest.h>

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
