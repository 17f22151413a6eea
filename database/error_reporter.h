#pragma once
// One error reporter for every database failure: it logs the failure with the
// installation's context, explains the engine code in Japanese, shows one
// message, and decides whether the program can go on (a consistency failure
// or a connection lost for good ends it; a lost network is reconnected).
#include <string>

#include "common/messages.h"
#include "database/firebird/fb_error.h"

namespace korvel {

class TDM;

// The Japanese explanation of an engine code, in full-width parentheses;
// " " for a code without one.
std::string ExplainEngineCode(long engineCode, int sqlCode);

// A connection the network or the server dropped (335544721 network request
// failed, 335544726 and 335544727 reading from or writing to the connection
// failed): such failures are not shown but reconnected, and a logon that
// fails this way points at the server. Other connection failures are shown
// as any failure is.
bool IsConnectionLost(long engineCode);

// Appends the two lines of a report to ErrFbAccess.log and replaces
// ErrFbAccess.txt with them, in CP932 with CR LF. Throws on I/O failure.
void WriteErrorLog(const std::string& logFolder, const std::string& line1, const std::string& line2);

class TErrorReporter {
public:
    TErrorReporter(TDM& dm, IMessenger& messenger) : dm_(dm), messenger_(messenger) {}

    void Report(const fb::DatabaseError& e, const std::string& location, const std::string& message, bool recovery);
    // The log lines of a failure alone: nothing shown, nothing reconnected or
    // ended. Throws on I/O failure.
    void Log(const fb::DatabaseError& e, const std::string& location);
    // Message, then "\r\r[詳細情報]\r" and the detail, in an error box.
    void ShowPlainError(const std::string& message, const std::string& detail);
    // The box of an engine failure: the message, with the engine's code, text
    // and explanation as the detail. Shows; decides nothing else.
    void ShowEngineError(const fb::DatabaseError& e, const std::string& message);
    // A failure that is not an engine error: the plain box with its own text
    // as detail.
    void ShowFailure(const std::exception& e, const std::string& message) { ShowPlainError(message, e.what()); }

private:
    void Reconnect();
    void EndForGood(const std::string& text);

    TDM& dm_;
    IMessenger& messenger_;
};

}  // namespace korvel
