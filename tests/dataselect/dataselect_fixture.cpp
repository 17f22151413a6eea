/*
 * Builds the data-list test installation on top of Installation. The constructor sets the
 * connection mode and, in mode 1, registers folders with the test server. It adds an operator and
 * fills DATALIST through SP_DATALIST_INSERT on its own committed connection. Only then does it
 * connect the data module to the system database. Exec and Value route statements to the system
 * database through ExecOn and TextOn. NameSlot and MakeRegisteredCompany then rewrite single slot
 * rows, so they depend on the rows the constructor created.
 */
#include "tests/dataselect/dataselect_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/environment.h"
#include "database/firebird/database.h"
#include "database/udr/server_scope.h"

namespace fs = std::filesystem;

namespace korvel::test {
namespace {

// The fixture's own login: the test user and password with the SJIS_0208 character set, so the
// Japanese names bound below reach the database.
fb::ConnectParams Login() { return {TestUser(), TestPassword(), "SJIS_0208", 3}; }

}  // namespace

// The server-backed mode is usable only when a test server name is set (non-empty).
bool DataListInstallation::ServerAvailable() { return !TestServerName().empty(); }

DataListInstallation::DataListInstallation(int connectionMode) {
    Env().connectionMode = connectionMode;
    // Mode 1 goes through the test server, so the data root and system database are handed to
    // AddToTestServerScope before anything is written.
    if (connectionMode == 1) {
        Env().serverHost = TestServerName();
        AddToTestServerScope({{DataRoot()}, {}, {SystemDb()}});
    }
    // A second operator, code 7 in group 10000, exists beside whatever the system database already
    // holds.
    Exec("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, 7, :N, 1)",
         [](fb::Query& q) { q.ParamByName("N").AsString("他の担当"); });
    fb::Database db;
    db.SetDatabaseName(SystemDb());
    db.SetParams(Login());
    db.Connect();
    fb::Transaction tx(db, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    {
        fb::Query q(db, tx);
        // The procedure is selectable; the empty loop fetches every row it yields, so it runs to
        // its end before the commit.
        q.SetSql("SELECT REC,PATHNAME FROM SP_DATALIST_INSERT(:DATAPLACEREC,:PATHTEXT,:MAXCNT)");
        q.ParamByName("DATAPLACEREC").AsInteger(0);
        q.ParamByName("PATHTEXT").AsString(DataRoot());
        // MAXCNT 120 gives the standard place (DATAPLACEREC 0) its 120 slots, rooted at
        // DataRoot().
        q.ParamByName("MAXCNT").AsInteger(120);
        for (q.Open(); !q.Eof(); q.Next()) {
        }
        q.Close();
    }
    tx.Commit();
    // The data module connects only after the slots are committed; a failure ends construction
    // with the database path in the exception.
    if (!dm->fnAccDefConnected("", 1)) throw std::runtime_error("system database: " + SystemDb());
}

void DataListInstallation::Exec(const std::string& sql, const std::function<void(fb::Query&)>& bind) const {
    ExecOn(SystemDb(), sql, bind);
}

std::string DataListInstallation::Value(const std::string& sql, const std::function<void(fb::Query&)>& bind) const {
    return TextOn(SystemDb(), sql, bind);
}

void DataListInstallation::NameSlot(int rec, const std::string& name, int nendo, const std::string& code) {
    Exec("UPDATE DATALIST SET ENTTEXT=:E, SHOUGOU=:S, NENDO=:N, DATACODE=:C, KISHU=:K1, KIMATU=:K2 WHERE REC=:R",
         [&](fb::Query& q) {
             q.ParamByName("E").AsString(name);
             q.ParamByName("S").AsString(name + "商事");
             q.ParamByName("N").AsInteger(nendo);
             q.ParamByName("C").AsString(code);
             // The period follows nendo: it starts in year 2020+nendo on the first of April and
             // ends on the last of March a year later, so each nendo gets its own year.
             q.ParamByName("K1").AsDateTime(EncodeDate(2020 + nendo, 4, 1));
             q.ParamByName("K2").AsDateTime(EncodeDate(2021 + nendo, 3, 31));
             q.ParamByName("R").AsInteger(rec);
         });
}

std::string DataListInstallation::MakeRegisteredCompany(int slot, const std::string& dataName, int dataType) {
    const std::string folder = MakeCompany(slot);
    FillCompany(folder, dataType, 0);
    // Opening with the lock and closing with release and refresh writes the
    // information file and the list row, as the programs leave a data set.
    if (!dm->fnAccDatConnected("", folder, true)) throw std::runtime_error("company: " + folder);
    dm->fnAccDatDisconnected(folder, true, true);
    // The name is written after the release-and-refresh, which also writes the list row, so the
    // given name is what the row ends up with.
    Exec("UPDATE DATALIST SET ENTTEXT=:E WHERE REC=:R", [&](fb::Query& q) {
        q.ParamByName("E").AsString(dataName);
        q.ParamByName("R").AsInteger(slot);
    });
    return folder;
}

}  // namespace korvel::test
