/*
 * Runs SQL against one Database inside one Transaction and reads the current row as typed fields.
 * SQL text with :NAME markers is rewritten to positional '?' and prepared again only when it
 * differs from the text last prepared. Param values, kept by upper-case name, are bound into an
 * input message whose layout is rebuilt only when their types change. Open, or ExecSQL for
 * statements without a cursor, runs Prepare, then BindInput, then the engine; rows are fetched
 * into one output buffer that each Field reads in place. Text travels as CP932 and reaches callers
 * as UTF-8.
 */
#include "database/firebird/query.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include <ibase.h>

#include "database/firebird/fb_api.h"
#include "platform/cp932.h"

namespace korvel::fb {

using namespace detail;

namespace {

// ASCII upper-casing for parameter and field names, so lookups ignore case: "id", "Id" and "ID"
// all meet at "ID".
std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// '$' may continue a parameter name but not start one, so ":A$1" is one name while ":$x" stays
// text.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Callers keep n at 18 or below, since 10^18 is the largest power of ten that fits in a signed
// 64-bit value.
std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// value × 10^(from - to) with rounding half away from zero; a value that
// leaves the 64-bit range throws `Overflow` rather than wrap around.
template <class Overflow = std::overflow_error>
std::int64_t Rescale(std::int64_t v, int fromScale, int toScale) {
    if (fromScale == toScale) return v;
    if (fromScale > toScale) {
        std::int64_t out;
        // Raising the scale multiplies: from -2 to -4, 1250 becomes 125000. More than 18 steps can
        // never fit, so that case is refused before Pow10 is called.
        if (fromScale - toScale > 18 || __builtin_mul_overflow(v, Pow10(fromScale - toScale), &out)) {
            if constexpr (std::is_same_v<Overflow, std::overflow_error>)
                throw Overflow("value outside the 64-bit range");
            else
                throw Overflow();
        }
        return out;
    }
    std::int64_t d = Pow10(toScale - fromScale);
    // Lowering the scale divides and rounds half away from zero. 12350 from scale -2 to 0 gives
    // q=123 and r=50; since 2*50 >= 100 the result is 124, and -12350 gives -124.
    std::int64_t q = v / d, r = v % d;
    if (std::llabs(r) * 2 >= d) q += v < 0 ? -1 : 1;
    return q;
}

std::string ScaledToText(std::int64_t v, int scale) {
    // A non-negative scale gives a whole number with trailing zeros: 12 at scale 2 is "1200".
    if (scale >= 0) return std::to_string(v * Pow10(scale));
    std::int64_t d = Pow10(-scale);
    // Both parts are formed from absolute values and the sign is added once. So -5 at scale -2
    // gives "0" and "05", then "-0.05".
    std::string s = std::to_string(std::llabs(v / d));
    std::string frac = std::to_string(std::llabs(v % d));
    // The fraction is left-padded to the scale's width and its trailing zeros are cut, so 1200 at
    // scale -2 prints "12" and 1250 prints "12.5".
    frac.insert(0, static_cast<std::size_t>(-scale) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out = (v < 0 ? "-" : "") + s;
    if (!frac.empty()) out += "." + frac;
    return out;
}

// A text parameter travels with a 16-bit length: a longer one is refused
// with the engine's own truncation error (it was cut to the length modulo
// 65,536 and stored as if nothing had happened).
constexpr std::size_t kMaxTextParamBytes = 0xFFFF;

// Builds the status vector of a string truncation, with the expected and actual lengths as
// arguments, and turns it into the usual DatabaseError so callers handle it like any engine
// failure. The status is disposed before the throw because nothing else owns it.
[[noreturn]] void RefuseOverlongText(std::size_t actual, unsigned expected) {
    Firebird::IStatus* status = Master()->getStatus();
    const intptr_t errors[] = {isc_arg_gds,    isc_arith_except,
                               isc_arg_gds,    isc_string_truncation,
                               isc_arg_gds,    isc_trunc_limits,
                               isc_arg_number, static_cast<intptr_t>(expected),
                               isc_arg_number, static_cast<intptr_t>(actual),
                               isc_arg_end};
    status->setErrors(errors);
    DatabaseError e = ToDatabaseError(status);
    status->dispose();
    throw e;
}

}  // namespace

// Names are listed upper-cased in order of appearance, and a name used twice is listed twice.
// Quoted strings and both comment forms are copied untouched, so "where a = :Id and b = ':x'"
// gives "where a = ? and b = ':x'" with names {"ID"}.
std::string ParseNamedParams(const std::string& sql, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0, n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote inside the string is an escaped quote, not the end of the
                    // string.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.append(sql, i, j + 1 - i);
            i = j + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // A line comment runs up to the newline, which the next pass copies as ordinary text.
            std::size_t j = sql.find('\n', i);
            j = j == std::string::npos ? n : j;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            std::size_t j = sql.find("*/", i + 2);
            // An unclosed block comment takes the rest of the text.
            j = j == std::string::npos ? n : j + 2;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && IsIdentStart(sql[i + 1])) {
            std::size_t j = i + 1;
            while (j < n && IsIdentChar(sql[j])) ++j;
            names.push_back(Upper(sql.substr(i + 1, j - i - 1)));
            out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The text is stored already in CP932. These are the bytes BindInput sends and measures against
// the 65,535-byte limit.
void Param::AsString(const std::string& utf8) {
    Set(Kind::Text);
    text_ = ToCp932(utf8);
}

// Engine state of one prepared statement. inDescribed is the input layout the engine asked for,
// and inMeta is the layout actually sent; inMeta is rebuilt from inDescribed when inSignature
// (type, scale and length per parameter) changes. The slot vectors cache offsets, so reading and
// writing a row needs no metadata calls. byName maps upper-case output names to column indexes.
struct Query::Impl {
    Ref<Firebird::IStatement> stmt;
    unsigned type = 0;
    Ref<Firebird::IMessageMetadata> inDescribed;
    // input message, rebuilt only when the bound types change
    Ref<Firebird::IMessageMetadata> inMeta;
    std::vector<unsigned char> inBuf;
    std::vector<long long> inSignature;
    struct InSlot {
        unsigned type, offset, nullOffset, length;
        int scale;
    };
    std::vector<InSlot> inSlots;
    // output message
    Ref<Firebird::IMessageMetadata> outMeta;
    std::vector<unsigned char> outBuf;
    struct OutSlot {
        unsigned type, offset, nullOffset, length, charset, subType;
        int scale;
        std::string name;
    };
    std::vector<OutSlot> outSlots;
    std::unordered_map<std::string, int> byName;
};

// Registers with the Database so that ConnectionClosing runs before the attachment goes. The
// destructor undoes this after dropping the cursor and the statement.
Query::Query(Database& db, Transaction& tx) : db_(db), tx_(tx), impl_(std::make_unique<Impl>()) {
    db_.AddListener(this);
}

Query::~Query() {
    CloseQuietly();
    ReleaseStatement();
    db_.RemoveListener(this);
}

void Query::ClearSql() {
    CloseQuietly();
    if (!sql_.empty()) {
        sql_.clear();
    }
}

// Lines are joined with a newline, so a -- comment in one line ends there. Any open cursor is
// closed, but the prepared statement stays until Prepare meets different text.
void Query::AddSql(const std::string& line) {
    CloseQuietly();
    if (!sql_.empty()) sql_ += "\n";
    sql_ += line;
}

void Query::SetSql(const std::string& text) {
    CloseQuietly();
    sql_ = text;
}

// Parses the current text on each call, so a name counts only while the SQL mentions it.
bool Query::HasParam(const std::string& name) const {
    std::vector<std::string> names;
    ParseNamedParams(sql_, names);
    std::string u = Upper(name);
    for (const auto& n : names)
        if (n == u) return true;
    return false;
}

// Names absent from the SQL are refused. A known name gets its entry, keyed upper-case, on first
// use, and the entry keeps its value across executions.
Param& Query::ParamByName(const std::string& name) {
    if (!HasParam(name)) throw DataAccessError("parameter " + name + " not found");
    return params_[Upper(name)];
}

// Called by the Database before a detach, a drop or a forced close. The cursor and the statement
// belong to the attachment and must not outlive it.
void Query::ConnectionClosing() noexcept {
    CloseQuietly();
    ReleaseStatement();
}

// Clearing preparedSql_ makes the next Prepare prepare again, and resetting inMeta forces
// BindInput to rebuild the input layout.
void Query::ReleaseStatement() noexcept {
    preparedSql_.clear();
    impl_->stmt.reset();
    impl_->inDescribed.reset();
    impl_->inMeta.reset();
    impl_->outMeta.reset();
    impl_->inSignature.clear();
    impl_->outSlots.clear();
    impl_->byName.clear();
    impl_->type = 0;
}

void Query::Prepare() {
    std::vector<std::string> names;
    std::string positional = ParseNamedParams(sql_, names);
    // Parsing runs first even when the text is unchanged; in that case its names already equal
    // paramOrder_.
    if (impl_->stmt && preparedSql_ == sql_) return;  // same text: the prepared statement is reused
    ReleaseStatement();
    paramOrder_ = names;
    // The engine receives the positional text in CP932, the connection character set.
    std::string bytes = ToCp932(positional);
    auto* att = db_.Attachment();
    // PREPARE_PREFETCH_METADATA fetches the layouts together with the prepare, so the metadata
    // calls below need no further round trips.
    impl_->stmt.reset(Call([&](auto* st) {
        return att->prepare(st, tx_.Handle(), static_cast<unsigned>(bytes.size()), bytes.c_str(),
                            static_cast<unsigned>(db_.SqlDialect), Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    }));
    Call([&](auto* st) {
        impl_->type = impl_->stmt->getType(st);
        impl_->inDescribed.reset(impl_->stmt->getInputMetadata(st));
        impl_->outMeta.reset(impl_->stmt->getOutputMetadata(st));
        unsigned count = impl_->outMeta->getCount(st);
        // One buffer holds the whole row. Each fetch overwrites it, and every Field reads at its
        // slot's offset.
        impl_->outBuf.assign(impl_->outMeta->getMessageLength(st), 0);
        impl_->outSlots.clear();
        impl_->byName.clear();
        for (unsigned i = 0; i < count; ++i) {
            Impl::OutSlot s;
            s.type = impl_->outMeta->getType(st, i);
            s.offset = impl_->outMeta->getOffset(st, i);
            s.nullOffset = impl_->outMeta->getNullOffset(st, i);
            s.length = impl_->outMeta->getLength(st, i);
            s.charset = impl_->outMeta->getCharSet(st, i);
            s.subType = static_cast<unsigned>(impl_->outMeta->getSubType(st, i));
            s.scale = impl_->outMeta->getScale(st, i);
            const char* alias = impl_->outMeta->getAlias(st, i);
            // An alias wins over the column name. When two columns share a name, emplace keeps the
            // first index, so FieldByName finds the leftmost one.
            s.name = Upper(alias && *alias ? alias : impl_->outMeta->getField(st, i));
            impl_->byName.emplace(s.name, static_cast<int>(i));
            impl_->outSlots.push_back(std::move(s));
        }
        return 0;
    });
    // Recorded last, so if the prepare or a metadata call throws, the text stays unprepared and
    // the next call tries again.
    preparedSql_ = sql_;
}

// Fills the input message from params_ in placeholder order, and a parameter never set is bound as
// a default-constructed Param. Each value chooses the slot type it is sent as, and the engine
// converts it to the column's type.
void Query::BindInput() {
    unsigned count = static_cast<unsigned>(paramOrder_.size());
    // Signature of the message: type, scale and capacity of each slot.
    std::vector<long long> sig;
    std::vector<const Param*> values;
    static const Param kNull;
    for (unsigned i = 0; i < count; ++i) {
        auto it = params_.find(paramOrder_[i]);
        values.push_back(it == params_.end() ? &kNull : &it->second);
    }
    Call([&](auto* st) {
        auto* d = impl_->inDescribed.get();
        for (unsigned i = 0; i < count; ++i) {
            const Param& p = *values[i];
            unsigned dType = d->getType(st, i);
            long long type = dType, scale = d->getScale(st, i), len = d->getLength(st, i);
            switch (p.GetKind()) {
                // A null keeps the slot as described; only its null flag is set below.
                case Param::Kind::Null: break;
                // An integer carries its own scale, so 1250 with scale -2 travels as an INT64 at
                // scale -2, which is 12.50.
                case Param::Kind::Integer: type = SQL_INT64; scale = p.Scale(); len = 8; break;
                case Param::Kind::Double: type = SQL_DOUBLE; scale = 0; len = 8; break;
                case Param::Kind::DateTime: type = SQL_TIMESTAMP; scale = 0; len = 8; break;
                case Param::Kind::Date: type = SQL_TYPE_DATE; scale = 0; len = 4; break;
                case Param::Kind::Boolean: type = SQL_BOOLEAN; scale = 0; len = 1; break;
                case Param::Kind::Text:
                    // For a BLOB column the slot stays a blob id, and the text is written into a
                    // new blob below.
                    if (dType == SQL_BLOB) break;
                    if (p.Bytes().size() > kMaxTextParamBytes)
                        RefuseOverlongText(p.Bytes().size(), (dType == SQL_VARYING || dType == SQL_TEXT)
                                                                 ? static_cast<unsigned>(len)
                                                                 : static_cast<unsigned>(kMaxTextParamBytes));
                    type = SQL_VARYING;
                    scale = 0;
                    // The slot takes the largest of three values: the text length, 1 for empty
                    // text, and the declared length. 5 bytes into VARCHAR(20) give 20 and 30 bytes
                    // give 30, so the bytes reach the engine whole.
                    len = std::max<long long>({static_cast<long long>(p.Bytes().size()), 1,
                                               (dType == SQL_VARYING || dType == SQL_TEXT) ? len : 0});
                    break;
            }
            sig.push_back(type);
            sig.push_back(scale);
            sig.push_back(len);
        }
        // Rebuilding only on a changed signature lets repeated executions with the same kinds of
        // values reuse the message and its buffer.
        if (sig != impl_->inSignature || !impl_->inMeta) {
            Ref<Firebird::IMetadataBuilder> b(d->getBuilder(st));
            for (unsigned i = 0; i < count; ++i) {
                unsigned type = static_cast<unsigned>(sig[i * 3]);
                // The builder starts from the described layout, so slots skipped here keep it.
                // Every null is skipped, because its signature type is always the described one.
                if (type == d->getType(st, i) && values[i]->GetKind() == Param::Kind::Null) continue;
                b->setType(st, i, type);
                b->setScale(st, i, static_cast<int>(sig[i * 3 + 1]));
                b->setLength(st, i, static_cast<unsigned>(sig[i * 3 + 2]));
                // VARYING text is declared as SJIS_0208 to match the CP932 bytes from
                // Param::AsString.
                if (type == SQL_VARYING) b->setCharSet(st, i, kCharsetSjis);
            }
            impl_->inMeta.reset(b->getMetadata(st));
            impl_->inBuf.assign(impl_->inMeta->getMessageLength(st), 0);
            impl_->inSlots.clear();
            for (unsigned i = 0; i < count; ++i)
                impl_->inSlots.push_back({impl_->inMeta->getType(st, i), impl_->inMeta->getOffset(st, i),
                                          impl_->inMeta->getNullOffset(st, i), impl_->inMeta->getLength(st, i),
                                          impl_->inMeta->getScale(st, i)});
            impl_->inSignature = sig;
        }
        unsigned char* buf = impl_->inBuf.data();
        for (unsigned i = 0; i < count; ++i) {
            const Param& p = *values[i];
            const auto& s = impl_->inSlots[i];
            // The null indicator is a short: -1 marks null and 0 marks a value.
            auto* nullFlag = reinterpret_cast<short*>(buf + s.nullOffset);
            unsigned char* at = buf + s.offset;
            if (p.GetKind() == Param::Kind::Null) {
                *nullFlag = -1;
                continue;
            }
            *nullFlag = 0;
            switch (p.GetKind()) {
                case Param::Kind::Integer: {
                    std::int64_t v = p.Int();
                    std::memcpy(at, &v, 8);
                    break;
                }
                case Param::Kind::Double: {
                    double v = p.Dbl();
                    std::memcpy(at, &v, 8);
                    break;
                }
                case Param::Kind::DateTime: {
                    ISC_TIMESTAMP ts{ToIscDate(p.Dbl()), ToIscTime(p.Dbl())};
                    std::memcpy(at, &ts, sizeof ts);
                    break;
                }
                case Param::Kind::Date: {
                    ISC_DATE dt = ToIscDate(p.Dbl());
                    std::memcpy(at, &dt, sizeof dt);
                    break;
                }
                // A boolean is one byte taken from the integer value.
                case Param::Kind::Boolean: *at = static_cast<unsigned char>(p.Int()); break;
                case Param::Kind::Text:
                    if (s.type == SQL_BLOB) {
                        ISC_QUAD id{};
                        Ref<Firebird::IBlob> blob(
                            db_.Attachment()->createBlob(st, tx_.Handle(), &id, 0, nullptr));
                        const std::string& bytes = p.Bytes();
                        // The text is written in segments of 32,768 bytes, and an empty text gives
                        // an empty blob.
                        for (std::size_t off = 0; off < bytes.size(); off += 32768) {
                            auto chunk = static_cast<unsigned>(std::min<std::size_t>(32768, bytes.size() - off));
                            blob->putSegment(st, chunk, bytes.data() + off);
                        }
                        blob->close(st);
                        // A successful close has already freed the blob interface, so the Ref only
                        // gives up its pointer.
                        blob.release();
                        std::memcpy(at, &id, sizeof id);
                    } else {
                        // The length fits in 16 bits because longer text was refused above.
                        auto len = static_cast<unsigned short>(p.Bytes().size());
                        std::memcpy(at, &len, 2);
                        std::memcpy(at + 2, p.Bytes().data(), len);
                    }
                    break;
                case Param::Kind::Null: break;
            }
        }
        return 0;
    });
}

// Requires an active transaction. Afterwards the first row is current, or Eof is set for an empty
// result.
void Query::Open() {
    CloseQuietly();
    if (!tx_.InTransaction()) throw DataAccessError("transaction is not active for: " + sql_);
    Prepare();
    BindInput();
    auto* tra = tx_.Handle();
    if (impl_->type == isc_info_sql_stmt_select || impl_->type == isc_info_sql_stmt_select_for_upd) {
        cursor_ = Call([&](auto* st) {
            return impl_->stmt->openCursor(st, tra, impl_->inMeta.get(), impl_->inBuf.data(), impl_->outMeta.get(), 0);
        });
        // The transaction is told of the open cursor, and both close methods detach the query from
        // it again.
        tx_.Attach(this);
        eof_ = false;
        // Fetching at once makes Eof true right after Open when nothing matched.
        Fetch();
    } else {
        Call([&](auto* st) {
            return impl_->stmt->execute(st, tra, impl_->inMeta.get(), impl_->inBuf.data(), impl_->outMeta.get(),
                                        impl_->outBuf.data());
        });
        // A singleton result (EXECUTE PROCEDURE ... RETURNING) is the one row.
        rowValid_ = !impl_->outSlots.empty();
        eof_ = !rowValid_;
    }
}

void Query::ExecSQL() {
    CloseQuietly();
    if (!tx_.InTransaction()) throw DataAccessError("transaction is not active for: " + sql_);
    Prepare();
    BindInput();
    // A select passed here is opened as Open does it, with its first row fetched.
    if (impl_->type == isc_info_sql_stmt_select || impl_->type == isc_info_sql_stmt_select_for_upd) {
        Open();
        return;
    }
    Call([&](auto* st) {
        return impl_->stmt->execute(st, tx_.Handle(), impl_->inMeta.get(), impl_->inBuf.data(), impl_->outMeta.get(),
                                    impl_->outBuf.data());
    });
    // Without output columns there is no row, so Eof is true at once.
    rowValid_ = !impl_->outSlots.empty();
    eof_ = !rowValid_;
}

void Query::Fetch() {
    auto* rs = static_cast<Firebird::IResultSet*>(cursor_);
    // fetchNext answers RESULT_OK for a row and RESULT_NO_DATA at the end. Anything but a row
    // leaves the buffer counting as empty.
    int r = Call([&](auto* st) { return rs->fetchNext(st, impl_->outBuf.data()); });
    if (r == Firebird::IStatus::RESULT_OK) {
        rowValid_ = true;
    } else {
        rowValid_ = false;
        eof_ = true;
    }
}

void Query::Next() {
    // Once the end is reached, or when there is no cursor, the engine is not asked again.
    if (!cursor_ || eof_) {
        eof_ = true;
        rowValid_ = false;
        return;
    }
    Fetch();
}

void Query::Close() {
    if (!cursor_) {
        eof_ = true;
        rowValid_ = false;
        return;
    }
    auto* rs = static_cast<Firebird::IResultSet*>(cursor_);
    // The state is cleared before the engine call, so a close that throws still leaves the query
    // closed and detached from the transaction.
    cursor_ = nullptr;
    eof_ = true;
    rowValid_ = false;
    tx_.Detach(this);
    Call([&](auto* st) {
        rs->close(st);
        return 0;
    });
}

void Query::CloseQuietly() noexcept {
    if (!cursor_) {
        eof_ = true;
        rowValid_ = false;
        return;
    }
    auto* rs = static_cast<Firebird::IResultSet*>(cursor_);
    cursor_ = nullptr;
    eof_ = true;
    rowValid_ = false;
    tx_.Detach(this);
    try {
        Call([&](auto* st) {
            rs->close(st);
            return 0;
        });
    } catch (...) {
        // When the close fails, release frees the result set on the client side, as ForceClose
        // does for the connection. Nothing escapes this noexcept method.
        rs->release();
    }
}

int Query::FieldCount() const { return static_cast<int>(impl_->outSlots.size()); }

// The lookup ignores case and gives -1 when the name is not a column of the prepared statement.
int Query::FieldIndex(const std::string& name) const {
    auto it = impl_->byName.find(Upper(name));
    return it == impl_->byName.end() ? -1 : it->second;
}

Field Query::FieldByName(const std::string& name) const {
    int i = FieldIndex(name);
    if (i < 0) throw DataAccessError("field '" + name + "' not found");
    return Field(*this, i);
}

// ---- Field -------------------------------------------------------------

std::string Field::Name() const { return q_->impl_->outSlots.at(static_cast<std::size_t>(index_)).name; }

// .at() throws for an index outside the columns. With no current row (before Open or after the
// last row), every field reads as null.
bool Field::IsNull() const {
    const auto& s = q_->impl_->outSlots.at(static_cast<std::size_t>(index_));
    if (!q_->rowValid_) return true;
    short n;
    std::memcpy(&n, q_->impl_->outBuf.data() + s.nullOffset, sizeof n);
    return n != 0;
}

// Returns the bytes as stored. CHAR keeps its padding, VARCHAR uses its 2-byte length and a BLOB
// is read whole; other types give their text form in CP932.
std::string Field::AsBytes() const {
    if (IsNull()) return {};
    const auto& s = q_->impl_->outSlots[static_cast<std::size_t>(index_)];
    const unsigned char* at = q_->impl_->outBuf.data() + s.offset;
    switch (s.type) {
        case SQL_TEXT: return std::string(reinterpret_cast<const char*>(at), s.length);
        case SQL_VARYING: {
            unsigned short len;
            std::memcpy(&len, at, 2);
            return std::string(reinterpret_cast<const char*>(at + 2), len);
        }
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, at, sizeof id);
            std::string out;
            Call([&](auto* st) {
                Ref<Firebird::IBlob> blob(
                    q_->db_.Attachment()->openBlob(st, q_->tx_.Handle(), &id, 0, nullptr));
                char buf[32768];
                for (;;) {
                    unsigned got = 0;
                    int r = blob->getSegment(st, sizeof buf, buf, &got);
                    // RESULT_SEGMENT means the buffer filled before the segment ended, and the
                    // rest comes on the next call. Anything else, RESULT_NO_DATA at the end among
                    // them, stops the loop.
                    if (r == Firebird::IStatus::RESULT_OK || r == Firebird::IStatus::RESULT_SEGMENT)
                        out.append(buf, got);
                    else
                        break;
                }
                blob->close(st);
                blob.release();
                return 0;
            });
            return out;
        }
        default: return ToCp932(AsString());
    }
}

std::string Field::AsString() const {
    if (IsNull()) return {};
    const auto& s = q_->impl_->outSlots[static_cast<std::size_t>(index_)];
    switch (s.type) {
        case SQL_TEXT:
        case SQL_VARYING: {
            // Straight from the row buffer: a register read calls this twice
            // per row, and a copy of the bytes first costs as much again.
            const unsigned char* at = q_->impl_->outBuf.data() + s.offset;
            std::string_view b;
            if (s.type == SQL_TEXT) {
                // CHAR is padded with spaces to its length, and they are cut here, so "AB  " reads
                // "AB".
                b = std::string_view(reinterpret_cast<const char*>(at), s.length);
                while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
            } else {
                unsigned short len;
                std::memcpy(&len, at, 2);
                b = std::string_view(reinterpret_cast<const char*>(at + 2), len);
            }
            // OCTETS columns hold binary bytes and are returned unconverted.
            if (s.charset == kCharsetOctets) return std::string(b);
            return FromCp932(b);
        }
        case SQL_BLOB: {
            std::string b = AsBytes();
            // Only a text blob (sub-type 1) outside OCTETS is converted; binary blobs come back as
            // stored.
            if (s.charset == kCharsetOctets || s.subType != 1) return b;
            return FromCp932(b);
        }
        case SQL_SHORT:
        case SQL_LONG:
        // For example, 1250 at scale -2 reads "12.5".
        case SQL_INT64: return ScaledToText(AsInt64WithScale(), s.scale);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.15g", AsDouble());
            return buf;
        }
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE: {
            TDateTime d = AsDateTime();
            std::string out = FormatSlashDate(d);
            double frac = d - std::floor(d);
            // The time of day is added only when there is one: a fraction of 0.5 gives 43,200
            // seconds and " 12:00:00".
            if (frac > 1e-9) {
                long sec = std::lround(frac * 86400.0);
                char buf[64];
                std::snprintf(buf, sizeof buf, " %02ld:%02ld:%02ld", sec / 3600, sec / 60 % 60, sec % 60);
                out += buf;
            }
            return out;
        }
        case SQL_BOOLEAN: return AsBoolean() ? "True" : "False";
        // Types not listed, TIME among them, give an empty string.
        default: return {};
    }
}

// Returns the stored integer without applying its scale and without a null check; the callers
// check for null first. Non-integer types give 0.
std::int64_t Field::AsInt64WithScale() const {
    const auto& s = q_->impl_->outSlots[static_cast<std::size_t>(index_)];
    const unsigned char* at = q_->impl_->outBuf.data() + s.offset;
    switch (s.type) {
        case SQL_SHORT: {
            std::int16_t v;
            std::memcpy(&v, at, 2);
            return v;
        }
        case SQL_LONG: {
            std::int32_t v;
            std::memcpy(&v, at, 4);
            return v;
        }
        case SQL_INT64: {
            std::int64_t v;
            std::memcpy(&v, at, 8);
            return v;
        }
        default: return 0;
    }
}

std::int64_t Field::AsInt64() const {
    if (IsNull()) return 0;
    const auto& s = q_->impl_->outSlots[static_cast<std::size_t>(index_)];
    switch (s.type) {
        case SQL_SHORT:
        case SQL_LONG:
        // Scaled integers round half away from zero: 12.50 (1250 at scale -2) gives 13.
        case SQL_INT64: return Rescale(AsInt64WithScale(), s.scale, 0);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return std::llround(AsDouble());
        case SQL_BOOLEAN: return AsBoolean() ? 1 : 0;
        case SQL_TIMESTAMP:
        // A date becomes its day number, with the time fraction dropped.
        case SQL_TYPE_DATE: return static_cast<std::int64_t>(AsDateTime());
        default: {
            std::string t = AsString();
            char* end = nullptr;
            // Text is read as a decimal integer, and text without a leading number gives 0.
            long long v = std::strtoll(t.c_str(), &end, 10);
            return v;
        }
    }
}

// Narrowed by a plain cast, with no check for values beyond 32 bits.
std::int32_t Field::AsInteger() const { return static_cast<std::int32_t>(AsInt64()); }

Money Field::AsMoney() const {
    if (IsNull()) return 0;
    const auto& s = q_->impl_->outSlots[static_cast<std::size_t>(index_)];
    switch (s.type) {
        case SQL_SHORT:
        case SQL_LONG:
        // Money is held at scale -4, so 12.50 (1250 at scale -2) becomes 125000. A value outside
        // the 64-bit range throws MoneyRangeError.
        case SQL_INT64: return Rescale<MoneyRangeError>(AsInt64WithScale(), s.scale, -4);
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return MoneyFromYen(AsDouble());
        default: return MoneyFromYen(std::strtod(AsString().c_str(), nullptr));
    }
}

double Field::AsDouble() const {
    if (IsNull()) return 0;
    const auto& s = q_->impl_->outSlots[static_cast<std::size_t>(index_)];
    const unsigned char* at = q_->impl_->outBuf.data() + s.offset;
    switch (s.type) {
        case SQL_FLOAT: {
            float v;
            std::memcpy(&v, at, 4);
            return v;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double v;
            std::memcpy(&v, at, 8);
            return v;
        }
        case SQL_SHORT:
        case SQL_LONG:
        // For example, 1250 at scale -2 gives 1250 × 10^-2 = 12.5.
        case SQL_INT64: return static_cast<double>(AsInt64WithScale()) * std::pow(10.0, s.scale);
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE: return AsDateTime();
        case SQL_BOOLEAN: return AsBoolean() ? 1 : 0;
        default: return std::strtod(AsString().c_str(), nullptr);
    }
}

TDateTime Field::AsDateTime() const {
    if (IsNull()) return 0;
    const auto& s = q_->impl_->outSlots[static_cast<std::size_t>(index_)];
    const unsigned char* at = q_->impl_->outBuf.data() + s.offset;
    switch (s.type) {
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, at, sizeof ts);
            return FromIsc(ts.timestamp_date, ts.timestamp_time);
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, at, sizeof d);
            return FromIsc(d, 0);
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, at, sizeof t);
            // A time alone is placed on day 0 of TDateTime (ISC day 15018), so the result is only
            // the fraction of the day.
            return FromIsc(15018, t);
        }
        case SQL_TEXT:
        // Text is parsed as a slash date.
        case SQL_VARYING: return ParseSlashDate(AsString());
        default: return AsDouble();
    }
}

bool Field::AsBoolean() const {
    if (IsNull()) return false;
    const auto& s = q_->impl_->outSlots[static_cast<std::size_t>(index_)];
    if (s.type == SQL_BOOLEAN) return *(q_->impl_->outBuf.data() + s.offset) != 0;
    // Other types count as true when their integer value is nonzero.
    return AsInt64() != 0;
}

}  // namespace korvel::fb
