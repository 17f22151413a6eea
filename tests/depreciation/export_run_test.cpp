// The depreciation export run on real company databases: the intermediate
// file read back with an XML parser, the notices and failures of the run,
// and the company transaction left as it was found.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/app_info.h"
#include "common/environment.h"
#include "common/messages.h"
#include "database/data_module.h"
#include "depreciation/hojinzei_genka_data_make.h"
#include "depreciation/line_tables.h"
#include "depreciation/schedule_preview.h"
#include "export/creation_run.h"
#include "platform/cp932.h"
#include "platform/machine_root.h"
#include "tests/support/test_env.h"
#include "tools/companydata/company_builder.h"

using namespace korvel;
using companydata::AssetSpec;
using companydata::CompanyInfo;
namespace fs = std::filesystem;

namespace {

// Builds a date for the company and asset fixtures from year, month and day, using `EncodeDate`.
TDateTime Date(int y, int m, int d) { return EncodeDate(y, m, d); }
// Builds the padding that follows names in expected texts. Each kanji or full-width kana is two
// CP932 bytes, so 建物 (4 bytes) plus Blanks(12) fills 16 bytes, and リース資産 (10 bytes) plus Blanks(6)
// does the same.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Reads the whole file in binary mode, so CP932 bytes and any CR or LF arrive untranslated. A file
// that cannot be opened yields an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates the file and writes the bytes as given. The failure cases use this to plant a known
// file that a failed run must leave untouched.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An element of the written file as a reader of it sees it.
struct Element {
    // The element name as libxml2 reports it; form, line and item names are compared against this.
    std::string name;
    // Attributes in document order. They are kept as a vector so that comparisons such as the one
    // with {"line", "1"} also check order and count.
    std::vector<std::pair<std::string, std::string>> attributes;
    // Text and CDATA children concatenated in order, so any whitespace written between child
    // elements ends up here too.
    std::string text;  // character data directly inside the element
    // Only element children are kept; comments and processing instructions are dropped.
    std::vector<Element> children;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the libxml2 tree into plain `Element` values recursively, so the result stays usable
// after the document is freed at the end of `ReadBack`.
Element Convert(xmlNodePtr node) {
    Element e{reinterpret_cast<const char*>(node->name), {}, {}, {}};
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        // With inLine set to 1, the value comes back with entity references resolved. It is
        // allocated by libxml2 and must be released with `xmlFree`, hence the `unique_ptr`. A null
        // value becomes an empty string.
        std::unique_ptr<xmlChar, decltype(xmlFree)> v(xmlNodeListGetString(node->doc, a->children, 1), xmlFree);
        e.attributes.emplace_back(reinterpret_cast<const char*>(a->name), v ? reinterpret_cast<char*>(v.get()) : "");
    }
    for (xmlNodePtr c = node->children; c; c = c->next) {
        // Only element, text and CDATA nodes are taken. Entity-reference and other node kinds add
        // nothing to `text`.
        if (c->type == XML_ELEMENT_NODE)
            e.children.push_back(Convert(c));
        else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            e.text += reinterpret_cast<const char*>(c->content);
    }
    return e;
}

// Parses the file. Its CP932 bytes are turned into UTF-8 first (the
// parser's own Shift_JIS lacks the CP932 extensions such as ① and ㈱).
Element ReadBack(const std::string& path) {
    // Decodes the CP932 bytes with the program's own converter. The encoding named in the
    // declaration is then changed to match.
    std::string utf8 = FromCp932(ReadBytes(path));
    const std::string declared = "encoding=\"Shift_JIS\"";
    // The declaration only counts if it lies before the first "?>", that is, inside the XML
    // declaration and not in the data. Otherwise the read throws.
    std::size_t at = utf8.find(declared);
    if (at == std::string::npos || at > utf8.find("?>")) throw std::runtime_error("no Shift_JIS declaration");
    // Without this, libxml2 would decode the already-UTF-8 text as Shift_JIS and misread it.
    utf8.replace(at, declared.size(), "encoding=\"UTF-8\"");
    // `XML_PARSE_NONET` keeps the parser from fetching anything over the network.
    // "intermediate.xml" only serves as the document's URL in parser messages.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "intermediate.xml", nullptr, XML_PARSE_NONET),
        xmlFreeDoc);
    // A null document means the bytes were not well-formed. The exception fails the test that
    // called `ReadBack`.
    if (!doc) throw std::runtime_error("not well-formed: " + path);
    // The conversion must happen here, before `doc` frees the tree at the end of the scope.
    return Convert(xmlDocGetRootElement(doc.get()));
}

// Returns (name, text) for each direct child in order, ignoring deeper levels. This suits the flat
// SYSTEM and BASIC sections and the form summaries.
Pairs LeafTexts(const Element& e) {
    Pairs out;
    for (const auto& c : e.children) out.emplace_back(c.name, c.text);
    return out;
}

// Child element names in document order; tests compare these as whole vectors, so order and count
// both matter.
std::vector<std::string> Names(const Element& e) {
    std::vector<std::string> out;
    for (const auto& c : e.children) out.push_back(c.name);
    return out;
}

// Elements with children hold no character data: nothing was indented.
void ExpectNoTextBetweenElements(const Element& e) {
    // Leaves may carry text; only elements with children are checked, and the check recurses. A
    // newline or indent written between any two tags fails here.
    if (e.children.empty()) return;
    EXPECT_EQ(e.text, "") << e.name;
    for (const auto& c : e.children) ExpectNoTextBetweenElements(c);
}

