#pragma once

#include "core/Variant.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace ado {
class Connection;
}

// The vardesc rows of one facility's gathered variables, read with one query for the facility
// instead of one per variable (a plant of thirty facilities gathers thousands of variables, and
// each query is a round trip), and their symbol-rule columns with one more query the first time
// a variable asks for them. Rows are kept by varid, so the definitions are still made one by one
// in the gathering's order.
class FacilityDefinitionRows {
public:
    // The rule columns a vardesc row carries: symbolrule1..N and symbolfactor1..N.
    static constexpr int RuleColumns = 10;

    explicit FacilityDefinitionRows(ado::Connection& connection) : m_connection(connection) {}

    // Reads the rows whose varid lies from lowest to highest; raises when the query fails.
    void Read(qint32 lowest, qint32 highest);
    // False for a variable without a row (deleted since the variables were gathered).
    bool Has(qint32 varid) const { return m_rows.contains(varid); }
    // A column of the variable's row by name, compared without case; raises on a name the query
    // did not return.
    Variant Column(qint32 varid, const QString& name) const;
    // The variable's rule and factor columns. False when the variable has no rule row or vardesc
    // has no rule columns (its rules are then left as they are); raises on any other failure of
    // the query.
    bool Rules(qint32 varid, QList<Variant>& rules, QList<Variant>& factors);

    static bool IsMissingColumnState(const QString& sqlState);

private:
    void ReadRules();

    ado::Connection& m_connection;
    qint32 m_lowest = 0;
    qint32 m_highest = -1;
    QStringList m_columns;
    QHash<qint32, QList<Variant>> m_rows;
    bool m_rulesRead = false;
    // The rule and factor columns of each variable, rules first.
    QHash<qint32, QList<Variant>> m_rules;
};
