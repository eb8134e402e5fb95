/*
 * Converts values between the program's Variant, OleDate and ADO data types and the C buffers of
 * ODBC. Reading goes through readColumn: dataTypeOfSql maps a result column's SQL type to an ADO
 * type, which chooses a single fixed-size SQLGetData call or a loop over text or binary chunks.
 * Parameters live in ParameterBuffers, one heap-held Slot each. add or refill encodes a value into
 * a slot, bind or bindChanged passes the buffer and indicator addresses to SQLBindParameter before
 * execution, and output reads what the driver wrote afterwards. Every ODBC failure goes through
 * raiseDiagnostics, which fills the caller's error list and throws QelError.
 */
#include "platform/ado/OdbcSupport.h"

#include "core/QelError.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstring>

namespace ado::odbc {

namespace {

// An output's indicator before execution. Drivers read it even for pure outputs (a value at or
// below -100 asks for data at execution), so it is the Null marker; whether the driver wrote
// anything is judged over all outputs of a statement (see outputWritten).
constexpr SQLLEN kUnwritten = SQL_NULL_DATA;
// Room for text outputs declared without a size.
constexpr qint32 kDefaultTextOutputChars = 4000;

// The wall-clock fields as they stand: a reading the local zone skips is sent unchanged.
SQL_TIMESTAMP_STRUCT toTimestamp(const OleDate& date) {
    const OleDate::Parts p = date.parts();
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(p.year);
    ts.month = static_cast<SQLUSMALLINT>(p.month);
    ts.day = static_cast<SQLUSMALLINT>(p.day);
    ts.hour = static_cast<SQLUSMALLINT>(p.hour);
    ts.minute = static_cast<SQLUSMALLINT>(p.minute);
    ts.second = static_cast<SQLUSMALLINT>(p.second);
    // ODBC keeps the fraction in nanoseconds, so 250 ms is stored as 250000000.
    ts.fraction = static_cast<SQLUINTEGER>(p.msec) * 1000000u;
    return ts;
}

OleDate fromTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
    OleDate::Parts p;
    p.year = ts.year;
    p.month = ts.month;
    p.day = ts.day;
    p.hour = ts.hour;
    p.minute = ts.minute;
    p.second = ts.second;
    // Integer division drops anything below a millisecond: a fraction of 123456789 ns reads as 123
    // ms.
    p.msec = static_cast<int>(ts.fraction / 1000000u);
    // A driver answers a valid date or none; nothing else reaches the calendar arithmetic.
    if (!QDate::isValid(p.year, p.month, p.day) || !QTime::isValid(p.hour, p.minute, p.second, p.msec))
        return OleDate();
    return OleDate::fromParts(p);
}

// The declared type of a parameter whose type is open (variant/empty) follows its value.
DataType typeOfValue(const Variant& value) {
    // Integer is 16-bit and maps to adSmallInt, while Long maps to adInteger; every type not
    // listed, text included, binds as wide text.
    switch (value.type()) {
    case Variant::Type::Boolean:
        return adBoolean;
    case Variant::Type::Integer:
        return adSmallInt;
    case Variant::Type::Long:
        return adInteger;
    case Variant::Type::Double:
        return adDouble;
    case Variant::Type::Date:
        return adDBTimeStamp;
    case Variant::Type::Bytes:
        return adLongVarBinary;
    default:
        return adVarWChar;
    }
}

} // namespace

DataType boundType(const Variant& value, DataType declared) {
    // Only adVariant and adEmpty count as open; any other declared type is kept even when the
    // value is of another kind.
    return (declared == adVariant || declared == adEmpty) ? typeOfValue(value) : declared;
}

std::vector<SQLWCHAR> toWide(const QString& text) {
    // One extra zeroed element is the terminator: "ab" becomes {a, b, 0}. UTF-16 code units are
    // copied one by one, so a surrogate pair stays two units.
    std::vector<SQLWCHAR> out(static_cast<size_t>(text.size()) + 1, 0);
    const auto* src = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[static_cast<size_t>(i)] = static_cast<SQLWCHAR>(src[i]);
    return out;
}

QString fromWide(const SQLWCHAR* text, qsizetype chars) {
    // A negative count means the text ends at its first zero, which the caller must guarantee.
    if (chars < 0) {
        chars = 0;
        while (text[chars] != 0)
            ++chars;
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), chars);
}