// What one form element must hold: its lines (item texts by suffix, every
// other item empty) and the summary that follows them.
struct ExpectedForm {
    // The form element's expected name, such as HJK160119; `ExpectData` requires the forms in
    // exactly this order.
    std::string id;
    // The line table gives the name of each line element and the full item list in its order.
    const LineTable* table;
    // One map per line, from item suffix to expected text. Suffixes not in the map must come out
    // empty.
    std::vector<std::map<std::string, std::string>> lines;
    // Name of the element after the lines, or empty when the form has none. An empty name also
    // drops the extra child from the count checked below.
    std::string summary;
    // Expected (name, text) pairs of the summary's children, in order.
    Pairs summaryItems;
};

void ExpectData(const Element& data, const std::vector<ExpectedForm>& forms) {
    std::vector<std::string> ids;
    for (const auto& f : forms) ids.push_back(f.id);
    // `ASSERT` returns from this function on mismatch, so the indexing into `data.children` below
    // never runs past the forms actually present.
    ASSERT_EQ(Names(data), ids);
    for (std::size_t fi = 0; fi < forms.size(); ++fi) {
        const ExpectedForm& f = forms[fi];
        const Element& form = data.children[fi];
        SCOPED_TRACE(f.id);
        EXPECT_TRUE(form.attributes.empty());
        // The count must be the lines plus one when a summary exists, e.g. 2 + 1 = 3 for the lease
        // form with LEASE_OTHER.
        ASSERT_EQ(form.children.size(), f.lines.size() + (f.summary.empty() ? 0 : 1));
        for (std::size_t n = 0; n < f.lines.size(); ++n) {
            const Element& line = form.children[n];
            SCOPED_TRACE("line " + std::to_string(n + 1));
            EXPECT_EQ(line.name, f.table->name);
            // Each line carries exactly one attribute, its 1-based number. The preview test relies
            // on this to tell lines from the summary.
            EXPECT_EQ(line.attributes, (Pairs{{"line", std::to_string(n + 1)}}));
            // Every item of the table must be written, empty ones included, in the table's order.
            ASSERT_EQ(Names(line), f.table->items);
            // Guards the expectations themselves: a mistyped suffix that matches no item would
            // otherwise go unchecked silently.
            for (const auto& [suffix, text] : f.lines[n]) EXPECT_EQ(f.table->bySuffix.count(suffix), 1u) << suffix;
            for (std::size_t i = 0; i < line.children.size(); ++i) {
                // The suffix is the item name minus the line table's name. An item named after the
                // table and ending in _0300 yields "_0300".
                auto it = f.lines[n].find(line.children[i].name.substr(f.table->name.size()));
                EXPECT_EQ(line.children[i].text, it == f.lines[n].end() ? "" : it->second) << line.children[i].name;
            }
        }
        if (!f.summary.empty()) {
            // The summary is taken to be the last child, after all the lines.
            const Element& summary = form.children.back();
            EXPECT_EQ(summary.name, f.summary);
            EXPECT_TRUE(summary.attributes.empty());
            EXPECT_EQ(LeafTexts(summary), f.summaryItems);
        }
    }
}

// Builds an asset whose kanri equals rec, so by default the lines follow rec order; tests reorder
// by changing kanri. Depreciation and ordinary get the same amount.
AssetSpec Asset(int rec, int kcode, int method, const std::string& name, TDateTime acquired, int life, long long cost,
                long long base, long long bookEnd, long long depreciation, double rate) {
    AssetSpec a;
    a.rec = a.kanri = rec;
    a.kcode = kcode;
    a.gshouhou = method;
    a.name = name;
    a.acquired = acquired;
    a.usefulLife = life;
    a.cost = Yen(cost);
    a.base = Yen(base);
    a.bookValueEnd = Yen(bookEnd);
    a.depreciation = a.ordinary = Yen(depreciation);
    a.rate = rate;
    return a;
}

// A fiscal year from 2025-04-01 whose entries start in October, so the
// period months (KAISI to KIMATU) are 6.
CompanyInfo Company(const std::string& name) {
    // KISHU and KIMATU bound the fiscal year written as JIGYOUNENDOFROM and JIGYOUNENDOTO,
    // 20250401 and 20260331.
    CompanyInfo c;
    c.dataName = "減価償却テスト";
    c.companyName = name;
    c.kishu = Date(2025, 4, 1);
    c.kimatu = Date(2026, 3, 31);
    c.kaisi = Date(2025, 10, 1);
    return c;
}

// Every filled company gets exactly these accounts. Account 9999, used by some assets below, is
// deliberately absent.
const std::pair<int, const char*> kAccounts[] = {
    {1510, "建物"},         {1530, "機械装置"}, {1620, "一括償却資産"},
    {1630, "リース資産"},   {1640, "長期前払費用"}, {8500, "消耗品費"},
};

