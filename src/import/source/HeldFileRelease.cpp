#include "import/source/HeldFileRelease.h"

#include "import/source/PassingFailureTally.h"

#include <limits>

void HeldFileRelease::Held(Record& record) {
    if (record.heldRuns < std::numeric_limits<qint32>::max())
        ++record.heldRuns;
}

bool HeldFileRelease::Due(const Record& record, const PassingFailureTally* tally) {
    // The run that would be the limit's: the file waits at most as long as one failing file holds it.
    return tally && record.heldRuns > 0 && tally->Reached(record.heldRuns + 1);
}

QString HeldFileRelease::Cause(const QString& failure, const QString& waiting, qint32 runs) {
    return QStringLiteral("%1, and %2, listed after it, has waited %3 run(s) in a row behind files that "
                          "stayed (K52907\\MAXKEPTRUNS), so it no longer holds it back")
        .arg(failure, waiting)
        .arg(runs);
}