QList<AdoErrorItem> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    QList<AdoErrorItem> items;
    // A null handle yields no records, so raiseDiagnostics falls back to its context text.
    if (handle == SQL_NULL_HANDLE)
        return items;
    // Diagnostic records are numbered from 1; the loop ends at the first call that does not
    // succeed, normally SQL_NO_DATA after the last record.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        // The buffer length is passed in characters, so a message longer than 2047 characters
        // comes back cut short.
        SQLWCHAR message[2048] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message,
                                            static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (!succeeded(rc))
            break;
        AdoErrorItem item;
        // Every item carries the same provider error number; the driver's own code is kept in
        // nativeError.
        item.number = kProviderError;
        item.nativeError = native;
        // A SQLSTATE is always five characters, so the terminator is not scanned for.
        item.sqlState = fromWide(state, 5);
        item.description = fromWide(message, -1).trimmed();
        items.append(item);
    }
    return items;
}

void raiseDiagnostics(QList<AdoErrorItem>* sink, SQLSMALLINT handleType, SQLHANDLE handle,
                      const QString& context) {
    QList<AdoErrorItem> items = diagnostics(handleType, handle);
    // When the driver left no record, the context sentence becomes the single error so that the
    // throw below always has a first item.
    if (items.isEmpty()) {
        AdoErrorItem item;
        item.number = kProviderError;
        item.description = context;
        items.append(item);
    }
    // The sink is replaced, not appended to, so it holds only this failure's records.
    if (sink)
        *sink = items;
    throw QelError(items.first().number, items.first().description, QStringLiteral("ODBC"),
                   items.first().sqlState);
}

void raiseLayerError(long number, const QString& description) {
    throw QelError(number, description, QStringLiteral("ODBC"));
}

// Unknown SQL types map to adVarWChar, so readColumn reads them as text. FLOAT and DOUBLE share
// adDouble, and BINARY shares adVarBinary with VARBINARY.
DataType dataTypeOfSql(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_CHAR:
        return adChar;
    case SQL_VARCHAR:
        return adVarChar;
    case SQL_LONGVARCHAR:
        return adLongVarChar;
    case SQL_WCHAR:
        return adWChar;
    case SQL_WVARCHAR:
        return adVarWChar;
    case SQL_WLONGVARCHAR:
        return adLongVarWChar;
    case SQL_SMALLINT:
        return adSmallInt;
    case SQL_TINYINT:
        return adTinyInt;
    case SQL_INTEGER:
        return adInteger;
    case SQL_BIGINT:
        return adBigInt;
    case SQL_REAL:
        return adSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return adDouble;
    case SQL_NUMERIC:
        return adNumeric;
    case SQL_DECIMAL:
        return adDecimal;
    case SQL_BIT:
        return adBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return adDBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return adDBTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return adDBTimeStamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
        return adVarBinary;
    case SQL_LONGVARBINARY:
        return adLongVarBinary;
    default:
        return adVarWChar;
    }
}

bool isTextType(DataType type) {
    switch (type) {
    case adBSTR:
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
    case adLongVarChar:
    case adLongVarWChar:
        return true;
    default:
        return false;
    }
}

// Only the two binary types count here; adLongVarBinary columns are read and bound the same way as
// adVarBinary.
bool isBinaryType(DataType type) {
    return type == adVarBinary || type == adLongVarBinary;
}

bool isDateType(DataType type) {
    return type == adDate || type == adDBDate || type == adDBTime || type == adDBTimeStamp;
}

