// The server procedures plugin (libkorvel_udr.so): the one entry point the
// engine calls and one small routine per SQL declaration. Each routine moves
// values between the engine's messages and the plain functions of
// file_operations.h and common/password_hash.h, which hold the real work.
// The declaration above each routine is the one in database/schema/.
//
// The file procedures act only inside the installation's scope, which the
// installation keeps in its Firebird root (server_scope.h), and only when
// called in one of its own databases: a database anyone made with the shared
// login could otherwise declare them and reach the server's disks.
//
// Text parameters are declared SJIS_0208 in SQL and OCTETS in the messages,
// so the callers' bytes arrive untouched and are converted here as code page
// 932, like every other edge of the program. The engine's own SJIS_0208 to
// UTF8 conversion would not do: it maps ～ and － to other characters, garbles
// ① and ㈱ and refuses 髙, so a folder made through the server would not be
// the folder of the same name made on this computer.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper

#include <firebird/UdrCppEngine.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/password_hash.h"
#include "database/udr/file_operations.h"
#include "platform/cp932.h"

namespace {

using Firebird::ThrowStatusWrapper;

constexpr unsigned kOctets = 1;        // the engine's character set number of OCTETS
constexpr unsigned kBytesPerChar = 2;  // SJIS_0208, as the engine counts it
constexpr unsigned kModeBytes = 20 * kBytesPerChar;
constexpr unsigned kPathBytes = 1024 * kBytesPerChar;
constexpr unsigned kStoredHashBytes = 200 * kBytesPerChar;
constexpr unsigned kTypedPasswordBytes = 64 * kBytesPerChar;
constexpr unsigned kSegmentBytes = 32768;  // below the 64 KiB segment limit

[[noreturn]] void Raise(ThrowStatusWrapper* status, const std::string& message) {
    const ISC_STATUS vector[] = {isc_arg_gds, isc_random, isc_arg_string,
                                 reinterpret_cast<ISC_STATUS>(message.c_str()), isc_arg_end};
    throw Firebird::FbException(status, vector);
}

// The installation's scope, read afresh for the call; refuses a calling
// database that is none of the installation's.
korvel::udr::ServerScope Scope(ThrowStatusWrapper* status, Firebird::IExternalContext* context) {
    const char* root = context->getMaster()->getConfigManager()->getRootDirectory();
    korvel::udr::ServerScope scope = korvel::udr::ReadServerScope(root ? root : "");
    const char* database = context->getDatabaseName();
    if (!korvel::udr::IsScopeDatabase(scope, database ? database : ""))
        Raise(status, std::string("korvel_udr: the server procedures serve only the installation's own databases, not ") +
                          (database ? database : "this one"));
    return scope;
}

// The UTF-8 form of a text parameter; NULL reads as empty text.
template <unsigned N>
std::string Text(ThrowStatusWrapper* status, const Firebird::FbVarChar<N>& v, FB_BOOLEAN isNull) {
    if (isNull) return {};
    try {
        return korvel::FromCp932(std::string_view(v.str, v.length));
    } catch (const korvel::EncodingError& e) {
        Raise(status, std::string("korvel_udr: ") + e.what());
    }
}

template <unsigned N>
void SetText(ThrowStatusWrapper* status, Firebird::FbVarChar<N>& v, const std::string& utf8) {
    std::string bytes;
    try {
        bytes = korvel::ToCp932(utf8);
    } catch (const korvel::EncodingError& e) {
        Raise(status, std::string("korvel_udr: ") + e.what());
    }
    if (bytes.size() > N) Raise(status, "korvel_udr: result longer than " + std::to_string(N) + " bytes");
    v.length = static_cast<ISC_USHORT>(bytes.size());
    std::memcpy(v.str, bytes.data(), bytes.size());
}

// Interfaces the engine hands out counted must be released.
template <class T>
class Held {
public:
    explicit Held(T* p) : p_(p) {}
    ~Held() {
        if (p_) p_->release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_;
};

// An open BLOB: closed explicitly on success; cancelled quietly when an error
// leaves it behind (a successful close or cancel also frees the interface).
class OpenBlob {
public:
    OpenBlob(Firebird::IMaster* master, Firebird::IBlob* blob) : master_(master), blob_(blob) {}
    ~OpenBlob() { Cancel(); }
    OpenBlob(const OpenBlob&) = delete;
    OpenBlob& operator=(const OpenBlob&) = delete;

