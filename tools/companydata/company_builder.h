#pragma once
// Making company databases: an empty file with the schema, the basic
// settings row, accounts and fixed assets. Used by the installation tool,
// the benchmark and the tests; every value goes in as a bound parameter.
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/money.h"
#include "database/firebird/database.h"

namespace korvel::companydata {

// Creates `dbFile` (page size 16384, default character set SJIS_0208) and
// applies the schema script with isql-fb. Throws std::runtime_error.
void CreateDatabaseFromScript(const std::string& dbFile, const std::string& scriptFile, const std::string& user,
                              const std::string& password);

struct CompanyInfo {
    std::string dataName;       // ENTTEXT
    std::string companyName;    // SHOUGOU
    std::string kana;
    std::string code;           // SCODE1
    int dataType = 1;           // 1 法人
    int codeType = 1;
    int nendo = 1;
    TDateTime kishu = 0, kimatu = 0, kaisi = 0;
    int sime = 99;
    int kaisiNo = 4;
    int sdaiHasuu1 = 0;
    int taxDefuh = 1, taxKanni = 0, taxJigyou = 0;
    int verMajor = 8, verMinor1 = 1, verMinor2 = 0;
};

struct AssetSpec {
    int rec = 0;
    int kanri = 0;
    int kcode = 0;
    int gshouhou = 1;
    std::string name;
    TDateTime acquired = 0;     // 0 leaves SYUTODATE NULL
    int usefulLife = 0;
    int monthFrom = 1, monthTo = 12;
    Money cost = 0, base = 0, bookValueEnd = 0, depreciation = 0, ordinary = 0, additional = 0;
    double rate = 0;
    std::optional<int> teiritu250, teiritu200;
    Money adjustedCost = 0, revisedCost = 0, revisedCostInput = 0;
    int revisedByHand = 0;
    Money residualGuarantee = 0;
};

void InsertCompany(fb::Database& db, const CompanyInfo& c);
void InsertAccount(fb::Database& db, int kcode, const std::string& name, const std::string& userCode = {});
void InsertAssets(fb::Database& db, const std::vector<AssetSpec>& assets);

// A plausible company with assets of all six methods (old and new method,
// both rate tables, a lump-sum group, a lease, small-amount assets).
void FillDemoCompany(fb::Database& db);
// `count` assets spread over the six methods (for measurements).
void FillGeneratedCompany(fb::Database& db, int count, unsigned seed = 1);

// Connects to an existing company database as the installation login.
void ConnectCompany(fb::Database& db, const std::string& dbFile, const std::string& user, const std::string& password);

}  // namespace korvel::companydata
