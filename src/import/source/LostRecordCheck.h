#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class ExportFileState;

// Whether the program's record of the export files can say where each facility stands in this run.
// A record that is not there, that was emptied, restored from an older copy or left unstored over a
// restart would make a facility read again files it already holds newer values from: with a file
// limit it would stop at the older ones and leave their values over the newer ones. Such a record
// is lost, and the run reads every waiting file in order instead.
//
// The record is lost when it is missing (a first start with files waiting reads them all the same
// way), when the last store failed, when a waiting file it does not know was already in the import
// folder when the record's files were listed (its status change time is older: the gateway puts a
// file in place with a rename, and nothing of another account can set that time back), when a
// facility's stored last run is later than the record itself, and when it is not the newest record
// stored for the import folder (RecordGeneration: an old copy put back, whatever cut came before
// it, or a record another program folder's run has outdated), or that cannot be told.
class LostRecordCheck {
public:
    // Files whose status changed this little before the listing may have come in during it.
    static constexpr qint64 ListingSlackMs = 2000;
    // A last run is stored to the second.
    static constexpr double LastRunSlackDays = 1.0 / 86400.0;

    // listed: the paths of the waiting files; lastRuns: each facility's stored last run (an OleDate
    // serial, local time); now: the local time as an OleDate serial. Empty when the record can be
    // trusted, else why not.
    static QString Why(const ExportFileState& state, bool storeFailed, const QStringList& listed,
                       const QMap<QString, double>& lastRuns, double now);

private:
    static QString UnknownFileWhy(const ExportFileState& state, const QStringList& listed);
    static QString LastRunWhy(const ExportFileState& state, const QMap<QString, double>& lastRuns,
                              double now);
    static QString NotNewestWhy(const ExportFileState& state);
};
