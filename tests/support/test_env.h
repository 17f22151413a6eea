#pragma once
// What every test program shares: a private Firebird root made once per run
// (Classic mode, the build's UDR plugin folder, a copy of the character-set
// module), throwaway folders, and databases made from the schema scripts.
#include <functional>
#include <string>
#include <utility>

#include "database/udr/server_scope.h"

namespace korvel::fb {
class Query;
}

namespace korvel::test {

// A folder below the run's scratch folder, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The test run's Firebird root (set in FIREBIRD before the first call).
std::string FirebirdRoot();
std::string SourceDir();
std::string BinaryDir();
std::string SchemaFile(const std::string& name);  // "company.sql"

// Creates `path` from a schema script (company.sql, system.sql, ...). The
// first database of a kind is made with isql-fb; later ones are copies.
void MakeDatabase(const std::string& path, const std::string& schemaName);

// The scope of the server procedures in the run's Firebird root: the scratch
// folder, and every system and file-transfer database MakeDatabase made.
udr::ServerScope ServerProcedureScope();
// Replaces it (a test of the limits; it puts the old one back afterwards).
void SetServerProcedureScope(const udr::ServerScope& scope);

// The client/server tests' Firebird server ("127.0.0.1/PORT", from
// KORVEL_TEST_SERVER), or "" when the run has none.
std::string TestServerName();
// The test server's administrator (user, password) made at its start, or
// empty strings when the run has none.
std::pair<std::string, std::string> TestServerAdmin();
// Adds folders, data roots and databases to the test server's procedure scope.
// The tests of a run share that server, so each adds to the scope under a
// lock instead of replacing it. Nothing happens without a test server.
void AddToTestServerScope(const udr::ServerScope& more);

// Runs an isql-fb script against a database (for fixtures: INSERT
// statements, DDL changes). Throws with isql's output on failure.
void RunIsql(const std::string& database, const std::string& scriptText);

// Removes the run's scratch folder (templates, Firebird root); the test
// program calls it once every test has finished.
void RemoveScratchFolder();

// Overwrites the middle of up to `pages` data pages of one table of a closed
// database file (page type 5, relation number at byte 20). Returns the pages
// hit.
int DamageTablePages(const std::string& file, int relationId, int pages);
// Gives the journal table of a company database enough rows for data pages
// of their own and damages a few of them, so that validation reports the
// file damaged. Returns the pages hit.
int DamageCompanyDatabase(const std::string& dbFile);

// One statement on a database file through a connection of its own, as
// another program would run it: the test login, `bind` filling the
// parameters, committed.
void ExecOn(const std::string& db, const std::string& sql, const std::function<void(fb::Query&)>& bind = {});
// The first column of the first row, as text ("" without a row) or as a
// number (0 without a row).
std::string TextOn(const std::string& db, const std::string& sql, const std::function<void(fb::Query&)>& bind = {});
long long CountOn(const std::string& db, const std::string& sql, const std::function<void(fb::Query&)>& bind = {});

// The login tests connect with.
const char* TestUser();
const char* TestPassword();

}  // namespace korvel::test