    Firebird::IBlob* operator->() const { return blob_; }

    void Put(ThrowStatusWrapper* status, const char* bytes, std::size_t size) {
        while (size > 0) {
            auto n = static_cast<unsigned>(std::min<std::size_t>(size, kSegmentBytes));
            blob_->putSegment(status, n, bytes);
            bytes += n;
            size -= n;
        }
    }

    void Close(ThrowStatusWrapper* status) {
        blob_->close(status);
        blob_ = nullptr;
    }

    void Cancel() noexcept {
        if (!blob_) return;
        Firebird::IStatus* st = master_->getStatus();
        Firebird::CheckStatusWrapper quiet(st);
        blob_->cancel(&quiet);
        if (quiet.getState() & Firebird::IStatus::STATE_ERRORS) blob_->release();
        st->dispose();
        blob_ = nullptr;
    }

private:
    Firebird::IMaster* master_;
    Firebird::IBlob* blob_;
};

}  // namespace

/***
CREATE PROCEDURE FILEOPERATION (
  MODE      VARCHAR(20) CHARACTER SET SJIS_0208,
  FILEPATH1 VARCHAR(1024) CHARACTER SET SJIS_0208,
  FILEPATH2 VARCHAR(1024) CHARACTER SET SJIS_0208)
RETURNS (WBOOL INTEGER)
EXTERNAL NAME 'korvel_udr!fileoperation' ENGINE UDR;
***/
FB_UDR_BEGIN_PROCEDURE(fileoperation)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kModeBytes, kOctets), mode)
        (FB_INTL_VARCHAR(kPathBytes, kOctets), filepath1)
        (FB_INTL_VARCHAR(kPathBytes, kOctets), filepath2)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->wboolNull = FB_FALSE;
        out->wbool = korvel::udr::FileOperation(Scope(status, context), Text(status, in->mode, in->modeNull),
                                                Text(status, in->filepath1, in->filepath1Null),
                                                Text(status, in->filepath2, in->filepath2Null));
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return !std::exchange(fetched, true);
    }

    bool fetched = false;
FB_UDR_END_PROCEDURE

/***
CREATE PROCEDURE DIRECTORYTEST (
  MODE      VARCHAR(20) CHARACTER SET SJIS_0208,
  FILEPATH1 VARCHAR(1024) CHARACTER SET SJIS_0208)
RETURNS (WBOOL INTEGER)
EXTERNAL NAME 'korvel_udr!directorytest' ENGINE UDR;
***/
FB_UDR_BEGIN_PROCEDURE(directorytest)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kModeBytes, kOctets), mode)
        (FB_INTL_VARCHAR(kPathBytes, kOctets), filepath1)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->wboolNull = FB_FALSE;
        out->wbool = korvel::udr::DirectoryTest(Scope(status, context), Text(status, in->mode, in->modeNull),
                                                Text(status, in->filepath1, in->filepath1Null));
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return !std::exchange(fetched, true);
    }

    bool fetched = false;
FB_UDR_END_PROCEDURE

/***
CREATE PROCEDURE LONGTOSHORTFILENAME (
  LONGNAME VARCHAR(1024) CHARACTER SET SJIS_0208)
RETURNS (SHORTNAME VARCHAR(1024) CHARACTER SET SJIS_0208)
EXTERNAL NAME 'korvel_udr!longtoshortfilename' ENGINE UDR;
***/
FB_UDR_BEGIN_PROCEDURE(longtoshortfilename)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kPathBytes, kOctets), longname)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTL_VARCHAR(kPathBytes, kOctets), shortname)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        out->shortnameNull = FB_FALSE;
        const std::string longName = Text(status, in->longname, in->longnameNull);
        SetText(status, out->shortname, korvel::udr::LongToShortFileName(longName));
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return !std::exchange(fetched, true);
    }

    bool fetched = false;
FB_UDR_END_PROCEDURE