namespace {

// Reads a text column in pieces: SQL_SUCCESS_WITH_INFO means the piece was cut and more remains,
// and SQL_SUCCESS marks the last piece. isNull is set only for a NULL column.
QString readText(SQLHSTMT stmt, SQLUSMALLINT column, QList<AdoErrorItem>* sink, bool* isNull) {
    QString text;
    SQLWCHAR chunk[4096];
    for (;;) {
        SQLLEN indicator = 0;
        // The length is given in bytes, twice the 4096 characters of the chunk.
        const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, chunk, sizeof(chunk), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!succeeded(rc))
            raiseDiagnostics(sink, SQL_HANDLE_STMT, stmt, QStringLiteral("Reading a text column failed."));
        if (indicator == SQL_NULL_DATA) {
            *isNull = true;
            return QString();
        }
        // The driver terminates each piece, so one chunk holds at most 4095 characters. A
        // 10000-character value reads as 4095, 4095 and then 1810 characters, whose indicator of
        // 3620 bytes halves to 1810.
        const qsizetype room = static_cast<qsizetype>(std::size(chunk)) - 1;
        const qsizetype got = (indicator == SQL_NO_TOTAL || indicator / 2 > room)
                                  ? room
                                  : static_cast<qsizetype>(indicator / 2);
        text.append(fromWide(chunk, got));
        if (rc == SQL_SUCCESS)
            break;
    }
    return text;
}

QByteArray readBytes(SQLHSTMT stmt, SQLUSMALLINT column, QList<AdoErrorItem>* sink, bool* isNull) {
    QByteArray bytes;
    char chunk[8192];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_BINARY, chunk, sizeof(chunk), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!succeeded(rc))
            raiseDiagnostics(sink, SQL_HANDLE_STMT, stmt, QStringLiteral("Reading a binary column failed."));
        if (indicator == SQL_NULL_DATA) {
            *isNull = true;
            return QByteArray();
        }
        // No terminator is written for binary data, so each piece fills all 8192 bytes: 20000
        // bytes arrive as 8192, 8192 and 3616.
        const SQLLEN got = (indicator == SQL_NO_TOTAL || indicator > SQLLEN(sizeof(chunk)))
                               ? SQLLEN(sizeof(chunk))
                               : indicator;
        bytes.append(chunk, static_cast<qsizetype>(got));
        if (rc == SQL_SUCCESS)
            break;
    }
    return bytes;
}

// One SQLGetData call into a value of type T, with sizeof(T) as the length. The result is false
// only for a NULL column, and on false *out keeps whatever it held before the call.
template <typename T>
bool readFixed(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, T* out, QList<AdoErrorItem>* sink) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, cType, out, sizeof(T), &indicator);
    if (!succeeded(rc))
        raiseDiagnostics(sink, SQL_HANDLE_STMT, stmt, QStringLiteral("Reading a column failed."));
    return indicator != SQL_NULL_DATA;
}

} // namespace

