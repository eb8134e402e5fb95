/*
 * Stores definitions in a two-level table, facility then location, and finds the list for one
 * pair. Add appends, so every list keeps insertion order.
 */
#include "import/DefinitionLocationIndex.h"

void DefinitionLocationIndex::Add(const QString& facility, const QString& location, qint32 varid,
                                  std::shared_ptr<CommonTypeVarRec> rec) {
    // operator[] creates the facility and location buckets on first use.
    m_facilities[facility][location].push_back(Entry{varid, std::move(rec)});
}

const DefinitionLocationIndex::Entries* DefinitionLocationIndex::Find(const QString& facility,
                                                                      const QString& location) const {
    // constFind looks up without inserting, so a miss leaves no empty buckets behind and returns
    // null.
    const auto f = m_facilities.constFind(facility);
    if (f == m_facilities.cend())
        return nullptr;
    const auto l = f->constFind(location);
    return l == f->cend() ? nullptr : &*l;
}
