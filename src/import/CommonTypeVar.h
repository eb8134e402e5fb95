#pragma once

#include "core/HashTable.h"
#include "core/Variant.h"
#include "import/CommonTypeVarRec.h"
#include "import/DefinitionLocationIndex.h"
#include "import/FacilityDefinitionRows.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ado {
class Connection;
}
class CommonVarGatherer;

// The definitions of every variable of one import, keyed "FACILITY~VARID", with the qualifier
// symbols of the root database, and the lookups that find the variables fed by a source location.
class CommonTypeVar {
public:
    // The most qualifier symbols the Symbols table may hold.
    static constexpr int MaxSymbols = 15;
    // The number of rule columns a variable row carries.
    static constexpr int RuleColumns = FacilityDefinitionRows::RuleColumns;

    // Reads the ignore-case switch of the settings.
    CommonTypeVar();
    explicit CommonTypeVar(bool matchIgnoresCase);

    // The number of symbols loaded plus one (the next free slot).
    qint16 SymbolCount = 0;

    bool ReadVeskOxil(CommonVarGatherer& myVarGatgerer);
    // Why the facility's definitions are incomplete (its database could not be opened, or a
    // definition could not be read); empty when every definition the gathering named was read or
    // no longer exists. Such a facility must not be imported.
    QString FacilityFailure(const QString& facilID) const;
    std::shared_ptr<CommonTypeVarRec> GetVarRecord(const QString& facilID, qint32 varid) const;
    QString GetVarFromLoc(const QString& facilID, const QString& aLIMS_Loc) const;
    QString GetVarFromLocTest(const QString& facilID, const QString& aLIMS_Loc,
                              const QString& aLIMS_Test) const;
    QString GetVarFromLocTestL(const QString& facilID, const QString& aLIMS_Loc, const QString& aLIMS_TestL,
                               const QString& aSeparator) const;
    QString GetVarFromLocTestUd1(const QString& facilID, const QString& aLIMS_Loc, const QString& aLIMS_Test,
                                 const QString& aLIMS_Ud1) const;
    QString GetVarFromLocTestUd2(const QString& facilID, const QString& aLIMS_Loc, const QString& aLIMS_Test,
                                 const QString& aLIMS_Ud2) const;
    QString GetVarFromLocTestLud1(const QString& facilID, const QString& aLIMS_Loc,
                                  const QString& aLIMS_TestL, const QString& aLIMS_Ud1,
                                  const QString& aSeparator) const;
    QString GetVarFromLocTestUd1Ud2(const QString& facilID, const QString& aLIMS_Loc,
                                    const QString& aLIMS_Test, const QString& aLIMS_Ud1,
                                    const QString& aLIMS_Ud2) const;
    QString GetVarFromLocTestUd1Ud2Ud3(const QString& facilID, const QString& aLIMS_Loc,
                                       const QString& aLIMS_Test, const QString& aLIMS_Ud1,
                                       const QString& aLIMS_Ud2, const QString& aLIMS_Ud3) const;

    // One variable of each type code among the facility's definitions, the first of its type in
    // the table's order: what a warm-up of the facility's writer seeks.
    std::vector<std::pair<QString, qint32>> VariableOfEachType(const QString& facilID) const;

    bool MatchIgnoresCase() const { return m_matchIgnoresCase; }
    // The facility's definitions at a source location (compared as the case switch says), in
    // the order their values are written; none when there are none. Valid until a definition is
    // added.
    const DefinitionLocationIndex::Entries* MatchesAt(const QString& facilID, const QString& aLIMS_Loc) const;
    // The matches as the look-ups above answer them: "FACILITY~VARID", TAB-separated.
    static QString MatchText(const QString& facilID, const DefinitionLocationIndex::Entries& entries);

    // The symbol table from its rows (Symbol, AllowNumeric) in the database's order. Refuses a
    // table with more than MaxSymbols symbols, saying so in the log.
    bool LoadSymbolRows(const QList<std::pair<Variant, Variant>>& rows);
    QString SymbolText(int slot) const { return m_symbolTexts.at(static_cast<std::size_t>(slot)); }
    qint16 SymbolAllowNumeric(int slot) const {
        return m_symbolAllowNumeric.at(static_cast<std::size_t>(slot));
    }
    // Adds a variable's rules from its symbolrule1..10 and symbolfactor1..10 values.
    void ApplySymbolRules(CommonTypeVarRec& rec, const QList<Variant>& rules,
                          const QList<Variant>& factors) const;
    // Fills a definition from its vardesc row (columns by name); raises on the values the load
    // refuses. Symbol rules are read through readRules when the variable allows symbols.
    static void FillRecord(CommonTypeVarRec& rec, const QString& facilID, qint32 varid,
                           const std::function<Variant(const QString&)>& column,
                           const std::function<void(CommonTypeVarRec&)>& readRules);
    // Adds a definition under its facility and id (the load, and tests that need definitions).
    void AddVarRecord(const std::shared_ptr<CommonTypeVarRec>& rec);
    qint32 count() const { return m_definitions.count(); }

private:
    using Predicate = std::function<bool(const CommonTypeVarRec&)>;

    // The open connection, or none with the cause.
    std::unique_ptr<ado::Connection> OpenOxilConnection(const QString& database,
                                                        QString* cause = nullptr) const;
    void ReadFacilityDefinitions(const QString& f, CommonVarGatherer& myVarGatgerer);
    void NoteFacilityFailure(const QString& f, const QString& cause);
    void ExpandVaridToRecord(const QString& facilID, qint32 varid, FacilityDefinitionRows& rows);
    void NoteDefinitionFailure(const QString& facilID, qint32 varid, const std::exception& e);
    void ReadSymbolRules(CommonTypeVarRec& rec, qint32 varid, FacilityDefinitionRows& rows) const;
    bool LoadSymbolTable(ado::Connection& root);
    static void AppendMatch(QString& list, const QString& facilID, qint32 varid);
    static bool IsInArray(const QStringList& array, const QString& value);

    QString fold(const QString& text) const { return m_matchIgnoresCase ? text.toUpper() : text; }
    QString findMatches(const QString& facilID, const QString& aLIMS_Loc, const Predicate& more) const;

    // Built from the definitions on the first look-up after they changed: once per run.
    const DefinitionLocationIndex& locationIndex() const;

    HashTable m_definitions;
    QMap<QString, QString> m_facilityFailures;
    mutable DefinitionLocationIndex m_index;
    mutable bool m_indexValid = false;
    // By facility (upper case): VariableOfEachType's answers, built with the first of them.
    mutable QHash<QString, std::vector<std::pair<QString, qint32>>> m_typeSamples;
    mutable bool m_typeSamplesValid = false;
    std::array<QString, MaxSymbols + 1> m_symbolTexts;
    std::array<qint16, MaxSymbols + 1> m_symbolAllowNumeric{};
    bool m_matchIgnoresCase = false;
};