// The ADO type picks the C type. Tiny integers are read through a short, and NUMERIC and DECIMAL
// through a double, so they keep only the precision a double holds.
Variant readColumn(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT sqlType, QList<AdoErrorItem>* sink) {
    const DataType type = dataTypeOfSql(sqlType);
    switch (type) {
    case adSmallInt:
    case adTinyInt: {
        SQLSMALLINT v = 0;
        return readFixed(stmt, column, SQL_C_SSHORT, &v, sink) ? Variant(static_cast<qint16>(v))
                                                               : Variant::null();
    }
    case adInteger: {
        SQLINTEGER v = 0;
        return readFixed(stmt, column, SQL_C_SLONG, &v, sink) ? Variant(static_cast<int>(v))
                                                              : Variant::null();
    }
    case adBigInt: {
        SQLBIGINT v = 0;
        return readFixed(stmt, column, SQL_C_SBIGINT, &v, sink) ? Variant(static_cast<qint64>(v))
                                                                : Variant::null();
    }
    case adSingle:
    case adDouble:
    case adNumeric:
    case adDecimal: {
        double v = 0;
        return readFixed(stmt, column, SQL_C_DOUBLE, &v, sink) ? Variant(v) : Variant::null();
    }
    case adBoolean: {
        unsigned char v = 0;
        return readFixed(stmt, column, SQL_C_BIT, &v, sink) ? Variant(v != 0) : Variant::null();
    }
    case adDBTime: {
        SQL_TIME_STRUCT t{};
        if (!readFixed(stmt, column, SQL_C_TYPE_TIME, &t, sink))
            return Variant::null();
        // A time of day becomes a fraction of a day with no date part: 06:00:00 is 21600 / 86400 =
        // 0.25.
        return Variant(OleDate((t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0));
    }
    case adDBDate:
    case adDBTimeStamp: {
        // Dates and timestamps share the timestamp struct; fields that fail the validity check
        // come back as a default OleDate rather than NULL.
        SQL_TIMESTAMP_STRUCT ts{};
        return readFixed(stmt, column, SQL_C_TYPE_TIMESTAMP, &ts, sink) ? Variant(fromTimestamp(ts))
                                                                        : Variant::null();
    }
    case adVarBinary:
    case adLongVarBinary: {
        bool isNull = false;
        QByteArray bytes = readBytes(stmt, column, sink, &isNull);
        return isNull ? Variant::null() : Variant(bytes);
    }
    default: {
        bool isNull = false;
        QString text = readText(stmt, column, sink, &isNull);
        return isNull ? Variant::null() : Variant(text);
    }
    }
}

// ---------------------------------------------------------------------------------------------

struct ParameterBuffers::Slot {
    // One parameter's binding: cType and sqlType are the C and SQL types handed to
    // SQLBindParameter, and columnSize and digits are its declared size and decimal digits. buffer
    // and indicator are the memory the driver reads from and writes to.
    DataType type = adVarWChar;
    ParameterDirection direction = adParamInput;
    qint32 declaredSize = 0;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    // The driver keeps this buffer's address after binding, so any change of address or size must
    // set rebound before the next execution.
    std::vector<char> buffer;
    // Holds a byte length for text and binary data, 0 for fixed types, or the NULL marker.
    SQLLEN indicator = 0;
    // The binding (address, length, types) changed since the slot was last bound.
    bool rebound = true;
};

ParameterBuffers::ParameterBuffers() = default;
ParameterBuffers::~ParameterBuffers() = default;

int ParameterBuffers::count() const {
    return static_cast<int>(m_slots.size());
}

namespace {

// Return values bind as plain outputs; adParamUnknown and any other direction bind as input.
SQLSMALLINT ioTypeOf(ParameterDirection direction) {
    switch (direction) {
    case adParamOutput:
    case adParamReturnValue:
        return SQL_PARAM_OUTPUT;
    case adParamInputOutput:
        return SQL_PARAM_INPUT_OUTPUT;
    default:
        return SQL_PARAM_INPUT;
    }
}

// adParamUnknown is treated as an input, so its value is sent.
bool carriesInput(ParameterDirection direction) {
    return direction == adParamInput || direction == adParamInputOutput || direction == adParamUnknown;
}

// Resizes to exactly sizeof(T). A vector already that size or larger is not reallocated, so a
// refilled fixed slot usually keeps its address.
template <typename T> void storeFixed(std::vector<char>& buffer, const T& value) {
    buffer.resize(sizeof(T));
    std::memcpy(buffer.data(), &value, sizeof(T));
}

// Encodes a value into a slot. The slot's buffer keeps its allocation where the value fits (a
// text buffer only grows), so a slot that is already bound usually stays bound as it is.
void encodeSlot(ParameterBuffers::Slot* slot, const Variant& value, DataType type,
                ParameterDirection direction, qint32 size) {
    // An open declared type is replaced here by the value's own type before any case is chosen.
    type = boundType(value, type);
    slot->type = type;
    slot->direction = direction;
    slot->declaredSize = size;
    const bool input = carriesInput(direction);
    // Outputs never send a value. Empty sends NULL for non-text types but an empty string for
    // text: Empty with adInteger binds NULL, with adVarWChar it binds "".
    const bool nullInput = !input || value.isNull() || (value.isEmpty() && !isTextType(type));

    switch (type) {
    case adBoolean:
        slot->cType = SQL_C_BIT;
        slot->sqlType = SQL_BIT;
        storeFixed<unsigned char>(slot->buffer, nullInput ? 0 : (value.toBool() ? 1 : 0));
        break;
    case adTinyInt:
    case adSmallInt:
        slot->cType = SQL_C_SSHORT;
        slot->sqlType = SQL_SMALLINT;
        storeFixed<SQLSMALLINT>(slot->buffer, nullInput ? 0 : value.toInt16());
        break;
    case adInteger:
        slot->cType = SQL_C_SLONG;
        slot->sqlType = SQL_INTEGER;
        storeFixed<SQLINTEGER>(slot->buffer, nullInput ? 0 : value.toInt32());
        break;
    case adBigInt:
        slot->cType = SQL_C_SBIGINT;
        slot->sqlType = SQL_BIGINT;
        storeFixed<SQLBIGINT>(slot->buffer,
                              nullInput ? 0 : static_cast<SQLBIGINT>(std::llround(value.toDouble())));
        break;
    case adSingle:
    case adDouble:
    case adCurrency:
    case adDecimal:
    case adNumeric:
        slot->cType = SQL_C_DOUBLE;
        slot->sqlType = SQL_DOUBLE;
        // Fifteen is the number of decimal digits a double reliably holds, declared as the column
        // size.
        slot->columnSize = 15;
        storeFixed<double>(slot->buffer, nullInput ? 0.0 : value.toDouble());
        break;
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
        slot->cType = SQL_C_TYPE_TIMESTAMP;
        slot->sqlType = SQL_TYPE_TIMESTAMP;
        // Twenty-three is the length of "yyyy-mm-dd hh:mm:ss.fff" (10 + 1 + 8 + 1 + 3), and the
        // three digits are the milliseconds.
        slot->columnSize = 23;
        slot->digits = 3;
        storeFixed<SQL_TIMESTAMP_STRUCT>(slot->buffer,
                                         nullInput ? SQL_TIMESTAMP_STRUCT{} : toTimestamp(value.toDate()));
        break;
    case adVarBinary:
    case adLongVarBinary: {
        slot->cType = SQL_C_BINARY;
        slot->sqlType = type == adLongVarBinary ? SQL_LONGVARBINARY : SQL_VARBINARY;
        const QByteArray bytes = nullInput ? QByteArray() : value.toBytes();
        // A pure input needs only its data's length; an output or input-output slot also gets its
        // declared size, so an input-output with size 100 and 10 bytes gets 100 bytes.
        const qsizetype room =
            std::max<qsizetype>(bytes.size(), input && direction == adParamInput ? 0 : size);
        // At least one byte, and never less than the buffer had, so a later refill with smaller
        // data keeps the same length.
        slot->buffer.assign(
            std::max<size_t>(static_cast<size_t>(std::max<qsizetype>(room, 1)), slot->buffer.size()), 0);
        std::memcpy(slot->buffer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
        // The declared size wins when positive; otherwise the data's length, at least 1.
        slot->columnSize = static_cast<SQLULEN>(std::max<qsizetype>(size > 0 ? size : bytes.size(), 1));
        slot->indicator = bytes.size();
        break;
    }
    default: {
        slot->cType = SQL_C_WCHAR;
        slot->sqlType = (type == adLongVarChar || type == adLongVarWChar) ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        const QString text = nullInput ? QString() : value.text();
        qsizetype chars = text.size();
        // Outputs get room for the declared size, or 4000 characters when none is given: with
        // 2-byte SQLWCHAR that is (4000 + 1) × 2 = 8002 bytes.
        if (direction != adParamInput)
            chars = std::max<qsizetype>(chars, size > 0 ? size : kDefaultTextOutputChars);
        const size_t bytes = (static_cast<size_t>(chars) + 1) * sizeof(SQLWCHAR);
        // The text buffer only grows, so shorter text later reuses the same address.
        if (slot->buffer.size() < bytes)
            slot->buffer.resize(bytes);
        // The text and its terminator; the rest of a larger buffer is left as it is.
        auto* out = reinterpret_cast<SQLWCHAR*>(slot->buffer.data());
        const auto* src = text.utf16();
        for (qsizetype i = 0; i < text.size(); ++i)
            out[i] = static_cast<SQLWCHAR>(src[i]);
        out[text.size()] = 0;
        slot->columnSize = static_cast<SQLULEN>(std::max<qsizetype>(size > 0 ? size : text.size(), 1));
        // The length in bytes, without the terminator.
        slot->indicator = static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
        break;
    }
    }
    // Fixed-size types carry no length, so any length left from an earlier text or binary encoding
    // is cleared.
    if (slot->cType != SQL_C_WCHAR && slot->cType != SQL_C_BINARY)
        slot->indicator = 0;
    // NULL is marked only for values the driver reads; outputs get the unwritten marker below.
    if (nullInput && input)
        slot->indicator = SQL_NULL_DATA;
    // Outputs start as the unwritten marker so that output and anyOutputWritten can tell whether
    // the driver wrote anything.
    if (!input)
        slot->indicator = kUnwritten;
    // A slot encoded here must be bound; refill works out afterwards whether its binding really
    // changed.
    slot->rebound = true;
}

} // namespace

void ParameterBuffers::add(const Variant& value, DataType type, ParameterDirection direction, qint32 size) {
    auto slot = std::make_unique<Slot>();
    encodeSlot(slot.get(), value, type, direction, size);
    m_slots.push_back(std::move(slot));
}

// Snapshots the binding, re-encodes and answers whether the driver must be told. With declared
// size 50, refilling "abcd" with "ab" keeps the 10-byte buffer, the types and column size 50, so
// the answer is false: only the indicator changes, at an address the driver already holds.
bool ParameterBuffers::refill(int index, const Variant& value, DataType type, ParameterDirection direction,
                              qint32 size) {
    Slot& s = *m_slots[static_cast<size_t>(index)];
    const auto* before = s.buffer.data();
    const size_t length = s.buffer.size();
    const SQLSMALLINT cType = s.cType, sqlType = s.sqlType, digits = s.digits;
    const SQLULEN columnSize = s.columnSize;
    s.rebound = false;
    encodeSlot(&s, value, type, direction, size);
    s.rebound = s.buffer.data() != before || s.buffer.size() != length || s.cType != cType ||
                s.sqlType != sqlType || s.digits != digits || s.columnSize != columnSize;
    return s.rebound;
}

// Binds every slot, as a statement that has not seen these buffers needs.
void ParameterBuffers::bind(SQLHSTMT stmt, QList<AdoErrorItem>* sink) {
    for (size_t i = 0; i < m_slots.size(); ++i)
        bindOne(stmt, static_cast<int>(i), sink);
}

// For a statement kept with these buffers already bound, only slots whose address, length or types
// changed are bound again.
void ParameterBuffers::bindChanged(SQLHSTMT stmt, QList<AdoErrorItem>* sink) {
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i]->rebound)
            bindOne(stmt, static_cast<int>(i), sink);
    }
}

