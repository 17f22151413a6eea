// The RAII layer against the real embedded engine.
#include <gtest/gtest.h>

#include "database/firebird/database.h"
#include "database/firebird/fb_error.h"
#include "database/firebird/query.h"
#include "database/firebird/transaction.h"
#include "platform/cp932.h"
#include "tests/support/test_env.h"

using namespace korvel;
using namespace korvel::fb;

namespace {

// Each instance makes a fresh database from company.sql in a folder of its own and connects to it.
// db is declared after dir, so it is destroyed first, before the folder that holds its file goes.
struct Connected {
    test::TempDir dir;
    Database db;
    Connected() {
        std::string path = dir.File("c.fdb");
        test::MakeDatabase(path, "company.sql");
        db.SetDatabaseName(path);
        db.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
        db.Connect();
    }
};

}  // namespace

TEST(FirebirdLayer, NamedParametersRoundTripEveryKindOfValue) {
    Connected c;
    Transaction tx(c.db, TxKind::ReadCommitted);
    tx.StartTransaction();
    Query q(c.db, tx);
    // KISOKIN is not in the insert list and TAIYOUYY is inserted as a literal NULL, so both show
    // below how missing values read back.
    q.SetSql("INSERT INTO KS_SISAN (REC, KCODE, MEISYOU, SYUTODATE, SYUTOKIN, SYOURITU, TAIYOUYY) "
             "VALUES (:REC, :KCODE, :NAME, :DATE, :COST, :RATE, NULL)");
    q.ParamByName("REC").AsInteger(1);
    q.ParamByName("KCODE").AsInteger(100);
    q.ParamByName("NAME").AsString("髙橋①㈱～－機械");
    q.ParamByName("DATE").AsDateTime(EncodeDate(2019, 5, 1));
    q.ParamByName("COST").AsMoney(Yen(1234567) + 5678);
    q.ParamByName("RATE").AsDouble(0.125);
    q.ExecSQL();
    tx.Commit();

    tx.StartTransaction();
    q.SetSql("SELECT * FROM KS_SISAN WHERE REC = :REC");
    // The lowercase name still reaches :REC: parsed parameter names are upper-cased, as B_1 shows
    // in the next test. The same Query is reused with new SQL after the commit.
    q.ParamByName("rec").AsInteger(1);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("MEISYOU").AsString(), "髙橋①㈱～－機械");
    EXPECT_EQ(q.FieldByName("MEISYOU").AsBytes(), ToCp932("髙橋①㈱～－機械"));
    EXPECT_EQ(q.FieldByName("SYUTODATE").AsDateTime(), EncodeDate(2019, 5, 1));
    EXPECT_EQ(q.FieldByName("SYUTOKIN").AsMoney(), Yen(1234567) + 5678);
    EXPECT_DOUBLE_EQ(q.FieldByName("SYOURITU").AsDouble(), 0.125);
    // NULL reads as 0 or empty text
    EXPECT_TRUE(q.FieldByName("TAIYOUYY").IsNull());
    EXPECT_EQ(q.FieldByName("TAIYOUYY").AsInteger(), 0);
    // KISOKIN was never given a value; the test expects 0 from AsMoney and empty text from
    // AsString.
    EXPECT_EQ(q.FieldByName("KISOKIN").AsMoney(), 0);
    EXPECT_EQ(q.FieldByName("KISOKIN").AsString(), "");
    EXPECT_TRUE(q.HasField("TEIRITU250"));
    EXPECT_FALSE(q.HasField("NO_SUCH_COLUMN"));
    // HasField answers false for an unknown column, while FieldByName throws.
    EXPECT_THROW(q.FieldByName("NO_SUCH_COLUMN"), DataAccessError);
    q.Next();
    EXPECT_TRUE(q.Eof());
    tx.Commit();
}

TEST(FirebirdLayer, ParameterNamesInsideLiteralsAndCommentsAreNotParameters) {
    std::vector<std::string> names;
    // Worked case: ':X' and "A:B" are inside quotes, :C is inside a block comment, and :D is in a
    // line comment that runs to the newline. Only :A and :b_1 become ?, and their names come back
    // in order and upper-cased.
    std::string sql = ParseNamedParams("SELECT ':X', \"A:B\" FROM T /* :C */ -- :D\nWHERE A=:A AND B=:b_1", names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B_1"}));
    EXPECT_EQ(sql, "SELECT ':X', \"A:B\" FROM T /* :C */ -- :D\nWHERE A=? AND B=?");
}

TEST(FirebirdLayer, EngineErrorsCarryCodeAndMessage) {
    Connected c;
    Transaction tx(c.db, TxKind::ReadCommitted);
    tx.StartTransaction();
    Query q(c.db, tx);
    q.SetSql("SELECT * FROM NO_SUCH_TABLE");
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        // The missing table is reported with the engine's DSQL error code and SQL code -204, and
        // the message names the table.
        EXPECT_EQ(e.EngineCode(), code::kDsqlError);
        EXPECT_EQ(e.SqlCode(), -204);
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos);
    }
    // A second Database that is never connected, pointed at a file that does not exist. Connecting
    // to it fails with the engine's I/O error code.
    Database missing;
    missing.SetDatabaseName(c.dir.File("missing.fdb"));
    missing.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
    try {
        missing.Connect();
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.EngineCode(), code::kIoError);
    }
}

