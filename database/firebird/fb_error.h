#pragma once
#include <stdexcept>
#include <string>

namespace korvel::fb {

// A failure reported by the database engine or its client library. Keeps
// what the error reporting needs after the status vector is gone.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(std::string message, long engineCode, int sqlCode, std::string sqlState);

    long EngineCode() const { return engineCode_; }  // e.g. 335544344
    int SqlCode() const { return sqlCode_; }         // e.g. -902
    const std::string& SqlState() const { return sqlState_; }
    // The engine's own text (UTF-8), the same as what().
    std::string EngineMessage() const { return what(); }

private:
    long engineCode_;
    int sqlCode_;
    std::string sqlState_;
};

// A fault of the program's own data access (a column the query does not
// have, a parameter it does not take). Not an engine failure.
class DataAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Engine codes the program treats specially.
namespace code {
constexpr long kIoError = 335544344;            // file I/O error
constexpr long kNetworkFailed = 335544721;      // network request failed
constexpr long kConsistency = 335544333;        // internal consistency check
constexpr long kDsqlError = 335544569;          // dynamic SQL error
constexpr long kLockConflict = 335544345;       // lock conflict (nowait)
constexpr long kUnavailable = 335544375;        // unavailable database
constexpr long kBadDbFormat = 335544323;
constexpr long kConnectionShutdown = 335544856;  // connection shutdown
constexpr long kDeadlock = 335544336;
constexpr long kUpdateConflict = 335544451;
constexpr long kUniqueViolation = 335544665;  // violation of PRIMARY or UNIQUE KEY
constexpr long kNoDatabaseFile = 335544734;
constexpr long kNetReadError = 335544726;        // error reading data from the connection
constexpr long kNetWriteError = 335544727;       // error writing data to the connection
}  // namespace code

}  // namespace korvel::fb