void ParameterBuffers::bindOne(SQLHSTMT stmt, int index, QList<AdoErrorItem>* sink) {
    {
        const size_t i = static_cast<size_t>(index);
        Slot& s = *m_slots[i];
        if (s.direction == adParamInputOutput && s.indicator == kUnwritten)
            s.indicator = SQL_NULL_DATA;
        // Parameter numbers start at 1. Slots are held by pointer, so adding a slot never moves an
        // earlier slot's indicator that the statement already holds.
        const SQLRETURN rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), ioTypeOf(s.direction),
                                              s.cType, s.sqlType, s.columnSize, s.digits, s.buffer.data(),
                                              static_cast<SQLLEN>(s.buffer.size()), &s.indicator);
        if (!succeeded(rc))
            raiseDiagnostics(sink, SQL_HANDLE_STMT, stmt,
                             QStringLiteral("Binding parameter %1 failed.").arg(i + 1));
        // Reached only after a successful bind; a failure has already thrown, leaving the slot
        // marked for the next attempt.
        s.rebound = false;
    }
}

// Because the unwritten marker equals the NULL marker, outputs that the driver returned as NULL
// also count as not written.
bool ParameterBuffers::anyOutputWritten() const {
    for (const auto& s : m_slots) {
        if (s->direction != adParamInput && s->direction != adParamUnknown && s->indicator != kUnwritten)
            return true;
    }
    return false;
}