// One open company data set and its export job, as the data page leaves
// them for the creation run.
struct Session {
    // `dm` is declared before `job`, so it is constructed first and `job` can take it. Swapping
    // the declarations would hand `job` an unconstructed `dm`. The job's company fields are copied
    // from what `fnGetAccInfo` loaded.
    Session(IMessenger& m, const std::string& db, const std::string& out) : dm(m), job(dm, 0, out) {
        if (!dm.ConnectCompanyFile(db) || !dm.fnGetAccInfo()) throw std::runtime_error("cannot open " + db);
        job.KomonsakiName = dm.Company.companyName;
        job.Nendo = dm.Company.nendo;
        job.JigyouNendoFrom = dm.Company.kishu;
        job.JigyouNendoTo = dm.Company.kimatu;
        job.ExportFile = out;
    }
    TDM dm;
    THojinZeiGenkaDataExport job;
};

class ExportRun : public ::testing::Test {
protected:
    // The fixture is created anew for each test, so each gets its own temporary folder, machine
    // root, log folder and a fresh database from company.sql.
    void SetUp() override {
        fs::create_directories(dir.File("root"));
        fs::create_directories(dir.File("log"));
        SetMachineRoot(dir.File("root"));
        ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
        Env().logFolder = dir.File("log");
        Env().dbUser = test::TestUser();
        Env().dbPassword = test::TestPassword();
        test::MakeDatabase(dbFile, "company.sql");
    }

    // Writes the fixture data over a separate connection and disconnects before any run opens its
    // own.
    void Fill(const CompanyInfo& c, const std::vector<AssetSpec>& assets) {
        fb::Database db;
        companydata::ConnectCompany(db, dbFile, test::TestUser(), test::TestPassword());
        companydata::InsertCompany(db, c);
        for (const auto& [code, name] : kAccounts) companydata::InsertAccount(db, code, name);
        // An empty register is passed as no call at all; the empty-register case relies on this.
        if (!assets.empty()) companydata::InsertAssets(db, assets);
        db.Disconnect();
    }

    // The creation run as the wizard's Finish starts it.
    int Create() {
        // Each call opens a new session, and it is closed again when `Create` returns. Calling it
        // twice therefore reads the database twice.
        Session s(messenger, dbFile, outFile);
        return CreateIntermediateFile(s.job, messenger);
    }

    // Pairs of message type and text, so a whole message list can be compared in one `EXPECT`.
    std::vector<std::pair<MsgType, std::string>> Shown() const {
        std::vector<std::pair<MsgType, std::string>> out;
        for (const auto& e : messenger.shown) out.emplace_back(e.type, e.text);
        return out;
    }

    // `dir` must stay declared before `dbFile` and `outFile`, since their initialisers call it.
    test::TempDir dir;
    std::string dbFile = dir.File("company.fdb");
    std::string outFile = dir.File("out.xml");
    // Shared by every run within one test. The looping tests clear it per case.
    RecordingMessenger messenger;
};

// A lease asset that reads cleanly.
AssetSpec GoodLease(int rec) {
    // Residual guarantee 500000 on cost 7000000 is expected to give _1800 500000 and _1900 6500000
    // in the lease form.
    AssetSpec a = Asset(rec, 1630, 6, "産業用ロボット", Date(2024, 10, 1), 7, 7000000, 7000000, 6000000, 1000000, 0);
    a.residualGuarantee = Yen(500000);
    return a;
}

}  // namespace

