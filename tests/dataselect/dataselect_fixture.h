#pragma once
// An installation with the 120 slots of the standard place, for the data
// list, the process-call interface and the data selection: rows are written
// through a second connection, as another program or computer would.
#include <functional>
#include <string>

#include "database/firebird/query.h"
#include "tests/support/installation_fixture.h"

namespace korvel::test {

class DataListInstallation : public Installation {
public:
    // Stand-alone (mode 0) or, with mode 1, through the test server
    // (KORVEL_TEST_SERVER); the system database gets its slots.
    explicit DataListInstallation(int connectionMode = 0);
    static bool ServerAvailable();

    // A statement with bound values, committed, on its own connection.
    void Exec(const std::string& sql, const std::function<void(fb::Query&)>& bind = {}) const;
    // First column of the first row as text ("" without a row).
    std::string Value(const std::string& sql, const std::function<void(fb::Query&)>& bind = {}) const;

    // Gives slot `rec` a name and values (ENTTEXT, NENDO, DATACODE ...).
    void NameSlot(int rec, const std::string& name, int nendo = 1, const std::string& code = {});
    // A company database in a slot's folder, registered in its row and with
    // its information file, as korvel-admin create-data leaves it.
    std::string MakeRegisteredCompany(int slot, const std::string& dataName, int dataType = 1);
};

}  // namespace korvel::test
