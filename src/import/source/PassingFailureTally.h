#pragma once

#include "import/source/ExportFileState.h"

#include <QString>

// How many completed runs in a row each export file stayed for a passing failure of its own (the
// helper crashed or ran out of time on it, it changed after it was listed, it could not be
// removed). A file that fails that way in every run would otherwise keep its place under the file
// limit, and every file listed after it, forever; once the count reaches the limit the file is
// set aside instead. The counts are kept in the file's record of ExportFileState, so they survive
// a restart of the service and are counted by device and inode, so that a file that keeps changing
// is the same file, and by name, so that a file its account renews under its name before each run
// is too (NameHistory).
class PassingFailureTally {
public:
    static constexpr qint32 DefaultLimit = 5;

    // limit: the runs in a row after which a file is set aside (1 or more).
    explicit PassingFailureTally(qint32 limit) : m_limit(limit < 1 ? 1 : limit) {}

    // The file stayed for a passing failure of its own in this run: answers the runs in a row,
    // this one included. Counted once per run.
    qint32 Count(ExportFileState::Record& record);
    bool Reached(qint32 runs) const { return runs >= m_limit; }
    // The file reached the limit but could not be set aside (renamed): it is passed over by the
    // scan as long as it is the same file, so that it holds back nothing. cause says why.
    static void GiveUp(ExportFileState::Record& record, const QString& cause) { record.givenUp = cause; }
    // Why a listed file was given up on, empty when it was not.
    static QString GivenUp(const ExportFileState::Record* record) {
        return record ? record->givenUp : QString();
    }
    qint32 Limit() const { return m_limit; }

private:
    qint32 m_limit;
};
