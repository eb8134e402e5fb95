#pragma once

#include <QSet>
#include <QString>

// A target's slots hold the newest values only when it wrote the files in name order. A file it
// reads now that is listed before files it has settled (the file changed after it was settled, or
// it came late under a name that sorts before theirs) would leave its older values over theirs, so
// the target reads every later file of the order that is still in the import folder again after
// it, settled or not, whatever the file limit. Reading again is all or nothing: when a file of it
// is not read for the target in the end (it failed, or a file before it stays), what the target
// read in the run is written but not settled, and the next run starts it again from the same file.
class SettledFileReread {
public:
    // A new listing: nothing read yet.
    void Start();
    // The next file of its order (data and metadata files each keep their own): reads, the targets
    // the run reads it for; settled, those that settled it earlier. Answers the settled targets
    // that read it again, after a file of theirs listed before it.
    QSet<QString> Again(bool metadata, const QSet<QString>& reads, const QSet<QString>& settled);
    // The targets that read settled files again in this run: they read past the file limit.
    QSet<QString> Targets() const { return m_again[0] + m_again[1]; }
    // A file the run chose for the target was not read for it in the end.
    void Missed(bool metadata, const QString& target);
    // Whether what the target read in the order may be settled: it read all it read again.
    bool Settles(bool metadata, const QString& target) const;

private:
    static int Order(bool metadata) { return metadata ? 1 : 0; }

    QSet<QString> m_reading[2];
    QSet<QString> m_again[2];
    QSet<QString> m_missed[2];
};
