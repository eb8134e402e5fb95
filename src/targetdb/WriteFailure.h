#pragma once

#include <QString>
#include <exception>

// What a failed write means for the value it carried. The database's own verdict on the row (a
// data exception or a broken integrity rule), or a gateway answer that refuses the row without a
// database error, comes again however often the row is sent: the value is a data error. Every
// other failure (time-outs, lock waits, deadlocks, serialization failures, a read-only
// transaction, a full disk, a lost connection, missing rights or procedures) may pass, so the
// write is tried again and the value is never given up as refused. A duplicate key is the one
// integrity failure that may pass: a slot is stored by replacing its row, so a duplicate means
// another writer stored the same slot at the same moment, and the next try replaces its row.
enum class WriteFailureKind { None, DataRefusal, Passing };

namespace WriteFailure {

// True for the SQLSTATE classes 22 (data exception) and 23 (integrity constraint violation).
bool IsDataState(const QString& sqlState);
// True for a unique violation (23505): a race with another writer of the same slot.
bool IsRaceState(const QString& sqlState);
WriteFailureKind Classify(const std::exception& e);

} // namespace WriteFailure
