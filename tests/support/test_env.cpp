/*
 * Builds the shared test environment lazily from function-local statics. The first call makes one
 * scratch folder per process with mkdtemp, then a Firebird root inside it whose path is exported
 * in FIREBIRD, then one template database per schema that later MakeDatabase calls copy. Scope()
 * keeps the server-procedure scope in memory, and SetServerProcedureScope rewrites it into the
 * root on each change. isql-fb runs through popen with standard error merged in, so both its exit
 * status and its printed text decide failure. ExecOn, TextOn and CountOn each open, use and commit
 * a connection of their own through OnOwnConnection, and DamageCompanyDatabase combines them with
 * DamageTablePages.
 */
#include "tests/support/test_env.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "database/firebird/database.h"
#include "database/firebird/firebird_root.h"
#include "database/firebird/query.h"
#include "database/firebird/transaction.h"
#include "platform/cp932.h"

namespace fs = std::filesystem;

namespace korvel::test {
namespace {

// The lambda runs at the first call only, so every caller in the process shares one folder.
// mkdtemp replaces the trailing X's in place, which is why base is a mutable string. If it throws,
// the static stays uninitialised and the next call tries again.
std::string& ScratchFolder() {
    static std::string folder = [] {
        std::string base = fs::temp_directory_path().string() + "/korvel-test-XXXXXX";
        if (!mkdtemp(base.data())) throw std::runtime_error("cannot make scratch folder");
        return base;
    }();
    return folder;
}

// The command runs through the shell with standard error folded into the pipe, so the returned
// text holds both streams. status receives pclose's wait status, which is nonzero for a nonzero
// exit and also for death by a signal.
std::string RunCommand(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    // Reads in 4096-byte chunks until end of file; appending exactly n bytes keeps any NUL bytes
    // in the output.
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = pclose(p);
    return out;
}

}  // namespace

// Both the isql-fb command lines and OnOwnConnection pass this login, and MakeDatabase also writes
// it into CREATE DATABASE.
const char* TestUser() { return "LUMORA"; }
const char* TestPassword() { return "mqtvrz"; }

// Both macros must be defined at compile time as string literals, so these paths point at the tree
// the program was built from, whatever the current directory is.
std::string SourceDir() { return KORVEL_SOURCE_DIR; }
std::string BinaryDir() { return KORVEL_BINARY_DIR; }
std::string SchemaFile(const std::string& name) { return SourceDir() + "/database/schema/" + name; }

// The error code keeps this from throwing at program end even when the folder is already gone.
void RemoveScratchFolder() {
    std::error_code ec;
    fs::remove_all(ScratchFolder(), ec);
}

// Each name combines the process id with a process-wide atomic counter, for example t4321_0 and
// then t4321_1. Because the counter is atomic, two TempDirs made at once on different threads
// still get different folders.
TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path_ = ScratchFolder() + "/t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    fs::create_directories(path_);
}

// Removal errors go into ec, so the destructor does not throw when the folder has already been
// removed.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// A function-local static, so FirebirdRoot, MakeDatabase and SetServerProcedureScope all read and
// write one object. It starts with the scratch folder alone.
static udr::ServerScope& Scope() {
    static udr::ServerScope scope{{}, {ScratchFolder()}, {}};
    return scope;
}

// The UDR folder comes from the build tree and the scope from Scope(). FIREBIRD is set only after
// WriteFirebirdRoot returns, so if it throws, the static stays unset and the next call repeats the
// whole setup.
std::string FirebirdRoot() {
    static std::string root = [] {
        std::string r = ScratchFolder() + "/firebird";
        fb::FirebirdRootOptions o;
        o.udrFolder = BinaryDir() + "/lib/udr";
        o.scope = Scope();
        fb::WriteFirebirdRoot(r, o);
        setenv("FIREBIRD", r.c_str(), 1);
        return r;
    }();
    return root;
}

// Returns by value, so a caller can edit the result and hand it to SetServerProcedureScope without
// touching the stored scope.
udr::ServerScope ServerProcedureScope() { return Scope(); }

// The in-memory scope changes first. If the root does not exist yet, FirebirdRoot() creates it
// with the new scope already in place, and the scope file is then written once more.
void SetServerProcedureScope(const udr::ServerScope& scope) {
    Scope() = scope;
    udr::WriteServerScope(FirebirdRoot(), scope);
}

