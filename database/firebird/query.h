#pragma once
// A query component: SQL text with :NAME parameters, prepared once and reused
// while the text stays the same, a cursor read row by row, and the current
// row's columns by name. A NULL reads as 0 or empty text.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/money.h"
#include "database/firebird/database.h"
#include "database/firebird/fb_error.h"
#include "database/firebird/transaction.h"

namespace korvel::fb {

class Param {
public:
    enum class Kind { Null, Integer, Double, Text, DateTime, Date, Boolean };

    void Clear() { kind_ = Kind::Null; }
    void AsInteger(std::int64_t v) { Set(Kind::Integer); int_ = v; scale_ = 0; }
    void AsMoney(Money v) { Set(Kind::Integer); int_ = v; scale_ = -4; }
    void AsDouble(double v) { Set(Kind::Double); dbl_ = v; }
    void AsString(const std::string& utf8);            // stored as CP932
    void AsBytes(std::string bytes) { Set(Kind::Text); text_ = std::move(bytes); }  // already CP932
    void AsDateTime(TDateTime v) { Set(Kind::DateTime); dbl_ = v; }
    void AsDate(TDateTime v) { Set(Kind::Date); dbl_ = v; }
    void AsBoolean(bool v) { Set(Kind::Boolean); int_ = v ? 1 : 0; }

    Kind GetKind() const { return kind_; }
    std::int64_t Int() const { return int_; }
    int Scale() const { return scale_; }
    double Dbl() const { return dbl_; }
    const std::string& Bytes() const { return text_; }

private:
    void Set(Kind k) { kind_ = k; }
    Kind kind_ = Kind::Null;
    std::int64_t int_ = 0;
    int scale_ = 0;
    double dbl_ = 0;
    std::string text_;
};

class Query;

// One column of the current row.
class Field {
public:
    Field(const Query& q, int index) : q_(&q), index_(index) {}
    bool IsNull() const;
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    Money AsMoney() const;       // 1/10000 yen; MoneyRangeError beyond money's range
    double AsDouble() const;
    std::string AsString() const;  // UTF-8
    std::string AsBytes() const;   // the column's bytes (CP932 for text)
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    std::string Name() const;

private:
    std::int64_t AsInt64WithScale() const;
    const Query* q_;
    int index_;
};

class Query : private Database::Listener {
public:
    Query(Database& db, Transaction& tx);
    ~Query() override;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // SQL text as a list of lines, as the components keep it.
    void ClearSql();
    void AddSql(const std::string& line);
    void SetSql(const std::string& text);
    const std::string& SqlText() const { return sql_; }

    Param& ParamByName(const std::string& name);  // throws DataAccessError
    bool HasParam(const std::string& name) const;

    // Runs the statement and, for a SELECT, reads the first row.
    void Open();
    bool Eof() const { return eof_; }
    void Next();
    void Close();
    void CloseQuietly() noexcept;
    bool Active() const { return cursor_ != nullptr; }
    // Runs a statement that returns no cursor.
    void ExecSQL();

    // Columns of the current row.
    int FieldCount() const;
    int FieldIndex(const std::string& name) const;  // -1 when absent
    bool HasField(const std::string& name) const { return FieldIndex(name) >= 0; }
    Field FieldByName(const std::string& name) const;  // throws DataAccessError
    Field FieldAt(int index) const { return Field(*this, index); }

    Transaction& Tx() const { return tx_; }

private:
    friend class Field;
    struct Impl;

    void ConnectionClosing() noexcept override;
    void Prepare();
    void ReleaseStatement() noexcept;
    void BindInput();
    void Fetch();

    Database& db_;
    Transaction& tx_;
    std::string sql_;
    std::string preparedSql_;
    std::unique_ptr<Impl> impl_;
    std::vector<std::string> paramOrder_;  // name of each '?' in order
    std::map<std::string, Param> params_;  // by upper-cased name
    void* cursor_ = nullptr;               // Firebird::IResultSet*
    bool eof_ = true;
    bool rowValid_ = false;
};

// Splits ":NAME" parameters out of SQL text: returns the text with '?' in
// their place and the upper-cased names in order. Literals, quoted names and
// comments are left alone.
std::string ParseNamedParams(const std::string& sql, std::vector<std::string>& names);

}  // namespace korvel::fb
