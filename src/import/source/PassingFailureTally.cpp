#include "import/source/PassingFailureTally.h"

#include <limits>

qint32 PassingFailureTally::Count(ExportFileState::Record& record) {
    // Stops at the qint32 maximum, so the count never wraps negative.
    if (record.runs < std::numeric_limits<qint32>::max())
        ++record.runs;
    return record.runs;
}
