/*
 * Builds company databases for Firebird. CreateDatabaseFromScript makes an empty file and applies
 * the schema script with isql-fb, removing the file again when the script fails. ConnectCompany
 * opens such a file with the same login and character set. InsertCompany, InsertAccount and
 * InsertAssets each bind every value as a parameter and commit in a transaction of their own.
 * FillDemoCompany and FillGeneratedCompany call them in a fixed order: the settings row first,
 * then the accounts, then the assets.
 */
#include "tools/companydata/company_builder.h"

#include <filesystem>
#include <random>
#include <stdexcept>

#include "database/firebird/query.h"
#include "database/firebird/transaction.h"
#include "platform/process.h"

namespace korvel::companydata {

void CreateDatabaseFromScript(const std::string& dbFile, const std::string& scriptFile, const std::string& user,
                              const std::string& password) {
    // An existing file is refused up front, so the cleanup below can only ever delete a file that
    // this call created.
    if (std::filesystem::exists(dbFile)) throw std::runtime_error("database already exists: " + dbFile);
    {
        fb::Database db;
        db.SetDatabaseName(dbFile);
        db.SetParams({user, password, "SJIS_0208", 3});
        db.CreateDatabase(16384, "SJIS_0208");
        // The creating connection is closed at the end of this block, before isql-fb opens the
        // same file.
        db.Disconnect();
    }
    // isql takes the file name in the character set of its locale; ours is
    // UTF-8 whatever the caller's locale says (a Japanese folder name).
    ProcessResult r = RunProcess({"isql-fb", "-q", "-bail", "-user", user, "-i", scriptFile, dbFile},
                                 {{"ISC_PASSWORD", password}, {"LC_ALL", "C.UTF-8"}});
    // Any output at all counts as a failure, not just a nonzero exit status. The half-made file is
    // removed, with errors swallowed through `ec`, so that a rerun does not stop at the exists
    // check above.
    if (r.exitCode != 0 || !r.output.empty()) {
        std::error_code ec;
        std::filesystem::remove(dbFile, ec);
        throw std::runtime_error("schema " + scriptFile + " could not be applied:\n" + r.output);
    }
}

void ConnectCompany(fb::Database& db, const std::string& dbFile, const std::string& user, const std::string& password) {
    db.SetDatabaseName(dbFile);
    db.SetParams({user, password, "SJIS_0208", 3});
    db.Connect();
}

// Both rows are written with REC 1 in a single transaction, and the commit comes only after the
// second insert has run.
void InsertCompany(fb::Database& db, const CompanyInfo& c) {
    fb::Transaction tx(db, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(db, tx);
    q.SetSql(
        "INSERT INTO ACCDEF1 (REC, ENTTEXT, SHOUGOU, SKANA, SCODE1, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, "
        "SIME, KAISINO, SDAI_HASUU1, TAXDEFUH, TAXKANNI, TAXJIGYOU) VALUES (1, :ENTTEXT, :SHOUGOU, :SKANA, :SCODE1, "
        ":DATATYPE, :CODETYPE, :NENDO, :KISHU, :KIMATU, :KAISI, :SIME, :KAISINO, :SDAI_HASUU1, :TAXDEFUH, "
        ":TAXKANNI, :TAXJIGYOU)");
    q.ParamByName("ENTTEXT").AsString(c.dataName);
    q.ParamByName("SHOUGOU").AsString(c.companyName);
    q.ParamByName("SKANA").AsString(c.kana);
    q.ParamByName("SCODE1").AsString(c.code);
    q.ParamByName("DATATYPE").AsInteger(c.dataType);
    q.ParamByName("CODETYPE").AsInteger(c.codeType);
    q.ParamByName("NENDO").AsInteger(c.nendo);
    q.ParamByName("KISHU").AsDateTime(c.kishu);
    q.ParamByName("KIMATU").AsDateTime(c.kimatu);
    // A KAISI of 0 falls back to the period start. The demo company leaves kaisi at 0, so its
    // KAISI becomes 2025-04-01, the same as KISHU.
    q.ParamByName("KAISI").AsDateTime(c.kaisi != 0 ? c.kaisi : c.kishu);
    q.ParamByName("SIME").AsInteger(c.sime);
    q.ParamByName("KAISINO").AsInteger(c.kaisiNo);
    q.ParamByName("SDAI_HASUU1").AsInteger(c.sdaiHasuu1);
    q.ParamByName("TAXDEFUH").AsInteger(c.taxDefuh);
    q.ParamByName("TAXKANNI").AsInteger(c.taxKanni);
    q.ParamByName("TAXJIGYOU").AsInteger(c.taxJigyou);
    q.ExecSQL();
    q.SetSql("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (1, :MAJOR, :MINOR1, :MINOR2)");
    q.ParamByName("MAJOR").AsInteger(c.verMajor);
    q.ParamByName("MINOR1").AsInteger(c.verMinor1);
    q.ParamByName("MINOR2").AsInteger(c.verMinor2);
    q.ExecSQL();
    tx.Commit();
}

// Each call commits on its own, so the demo's eleven accounts make eleven transactions.
void InsertAccount(fb::Database& db, int kcode, const std::string& name, const std::string& userCode) {
    fb::Transaction tx(db, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(db, tx);
    q.SetSql("INSERT INTO KAMOKUMST (KCODE, KNAME, USERCODE) VALUES (:KCODE, :KNAME, :USERCODE)");
    q.ParamByName("KCODE").AsInteger(kcode);
    q.ParamByName("KNAME").AsString(name);
    // An empty user code is stored as the decimal text of kcode: account 1510 gets USERCODE
    // "1510".
    q.ParamByName("USERCODE").AsString(userCode.empty() ? std::to_string(kcode) : userCode);
    q.ExecSQL();
    tx.Commit();
}

// One statement is prepared once and rebound for each asset. The whole vector goes into one
// transaction, which is why callers split large sets into batches.
void InsertAssets(fb::Database& db, const std::vector<AssetSpec>& assets) {
    fb::Transaction tx(db, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(db, tx);
    q.SetSql(
        "INSERT INTO KS_SISAN (REC, KANRI, KCODE, GSHOUHOU, MEISYOU, SYUTODATE, TAIYOUYY, SYOUKIKANSTR, SYOUKIKANEND, "
        "SYUTOKIN, KISOKIN, MATUMISYOUKIN, SYOUKINKEI, FUTUSYOUKIN, WARISYOUKIN, SYOURITU, TEIRITU250, TEIRITU200, "
        "SYUTOKUKAGAKUCHOSEI, KAITEISYUTOKUKAGAKU, KAITEISYUTOKUKAGAKU_INPUT, ISINPKAITEISYUTOKUKAGAKU, "
        "ZANKAHOSYOUGAKU) VALUES (:REC, :KANRI, :KCODE, :GSHOUHOU, :MEISYOU, :SYUTODATE, :TAIYOUYY, :STR, :ENDM, "
        ":SYUTOKIN, :KISOKIN, :MATUMI, :KEI, :FUTU, :WARI, :RATE, :T250, :T200, :CHOSEI, :KAITEI, :KAITEIIN, :ISINP, "
        ":ZANKA)");
    for (const auto& a : assets) {
        q.ParamByName("REC").AsInteger(a.rec);
        q.ParamByName("KANRI").AsInteger(a.kanri);
        q.ParamByName("KCODE").AsInteger(a.kcode);
        q.ParamByName("GSHOUHOU").AsInteger(a.gshouhou);
        q.ParamByName("MEISYOU").AsString(a.name);
        // An acquisition date of 0 stores NULL rather than a zero date.
        if (a.acquired == 0)
            q.ParamByName("SYUTODATE").Clear();
        else
            q.ParamByName("SYUTODATE").AsDateTime(a.acquired);
        q.ParamByName("TAIYOUYY").AsInteger(a.usefulLife);
        q.ParamByName("STR").AsInteger(a.monthFrom);
        q.ParamByName("ENDM").AsInteger(a.monthTo);
        q.ParamByName("SYUTOKIN").AsMoney(a.cost);
        q.ParamByName("KISOKIN").AsMoney(a.base);
        q.ParamByName("MATUMI").AsMoney(a.bookValueEnd);
        q.ParamByName("KEI").AsMoney(a.depreciation);
        q.ParamByName("FUTU").AsMoney(a.ordinary);
        q.ParamByName("WARI").AsMoney(a.additional);
        q.ParamByName("RATE").AsDouble(a.rate);
        // An empty optional stores NULL, while an engaged 0 stores 0. The demo sets both flags
        // explicitly on its declining-balance assets so that they hold 0 or 1 instead of NULL.
        if (a.teiritu250) q.ParamByName("T250").AsInteger(*a.teiritu250); else q.ParamByName("T250").Clear();
        if (a.teiritu200) q.ParamByName("T200").AsInteger(*a.teiritu200); else q.ParamByName("T200").Clear();
        q.ParamByName("CHOSEI").AsMoney(a.adjustedCost);
        q.ParamByName("KAITEI").AsMoney(a.revisedCost);
        q.ParamByName("KAITEIIN").AsMoney(a.revisedCostInput);
        q.ParamByName("ISINP").AsInteger(a.revisedByHand);
        q.ParamByName("ZANKA").AsMoney(a.residualGuarantee);
        q.ExecSQL();
    }
    tx.Commit();
}

namespace {

// Fills the common fields from whole yen. The management number is the record number, the months
// run from 1 to 12, and ordinary depreciation equals the total, so asset 2 gets 240000 yen in both
// fields. The additional amount and the optional rate flags stay at their defaults.
AssetSpec Asset(int rec, int kcode, int method, const std::string& name, TDateTime acquired, int life, long long costYen,
                long long baseYen, long long bookEndYen, long long depYen, double rate) {
    AssetSpec a;
    a.rec = rec;
    a.kanri = rec;
    a.kcode = kcode;
    a.gshouhou = method;
    a.name = name;
    a.acquired = acquired;
    a.usefulLife = life;
    a.monthFrom = 1;
    a.monthTo = 12;
    a.cost = Yen(costYen);
    a.base = Yen(baseYen);
    a.bookValueEnd = Yen(bookEndYen);
    a.depreciation = Yen(depYen);
    a.ordinary = Yen(depYen);
    a.rate = rate;
    return a;
}

}  // namespace

// The settings row is inserted first. Next come the eleven accounts, then the ACCDEF2 row that
// names account 100, and the thirteen assets last, all in one InsertAssets transaction.
void FillDemoCompany(fb::Database& db) {
    CompanyInfo c;
    c.dataName = "みなと精機（令和7年度）";
    c.companyName = "株式会社みなと精機";
    c.kana = "ﾐﾅﾄｾｲｷ";
    c.code = "000101";
    // The fiscal period runs from 2025-04-01 to 2026-03-31.
    c.nendo = 38;
    c.kishu = EncodeDate(2025, 4, 1);
    c.kimatu = EncodeDate(2026, 3, 31);
    c.kaisiNo = 4;
    InsertCompany(db, c);
    const std::pair<int, const char*> accounts[] = {
        {100, "現金"}, {1510, "建物"}, {1520, "建物附属設備"}, {1530, "機械装置"}, {1540, "車両運搬具"},
        {1550, "工具器具備品"}, {1610, "ソフトウェア"}, {1620, "一括償却資産"}, {1630, "リース資産"},
        {1640, "長期前払費用（均等償却）"}, {8500, "消耗品費（少額資産）"},
    };
    for (const auto& [code, name] : accounts) InsertAccount(db, code, name);
    {
        fb::Transaction tx(db, fb::TxKind::ReadCommitted);
        tx.StartTransaction();
        fb::Query q(db, tx);
        q.SetSql("INSERT INTO ACCDEF2 (REC, KNAME, KCODE) VALUES (1, :KNAME, 100)");
        q.ParamByName("KNAME").AsString("現金");
        q.ExecSQL();
        tx.Commit();
    }
    std::vector<AssetSpec> a;
    // straight-line: old method in its five-percent phase, old method, new method
    a.push_back(Asset(1, 1510, 1, "本社社屋", EncodeDate(1995, 6, 15), 38, 30000000, 30000000, 1500000, 0, 0.027));
    a.push_back(Asset(2, 1520, 1, "空調設備（旧館）", EncodeDate(2004, 10, 1), 15, 4000000, 4000000, 520000, 240000, 0.066));
    a.push_back(Asset(3, 1510, 1, "第二倉庫", EncodeDate(2019, 5, 1), 31, 18000000, 18000000, 15096000, 594000, 0.033));
    // declining: old method, 250% with revised rate, 200%, 200% by request
    a.push_back(Asset(4, 1530, 2, "旋盤ＮＣ－１", EncodeDate(2003, 4, 1), 10, 5000000, 600000, 495000, 105000, 0.206));
    // Only assets 5, 6 and 7 set the rate-table flags. All other demo assets leave T250 and T200
    // NULL.
    auto d250 = Asset(5, 1530, 2, "プレス機①", EncodeDate(2010, 7, 1), 10, 1000000, 150000, 112500, 37500, 0.250);
    d250.teiritu250 = 1;
    d250.teiritu200 = 0;
    d250.revisedCost = Yen(150000);
    a.push_back(d250);
    auto d200 = Asset(6, 1540, 2, "営業車（髙橋）", EncodeDate(2023, 8, 1), 6, 3200000, 2100000, 1400000, 700000, 0.333);
    d200.teiritu250 = 0;
    d200.teiritu200 = 0;
    a.push_back(d200);
    auto dReq = Asset(7, 1550, 2, "測定器～精密用", EncodeDate(2011, 1, 20), 5, 800000, 120000, 72000, 48000, 0.400);
    dReq.teiritu250 = 0;
    dReq.teiritu200 = 1;
    dReq.adjustedCost = Yen(200000);
    dReq.revisedCost = Yen(120000);
    a.push_back(dReq);
    // equal amortisation
    a.push_back(Asset(8, 1640, 3, "㈱港湾協会 加入金", EncodeDate(2022, 4, 1), 5, 600000, 600000, 360000, 120000, 0));
    // lump-sum group
    a.push_back(Asset(9, 1620, 4, "パソコン一式", EncodeDate(2025, 5, 10), 3, 180000, 180000, 120000, 60000, 0));
    a.push_back(Asset(10, 1620, 4, "複合機", EncodeDate(2025, 9, 1), 3, 150000, 150000, 100000, 50000, 0));
    // small-amount: one in the year, one before it (not listed)
    a.push_back(Asset(11, 8500, 5, "タブレット端末（営業部門用・２台）", EncodeDate(2025, 11, 3), 4, 98000, 0, 0, 0, 0));
    // This asset is acquired on 2025-03-31, one day before the period start, which places it
    // before the year.
    a.push_back(Asset(12, 8500, 5, "事務椅子", EncodeDate(2025, 3, 31), 8, 60000, 0, 0, 0, 0));
    // lease
    auto lease = Asset(13, 1630, 6, "リース 産業用ロボット", EncodeDate(2024, 10, 1), 7, 7000000, 7000000, 6000000, 1000000, 0);
    // Only the lease asset carries a residual guarantee.
    lease.residualGuarantee = Yen(500000);
    a.push_back(lease);
    InsertAssets(db, a);
}

// Creates a settings row, six accounts numbered 1501 to 1506 (one per method), and `count` random
// assets. Asset i uses method (i-1)%6+1 with account 1500+method: i=1 gives method 1, i=6 gives
// method 6, and i=7 gives method 1 again.
void FillGeneratedCompany(fb::Database& db, int count, unsigned seed) {
    CompanyInfo c;
    c.dataName = "生成データ";
    c.companyName = "株式会社計測";
    c.nendo = 10;
    c.kishu = EncodeDate(2025, 4, 1);
    c.kimatu = EncodeDate(2026, 3, 31);
    InsertCompany(db, c);
    for (int m = 1; m <= 6; ++m) InsertAccount(db, 1500 + m, "資産科目" + std::to_string(m));
    std::mt19937 rng(seed);
    std::vector<AssetSpec> batch;
    for (int i = 1; i <= count; ++i) {
        int method = (i - 1) % 6 + 1;
        // Method-5 assets are always dated in 2025, on the first of a month from May to October,
        // which falls inside the period. All other methods draw a year from 1990 to 2024 and a
        // month from 1 to 12.
        int year = method == 5 ? 2025 : 1990 + static_cast<int>(rng() % 35);
        int month = method == 5 ? 5 + static_cast<int>(rng() % 6) : 1 + static_cast<int>(rng() % 12);
        // The cost ranges from 100000 to 50099999 yen. The base is a third of it, the year-end
        // book value a half, and the depreciation a tenth. The useful life ranges from 2 to 41
        // years, and the rate from 0.1 to 0.999 in steps of 0.001.
        long long cost = 100000 + static_cast<long long>(rng() % 50000000);
        auto a = Asset(i, 1500 + method, method, "資産番号" + std::to_string(i) + "（機械装置）",
                       EncodeDate(year, month, 1), 2 + static_cast<int>(rng() % 40), cost, cost / 3, cost / 2,
                       cost / 10, 0.1 + (rng() % 900) / 1000.0);
        // The random management number in 0..999 replaces the rec copy made by Asset, so
        // duplicates among the assets are possible.
        a.kanri = static_cast<int>(rng() % 1000);
        if (method == 2) {
            a.teiritu250 = static_cast<int>(rng() % 2);
            a.teiritu200 = static_cast<int>(rng() % 2);
            a.adjustedCost = Yen(cost / 4);
        }
        if (method == 6) a.residualGuarantee = Yen(cost / 20);
        batch.push_back(a);
        // Assets are written in transactions of 5000. For example, a count of 12000 commits
        // batches of 5000, 5000 and 2000.
        if (batch.size() == 5000) {
            InsertAssets(db, batch);
            batch.clear();
        }
    }
    // This writes the remainder. A count of zero or less inserts no asset, although the settings
    // row and the accounts are still written.
    if (!batch.empty()) InsertAssets(db, batch);
}

}  // namespace korvel::companydata