/***
CREATE FUNCTION SP_FILETOBLOB (
  FILEPATH VARCHAR(1024) CHARACTER SET SJIS_0208)
RETURNS BLOB SUB_TYPE BINARY
EXTERNAL NAME 'korvel_udr!sp_filetoblob' ENGINE UDR;
***/
FB_UDR_BEGIN_FUNCTION(sp_filetoblob)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kPathBytes, kOctets), filepath)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_BLOB, content)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        const korvel::udr::ServerScope scope = Scope(status, context);
        Held<Firebird::IAttachment> attachment(context->getAttachment(status));
        Held<Firebird::ITransaction> transaction(context->getTransaction(status));
        const std::string path = Text(status, in->filepath, in->filepathNull);
        {
            OpenBlob blob(master, attachment->createBlob(status, transaction.get(), &out->content, 0, nullptr));
            bool whole = korvel::udr::ReadFileInPieces(
                scope, path, [&](const char* bytes, std::size_t size) { blob.Put(status, bytes, size); });
            if (whole) {
                blob.Close(status);
                out->contentNull = FB_FALSE;
                return;
            }
        }
        // The callers take an empty BLOB for a failure; never hand out part of a file.
        OpenBlob empty(master, attachment->createBlob(status, transaction.get(), &out->content, 0, nullptr));
        empty.Close(status);
        out->contentNull = FB_FALSE;
    }
FB_UDR_END_FUNCTION

/***
CREATE FUNCTION SP_BLOBTOFILE (
  FILEPATH VARCHAR(1024) CHARACTER SET SJIS_0208,
  CONTENT  BLOB SUB_TYPE BINARY)
RETURNS INTEGER
EXTERNAL NAME 'korvel_udr!sp_blobtofile' ENGINE UDR;
***/
FB_UDR_BEGIN_FUNCTION(sp_blobtofile)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kPathBytes, kOctets), filepath)
        (FB_BLOB, content)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, result)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        out->resultNull = FB_FALSE;
        out->result = 0;
        const korvel::udr::ServerScope scope = Scope(status, context);
        if (in->filepathNull || in->contentNull) return;
        Held<Firebird::IAttachment> attachment(context->getAttachment(status));
        Held<Firebird::ITransaction> transaction(context->getTransaction(status));
        const std::string path = Text(status, in->filepath, FB_FALSE);
        OpenBlob blob(master, attachment->openBlob(status, transaction.get(), &in->content, 0, nullptr));
        out->result = korvel::udr::WriteFileFromPieces(scope, path, [&](std::string& piece) {
            piece.resize(kSegmentBytes);
            unsigned got = 0;
            int r = blob->getSegment(status, kSegmentBytes, piece.data(), &got);
            piece.resize(got);
            return r != Firebird::IStatus::RESULT_NO_DATA;
        });
        blob.Close(status);
    }
FB_UDR_END_FUNCTION

/***
CREATE FUNCTION KORVEL_PASSWORD_MATCHES (
  STORED VARCHAR(200) CHARACTER SET SJIS_0208,
  TYPED  VARCHAR(64) CHARACTER SET SJIS_0208)
RETURNS SMALLINT
EXTERNAL NAME 'korvel_udr!korvel_password_matches' ENGINE UDR;
***/
FB_UDR_BEGIN_FUNCTION(korvel_password_matches)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(kStoredHashBytes, kOctets), stored)
        (FB_INTL_VARCHAR(kTypedPasswordBytes, kOctets), typed)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_SMALLINT, result)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        out->resultNull = FB_FALSE;
        // An unknown operator has no stored hash: the check runs all the
        // same (VerifyPassword costs one hash whatever it is given), so the
        // answer takes as long as for a wrong password.
        const std::string stored = Text(status, in->stored, in->storedNull);
        const bool matches = korvel::VerifyPassword(stored, Text(status, in->typed, in->typedNull));
        out->result = matches && !in->storedNull && !in->typedNull ? 1 : 0;
    }
FB_UDR_END_FUNCTION

FB_UDR_IMPLEMENT_ENTRY_POINT

namespace {

// The routines above put themselves on these lists when the module is
// loaded, in nodes made with new that the engine never frees: they go when
// the engine unloads the module, or they are lost with every unload.
template <typename T>
void FreeRegistrations(Firebird::Udr::RegistrationNode<T>*& list) {
    while (list) {
        Firebird::Udr::RegistrationNode<T>* next = list->next;
        delete list;
        list = next;
    }
}

struct RegistrationsFreedOnUnload {
    ~RegistrationsFreedOnUnload() {
        FreeRegistrations(Firebird::Udr::regFunctions);
        FreeRegistrations(Firebird::Udr::regProcedures);
        FreeRegistrations(Firebird::Udr::regTriggers);
    }
} registrationsFreedOnUnload;

}  // namespace
