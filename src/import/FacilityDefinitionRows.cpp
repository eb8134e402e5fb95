#include "import/FacilityDefinitionRows.h"

#include "core/QelError.h"
#include "platform/ado/Recordset.h"

namespace {

// The range rather than the gathered list keeps the statement text the same for every facility
// (prepared once per connection) and every value bound; rows outside the gathering are dropped.
const QString kVarQuery = QStringLiteral(
    "select "
    "varid,varnum,name,vartype,units,decplaces,description,SOURCE_CNN_APPROVAL,lims_loc,lims_test,lims_ud1,"
    "lims_ud2,lims_ud3,allowsymbol,limit_to_list,list from vardesc where varid>=? and varid<=?");
const QString kRuleQuery = QStringLiteral(
    "select varid,symbolrule1,symbolrule2,symbolrule3,symbolrule4,symbolrule5,symbolrule6,symbolrule7,"
    "symbolrule8,symbolrule9,symbolrule10,symbolfactor1,symbolfactor2,symbolfactor3,symbolfactor4,"
    "symbolfactor5,symbolfactor6,symbolfactor7,symbolfactor8,symbolfactor9,symbolfactor10 from vardesc "
    "where varid>=? and varid<=?");

constexpr long kItemNotFound = 3265;

} // namespace

void FacilityDefinitionRows::Read(qint32 lowest, qint32 highest) {
    m_lowest = lowest;
    m_highest = highest;
    m_rows.clear();
    m_rulesRead = false;
    m_rules.clear();
    ado::Recordset rs;
    rs.Open(kVarQuery, &m_connection, {Variant(lowest), Variant(highest)}, ado::adOpenForwardOnly,
            ado::adLockReadOnly);
    m_columns = rs.fieldNames();
    const int columns = rs.fieldCount();
    for (; !rs.EOF_(); rs.MoveNext()) {
        const qint32 varid = rs.value(0).toInt32();
        // A second row of the same varid: the first one is the variable, as a look-up by varid
        // would find it.
        if (m_rows.contains(varid))
            continue;
        QList<Variant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(rs.value(c));
        m_rows.insert(varid, row);
    }
    rs.Close();
}

Variant FacilityDefinitionRows::Column(qint32 varid, const QString& name) const {
    const auto row = m_rows.constFind(varid);
    for (qsizetype c = 0; row != m_rows.cend() && c < m_columns.size() && c < row->size(); ++c) {
        if (m_columns.at(c).compare(name, Qt::CaseInsensitive) == 0)
            return row->at(c);
    }
    throw QelError(kItemNotFound, QStringLiteral("Item cannot be found in the collection corresponding to "
                                                 "the requested name or ordinal."));
}

bool FacilityDefinitionRows::Rules(qint32 varid, QList<Variant>& rules, QList<Variant>& factors) {
    if (!m_rulesRead)
        ReadRules();
    const auto row = m_rules.constFind(varid);
    if (row == m_rules.cend())
        return false;
    rules = row->mid(0, RuleColumns);
    factors = row->mid(RuleColumns, RuleColumns);
    return true;
}

void FacilityDefinitionRows::ReadRules() {
    // A vardesc without rule columns keeps every variable's rules as they are; the variables are
    // still loaded. Any other failure raises (and is not remembered, so a later ask tries again).
    try {
        ado::Recordset rs;
        rs.Open(kRuleQuery, &m_connection, {Variant(m_lowest), Variant(m_highest)}, ado::adOpenForwardOnly,
                ado::adLockReadOnly);
        for (; !rs.EOF_(); rs.MoveNext()) {
            const qint32 varid = rs.value(0).toInt32();
            if (m_rules.contains(varid))
                continue;
            QList<Variant> row;
            row.reserve(2 * RuleColumns);
            for (int k = 1; k <= RuleColumns; ++k)
                row.append(rs.value(QStringLiteral("symbolrule%1").arg(k)));
            for (int k = 1; k <= RuleColumns; ++k)
                row.append(rs.value(QStringLiteral("symbolfactor%1").arg(k)));
            m_rules.insert(varid, row);
        }
        rs.Close();
    } catch (const QelError& e) {
        if (!IsMissingColumnState(e.sqlState()))
            throw;
        m_rules.clear();
    }
    m_rulesRead = true;
}

bool FacilityDefinitionRows::IsMissingColumnState(const QString& sqlState) {
    // 42703: an undefined column (PostgreSQL); 42S22: a column not found (ODBC).
    return sqlState == QLatin1String("42703") || sqlState == QLatin1String("42S22");
}