Variant ParameterBuffers::output(int index) const {
    const Slot& s = *m_slots[static_cast<size_t>(index)];
    // A NULL and an unwritten output both read as a null Variant.
    if (s.indicator == SQL_NULL_DATA || s.indicator == kUnwritten)
        return Variant::null();
    switch (s.cType) {
    case SQL_C_BIT:
        return Variant(s.buffer[0] != 0);
    case SQL_C_SSHORT: {
        SQLSMALLINT v;
        std::memcpy(&v, s.buffer.data(), sizeof v);
        return Variant(static_cast<qint16>(v));
    }
    case SQL_C_SLONG: {
        SQLINTEGER v;
        std::memcpy(&v, s.buffer.data(), sizeof v);
        return Variant(static_cast<int>(v));
    }
    case SQL_C_SBIGINT: {
        SQLBIGINT v;
        std::memcpy(&v, s.buffer.data(), sizeof v);
        return Variant(static_cast<qint64>(v));
    }
    case SQL_C_DOUBLE: {
        double v;
        std::memcpy(&v, s.buffer.data(), sizeof v);
        return Variant(v);
    }
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, s.buffer.data(), sizeof ts);
        return Variant(fromTimestamp(ts));
    }
    case SQL_C_BINARY: {
        // Uses the length the driver reported, or the whole buffer when it reported no total,
        // capped at the buffer's size.
        const qsizetype n = std::min<qsizetype>(s.indicator == SQL_NO_TOTAL ? s.buffer.size() : s.indicator,
                                                static_cast<qsizetype>(s.buffer.size()));
        return Variant(QByteArray(s.buffer.data(), n));
    }
    default: {
        // The last character is kept for the terminator: an 8002-byte buffer gives at most 4000
        // characters.
        const qsizetype room = static_cast<qsizetype>(s.buffer.size() / sizeof(SQLWCHAR)) - 1;
        qsizetype chars = s.indicator == SQL_NO_TOTAL ? room : static_cast<qsizetype>(s.indicator / 2);
        chars = std::min(chars, room);
        return Variant(fromWide(reinterpret_cast<const SQLWCHAR*>(s.buffer.data()), chars));
    }
    }
}