TEST(FirebirdLayer, TransactionRuleAndDisconnectCloseEverything) {
    Connected c;
    Transaction tx(c.db, TxKind::ReadCommitted);
    {
        // The outer OwnTransaction starts tx because it is not yet active. Leaving this scope
        // without committing it rolls tx back.
        OwnTransaction own(tx);
        EXPECT_TRUE(own.Started());
        OwnTransaction inner(tx);  // already active: neither starts nor ends it
        EXPECT_FALSE(inner.Started());
        inner.Commit();
        EXPECT_TRUE(tx.InTransaction());
    }
    EXPECT_FALSE(tx.InTransaction()) << "an uncommitted own transaction rolls back";

    tx.StartTransaction();
    Query q(c.db, tx);
    q.SetSql("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS");
    q.Open();
    EXPECT_TRUE(q.Active());
    c.db.Disconnect();  // rolls the transaction back and closes the cursor
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(tx.InTransaction());
    c.db.Connect();
    tx.StartTransaction();
    q.Open();  // the statement is prepared again on the new connection
    EXPECT_FALSE(q.Eof());
    tx.Commit();
}

TEST(FirebirdLayer, TextLongerThanItsLengthFieldIsRefusedNeverCut) {
    Connected c;
    Transaction tx(c.db, TxKind::ReadCommitted);
    tx.StartTransaction();
    Query q(c.db, tx);
    q.SetSql("INSERT INTO KS_SISAN (REC, MEISYOU) VALUES (:REC, :NAME)");
    // The length travels in 16 bits: 65,541 bytes were cut to their last 5.
    // Whatever the length, the engine's truncation error and nothing stored
    // (the column holds 80 bytes).
    for (const std::string& text : {std::string(65536, 'B') + "short", std::string(65535, 'B'), std::string(81, 'B')}) {
        // There are three texts: 65,541 bytes (past what 16 bits hold), 65,535 bytes (the most 16
        // bits hold) and 81 bytes (one past the column). Each must be refused with a truncation
        // error.
        q.ParamByName("REC").AsInteger(1);
        q.ParamByName("NAME").AsString(text);
        try {
            q.ExecSQL();
            ADD_FAILURE() << text.size() << " bytes stored";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("string right truncation"), std::string::npos) << e.what();
            // Only the oversize text checks the reported length. 65541 there shows the full length
            // reached the engine rather than the wrapped 5.
            if (text.size() > 65535) {
                EXPECT_NE(std::string(e.what()).find("expected length 80, actual 65541"), std::string::npos) << e.what();
            }
        }
    }
    // REC still holds 1 from the loop. Forty bytes fit the 80-byte column, so this insert
    // succeeds.
    q.ParamByName("NAME").AsString(std::string(40, 'B'));
    q.ExecSQL();
    q.SetSql("SELECT MEISYOU FROM KS_SISAN");
    q.Open();
    EXPECT_EQ(q.FieldByName("MEISYOU").AsString(), std::string(40, 'B'));
    q.Next();
    // A single row proves none of the refused inserts stored anything.
    EXPECT_TRUE(q.Eof()) << "the refused values left nothing";
    q.Close();
    tx.Commit();
}

TEST(FirebirdLayer, ConnectionStringsNameTheServerOrAFileHere) {
    struct Case {
        const char* name;
        bool remote;
        const char* host;
        const char* path;
    } cases[] = {
        {"127.0.0.1/3051:/srv/data/lmacc.fdb", true, "127.0.0.1/3051", "/srv/data/lmacc.fdb"},
        {"dataserver:/srv/data/lmacc.fdb", true, "dataserver", "/srv/data/lmacc.fdb"},
        {"/srv/da:ta/lmacc.fdb", false, "", ""},
        {"data/x:y.fdb", false, "", ""},
        {"host/:x.fdb", false, "", ""},
        {":/x.fdb", false, "", ""},
        {"host:", false, "", ""},
        {"lmacc.fdb", false, "", ""},
    };
    // Every remote case has a non-empty host before the first colon and a path starting with '/'
    // after it. Each local case lacks one of these. Host and path are checked only for the remote
    // cases.
    for (const auto& c : cases) {
        std::string host, path;
        EXPECT_EQ(SplitConnectionString(c.name, host, path), c.remote) << c.name;
        if (c.remote) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(path, c.path);
        }
    }
}
