#include "tools/admin_serve.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "database/udr/server_scope.h"
#include "platform/process.h"
#include "platform/protected_paths.h"
#include "platform/system_info.h"
#include "tools/admin_installation.h"

namespace fs = std::filesystem;

namespace korvel::admin {
namespace {

const char* const kPluginFile = "libkorvel_udr.so";

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    const auto e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces a file whole: a reader sees the old text or the new one.
void WriteFileWhole(const std::string& path, const std::string& text, fs::perms perms) {
    const std::string temp = path + ".korvel-new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw std::runtime_error("書き込めません: " + temp);
    }
    fs::permissions(temp, perms);
    fs::rename(temp, path);
}

// The scope file is shared by every installation the server hosts (and by
// the test runs of one server): it is changed under a lock.
class ScopeLock {
public:
    explicit ScopeLock(const std::string& root) {
        fd_ = ::open((root + "/" + udr::kServerScopeFile + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("korvel_udr.conf をロックできません: " + root);
    }
    ~ScopeLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    ScopeLock(const ScopeLock&) = delete;
    ScopeLock& operator=(const ScopeLock&) = delete;

private:
    int fd_ = -1;
};

void AddAll(std::vector<std::string>& to, const std::vector<std::string>& what) {
    for (const auto& w : what)
        if (std::find(to.begin(), to.end(), w) == to.end()) to.push_back(w);
}

// A password goes into the login script as an SQL literal.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

void Chown(const std::string& path, uid_t uid, gid_t gid) {
    if (::lchown(path.c_str(), uid, gid) != 0) throw std::runtime_error("所有者を変更できません: " + path);
}

void ChownTree(const std::string& top, uid_t uid, gid_t gid) {
    Chown(top, uid, gid);
    if (!fs::is_directory(fs::symlink_status(top))) return;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it)
        Chown(it->path().string(), uid, gid);
}

}  // namespace

std::string WithSettings(const std::string& confText, const std::vector<std::pair<std::string, std::string>>& settings) {
    std::vector<std::string> lines;
    std::istringstream in(confText);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (const auto& [key, value] : settings) {
        bool done = false;
        for (auto& l : lines) {
            const std::string t = Trim(l);
            if (t.empty() || t[0] == '#') continue;
            const auto eq = t.find('=');
            if (eq == std::string::npos || Trim(t.substr(0, eq)) != key) continue;
            l = key + " = " + value;
            done = true;
        }
        if (!done) lines.push_back(key + " = " + value);
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

void GiveToDataOwner(const std::string& path) {
    if (::geteuid() != 0) return;
    const std::string data = Env().dataRootFolder;
    struct stat st {};
    if (data.empty() || ::stat(data.c_str(), &st) != 0 || st.st_uid == 0) return;
    std::error_code ec;
    const std::string target = fs::weakly_canonical(path, ec).string();
    if (ec) return;
    for (const auto& folder : udr::ScopeFolders({{data}, {}, {}})) {
        if (target == folder || target.rfind(folder + "/", 0) == 0) {
            ChownTree(target, st.st_uid, st.st_gid);
            return;
        }
    }
}

std::vector<std::string> Serve(const ServeSetup& setup) {
    const TEnvironment& env = Env();
    std::vector<std::string> report;
    const std::string root = fs::absolute(setup.firebirdRoot).lexically_normal().string();
    if (!fs::is_directory(root)) throw std::runtime_error("Firebird のルートフォルダがありません: " + root);
    const std::string data = env.dataRootFolder;
    const std::string systemDb = data + "/" + ProductSettings().systemDbFile;
    if (!fs::is_regular_file(systemDb)) throw std::runtime_error("システムデータベースがありません（先に init を実行して下さい）: " + systemDb);

    // 1. The server procedures where the server loads UDR modules.
    const std::string udrFolder = setup.udrFolder.empty() ? root + "/plugins/udr" : setup.udrFolder;
    const std::string plugin = env.installFolder + "/lib/udr/" + kPluginFile;
    if (!fs::is_regular_file(plugin)) throw std::runtime_error("サーバー手続きのモジュールがありません: " + plugin);
    fs::create_directories(udrFolder);
    const std::string target = udrFolder + "/" + kPluginFile;
    std::error_code same;
    if (!fs::equivalent(plugin, target, same)) {
        const std::string temp = target + ".korvel-new";
        fs::copy_file(plugin, temp, fs::copy_options::overwrite_existing);
        fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        fs::rename(temp, target);
        report.push_back("server procedures: " + target);
    } else {
        report.push_back("server procedures: " + target + " (already there)");
    }

    // 2. Where they may act: this installation's folders and databases,
    // added to what the server already hosts.
    {
        ScopeLock lock(root);
        udr::ServerScope scope = udr::ReadServerScope(root);
        const udr::ServerScope mine = ServerProcedureScope();
        AddAll(scope.dataRoots, mine.dataRoots);
        AddAll(scope.folders, mine.folders);
        AddAll(scope.databases, mine.databases);
        udr::WriteServerScope(root, scope);
    }
    report.push_back("scope: " + root + "/" + udr::kServerScopeFile + " (data root " + data + ")");

    // 3. Classic mode (the tools on this machine open the same files while
    // the server runs), the port and the address.
    const std::string confFile = root + "/firebird.conf";
    const std::string before = ReadFile(confFile);
    std::vector<std::pair<std::string, std::string>> settings = {{"ServerMode", "Classic"},
                                                                 {"RemoteServicePort", std::to_string(setup.port)},
                                                                 {"RemoteBindAddress", setup.bind}};
    const std::string after = WithSettings(before, settings);
    bool restart = false;
    if (after != before) {
        const fs::path real = fs::canonical(confFile);  // Debian links it to /etc
        WriteFileWhole(real.string(), after, fs::status(real).permissions());
        report.push_back("firebird.conf: ServerMode = Classic, RemoteServicePort = " + std::to_string(setup.port) +
                         ", RemoteBindAddress = " + (setup.bind.empty() ? "(every interface)" : setup.bind));
        restart = true;
    }

    // 4. The database login every client knows, in the server's security
    // database; it may not create databases (one of its own could declare
    // the server procedures).
    const DefaultLogin login = LoadDefaultLogin(env.programFolder);
    if (login.user.empty() || login.user.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                                  std::string::npos)
        throw std::runtime_error("AppInfo.ini のデータベースログイン名が正しくありません。");
    {
        char dir[] = "/tmp/korvel-serve-XXXXXX";
        if (!::mkdtemp(dir)) throw std::runtime_error("一時フォルダを作成できません。");
        const std::string script = std::string(dir) + "/login.sql";
        {
            const int fd = ::open(script.c_str(), O_CREAT | O_WRONLY | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) throw std::runtime_error("一時ファイルを作成できません。");
            const std::string sql = "CREATE OR ALTER USER " + login.user + " PASSWORD " + Quoted(login.password) +
                                    " USING PLUGIN Srp;\nREVOKE CREATE DATABASE FROM USER " + login.user + ";\nCOMMIT;\n";
            const bool ok = ::write(fd, sql.data(), sql.size()) == static_cast<ssize_t>(sql.size());
            ::close(fd);
            if (!ok) throw std::runtime_error("一時ファイルに書き込めません。");
        }
        ProcessResult r = RunProcess({"isql-fb", "-q", "-user", "SYSDBA", setup.securityDb, "-i", script}, {{"FIREBIRD", root}});
        fs::remove_all(dir);
        if (r.exitCode != 0) throw std::runtime_error("データベースログインを作成できません: " + r.output);
    }
    report.push_back("database login: " + login.user);

    // 5. The server's user reads and writes the installation's databases
    // (the data root, the data places that exist, the server temporary
    // folder) and makes the further data places itself, beside the data root.
    if (!setup.owner.empty()) {
        const passwd* pw = ::getpwnam(setup.owner.c_str());
        if (!pw) throw std::runtime_error("ユーザーがありません: " + setup.owner);
        const std::string temp = ServerTempFolderOf(data);
        fs::create_directories(data);
        fs::create_directories(temp);
        for (const auto& folder : udr::ScopeFolders({{data}, {temp}, {}}))
            if (fs::is_directory(folder)) ChownTree(folder, pw->pw_uid, pw->pw_gid);
        report.push_back("owner of " + data + ": " + setup.owner);
        // The server's group may add folders to the one holding the data
        // root; that folder being sticky, it can neither remove nor rename
        // anything it does not own there. A system folder is left alone.
        const std::string parent = fs::path(data).parent_path().string();
        struct stat st {};
        if (IsProtectedPath(parent) || ::stat(parent.c_str(), &st) != 0) {
            report.push_back("further data places: not possible, " + parent +
                             " is a system folder (keep the data root in a folder of its own)");
        } else {
            if (::chown(parent.c_str(), static_cast<uid_t>(-1), pw->pw_gid) != 0 ||
                ::chmod(parent.c_str(), (st.st_mode & 07777) | S_IWGRP | S_IXGRP | S_ISVTX) != 0)
                throw std::runtime_error("フォルダの権限を変更できません: " + parent);
            report.push_back("further data places: made by the server in " + parent);
        }
    }

    // 6. The service picks up the new settings.
    if (!setup.service.empty()) {
        ProcessResult r = RunProcess({"systemctl", restart ? "restart" : "start", setup.service});
        if (r.exitCode != 0) r = RunProcess({"service", setup.service, restart ? "restart" : "start"});
        if (r.exitCode != 0) throw std::runtime_error("サービスを起動できません: " + setup.service + "\n" + r.output);
        ProcessResult enable = RunProcess({"systemctl", "enable", setup.service});
        (void)enable;  // without systemd the init script starts it at boot
        report.push_back("service: " + setup.service + (restart ? " restarted" : " started"));
    } else if (restart) {
        report.push_back("restart the Firebird server so that it reads firebird.conf");
    }

    const std::string host = setup.hostName.empty() ? ComputerName() : setup.hostName;
    // What the logon's data server settings take: the computer (with the
    // port when it is not the standard one) and the data folder.
    report.push_back("clients: data server " + host + (setup.port == 3050 ? "" : "/" + std::to_string(setup.port)) +
                     ", data root " + data);
    return report;
}

}  // namespace korvel::admin
