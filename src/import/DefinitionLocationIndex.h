#pragma once

#include "import/CommonTypeVarRec.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

// The definitions of a run by facility and source location, so that a source record finds the
// variables it feeds with one look-up. Every cached record is matched once per facility; comparing
// it with every definition made the write phase grow with records x facilities x definitions.
// Within one location the definitions keep the order they were added in, which is the order their
// values are written and logged.
class DefinitionLocationIndex {
public:
    struct Entry {
        qint32 varid = 0;
        std::shared_ptr<CommonTypeVarRec> rec;
    };
    using Entries = std::vector<Entry>;

    void Clear() { m_facilities.clear(); }
    // location: as the run compares it (upper case when the match ignores case).
    void Add(const QString& facility, const QString& location, qint32 varid,
             std::shared_ptr<CommonTypeVarRec> rec);
    // The facility's definitions at the location in the order they were added; none when there
    // are none.
    const Entries* Find(const QString& facility, const QString& location) const;

private:
    QHash<QString, QHash<QString, Entries>> m_facilities;
};
