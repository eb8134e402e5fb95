#pragma once

#include "core/OleDate.h"

#include <QString>

// A facility's import window that ends before it starts (a default last run or a stored one after
// now, a start shift larger than the time since the last run). The source filters nothing by date,
// so the run goes on, but the window is what the last run, the lock-date check and the calculation
// request are built from: the operator is told which setting or stored date put the start there.
class BackwardImportWindow {
public:
    // Why the window of facility runs backwards: the start shift when the unshifted start lies
    // within the window, else the default last run (fromDefault) or the facility's stored one.
    static QString Cause(const QString& facility, bool fromDefault, const OleDate& unshifted, qint32 shift,
                         const OleDate& end);
    // The line: at level 0 in every run, and on standard error (the journal) once per facility and
    // cause.
    static void Name(const QString& facility, const OleDate& start, const OleDate& end, const QString& cause);
    static QString Text(const QString& facility, const OleDate& start, const OleDate& end,
                        const QString& cause);
};
