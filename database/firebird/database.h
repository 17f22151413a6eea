#pragma once
// A connection component: holds its database name and parameters like the
// data module's components do, and can be connected, disconnected and
// connected again.
#include <memory>
#include <string>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace korvel::fb {

struct ConnectParams {
    std::string user;
    std::string password;
    std::string lcCtype = "SJIS_0208";
    int dialect = 3;
    std::string role = {};  // empty: none
};

class Database {
public:
    Database();
    ~Database();  // detaches; never throws
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // "host/port:path", "host:path" or a local path (embedded engine).
    void SetDatabaseName(std::string name) { name_ = std::move(name); }
    const std::string& DatabaseName() const { return name_; }

    // The parameter list as the components keep it: "user_name=...",
    // "password=...", "lc_ctype=...", "sql_role_name=...". Connect reads
    // them from here.
    std::vector<std::string>& Params() { return params_; }
    const std::vector<std::string>& Params() const { return params_; }
    void SetParams(const ConnectParams& p);
    int SqlDialect = 3;

    void Connect();                 // throws DatabaseError
    void Disconnect();              // detaches; throws DatabaseError when the engine refuses
    // Drops the connection without asking the engine (after a lost network).
    void ForceClose() noexcept;
    bool Connected() const { return attachment_ != nullptr; }
    // Drops the database file; the connection is closed afterwards.
    void DropDatabase();

    // Creates a new database file and leaves it connected.
    void CreateDatabase(int pageSize, const std::string& defaultCharset);

    Firebird::IAttachment* Attachment() const { return attachment_; }

    // Transactions and queries bound to this connection are told when it goes
    // away, so they never use a dead handle.
    struct Listener {
        virtual void ConnectionClosing() noexcept = 0;
        virtual ~Listener() = default;
    };
    void AddListener(Listener* l);
    void RemoveListener(Listener* l);

private:
    void NotifyClosing() noexcept;
    std::string ParamValue(const std::string& key) const;

    std::string name_;
    std::vector<std::string> params_;
    Firebird::IAttachment* attachment_ = nullptr;
    std::vector<Listener*> listeners_;
};

// "host:path" and "host/port:path" name a database behind a server: true,
// with host (and port) and path apart. A path of this computer gives false.
bool SplitConnectionString(const std::string& name, std::string& host, std::string& path);

// Ends the program with `code` once its connections are closed, without
// unloading the embedded engine. A validation leaves a thread of the engine
// running for a moment; a program that ended right after one unloaded the
// engine under that thread and crashed now and then (one run in ten of
// korvel-admin verify). Standard output and error are flushed first.
[[noreturn]] void EndProgram(int code) noexcept;

}  // namespace korvel::fb