// Each script goes to its own file, named with the process id plus a counter. SET BAIL ON stops at
// the first error, and the trailing COMMIT keeps whatever the script changed. The text is
// converted to CP932 to match the SJIS_0208 connection character set.
void RunIsql(const std::string& database, const std::string& scriptText) {
    FirebirdRoot();
    static std::atomic<int> n{0};
    std::string script = ScratchFolder() + "/script" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".sql";
    {
        std::ofstream out(script, std::ios::binary);
        out << "SET BAIL ON;\n" << ToCp932(scriptText) << "\nCOMMIT;\n";
    }
    int status = 0;
    std::string out = RunCommand("isql-fb -q -user " + std::string(TestUser()) + " -password " + TestPassword() +
                                     " -ch SJIS_0208 -i '" + script + "' '" + database + "'",
                                 status);
    // The script file is removed before the result is checked, so a throw does not leave it
    // behind.
    fs::remove(script);
    // A zero status alone does not count as success: "Statement failed" or SQLSTATE anywhere in
    // the merged output also throws.
    if (status != 0 || out.find("Statement failed") != std::string::npos ||
        out.find("SQLSTATE") != std::string::npos)
        throw std::runtime_error("isql failed on " + database + ":\n" + out);
}

void MakeDatabase(const std::string& path, const std::string& schemaName) {
    FirebirdRoot();
    static std::mutex m;
    static std::map<std::string, std::string> templates;
    std::lock_guard<std::mutex> lock(m);
    auto it = templates.find(schemaName);
    if (it == templates.end()) {
        // Templates sit directly in the scratch folder. That folder already belongs to one
        // process, so the names need no process id.
        std::string tmpl = ScratchFolder() + "/template_" + schemaName + ".fdb";
        std::string create = ScratchFolder() + "/create_" + schemaName + ".sql";
        {
            std::ofstream out(create, std::ios::binary);
            out << "CREATE DATABASE '" << tmpl << "' USER '" << TestUser() << "' PASSWORD '" << TestPassword()
                << "' PAGE_SIZE 16384 DEFAULT CHARACTER SET SJIS_0208;\n";
        }
        int status = 0;
        // The CREATE DATABASE script carries its own login, so this run passes none on the command
        // line.
        std::string out = RunCommand("isql-fb -q -i '" + create + "'", status);
        if (status != 0) throw std::runtime_error("cannot create " + tmpl + ":\n" + out);
        out = RunCommand("isql-fb -q -bail -user " + std::string(TestUser()) + " -password " + TestPassword() +
                             " -i '" + SchemaFile(schemaName) + "' '" + tmpl + "'",
                         status);
        // Any printed text counts as a schema failure even with status 0. The map entry is added
        // only after success, so a failed schema is rebuilt from scratch on the next request.
        if (status != 0 || !out.empty()) throw std::runtime_error("schema " + schemaName + " failed:\n" + out);
        it = templates.emplace(schemaName, tmpl).first;
    }
    // overwrite_existing lets a test remake a database at a path it has used before.
    fs::copy_file(it->second, path, fs::copy_options::overwrite_existing);
    // Only system and file-manager databases join the server-procedure scope, and adding one also
    // rewrites the scope file in the root.
    if (schemaName == "system.sql" || schemaName == "filemanager.sql") {
        udr::ServerScope scope = Scope();
        scope.databases.push_back(path);
        SetServerProcedureScope(scope);
    }
}

// Steps through the file in 16384-byte pages, the page size MakeDatabase creates with, and skips
// page 0. The relation number is read little-endian from bytes 20 and 21. A matching page gets 400
// bytes written from its middle, offset 8192 within the page. The result is below pages when fewer
// pages match, and 0 for an unknown relation.
int DamageTablePages(const std::string& file, int relationId, int pages) {
    const std::size_t pageSize = 16384;
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::size_t size = fs::file_size(file);
    int damaged = 0;
    for (std::size_t page = 1; page * pageSize < size && damaged < pages; ++page) {
        unsigned char head[24] = {};
        f.seekg(static_cast<std::streamoff>(page * pageSize));
        f.read(reinterpret_cast<char*>(head), sizeof head);
        if (head[0] != 5 || (head[20] | head[21] << 8) != relationId) continue;
        const std::string junk(400, '\xA5');
        f.seekp(static_cast<std::streamoff>(page * pageSize + pageSize / 2));
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        ++damaged;
    }
    return damaged;
}

