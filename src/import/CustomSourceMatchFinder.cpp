/*
 * Matches one source record against the definitions of one facility and hands out, one at a time,
 * each matched definition and the value of the record it receives. MatchExists looks the record's
 * location up in the definitions and keeps the entries with duplicates removed. Callers then loop
 * while EOF_ is false: CurrentTypeVarRec, then getCustomResult, then MoveNext. m_seen lasts as
 * long as the finder, so a definition is handed out by it at most once.
 */
#include "import/CustomSourceMatchFinder.h"

#include "core/ProgramGlobals.h"
#include "core/QELLoggerTXT.h"
#include "core/QelError.h"
#include "import/CommonTypeVar.h"

#include <algorithm>

namespace {

constexpr qint16 kTrace = 9;

// Trace lines run for every source record and facility; their text is only made when the
// verbosity keeps them.
template <typename MakeLine> void trace(MakeLine&& line) {
    // The lambda is only called once the verbosity reaches kTrace, so below level 9 no trace text
    // is ever built.
    if (gLogger && gLogger->Verbosity() >= kTrace)
        gLogger->WriteLog(line(), kTrace);
}

} // namespace

bool CustomSourceMatchFinder::MatchExists(CommonTypeVar& aCommonTypeVar,
                                          std::shared_ptr<CommonTypeLimsMatchRec> aCommonTypeLimsMatchRec,
                                          const QString& aFacilID) {
    m_definitions = &aCommonTypeVar;
    m_record = std::move(aCommonTypeLimsMatchRec);
    m_facility = aFacilID;
    trace([&] { return QStringLiteral("=*= Begin finding match in Vesk Oxil"); });

    // A null record gives no matches, and the result is false. Without a match SetInternals is not
    // called, so the entries and count from an earlier call stay as they were.
    const DefinitionLocationIndex::Entries* matches =
        m_record ? m_definitions->MatchesAt(m_facility, m_record->LimsLocation) : nullptr;
    bool found = false;
    if (matches && !matches->empty()) {
        trace([&] { return QString(QStringLiteral("=*= Match on Loc: ") + MatchText(*matches)); });
        found = true;
        SetInternals(*matches);
    }
    trace([&] {
        return QString(QStringLiteral("=*= End matching to Vesk Oxil, Result string = ") +
                       (found ? MatchText(*matches) : QString()));
    });
    return found;
}

void CustomSourceMatchFinder::MoveNext() {
    ++m_cursor;
    // The cached definition is dropped here, so getCustomResult returns Null until
    // CurrentTypeVarRec is called for the new position.
    m_current.reset();
    trace([&] { return QStringLiteral("=*= Pointing to %1 of %2").arg(m_cursor).arg(m_count); });
}

std::shared_ptr<CommonTypeVarRec> CustomSourceMatchFinder::CurrentTypeVarRec() {
    // With no matches this returns null without raising, whatever the cursor; only a non-empty
    // list checks the bounds.
    if (m_count < 1) {
        trace([&] { return QStringLiteral("=*= WARNING: Type var rec, element count < 1"); });
        return nullptr;
    }
    if (m_cursor < 0 || m_cursor >= static_cast<qint32>(m_entries.size()))
        throw QelError(QelErrors::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    m_current = m_entries.at(static_cast<std::size_t>(m_cursor)).rec;
    trace([&] { return QStringLiteral("=*= current type var rec is set"); });
    return m_current;
}

Variant CustomSourceMatchFinder::getCustomResult() const {
    if (!m_current || !m_record)
        return Variant::null();
    trace([&] { return QStringLiteral("=*= Begin get custom result, validation step"); });
    // Validation is required when UD3 reads NO after trimming and upper-casing. Such a record must
    // then carry a non-blank LimsValidatedBY, or no value is written.
    const bool mustValidate = m_current->gLimsUd3().trimmed().toUpper() == QLatin1String("NO");
    if (mustValidate && m_record->LimsValidatedBY.text().trimmed().isEmpty())
        return Variant::null();

    trace([&] {
        return QString(QStringLiteral("=*= Result must be validated is ") +
                       (mustValidate ? QStringLiteral("True") : QStringLiteral("False")));
    });
    trace([&] { return QStringLiteral("=*= select result field step"); });
    // UD2 picks the field. For example " rawresult " becomes RAWRESULT and selects LimsResultRAW,
    // RESULT2 selects LimsResultSECONDARY, and any other text, blank included, falls back to
    // LimsResult.
    const QString key = m_current->gLimsUd2().trimmed().toUpper();
    QString field = QStringLiteral("RESULT");
    const Variant* value = &m_record->LimsResult;
    if (key == QLatin1String("RESULT2")) {
        field = key;
        value = &m_record->LimsResultSECONDARY;
    } else if (key == QLatin1String("RAWRESULT")) {
        field = key;
        value = &m_record->LimsResultRAW;
    }
    trace([&] { return QString(QStringLiteral("=*= Result field is ") + field); });
    trace([&] { return QStringLiteral("=*= End get custom result"); });
    return *value;
}

void CustomSourceMatchFinder::SetInternals(const DefinitionLocationIndex::Entries& matches) {
    trace([&] { return QString(QStringLiteral("=*= Begin set internals for ") + MatchText(matches)); });
    m_entries = RemoveDuplicates(matches);
    // The count is taken after duplicates are removed, so EOF_ and the trace see only the
    // definitions this call hands out.
    m_count = static_cast<qint32>(m_entries.size());
    trace([&] { return QStringLiteral("=*= Number of variables matched = %1").arg(m_count); });
}

DefinitionLocationIndex::Entries
CustomSourceMatchFinder::RemoveDuplicates(const DefinitionLocationIndex::Entries& matches) {
    trace([&] { return QString(QStringLiteral("=*= Removing any duplicates in = ") + MatchText(matches)); });
    DefinitionLocationIndex::Entries result;
    result.reserve(matches.size());
    // Entries are compared by definition pointer and the first one is kept. Matches A,B,A give
    // A,B; a later call with A,C then gives only C, because A is already in m_seen.
    for (const DefinitionLocationIndex::Entry& entry : matches) {
        if (std::find(m_seen.begin(), m_seen.end(), entry.rec.get()) != m_seen.end())
            continue;
        m_seen.push_back(entry.rec.get());
        result.push_back(entry);
    }
    return result;
}

QString CustomSourceMatchFinder::MatchText(const DefinitionLocationIndex::Entries& matches) const {
    return CommonTypeVar::MatchText(m_facility, matches);
}
