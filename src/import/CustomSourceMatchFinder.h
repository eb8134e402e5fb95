#pragma once

#include "core/Variant.h"
#include "import/CommonTypeVarRec.h"
#include "import/DefinitionLocationIndex.h"
#include "import/source/CommonTypeLimsMatchRec.h"

#include <QString>
#include <memory>
#include <vector>

class CommonTypeVar;

// Decides which variables of one facility a source record feeds (every variable whose location
// equals the record's location) and which value of the record each of them receives. One finder
// serves one record and one facility: MatchExists, then a walk with EOF_/CurrentTypeVarRec/
// getCustomResult/MoveNext.
class CustomSourceMatchFinder {
public:
    bool MatchExists(CommonTypeVar& aCommonTypeVar,
                     std::shared_ptr<CommonTypeLimsMatchRec> aCommonTypeLimsMatchRec,
                     const QString& aFacilID);
    // True when the cursor has passed the last match.
    bool EOF_() const { return m_cursor >= m_count; }
    void MoveNext();
    // The definition at the cursor (none when it is not cached); raises 9 past the end.
    std::shared_ptr<CommonTypeVarRec> CurrentTypeVarRec();
    qint32 RecordCound() const { return m_count; }
    // The record's value for the current variable, or Null when it must not be written.
    Variant getCustomResult() const;

private:
    void SetInternals(const DefinitionLocationIndex::Entries& matches);
    DefinitionLocationIndex::Entries RemoveDuplicates(const DefinitionLocationIndex::Entries& matches);
    QString MatchText(const DefinitionLocationIndex::Entries& matches) const;

    std::shared_ptr<CommonTypeLimsMatchRec> m_record;
    CommonTypeVar* m_definitions = nullptr;
    QString m_facility;
    DefinitionLocationIndex::Entries m_entries;
    qint32 m_cursor = 0;
    qint32 m_count = 0;
    std::shared_ptr<CommonTypeVarRec> m_current;
    // The definitions this finder has taken: a finder matched again walks only the new ones. A
    // record matches a few variables, so a short list is searched.
    std::vector<const CommonTypeVarRec*> m_seen;
};