namespace {

// Runs `use` on a statement of `sql` in a committed transaction of a
// connection of its own.
template <class Use>
auto OnOwnConnection(const std::string& dbFile, const std::string& sql, const std::function<void(fb::Query&)>& bind,
                     Use use) {
    // The connection uses the test login and SJIS_0208. An exception from bind or use propagates
    // before Commit is reached.
    fb::Database db;
    db.SetDatabaseName(dbFile);
    db.SetParams({TestUser(), TestPassword(), "SJIS_0208", 3});
    db.Connect();
    fb::Transaction tx(db, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    // The Query lives only inside this lambda, so it is destroyed before the transaction commits.
    auto result = [&] {
        fb::Query q(db, tx);
        q.SetSql(sql);
        if (bind) bind(q);
        return use(q);
    }();
    tx.Commit();
    return result;
}

}  // namespace

// The lambda returns a dummy true only because OnOwnConnection returns whatever use returns.
void ExecOn(const std::string& db, const std::string& sql, const std::function<void(fb::Query&)>& bind) {
    OnOwnConnection(db, sql, bind, [](fb::Query& q) {
        q.ExecSQL();
        return true;
    });
}

// Only the first column of the first row is read; any further rows are ignored.
std::string TextOn(const std::string& db, const std::string& sql, const std::function<void(fb::Query&)>& bind) {
    return OnOwnConnection(db, sql, bind, [](fb::Query& q) {
        q.Open();
        std::string v = q.Eof() ? std::string() : q.FieldAt(0).AsString();
        q.Close();
        return v;
    });
}

// Works for any single integer result, not just COUNT(*); DamageCompanyDatabase uses it to read a
// relation id.
long long CountOn(const std::string& db, const std::string& sql, const std::function<void(fb::Query&)>& bind) {
    return OnOwnConnection(db, sql, bind, [](fb::Query& q) {
        q.Open();
        long long n = q.Eof() ? 0 : q.FieldAt(0).AsInt64();
        q.Close();
        return n;
    });
}

// Inserts 4000 rows in one committed transaction so SIWAKE spreads over data pages of its own,
// then damages up to three of them. The SCODE values cycle through "0" to "999"; row 1000, for
// example, gets "0". OnOwnConnection returns only after Commit, so the rows are committed before
// the raw writes begin.
int DamageCompanyDatabase(const std::string& dbFile) {
    OnOwnConnection(dbFile, "INSERT INTO SIWAKE (REC, SCODE, KCODE) VALUES (:REC, :SCODE, 1)", {}, [](fb::Query& q) {
        for (int i = 1; i <= 4000; ++i) {
            q.ParamByName("REC").AsInteger(i);
            q.ParamByName("SCODE").AsString(std::to_string(i % 1000));
            q.ExecSQL();
        }
        return true;
    });
    // If the table were missing, CountOn would give 0 and no page would match.
    const long long relation =
        CountOn(dbFile, "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='SIWAKE'");
    return DamageTablePages(dbFile, static_cast<int>(relation), 3);
}

// An unset variable and an empty one both give "", which callers treat as no server.
std::string TestServerName() {
    const char* s = std::getenv("KORVEL_TEST_SERVER");
    return s ? s : "";
}

// Each value is the first line of a file in the server folder. A missing file gives an empty
// string for that value, and a missing folder variable gives empty strings for both.
std::pair<std::string, std::string> TestServerAdmin() {
    const char* folder = std::getenv("KORVEL_TEST_SERVER_FOLDER");
    if (!folder) return {};
    auto firstLine = [&](const char* name) {
        std::ifstream in(std::string(folder) + "/" + name);
        std::string line;
        std::getline(in, line);
        return line;
    };
    return {firstLine("admin.user"), firstLine("admin.password")};
}

// Reading, merging and writing all happen under an exclusive flock on a lock file in the server's
// root, so test programs sharing the server do not lose each other's additions. Entries are
// appended without removing duplicates. Closer is built before flock, so any throw after open
// still closes the descriptor and releases the lock. O_CLOEXEC keeps the descriptor out of child
// processes.
void AddToTestServerScope(const udr::ServerScope& more) {
    const char* folder = std::getenv("KORVEL_TEST_SERVER_FOLDER");
    if (!folder) return;
    const std::string root = std::string(folder) + "/firebird";
    const int fd = ::open((root + "/korvel_udr.conf.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("scope lock: " + root);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }  // also gives the lock back
    } closer{fd};
    if (::flock(fd, LOCK_EX) != 0) throw std::runtime_error("scope lock: " + root);
    udr::ServerScope scope = udr::ReadServerScope(root);
    scope.dataRoots.insert(scope.dataRoots.end(), more.dataRoots.begin(), more.dataRoots.end());
    scope.folders.insert(scope.folders.end(), more.folders.begin(), more.folders.end());
    scope.databases.insert(scope.databases.end(), more.databases.begin(), more.databases.end());
    udr::WriteServerScope(root, scope);
}

}  // namespace korvel::test
