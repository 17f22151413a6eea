#include "tests/support/test_env.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "database/firebird/firebird_root.h"
#include "platform/cp932.h"

namespace fs = std::filesystem;

namespace korvel::test {
namespace {

std::string& ScratchFolder() {
    static std::string folder = [] {
        std::string base = fs::temp_directory_path().string() + "/korvel-test-XXXXXX";
        if (!mkdtemp(base.data())) throw std::runtime_error("cannot make scratch folder");
        return base;
    }();
    return folder;
}

std::string RunCommand(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = pclose(p);
    return out;
}

}  // namespace

const char* TestUser() { return "LUMORA"; }
const char* TestPassword() { return "mqtvrz"; }

std::string SourceDir() { return KORVEL_SOURCE_DIR; }
std::string BinaryDir() { return KORVEL_BINARY_DIR; }
std::string SchemaFile(const std::string& name) { return SourceDir() + "/database/schema/" + name; }

void RemoveScratchFolder() {
    std::error_code ec;
    fs::remove_all(ScratchFolder(), ec);
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path_ = ScratchFolder() + "/t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

static udr::ServerScope& Scope() {
    static udr::ServerScope scope{{}, {ScratchFolder()}, {}};
    return scope;
}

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

udr::ServerScope ServerProcedureScope() { return Scope(); }

void SetServerProcedureScope(const udr::ServerScope& scope) {
    Scope() = scope;
    udr::WriteServerScope(FirebirdRoot(), scope);
}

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
    fs::remove(script);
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
        std::string tmpl = ScratchFolder() + "/template_" + schemaName + ".fdb";
        std::string create = ScratchFolder() + "/create_" + schemaName + ".sql";
        {
            std::ofstream out(create, std::ios::binary);
            out << "CREATE DATABASE '" << tmpl << "' USER '" << TestUser() << "' PASSWORD '" << TestPassword()
                << "' PAGE_SIZE 16384 DEFAULT CHARACTER SET SJIS_0208;\n";
        }
        int status = 0;
        std::string out = RunCommand("isql-fb -q -i '" + create + "'", status);
        if (status != 0) throw std::runtime_error("cannot create " + tmpl + ":\n" + out);
        out = RunCommand("isql-fb -q -bail -user " + std::string(TestUser()) + " -password " + TestPassword() +
                             " -i '" + SchemaFile(schemaName) + "' '" + tmpl + "'",
                         status);
        if (status != 0 || !out.empty()) throw std::runtime_error("schema " + schemaName + " failed:\n" + out);
        it = templates.emplace(schemaName, tmpl).first;
    }
    fs::copy_file(it->second, path, fs::copy_options::overwrite_existing);
    if (schemaName == "system.sql" || schemaName == "filemanager.sql") {
        udr::ServerScope scope = Scope();
        scope.databases.push_back(path);
        SetServerProcedureScope(scope);
    }
}

}  // namespace korvel::test
