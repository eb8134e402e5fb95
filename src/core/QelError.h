#pragma once

#include <QString>
#include <stdexcept>

// A numbered run-time error: the number and description travel together so that callers can
// report "<number> - <description>" the way every leaf operation of the program does.
class QelError : public std::runtime_error {
public:
    QelError(long number, const QString& description, const QString& source = QString(),
             const QString& sqlState = QString());

    long number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    // The five-character state a database driver reported with the error; empty for errors that
    // did not come from a database.
    const QString& sqlState() const { return m_sqlState; }
    // "<number> - <description>", the form every caller logs or shows.
    QString text() const;
    // Any failure on one line, with the driver's state where there is one: a driver's message may
    // span several lines.
    static QString oneLine(const std::exception& e);

private:
    long m_number;
    QString m_description;
    QString m_source;
    QString m_sqlState;
};

// Well-known error numbers raised by the core and its conversions.
namespace QelErrors {
inline constexpr long Overflow = 6;
inline constexpr long SubscriptOutOfRange = 9;
inline constexpr long TypeMismatch = 13;
inline constexpr long InvalidUseOfNull = 94;
inline constexpr long InvalidProcedureCall = 5;
inline constexpr long KeyAlreadyExists = 457;
inline constexpr long InvalidKey = 1001;
inline constexpr long UndeclaredKey = 10781;
} // namespace QelErrors
