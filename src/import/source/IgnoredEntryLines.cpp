/*
 * Closes one scan's list of ignored entries: CappedLines has named the first Limit entries, and
 * Finish adds one level-0 line counting the rest.
 */
#include "import/source/IgnoredEntryLines.h"

#include "core/ProgramLog.h"

void IgnoredEntryLines::Finish(const QString& folder) {
    const qint32 more = m_lines.TakeUnnamed();
    // No line when every ignored entry was named, including a scan that ignored none.
    if (more == 0)
        return;
    ProgramLog::Activity(QStringLiteral("Ignored %1 more entries of %2 that are not named here (a run names "
                                        "the first %3).")
                             .arg(more)
                             .arg(folder)
                             .arg(Limit),
                         0);
}
