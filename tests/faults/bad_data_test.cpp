// Bad data in a company database, as years of other programs and hands
// leave it: the export either writes a file that parses back with the values
// (names cut, forbidden characters blanked) or stops with a message and
// writes nothing. It never crashes.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "database/firebird/database.h"
#include "database/firebird/query.h"
#include "database/firebird/transaction.h"
#include "platform/cp932.h"
#include "tests/faults/fault_support.h"

namespace fs = std::filesystem;
using namespace korvel;
using namespace korvel::faults;

namespace {

// "UPDATE TABLE SET every nullable column but the key = NULL".
std::string NullEveryNullableColumn(const std::string& db, const std::string& table) {
    // Opens the database with the test user and the SJIS_0208 character set, and reads in column
    // order the names whose RDB$NULL_FLAG is null, so only nullable columns are listed.
    fb::Database d;
    d.SetDatabaseName(db);
    d.SetParams({test::TestUser(), test::TestPassword(), "SJIS_0208", 3});
    d.Connect();
    fb::Transaction tx(d, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(d, tx);
    q.SetSql("SELECT TRIM(RDB$FIELD_NAME) AS NAME FROM RDB$RELATION_FIELDS "
             "WHERE RDB$RELATION_NAME = :T AND RDB$NULL_FLAG IS NULL ORDER BY RDB$FIELD_POSITION");
    q.ParamByName("T").AsString(table);
    q.Open();
    std::string sql;
    // Builds "A = NULL, B = NULL" by adding the separator before every name except the first.
    for (; !q.Eof(); q.Next()) sql += (sql.empty() ? "" : ", ") + q.FieldByName("NAME").AsString() + " = NULL";
    q.Close();
    tx.Commit();
    return "UPDATE " + table + " SET " + sql + ";";
}

// Every text of the file after the parser and the importer's second unescape.
std::vector<std::string> TextsOf(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    // The file is read as CP932 with XML_PARSE_IGNORE_ENC so the Shift_JIS declaration is not
    // used, and XML_PARSE_HUGE lifts the size limits on large files.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "x.xml", "CP932",
                      XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE),
        xmlFreeDoc);
    // A parse failure returns one sentinel text, so the caller's checks fail and show it.
    if (!doc) return {"<not well-formed>"};
    std::vector<std::string> texts;
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
        for (; n; n = n->next) {
            if (n->type == XML_TEXT_NODE) {
                std::string t = reinterpret_cast<const char*>(n->content);
                // &amp; is replaced last, so an entity the file escaped twice is not decoded by
                // the earlier patterns in the same pass.
                for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
                         {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
                    for (std::size_t at; (at = t.find(entity)) != std::string::npos;) t.replace(at, entity.size(), c);
                texts.push_back(t);
            }
            // Recursing into each sibling's children collects every text node in document order.
            walk(n->children);
        }
    };
    walk(xmlDocGetRootElement(doc.get()));
    return texts;
}

bool AnyStartsWith(const std::vector<std::string>& texts, const std::string& prefix) {
    for (const auto& t : texts)
        if (t.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(BadData, TheExportWritesWhatParsesBackOrStopsWithAMessage) {
    Office office(40);
    // The untouched copy lets each case start again from the same database.
    const std::string pristine = office.dir.File("pristine.fdb");
    fs::copy_file(office.company, pristine);
    test::FirebirdRoot();
    struct Case {
        const char* what;
        std::string sql;
        std::string expectedText;  // a text of the file starting so, when the export writes one
    };
    const std::string markup = "&<>\"'";
    std::string widest;
    // Forty double-byte kanji fill the name column; the export must still write a text that starts
    // with eight of them.
    for (int i = 0; i < 40; ++i) widest += "漢";
    const Case cases[] = {
        {"NULL in every nullable column of the register", NullEveryNullableColumn(office.company, "KS_SISAN"), ""},
        {"NULL in every nullable column of the company", NullEveryNullableColumn(office.company, "ACCDEF1"), ""},
        {"names at their column width",
         "UPDATE KS_SISAN SET MEISYOU = '" + widest + "' WHERE REC = 1; UPDATE ACCDEF1 SET SHOUGOU = '" +
             std::string(120, 'A') + "';",
         "漢漢漢漢漢漢漢漢"},
        {"markup and control characters in every text",
         "UPDATE KS_SISAN SET MEISYOU = '&<>\"''' || ASCII_CHAR(1) || ASCII_CHAR(9) || ASCII_CHAR(10) || "
         "ASCII_CHAR(13) || ASCII_CHAR(27) || 'x';"
         "UPDATE ACCDEF1 SET SHOUGOU = '&<>\"''' || ASCII_CHAR(0) || '社', ENTTEXT = '<![CDATA[' || ASCII_CHAR(11), "
         "SKANA = ']]>&amp;';",
         markup},
        {"dates at the edges of each era and before 1900",
         "UPDATE KS_SISAN SET SYUTODATE = CASE MOD(REC, 8) WHEN 0 THEN '1868-01-25' WHEN 1 THEN '1912-07-29' "
         "WHEN 2 THEN '1912-07-30' WHEN 3 THEN '1926-12-25' WHEN 4 THEN '1989-01-07' WHEN 5 THEN '1989-01-08' "
         "WHEN 6 THEN '2019-04-30' ELSE '1899-12-31' END; UPDATE KS_SISAN SET SYUTODATE = '0001-01-01' WHERE REC = 2;"
         "UPDATE KS_SISAN SET SYUTODATE = '2019-05-01' WHERE REC = 3;",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restoring the database stops one case's updates from carrying into the next.
        fs::copy_file(pristine, office.company, fs::copy_options::overwrite_existing);
        test::RunIsql(office.company, c.sql);
        // The old output is removed so that whether the file exists afterwards shows whether this
        // run wrote it.
        fs::remove(office.out);
        Child run(office.Export(office.company), office.Log());
        const int status = run.Wait();
        const std::string said = office.Said();
        // Status 0 means a file was written, 1 or 2 a stop with a message and no file; any other
        // status, such as a crash, fails the case.
        ASSERT_TRUE(status == 0 || status == 1 || status == 2) << status << "\n" << said;
        if (status != 0) {
            EXPECT_FALSE(fs::exists(office.out));
            EXPECT_FALSE(said.empty());
            continue;
        }
        const std::vector<std::string> texts = TextsOf(office.out);
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts.front(), "<not well-formed>");
        // An empty expectedText only requires a well-formed file with some text.
        if (!c.expectedText.empty()) {
            EXPECT_TRUE(AnyStartsWith(texts, c.expectedText)) << FromCp932(ReadWholeFile(office.out)).substr(0, 2000);
        }
    }
}