// Stores a value for the driver to read again. Null and Empty only set the NULL marker and leave
// the buffer as it is.
void ParameterBuffers::setOutput(int index, const Variant& value) {
    Slot& s = *m_slots[static_cast<size_t>(index)];
    if (value.isNull() || value.isEmpty()) {
        s.indicator = SQL_NULL_DATA;
        return;
    }
    // Re-encode through the slot's own C type so that the value reads back in its declared type,
    // in the same buffer where it fits: a statement that keeps these buffers binds again only a
    // buffer that moved.
    const char* before = s.buffer.data();
    const size_t length = s.buffer.size();
    switch (s.cType) {
    case SQL_C_BIT:
        storeFixed<unsigned char>(s.buffer, value.toBool() ? 1 : 0);
        break;
    case SQL_C_SSHORT:
        storeFixed<SQLSMALLINT>(s.buffer, value.toInt16());
        break;
    case SQL_C_SLONG:
        storeFixed<SQLINTEGER>(s.buffer, value.toInt32());
        break;
    case SQL_C_SBIGINT:
        storeFixed<SQLBIGINT>(s.buffer, static_cast<SQLBIGINT>(std::llround(value.toDouble())));
        break;
    case SQL_C_DOUBLE:
        storeFixed<double>(s.buffer, value.toDouble());
        break;
    case SQL_C_TYPE_TIMESTAMP:
        storeFixed<SQL_TIMESTAMP_STRUCT>(s.buffer, toTimestamp(value.toDate()));
        break;
    case SQL_C_BINARY: {
        const QByteArray bytes = value.toBytes();
        // One zero byte follows the data; the indicator counts only the data.
        if (s.buffer.size() < static_cast<size_t>(bytes.size()) + 1)
            s.buffer.resize(static_cast<size_t>(bytes.size()) + 1);
        std::memcpy(s.buffer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
        s.buffer[static_cast<size_t>(bytes.size())] = 0;
        s.indicator = bytes.size();
        break;
    }
    default: {
        const QString text = value.text();
        const size_t bytes = (static_cast<size_t>(text.size()) + 1) * sizeof(SQLWCHAR);
        if (s.buffer.size() < bytes)
            s.buffer.resize(bytes);
        auto* out = reinterpret_cast<SQLWCHAR*>(s.buffer.data());
        const auto* src = text.utf16();
        for (qsizetype i = 0; i < text.size(); ++i)
            out[i] = static_cast<SQLWCHAR>(src[i]);
        out[text.size()] = 0;
        s.indicator = static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
        break;
    }
    }
    // Fixed types take their buffer's size as the length, which also clears a NULL marker left by
    // an earlier call.
    if (s.cType != SQL_C_BINARY && s.cType != SQL_C_WCHAR)
        s.indicator = static_cast<SQLLEN>(s.buffer.size());
    // A mark already set stays set, so a pending rebind from an earlier refill is not lost.
    s.rebound = s.rebound || s.buffer.data() != before || s.buffer.size() != length;
}

} // namespace ado::odbc
