/*
 * Sets up a throwaway installation for tests: a machine root in a temporary folder, data and log
 * folders, product settings, a global environment filled with fixed test values, and the system
 * database, with the data module built last on top of them. The destructor drops the module and
 * then puts back the environment that was copied at construction. MakeCompany creates a numbered
 * slot folder holding a company database from a schema. FillCompany then inserts one company
 * record into it, so it must come after MakeCompany for the same folder.
 */
#include "tests/support/installation_fixture.h"

#include <cstdio>
#include <filesystem>

#include "common/app_info.h"
#include "database/firebird/database.h"
#include "platform/machine_root.h"
#include "tools/companydata/company_builder.h"

namespace korvel::test {

Installation::Installation(const std::string& below)
    : root_(below.empty() ? dir.Path() : dir.Path() + "/" + below), savedEnv_(Env()) {
    SetMachineRoot(root_);
    ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
    dataRoot_ = root_ + "/data";
    std::filesystem::create_directories(dataRoot_);
    std::filesystem::create_directories(root_ + "/log");
    TEnvironment& e = Env();
    e = TEnvironment{};
    e.logFolder = root_ + "/log";
    e.dataRootFolder = dataRoot_;
    e.dbUser = TestUser();
    e.dbPassword = TestPassword();
    e.computerName = "TESTPC";
    e.groupId = 10000;
    e.operatorCode = 5;
    e.loginCode = 100005;
    e.operatorName = "テスト担当";
    MakeDatabase(SystemDb(), "system.sql");
    // Built only after the environment and system database exist.
    dm = std::make_unique<TDM>(messenger);
}

Installation::~Installation() {
    // The data module goes before the environment it was built on is restored.
    dm.reset();
    Env() = savedEnv_;
}

std::string Installation::SlotFolder(int slot) const {
    char buf[16];
    // The slot is zero-padded to four digits: slot 7 gives data/0007, while slot 12345 keeps all
    // five.
    std::snprintf(buf, sizeof buf, "%04d", slot);
    return dataRoot_ + "/" + buf;
}

std::string Installation::MakeCompany(int slot, const std::string& schema) {
    std::string folder = SlotFolder(slot);
    std::filesystem::create_directories(folder);
    MakeDatabase(folder + "/lmacc.fdb", schema);
    return folder;
}

void Installation::FillCompany(const std::string& folder, int dataType, int codeType) {
    fb::Database db;
    companydata::ConnectCompany(db, folder + "/lmacc.fdb", TestUser(), TestPassword());
    companydata::CompanyInfo c;
    c.dataName = "テストデータ";
    c.companyName = "株式会社テスト";
    c.dataType = dataType;
    c.codeType = codeType;
    c.nendo = 5;
    // Fiscal year 5 runs from the first of April to the thirty-first of March of the next year.
    c.kishu = EncodeDate(2025, 4, 1);
    c.kimatu = EncodeDate(2026, 3, 31);
    companydata::InsertCompany(db, c);
}

}  // namespace korvel::test
