#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

// Keeps the window answering while one facility's source records are matched and written, and
// shows how far the facility has come. step() is called between two records, where a re-entry
// can do no harm: every command that could change what the run uses is refused or disabled while
// it runs (SourceCommandGuard). In interactive mode a line with the counts so far is written
// every LineIntervalMilliseconds.
class ImportProgress {
public:
    static constexpr qint64 LineIntervalMilliseconds = 5000;

    // written: the run's count of values written, read at each step; this facility's share is
    // what it gained since construction.
    ImportProgress(const QString& facility, qint32 records, const qint32& written,
                   qint64 lineIntervalMilliseconds = LineIntervalMilliseconds);

    void step(qint32 record);

    // "Facility <f>: <n> of <total> source record(s) processed, <w> value(s) written so far"
    static QString LineText(const QString& facility, qint32 record, qint32 records, qint32 written);

private:
    QString m_facility;
    qint32 m_records;
    const qint32& m_written;
    qint32 m_writtenBefore;
    qint64 m_lineInterval;
    QElapsedTimer m_sinceLine;
};
