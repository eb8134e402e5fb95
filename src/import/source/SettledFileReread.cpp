/*
 * Tracks, for the data and metadata orders separately, which targets read a file listed after one
 * they settled. Call Start once per listing, Again for each file in listing order, Missed as reads
 * fail, and Settles at the end.
 */
#include "import/source/SettledFileReread.h"

void SettledFileReread::Start() {
    for (int order = 0; order < 2; ++order) {
        m_reading[order].clear();
        m_again[order].clear();
        m_missed[order].clear();
    }
}

QSet<QString> SettledFileReread::Again(bool metadata, const QSet<QString>& reads,
                                       const QSet<QString>& settled) {
    const int order = Order(metadata);
    QSet<QString> again = settled;
    // Keeps only the settled targets that already read an earlier file of this order.
    again.intersect(m_reading[order]);
    m_again[order].unite(again);
    m_reading[order].unite(reads);
    return again;
}

void SettledFileReread::Missed(bool metadata, const QString& target) {
    if (m_again[Order(metadata)].contains(target))
        m_missed[Order(metadata)].insert(target);
}

bool SettledFileReread::Settles(bool metadata, const QString& target) const {
    return !m_missed[Order(metadata)].contains(target);
}
