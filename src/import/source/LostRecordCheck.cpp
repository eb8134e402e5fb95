#include "import/source/LostRecordCheck.h"

#include "core/OleDate.h"
#include "import/source/ExportFileIdentity.h"
#include "import/source/ExportFileState.h"
#include "import/source/RecordGeneration.h"

#include <QDateTime>
#include <QFile>
#include <sys/stat.h>

namespace {

// The status change time of the file, in milliseconds since the epoch; -1 when it cannot be read.
qint64 changedMs(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000;
}

QString localText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
}

} // namespace

QString LostRecordCheck::Why(const ExportFileState& state, bool storeFailed, const QStringList& listed,
                             const QMap<QString, double>& lastRuns, double now) {
    if (storeFailed || state.MarkedUnstored())
        return QStringLiteral("its last store failed, so it may be older than what the facilities hold");
    if (state.Missing())
        return QStringLiteral("it is missing (a first start, or it was removed)");
    const QString unknown = UnknownFileWhy(state, listed);
    if (!unknown.isEmpty())
        return unknown;
    const QString lastRun = LastRunWhy(state, lastRuns, now);
    if (!lastRun.isEmpty())
        return lastRun;
    return NotNewestWhy(state);
}

QString LostRecordCheck::UnknownFileWhy(const ExportFileState& state, const QStringList& listed) {
    for (const QString& path : listed) {
        const ExportFileIdentity identity = ExportFileIdentity::Of(path);
        if (!identity.known || state.Knows(identity))
            continue;
        // A record that does not say when it listed the folder cannot tell a new file from a
        // forgotten one.
        if (state.ListedAt() <= 0)
            return QStringLiteral("it does not know %1 and does not say when it listed the import folder")
                .arg(path);
        const qint64 changed = changedMs(path);
        if (changed >= 0 && changed < state.ListedAt() - ListingSlackMs)
            return QStringLiteral("it does not know %1, which was in the import folder when it listed the "
                                  "folder at %2")
                .arg(path, localText(state.ListedAt()));
    }
    return QString();
}

QString LostRecordCheck::LastRunWhy(const ExportFileState& state, const QMap<QString, double>& lastRuns,
                                    double now) {
    if (state.StoredAt() <= 0)
        return QString();
    const double stored = OleDate::fromDateTime(QDateTime::fromMSecsSinceEpoch(state.StoredAt())).serial();
    for (auto it = lastRuns.cbegin(); it != lastRuns.cend(); ++it) {
        // A last run after now was set by hand, not stored by a run.
        if (it.value() > now || it.value() <= stored + LastRunSlackDays)
            continue;
        return QStringLiteral("it was stored at %1, before facility %2's last run of %3")
            .arg(localText(state.StoredAt()), it.key(), OleDate(it.value()).generalText());
    }
    return QString();
}

QString LostRecordCheck::NotNewestWhy(const ExportFileState& state) {
    const RecordGeneration* kept = state.Generations();
    // Nothing keeps the generations (a read without the engine): the other signs decide alone.
    if (!kept)
        return QString();
    if (!kept->Readable())
        return QStringLiteral("the plant database cannot say whether it is the newest record stored for the "
                              "import folder (%1)")
            .arg(kept->ReadWhy());
    if (kept->Newest().isEmpty()) {
        // A record of an earlier version, and no generation kept yet: nothing newer was stored.
        if (state.Generation().isEmpty())
            return QString();
        return QStringLiteral("the plant database keeps no generation of a record for the import folder, "
                              "so it cannot say that this one is the newest");
    }
    if (state.Generation() == kept->Newest())
        return QString();
    // Also a record whose store was cut before its generation was kept: it may be newer, but the
    // plant database cannot vouch for it.
    const qint64 at = kept->NewestStoredAt();
    return QStringLiteral("it is not the record the plant database names as the newest stored for the "
                          "import folder (%1, stored at %2)")
        .arg(kept->NewestStoredBy(), at > 0 ? localText(at) : QStringLiteral("an unknown time"));
}