// One register touching all six forms, plus assets that must be left out: rec 7 before the year,
// and rec 12 whose account is missing.
TEST_F(ExportRun, WholeFileOfAMixedRegister) {
    std::vector<AssetSpec> a;
    a.push_back(Asset(1, 1510, 1, "新倉庫①号棟", Date(2019, 5, 1), 31, 18000000, 18000000, 15096000, 594000, 0.033));
    a.push_back(Asset(2, 1510, 1, "髙橋ビル①～－", Date(1995, 6, 15), 38, 30000000, 30000000, 1400000, 100000, 0.027));
    a[1].kanri = 0;  // listed before rec 1
    a.push_back(Asset(3, 1530, 2, "プレス機", Date(2010, 7, 1), 10, 1000000, 150000, 112500, 37500, 0.250));
    a[2].teiritu250 = 1;
    a[2].teiritu200 = 0;
    a[2].revisedCost = Yen(150000);
    a.push_back(Asset(4, 1640, 3, "加入金", Date(2022, 4, 1), 5, 600000, 600000, 360000, 120000, 0));
    a.push_back(Asset(5, 1620, 4, "パソコン", Date(2025, 5, 10), 3, 100000, 100000, 66667, 33333, 0));
    a.push_back(Asset(6, 1620, 4, "複合機", Date(2025, 9, 1), 3, 200000, 200000, 133334, 66666, 0));
    a.push_back(Asset(7, 8500, 5, "事務机", Date(2025, 3, 31), 0, 60000, 0, 0, 0, 0));  // before the year
    a.push_back(Asset(8, 8500, 5, "タブレット", Date(2026, 3, 31), 0, 98000, 0, 0, 0, 0));  // on KIMATU
    a.push_back(Asset(9, 8500, 5, "書棚", Date(2025, 4, 1), 0, 150000, 0, 0, 0, 0));        // on KISHU
    a.push_back(GoodLease(10));
    a.push_back(Asset(11, 1630, 6, "フォークリフト", Date(2023, 1, 15), 5, 3000000, 3000000, 2400000, 600000, 0));
    a.push_back(Asset(12, 9999, 1, "科目なし資産", Date(2020, 4, 1), 10, 500000, 500000, 400000, 50000, 0.1));
    // Rec 12 appears in no form of the expectation below, although kanri -1 would sort it first.
    a[11].kanri = -1;  // would come first, but its account does not exist
    // The name holds &, ', < and > to exercise escaping.
    Fill(Company("㈱髙橋&Co's <東京>"), a);

    // `ASSERT`, because everything after it reads the file.
    ASSERT_EQ(Create(), kRunCreated);
    // A successful run shows no message at all, not even a notice.
    EXPECT_TRUE(messenger.shown.empty());
    Element report = ReadBack(outFile);

    EXPECT_EQ(report.name, "REPORT");
    EXPECT_TRUE(report.attributes.empty());
    ASSERT_EQ(Names(report), (std::vector<std::string>{"SYSTEM", "BASIC", "DATA"}));
    ExpectNoTextBetweenElements(report);
    // Fixed values of the SYSTEM section, compared including their order and the two empty items.
    EXPECT_EQ(LeafTexts(report.children[0]), (Pairs{{"GYOUMUPREFIX", "HJ19"},
                                                    {"VERSION", "1"},
                                                    {"FUNCTIONID", "1"},
                                                    {"CONNECTEDPROGRAMVER", "8.0.0"},
                                                    {"PROGRAMNAME", ""},
                                                    {"PROGRAMVER", ""}}));
    // Escaped once by the writer and once more as character data.
    EXPECT_EQ(LeafTexts(report.children[1]), (Pairs{{"KOMONSAKINAME", "㈱髙橋&amp;Co&apos;s &lt;東京&gt;"},
                                                    {"JIGYOUNENDOFROM", "20250401"},
                                                    {"JIGYOUNENDOTO", "20260331"}}));

    // Dates are written as era, two-digit year, month and day: 1995-06-15 as 平成 07 06 15,
    // 2019-05-01 as 令和 01 05 01. _0550 carries the period's 6 months. In the lump-sum summary,
    // 0200 is 100000 + 200000 = 300000.
    ExpectData(report.children[2],
               {
                   {"HJK160119", &TeigakuTable(),
                    {{{"_ZOKUSEI", "2"}, {"_0100", "建物" + Blanks(12)}, {"_0300", "髙橋ビル①～－" + Blanks(2)},
                      {"_0410", "平成"}, {"_0420", "07"}, {"_0430", "06"}, {"_0440", "15"}, {"_0510", "平成"},
                      {"_0520", "07"}, {"_0530", "06"}, {"_0540", "12"}, {"_0550", "6"}, {"_0600", "38"},
                      {"_0700", "30000000"}, {"_0900", "30000000"}, {"_1000", "1400000"}, {"_1300", "1400000"},
                      {"_1400", "100000"}, {"_1600", "1500000"}, {"_1700", "3000000"}, {"_1800", "1500000"},
                      {"_2400", "100000"}, {"_3000", "100000"}, {"_3400", "100000"}, {"_3500", "100000"}},
                     {{"_ZOKUSEI", "2"}, {"_0100", "建物" + Blanks(12)}, {"_0300", "新倉庫①号棟" + Blanks(4)},
                      {"_0410", "令和"}, {"_0420", "01"}, {"_0430", "05"}, {"_0440", "01"}, {"_0510", "令和"},
                      {"_0520", "01"}, {"_0530", "05"}, {"_0540", "12"}, {"_0550", "6"}, {"_0600", "31"},
                      {"_0700", "18000000"}, {"_0900", "18000000"}, {"_1000", "15096000"}, {"_1300", "15096000"},
                      {"_1400", "594000"}, {"_1600", "15690000"}, {"_2500", "18000000"}, {"_2600", "0.033"},
                      {"_2700", "594000"}, {"_2900", "594000"}, {"_3000", "594000"}, {"_3400", "594000"},
                      {"_3500", "594000"}}},
                    "",
                    {}},
                   {"HJK160219", &TeirituTable(),
                    {{{"_ZOKUSEI", "2"}, {"_0100", "機械装置" + Blanks(8)}, {"_0300", "プレス機" + Blanks(8)},
                      {"_0410", "平成"}, {"_0420", "22"}, {"_0430", "07"}, {"_0440", "01"}, {"_0450", "1"},
                      {"_0510", "平成"}, {"_0520", "22"}, {"_0530", "07"}, {"_0540", "12"}, {"_0550", "6"},
                      {"_0600", "10"}, {"_0700", "1000000"}, {"_0900", "1000000"}, {"_1000", "112500"},
                      {"_1300", "112500"}, {"_1400", "37500"}, {"_1600", "150000"}, {"_1800", "150000"},
                      {"_2500", "0.250"}, {"_2600", "37500"}, {"_2700", "0.04448"}, {"_2800", "44480"},
                      {"_2900", "150000"}, {"_3000", "0.334"}, {"_3100", "37500"}, {"_3300", "37500"},
                      {"_3400", "37500"}, {"_3800", "37500"}, {"_3900", "37500"}}},
                    "",
                    {}},
                   {"HJK160419", &LeaseTable(),
                    {{{"_ZOKUSEI", "1"}, {"_0100", "リース資産" + Blanks(6)}, {"_0300", "産業用ロボット" + Blanks(2)},
                      {"_0410", "令和"}, {"_0420", "06"}, {"_0430", "10"}, {"_0440", "01"}, {"_0510", "令和"},
                      {"_0520", "06"}, {"_0530", "10"}, {"_1700", "7000000"}, {"_1800", "500000"},
                      {"_1900", "6500000"}, {"_2420", "7"}, {"_2500", "12"}, {"_2600", "1000000"}},
                     {{"_ZOKUSEI", "1"}, {"_0100", "リース資産" + Blanks(6)}, {"_0300", "フォークリフト" + Blanks(2)},
                      {"_0410", "令和"}, {"_0420", "05"}, {"_0430", "01"}, {"_0440", "15"}, {"_0510", "令和"},
                      {"_0520", "05"}, {"_0530", "01"}, {"_1700", "3000000"}, {"_1900", "3000000"}, {"_2420", "5"},
                      {"_2500", "12"}, {"_2600", "600000"}}},
                    "LEASE_OTHER",
                    {{"LEASE_BIKOU_UP", ""}, {"LEASE_BIKOU_DW", ""}}},
                   {"HJK160619", &KintouTable(),
                    {{{"_ZOKUSEI", "1"}, {"_0110", "長期前払費用" + Blanks(4)}, {"_0130", "加入金" + Blanks(10)},
                      {"_0210", "令和"}, {"_0220", "04"}, {"_0230", "04"}, {"_0300", "600000"}, {"_0400", "60"},
                      {"_0500", "12"}, {"_0600", "120000"}, {"_0700", "120000"}}},
                    "",
                    {}},
                   {"HJK160719", &ShougakuTable(),
                    {{{"_0110", "消耗品費"}, {"_0310", "タブレット"}, {"_0410", "令和"}, {"_0420", "08"},
                      {"_0430", "03"}, {"_0500", "98000"}, {"_0700", "98000"}},
                     {{"_0110", "消耗品費"}, {"_0310", "書棚"}, {"_0410", "令和"}, {"_0420", "07"}, {"_0430", "04"},
                      {"_0500", "150000"}, {"_0700", "150000"}}},
                    "",
                    {}},
                   {"HJK160819", &IkkatuTable(),
                    {{{"_0200", "100000"}, {"_0300", "12"}, {"_0400", "33333"}, {"_0500", "33333"}},
                     {{"_0200", "200000"}, {"_0300", "12"}, {"_0400", "66666"}, {"_0500", "66666"}}},
                    "IKKATU_TOUKI",
                    {{"IKKATU_TOUKI_0200", "300000"},
                     {"IKKATU_TOUKI_0300", "12"},
                     {"IKKATU_TOUKI_0400", "100000"},
                     {"IKKATU_TOUKI_0500", "100000"},
                     {"IKKATU_TOUKI_0600", ""},
                     {"IKKATU_TOUKI_0700", ""},
                     {"IKKATU_TOUKI_0800", ""},
                     {"IKKATU_TOUKI_0900", ""},
                     {"IKKATU_TOUKI_1000", ""}}},
               });
}

