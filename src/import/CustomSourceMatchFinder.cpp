#include "import/CustomSourceMatchFinder.h"

#include "core/ProgramGlobals.h"
#include "core/QELLoggerTXT.h"
#include "core/QelError.h"
#include "import/CommonTypeVar.h"

namespace {

constexpr qint16 kTrace = 9;

// Trace lines run for every source record and facility; their text is only made when the
// verbosity keeps them.
template <typename MakeLine> void trace(MakeLine&& line) {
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

    const QString list =
        m_record ? m_definitions->GetVarFromLoc(m_facility, m_record->LimsLocation) : QString();
    bool found = false;
    if (!list.isEmpty()) {
        trace([&] { return QString(QStringLiteral("=*= Match on Loc: ") + list); });
        found = true;
        SetInternals(list);
    }
    trace([&] { return QString(QStringLiteral("=*= End matching to Vesk Oxil, Result string = ") + list); });
    return found;
}

void CustomSourceMatchFinder::MoveNext() {
    ++m_cursor;
    m_current.reset();
    trace([&] { return QStringLiteral("=*= Pointing to %1 of %2").arg(m_cursor).arg(m_count); });
}

std::shared_ptr<CommonTypeVarRec> CustomSourceMatchFinder::CurrentTypeVarRec() {
    if (m_count < 1) {
        trace([&] { return QStringLiteral("=*= WARNING: Type var rec, element count < 1"); });
        return nullptr;
    }
    if (m_cursor < 0 || m_cursor >= m_entries.size())
        throw QelError(QelErrors::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    const QString& entry = m_entries.at(m_cursor);
    const QString facility = entry.section(QLatin1Char('~'), 0, 0);
    const qint32 varid = Variant(entry.section(QLatin1Char('~'), 1, 1)).toInt32();
    m_current = m_definitions->GetVarRecord(facility, varid);
    trace([&] { return QStringLiteral("=*= current type var rec is set"); });
    return m_current;
}

Variant CustomSourceMatchFinder::getCustomResult() const {
    if (!m_current || !m_record)
        return Variant::null();
    trace([&] { return QStringLiteral("=*= Begin get custom result, validation step"); });
    const bool mustValidate = m_current->gLimsUd3().trimmed().toUpper() == QLatin1String("NO");
    if (mustValidate && m_record->LimsValidatedBY.text().trimmed().isEmpty())
        return Variant::null();

    trace([&] {
        return QString(QStringLiteral("=*= Result must be validated is ") +
                       (mustValidate ? QStringLiteral("True") : QStringLiteral("False")));
    });
    trace([&] { return QStringLiteral("=*= select result field step"); });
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

void CustomSourceMatchFinder::SetInternals(const QString& list) {
    trace([&] { return QString(QStringLiteral("=*= Begin set internals for ") + list); });
    const QString unique = RemoveDuplicates(list);
    m_entries = unique.isEmpty() ? QStringList() : unique.split(QLatin1Char('\t'));
    m_count = static_cast<qint32>(m_entries.size());
    trace([&] { return QStringLiteral("=*= Number of variables matched = %1").arg(m_count); });
}

QString CustomSourceMatchFinder::RemoveDuplicates(const QString& list) {
    trace([&] { return QString(QStringLiteral("=*= Removing any duplicates in = ") + list); });
    QString result;
    for (const QString& entry : list.split(QLatin1Char('\t'))) {
        if (m_seen.Exists(entry))
            continue;
        m_seen.Add(entry, Variant(entry));
        if (!result.isEmpty())
            result += QLatin1Char('\t');
        result += entry;
    }
    return result;
}
