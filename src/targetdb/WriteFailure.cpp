#include "targetdb/WriteFailure.h"

#include "core/QelError.h"

namespace WriteFailure {

bool IsDataState(const QString& sqlState) {
    return sqlState.startsWith(QLatin1String("22")) || sqlState.startsWith(QLatin1String("23"));
}

bool IsRaceState(const QString& sqlState) {
    return sqlState == QLatin1String("23505");
}

WriteFailureKind Classify(const std::exception& e) {
    const auto* q = dynamic_cast<const QelError*>(&e);
    if (!q)
        return WriteFailureKind::Passing;
    // Errors of the database layer carry the driver's state; the layer's own errors (a closed
    // or missing connection) carry none and pass with a new connection.
    if (q->source() == QLatin1String("ODBC")) {
        const QString& state = q->sqlState();
        return IsDataState(state) && !IsRaceState(state) ? WriteFailureKind::DataRefusal
                                                         : WriteFailureKind::Passing;
    }
    // A conversion of what the gateway answered (a Null flag, a text where a number belongs).
    return WriteFailureKind::DataRefusal;
}

} // namespace WriteFailure