TEST_F(ExportRun, FileIsCp932WithTheDeclarationAndNoLineBreaks) {
    AssetSpec lease = GoodLease(1);
    lease.name = "髙①㈱～－";
    Fill(Company("㈱髙橋&Co"), {lease});
    ASSERT_EQ(Create(), kRunCreated);
    const std::string bytes = ReadBytes(outFile);

    // The declaration must start at byte 0 with exactly this spelling and quoting.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";
    ASSERT_EQ(bytes.compare(0, declaration.size(), declaration), 0) << bytes.substr(0, 80);
    std::string body = bytes.substr(declaration.size());
    // One line break, CRLF or LF, is allowed after the declaration; none may appear anywhere in
    // the body.
    if (body.compare(0, 2, "\r\n") == 0) body.erase(0, 2);
    else if (body.compare(0, 1, "\n") == 0) body.erase(0, 1);
    EXPECT_EQ(body.compare(0, 8, "<REPORT>"), 0);
    EXPECT_EQ(body.find_first_of("\r\n\t"), std::string::npos);
    // 髙 ① ㈱ ～ － as CP932 bytes, then the blanks of the 16-byte name.
    EXPECT_NE(body.find("\xFB\xFC\x87\x40\x87\x8A\x81\x60\x81\x7C      <"), std::string::npos);
    // In the raw bytes the & of the company name appears as &amp;amp;, which a parser reads back
    // as &amp;.
    EXPECT_NE(body.find("<KOMONSAKINAME>\x87\x8A\xFB\xFC\x8B\xB4&amp;amp;Co</KOMONSAKINAME>"), std::string::npos);
    // `at()` throws rather than reading past the end if DATA is missing.
    EXPECT_EQ(ReadBack(outFile).children.at(2).children.size(), 1u) << "the lease form alone";
}

