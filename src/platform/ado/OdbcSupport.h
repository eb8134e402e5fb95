#pragma once

#include "core/Variant.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"

#include <sql.h>
#include <sqlext.h>

#include <QList>
#include <QString>
#include <memory>
#include <vector>

// Internal helpers of the ODBC layer: wide-text conversion, diagnostics, type mapping and the
// buffers behind bound parameters. Nothing outside src/platform/ado includes this header.
namespace ado::odbc {

// The number every failure reported by the driver or the driver manager carries, as the layer
// the program was written against reports provider errors (E_FAIL). The driver's own code is
// kept in AdoErrorItem::nativeError.
inline constexpr long kProviderError = -2147467259;
// Errors raised by the layer itself; numbers and texts follow the same layer.
inline constexpr long kItemNotFound = 3265;
inline constexpr long kNoCurrentRecord = 3021;
inline constexpr long kObjectClosed = 3704;
inline constexpr long kObjectOpen = 3705;
inline constexpr long kNoConnection = 3709;
inline constexpr long kNotUpdatable = 3251;
inline constexpr long kNotAllowedHere = 3219;
inline constexpr long kInvalidArgument = 3001;
inline constexpr long kRowNotFound = -2147217864;

inline bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

std::vector<SQLWCHAR> toWide(const QString& text);
QString fromWide(const SQLWCHAR* text, qsizetype chars);

// Every diagnostic record of a handle.
QList<AdoErrorItem> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);
// Records the diagnostics of the handle in sink (when given) and raises the first one as
// QelError(kProviderError, message). context names the failing step when the driver says nothing.
[[noreturn]] void raiseDiagnostics(QList<AdoErrorItem>* sink, SQLSMALLINT handleType, SQLHANDLE handle,
                                   const QString& context);
[[noreturn]] void raiseLayerError(long number, const QString& description);

// The type a parameter is bound with: its declared type, or for an open type (variant, empty)
// the type of its value.
DataType boundType(const Variant& value, DataType declared);

// Mapping between the declared data types and ODBC.
DataType dataTypeOfSql(SQLSMALLINT sqlType);
bool isTextType(DataType type);
bool isBinaryType(DataType type);
bool isDateType(DataType type);

// A column's value of the current row, read with SQLGetData in the C type that suits its SQL type.
Variant readColumn(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT sqlType, QList<AdoErrorItem>* sink);

// Buffers for parameters bound by position. Addresses stay fixed once added, so the buffers can be
// bound before execution and read back after it.
class ParameterBuffers {
public:
    ParameterBuffers();
    ~ParameterBuffers();
    ParameterBuffers(const ParameterBuffers&) = delete;
    ParameterBuffers& operator=(const ParameterBuffers&) = delete;

    // size is the declared size: characters for text, bytes for binary data, ignored otherwise.
    void add(const Variant& value, DataType type, ParameterDirection direction, qint32 size);
    int count() const;
    // Puts a new value into an added parameter, keeping its buffer where the value fits; true
    // when the parameter must be bound again (bindChanged does that).
    bool refill(int index, const Variant& value, DataType type, ParameterDirection direction, qint32 size);
    void bind(SQLHSTMT stmt, QList<AdoErrorItem>* sink);
    // Binds only the parameters whose binding changed since they were last bound.
    void bindChanged(SQLHSTMT stmt, QList<AdoErrorItem>* sink);
    // After execution: whether the driver wrote a non-Null value into any output, and one
    // output's value (Null kept).
    bool anyOutputWritten() const;
    Variant output(int index) const;
    // Stores a value as if the driver had written it (outputs delivered as a result row).
    void setOutput(int index, const Variant& value);

    struct Slot;

private:
    void bindOne(SQLHSTMT stmt, int index, QList<AdoErrorItem>* sink);

    std::vector<std::unique_ptr<Slot>> m_slots;
};

} // namespace ado::odbc
