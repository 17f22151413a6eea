#pragma once
// Private to the firebird layer: the OO API entry points and the conversion
// of its status into DatabaseError.
#include <firebird/Interface.h>

#include <memory>
#include <string>

#include "common/date.h"
#include "database/firebird/fb_error.h"

namespace korvel::fb::detail {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// A status object owned for the length of one call sequence.
class Status {
public:
    Status() : status_(Master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }
    Firebird::ThrowStatusWrapper* get() { return &wrapper_; }

private:
    Firebird::IStatus* status_;
    Firebird::ThrowStatusWrapper wrapper_;
};

// Every attachment (a database or the services) ends with one of these in
// scope: the client takes the stop signals over at its first attachment
// (platform/stop_request.h), and they are handed back however it went.
struct HandBackStopSignals {
    HandBackStopSignals() = default;
    HandBackStopSignals(const HandBackStopSignals&) = delete;
    HandBackStopSignals& operator=(const HandBackStopSignals&) = delete;
    ~HandBackStopSignals();
};

DatabaseError ToDatabaseError(const Firebird::FbException& e);
DatabaseError ToDatabaseError(const Firebird::IStatus* status);

// Runs f(status); engine failures leave as DatabaseError.
template <typename F>
auto Call(F&& f) {
    Status st;
    try {
        return f(st.get());
    } catch (const Firebird::FbException& e) {
        throw ToDatabaseError(e);
    }
}

// Releases reference-counted interfaces (IAttachment, IStatement, ...).
template <typename T>
struct Releaser {
    void operator()(T* p) const noexcept {
        if (p) p->release();
    }
};
template <typename T>
using Ref = std::unique_ptr<T, Releaser<T>>;

// Disposes builders and other disposable interfaces.
template <typename T>
struct Disposer {
    void operator()(T* p) const noexcept {
        if (p) p->dispose();
    }
};
template <typename T>
using Owned = std::unique_ptr<T, Disposer<T>>;

// The connection character set SJIS_0208 (RDB$CHARACTER_SET_ID).
constexpr unsigned kCharsetSjis = 5;
constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetOctets = 1;

// TDateTime ↔ ISC_DATE/ISC_TIME.
ISC_DATE ToIscDate(TDateTime d);
ISC_TIME ToIscTime(TDateTime d);
TDateTime FromIsc(ISC_DATE date, ISC_TIME time);

// Engine texts arrive in the connection character set, or in UTF-8 where
// they name a file; bytes that are neither are kept as '?' rather than lost
// with the whole message.
std::string EngineTextToUtf8(const std::string& bytes);

}  // namespace korvel::fb::detail