TEST_F(ExportRun, NothingToExportIsANoticeAndWritesNoFile) {
    struct Case {
        const char* what;
        std::vector<AssetSpec> assets;
    } cases[] = {
        {"empty register", {}},
        {"small-amount assets acquired before the year",
         {Asset(1, 8500, 5, "事務机", Date(2025, 3, 31), 0, 60000, 0, 0, 0, 0)}},
        {"assets whose account does not exist",
         {Asset(1, 9999, 1, "科目なし資産", Date(2020, 4, 1), 10, 500000, 500000, 400000, 50000, 0.1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh database and an empty message list. `outFile` is never
        // created, so its absence is checked in every case.
        fs::remove(dbFile);
        test::MakeDatabase(dbFile, "company.sql");
        messenger.shown.clear();
        Fill(Company("株式会社テスト"), c.assets);
        // `kRunStopped` is the outcome for nothing to export, distinct from `kRunFailed`.
        EXPECT_EQ(Create(), kRunStopped);
        EXPECT_EQ(Shown(), (std::vector<std::pair<MsgType, std::string>>{
                               {MsgType::Information, "対象の減価償却資産が登録されていません。\r\r"}}));
        EXPECT_FALSE(fs::exists(outFile));
    }
}

TEST_F(ExportRun, FailedReadShowsTheErrorAndLeavesTheTargetAlone) {
    AssetSpec undated = GoodLease(3);
    // An acquisition date of 0 stands for no date.
    undated.acquired = 0;
    struct Case {
        const char* what;
        std::vector<AssetSpec> assets;
        const char* ddl;
        std::string firstMessage;  // the start of the first message
        const char* mentions;      // and a word it must hold
    } cases[] = {
        // The lease schedule is read after the straight-line one: the lines written before it are lost too.
        {"acquisition date missing in the last schedule read",
         {Asset(1, 1510, 1, "本社", Date(2019, 5, 1), 31, 1000000, 1000000, 900000, 33000, 0.033), GoodLease(2),
          undated},
         nullptr,
         "例外エラー\r取得年月が設定されていません。\r\r",
         ""},
        // A column the program needs is its own data-access fault, not the engine's.
        {"a required column missing", {GoodLease(1)}, "ALTER TABLE KS_SISAN DROP ZANKAHOSYOUGAKU;", "例外エラー\r",
         "ZANKAHOSYOUGAKU"},
        {"the register missing", {}, "DROP TABLE KS_SISAN;", "ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r", "KS_SISAN"},
        // Never a wrong amount: the run stops naming the asset.
        {"an amount beyond money",
         {Asset(1, 1530, 2, "プレス機", Date(2015, 4, 1), 10, 1000000, 500000, 400000, 100000, 1e300)},
         nullptr,
         "例外エラー\r資産「プレス機」（管理番号:1）の金額が扱える範囲を超えているため、計算できません。\r\r",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dbFile);
        test::MakeDatabase(dbFile, "company.sql");
        messenger.shown.clear();
        Fill(Company("株式会社テスト"), c.assets);
        // The DDL runs after `Fill`, so the data is in place and only the schema is broken when
        // the run reads it.
        if (c.ddl) test::RunIsql(dbFile, c.ddl);
        // Planting a file first lets the run prove that a failure neither deletes nor truncates an
        // existing target.
        WriteBytes(outFile, "the previous file");

        EXPECT_EQ(Create(), kRunFailed);
        // Exactly two errors: the specific one first, then the general failure notice.
        ASSERT_EQ(messenger.shown.size(), 2u);
        EXPECT_EQ(messenger.shown[0].type, MsgType::Error);
        EXPECT_EQ(messenger.shown[0].text.substr(0, c.firstMessage.size()), c.firstMessage)
            << messenger.shown[0].text;
        // With an empty `mentions`, `find("")` returns 0 and the check always passes.
        EXPECT_NE(messenger.shown[0].text.find(c.mentions), std::string::npos) << messenger.shown[0].text;
        EXPECT_EQ(messenger.shown[1].type, MsgType::Error);
        EXPECT_EQ(messenger.shown[1].text, "減価償却資産の取得に失敗しました。\r\r");
        EXPECT_EQ(ReadBytes(outFile), "the previous file");
    }
}

TEST_F(ExportRun, RegisterWithoutTheRateFlagColumnsStillExports) {
    // Life 10: the 250% table gives 0.04448, the 200% table 0.06552.
    Fill(Company("株式会社テスト"),
         {Asset(1, 1530, 2, "旧型機", Date(2010, 7, 1), 10, 1000000, 150000, 112500, 37500, 0.250),
          Asset(2, 1530, 2, "新型機", Date(2012, 4, 1), 10, 1000000, 200000, 160000, 40000, 0.200)});
    // Drops the two flag columns after filling, so the run meets a register without them.
    test::RunIsql(dbFile, "ALTER TABLE KS_SISAN DROP TEIRITU250;\nALTER TABLE KS_SISAN DROP TEIRITU200;");

    ASSERT_EQ(Create(), kRunCreated);
    const Element report = ReadBack(outFile);
    const Element& form = report.children.at(2).children.at(0);
    ASSERT_EQ(form.name, "HJK160219");
    ASSERT_EQ(form.children.size(), 2u);
    const LineTable& t = TeirituTable();
    // Looks up an item by its position in the line table, so a suffix missing from the table
    // throws from `at()`.
    auto item = [&](int line, const char* suffix) { return form.children[line].children.at(t.Index(suffix)).text; };
    EXPECT_EQ(item(0, "_0450"), "0");
    EXPECT_EQ(item(0, "_2700"), "0.04448");
    EXPECT_EQ(item(1, "_0450"), "0");
    // With the flags gone, 旧型機 (acquired 2010) is expected to get 0.04448 and 新型機 (acquired 2012)
    // 0.06552, both with _0450 "0".
    EXPECT_EQ(item(1, "_2700"), "0.06552");
    EXPECT_EQ(item(1, "_0910"), "");
}

TEST_F(ExportRun, CompanyTransactionIsLeftAsFound) {
    AssetSpec undated = GoodLease(2);
    undated.acquired = 0;
    struct Case {
        bool activeBefore;
        bool failing;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.activeBefore ? "active" : "inactive") + (c.failing ? ", failing run" : ""));
        fs::remove(dbFile);
        fs::remove(outFile);
        test::MakeDatabase(dbFile, "company.sql");
        Fill(Company("株式会社テスト"), c.failing ? std::vector<AssetSpec>{GoodLease(1), undated}
                                                   : std::vector<AssetSpec>{GoodLease(1)});
        // The session is built directly, not through `Create`, so the test can reach its
        // transaction before and after the run.
        Session s(messenger, dbFile, outFile);
        fb::Transaction& tx = s.dm.IBTransactionDATSS;
        // Opening the transaction beforehand tests that a run leaves it open, not just that it
        // cleans up its own.
        if (c.activeBefore) tx.StartTransaction();
        EXPECT_EQ(CreateIntermediateFile(s.job, messenger), c.failing ? kRunFailed : kRunCreated);
        // In all four cases the transaction ends in the state it started in.
        EXPECT_EQ(tx.InTransaction(), c.activeBefore);
        EXPECT_EQ(fs::exists(outFile), !c.failing);
        // Commits a transaction left open, so no case carries one past the session's end.
        if (tx.InTransaction()) tx.Commit();
    }
}

TEST_F(ExportRun, TheSixSchedulesAreReadFromOneSnapshot) {
    // Asset 1 is straight-line, read first; asset 3 declining-balance, read
    // second. While the second query reads asset 3, another user changes
    // asset 1 to equal amortisation, read third, and commits: a computed
    // column of the register makes that change, in a transaction of its
    // own, at that very moment of every run.
    Fill(Company("株式会社テスト"),
         {Asset(1, 1510, 1, "本社", Date(2019, 5, 1), 31, 1000000, 1000000, 900000, 33000, 0.033),
          Asset(3, 1530, 2, "プレス機", Date(2015, 4, 1), 10, 1000000, 500000, 400000, 100000, 0.2)});
    // The function updates rec 1 only while rec 3 is read. The condition GSHOUHOU = 1 lets the
    // update apply only once, even though the column is evaluated on every read.
    test::RunIsql(dbFile,
                  "SET TERM ^ ;\n"
                  "CREATE FUNCTION CHANGE_WHILE_READ (REC INTEGER) RETURNS INTEGER AS\n"
                  "BEGIN\n"
                  "  IF (REC = 3) THEN\n"
                  "    IN AUTONOMOUS TRANSACTION DO\n"
                  "      UPDATE KS_SISAN SET GSHOUHOU = 3 WHERE REC = 1 AND GSHOUHOU = 1;\n"
                  "  RETURN 0;\n"
                  "END^\n"
                  "SET TERM ; ^\n"
                  "ALTER TABLE KS_SISAN ADD CHANGED COMPUTED BY (CHANGE_WHILE_READ(REC));");

    // On failure, the first message is printed to show why.
    ASSERT_EQ(Create(), kRunCreated) << (messenger.shown.empty() ? "" : messenger.shown[0].text);
    const Element data = ReadBack(outFile).children.at(2);
    // Each asset once, where it stood when the read began.
    EXPECT_EQ(Names(data), (std::vector<std::string>{"HJK160119", "HJK160219"}));
    EXPECT_EQ(data.children.at(0).children.size(), 1u);

    // The change did happen, during the run.
    fb::Database db;
    companydata::ConnectCompany(db, dbFile, test::TestUser(), test::TestPassword());
    // A new read-committed transaction on its own connection sees the change that the autonomous
    // transaction committed.
    fb::Transaction tx(db, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(db, tx);
    q.SetSql("SELECT GSHOUHOU FROM KS_SISAN WHERE REC = 1");
    q.Open();
    EXPECT_EQ(q.FieldByName("GSHOUHOU").AsInteger(), 3);
    q.Close();
    tx.Commit();
}

namespace {

// The cells of every table of an HTML file, table by table, row by row.
using Table = std::vector<std::vector<std::string>>;
// Cells are collected without descending into them. Their whole text, including any nested markup,
// becomes one string, and tables nested inside cells are not listed separately.
std::vector<Table> HtmlTables(const std::string& path) {
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadFile(path.c_str(), "UTF-8", HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING), xmlFreeDoc);
    if (!doc) throw std::runtime_error("no HTML: " + path);
    std::vector<Table> tables;
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            const std::string name = reinterpret_cast<const char*>(n->name);
            // A new table is opened before its rows are walked, so the rows land in it.
            if (name == "table") tables.emplace_back();
            if (name == "tr") tables.back().emplace_back();
            if (name == "td" || name == "th") {
                // `xmlNodeGetContent` concatenates all text under the cell. A null result becomes
                // an empty cell.
                std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(n), xmlFree);
                tables.back().back().push_back(text ? reinterpret_cast<char*>(text.get()) : "");
                continue;
            }
            // Recurses into every non-cell element, which is how rows inside thead or tbody are
            // still found.
            walk(n->children);
        }
    };
    walk(xmlDocGetRootElement(doc.get()));
    return tables;
}

}  // namespace

