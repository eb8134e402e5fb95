#pragma once

#include "import/source/ExportFileLedger.h"

#include <QString>
#include <vector>

// How many completed runs in a row each export file stayed for a passing failure of its own (the
// helper crashed or ran out of time on it, it could not be removed). A file that fails that way in
// every run would otherwise keep its place under the file limit, and every file listed after it,
// forever; once the count reaches the limit the file is set aside instead. A file is the same
// file while its identity (device, inode, size, modification time) is.
//
// The counts live in a small state file in the import folder whose name the scan never lists, so
// they survive a restart of the service. It is written through a new file renamed over the old
// one; neither is opened through a symbolic link.
class PassingFailureTally {
public:
    static constexpr qint32 DefaultLimit = 5;
    static const QString StateFileName;

    // limit: the runs in a row after which a file is set aside (1 or more).
    PassingFailureTally(const QString& folder, qint32 limit);

    // Reads the counts of the previous runs; a missing file holds none. Answers false, with why,
    // when the file is there but cannot be used: the counts then start again.
    bool Load(QString& why);
    // The file stayed for a passing failure of its own in this run: answers the runs in a row,
    // this one included.
    qint32 Count(const ExportFileLedger::Identity& identity, const QString& path);
    bool Reached(qint32 runs) const { return runs >= m_limit; }
    // The file reached the limit but could not be set aside (renamed): it is passed over by the
    // scan as long as it is the same file, so that it holds back nothing. cause says why.
    void GiveUp(const ExportFileLedger::Identity& identity, const QString& path, const QString& cause);
    // The file was set aside: there is nothing left to count.
    void Forget(const ExportFileLedger::Identity& identity);
    // Why a listed file was given up on, empty when it was not.
    QString GivenUp(const ExportFileLedger::Identity& identity) const;
    qint32 Limit() const { return m_limit; }
    // Stores the counts of this run's files only (a file that did not stay for a failure of its
    // own in this run starts again from nothing), and the files given up on that are still
    // there as they were. Answers false, with why, when it cannot.
    bool Save(QString& why) const;

    // The limit setting as a whole number of 1 or more; anything else is the default.
    static qint32 LimitFrom(const QString& setting);
    QString StatePath() const;

private:
    struct Entry {
        ExportFileLedger::Identity identity;
        QString path;
        qint32 runs = 0;
        QString givenUp;
    };

    QString m_folder;
    qint32 m_limit;
    std::vector<Entry> m_previous;
    std::vector<Entry> m_current;
};
