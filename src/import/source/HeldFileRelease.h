#pragma once

#include "import/source/ExportFileState.h"

#include <QString>

class PassingFailureTally;

// A file listed after a file that fails waits for it, so that no older value lands over its newer
// one, and each failing file is set aside once it failed K52907\MAXKEPTRUNS runs in a row. But each
// new name starts its count from nothing: an account that may write the import folder and puts a
// new unreadable file before the gateway's before every run would hold the gateway's file for ever.
// So the waiting file counts too: once it has waited that many runs in a row behind files that
// stay, it is read in that run whatever the file limit, and every file before it that fails in that
// run is set aside (or given up, when it cannot be renamed) instead of holding it, so that it is
// written and no older value of theirs ever lands after it.
class HeldFileRelease {
public:
    using Record = ExportFileState::Record;

    // The file stayed behind another file in a completed run, or stayed without being held.
    static void Held(Record& record);
    static void NotHeld(Record& record) { record.heldRuns = 0; }
    // Whether the file has waited so long that this run must write it.
    static bool Due(const Record& record, const PassingFailureTally* tally);
    // Why a file that failed is set aside for the file it held.
    static QString Cause(const QString& failure, const QString& waiting, qint32 runs);
};