TEST_F(ExportRun, ThePreviewShowsWhatTheFileHolds) {
    std::vector<AssetSpec> a;
    // Seven straight-line assets: two sheets of the first form.
    for (int i = 1; i <= 7; ++i)
        a.push_back(Asset(i, 1510, 1, "倉庫" + std::to_string(i), Date(2019, 5, 1), 31, 18000000 + i, 18000000 + i,
                          15096000, 594000 + i, 0.033));
    a.push_back(Asset(8, 1530, 2, "プレス機", Date(2010, 7, 1), 10, 1000000, 150000, 112500, 37500, 0.250));
    a.push_back(Asset(9, 1620, 4, "パソコン", Date(2025, 5, 10), 3, 100000, 100000, 66667, 33333, 0));
    a.push_back(GoodLease(10));
    Fill(Company("株式会社テスト&Co"), a);
    const std::string html = dir.File("preview.html");
    {
        Session s(messenger, dbFile, outFile);
        TSchedulePreview preview(html);
        ASSERT_EQ(CreateIntermediateFile(s.job, messenger, {}, &preview), kRunCreated);
    }
    const Element data = ReadBack(outFile).children.at(2);
    const std::vector<Table> tables = HtmlTables(html);
    // Sheets in the forms' order: 2 straight-line, 1 declining, 1 lease and
    // its remarks, 1 lump-sum and its column of this year.
    ASSERT_EQ(tables.size(), 7u);
    // Index of each form's first sheet: two straight-line sheets (0, 1), declining at 2, lease at
    // 3 with remarks at 4, lump-sum at 5 with its year column at 6.
    const std::size_t firstSheet[] = {0, 2, 3, 5};
    for (std::size_t f = 0; f < data.children.size(); ++f) {
        const Element& form = data.children[f];
        SCOPED_TRACE(form.name);
        std::size_t n = 0;
        for (const Element& line : form.children) {
            // Only lines carry the line attribute, so the summary element is skipped here.
            if (line.attributes.empty()) continue;  // the summary
            // Five lines per sheet. Line n = 6, the seventh straight-line asset, is on sheet 0 +
            // 6/5 = 1, in cell 2 + 6%5 = 3 of each row.
            const Table& sheet = tables.at(firstSheet[f] + n / 5);
            std::string column;  // every cell of this line's column
            for (const auto& row : sheet)
                if (row.size() > 2 + n % 5) column += row[2 + n % 5] + "|";
            // The header row's cell 1 + n%5 must hold the line's 1-based number.
            EXPECT_EQ(sheet.at(0).at(1 + n % 5), std::to_string(n + 1));
            // Every amount of the line, with its separators, in its own column.
            for (const Element& item : line.children) {
                const std::string& v = item.text;
                // Only plain digit strings of four or more characters are checked, where
                // separators matter: 37500 must appear as 37,500. Rates such as 0.250 and codes
                // such as 12 are skipped.
                if (v.size() < 4 || v.find_first_not_of("0123456789") != std::string::npos) continue;
                EXPECT_NE(column.find("|" + WithThousandsSeparators(v) + "|"), std::string::npos)
                    << item.name << " " << v << " in " << column;
            }
            ++n;
        }
    }
    // Separators are inserted every three digits from the right, 18000001 becoming 18,000,001. A
    // leading minus is kept, and a value with a decimal point is left unchanged.
    EXPECT_EQ(WithThousandsSeparators("18000001"), "18,000,001");
    EXPECT_EQ(WithThousandsSeparators("-1234"), "-1,234");
    EXPECT_EQ(WithThousandsSeparators("0.033"), "0.033");
    // Dates in their era, the lump-sum total of this year.
    const std::string text = ReadBytes(html);
    // The preview writes dates without zero padding: the lease acquired 2024-10-01 reads
    // 令和6年10月1日, where the file has 06 and 10.
    EXPECT_NE(text.find("令和6年10月1日"), std::string::npos);
    // The fiscal year 2025-04-01 to 2026-03-31 in era form.
    EXPECT_NE(text.find("令和7年4月1日 ～ 令和8年3月31日"), std::string::npos);
    // The name as the importing product reads it from the file (the writer
    // escapes it once more), escaped for HTML.
    EXPECT_EQ(ReadBack(outFile).children.at(1).children.at(0).text, "株式会社テスト&amp;Co");
    // In the HTML, the &amp; that the file already holds is escaped once more, giving &amp;amp;.
    EXPECT_NE(text.find("<h1>株式会社テスト&amp;amp;Co"), std::string::npos);
    // The lump-sum year column totals this year's acquisitions; the one computer of 100000 is
    // shown as 100,000.
    EXPECT_EQ(tables[6].at(0).at(2), "100,000");
}

TEST_F(ExportRun, NoPreviewWithoutTheFile) {
    Fill(Company("株式会社テスト"), {});
    const std::string html = dir.File("preview.html");
    {
        Session s(messenger, dbFile, outFile);
        TSchedulePreview preview(html);
        // An empty register stops the run before the preview gets anything to write.
        EXPECT_EQ(CreateIntermediateFile(s.job, messenger, {}, &preview), kRunStopped);
    }
    EXPECT_FALSE(fs::exists(html));
    // Only company.fdb and the root and log folders remain, so neither the file nor the preview
    // was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 3) << "the database and two folders";
}
