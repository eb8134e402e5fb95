#include "import/CommonTypeVar.h"

#include "core/CommonGlobals.h"
#include "core/ProgramGlobals.h"
#include "core/QELmsgBoxHandler.h"
#include "core/QelError.h"
#include "import/CommonTypeGlobals.h"
#include "import/CommonVarGatherer.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "targetdb/ConnectionManager.h"
#include "targetdb/VarTypeFunctions.h"

#include <algorithm>

namespace {

constexpr qint32 kExclamation = 48;
const QString kRoot = QStringLiteral("QELROOT");

const QString kVarQuery = QStringLiteral(
    "select "
    "varid,varnum,name,vartype,units,decplaces,description,SOURCE_CNN_APPROVAL,lims_loc,lims_test,lims_ud1,"
    "lims_ud2,lims_ud3,allowsymbol,limit_to_list,list from vardesc where varid=?");
const QString kRuleQuery = QStringLiteral(
    "select symbolrule1,symbolrule2,symbolrule3,symbolrule4,symbolrule5,symbolrule6,symbolrule7,symbolrule8,"
    "symbolrule9,symbolrule10,symbolfactor1,symbolfactor2,symbolfactor3,symbolfactor4,symbolfactor5,"
    "symbolfactor6,"
    "symbolfactor7,symbolfactor8,symbolfactor9,symbolfactor10 from vardesc where varid=?");

QString definitionKey(const QString& facilID, qint32 varid) {
    return (facilID + QLatin1Char('~') + QString::number(varid)).toUpper();
}

} // namespace

CommonTypeVar::CommonTypeVar() : CommonTypeVar(CommonTypeGlobals::IgnoreCaseDuringMatch()) {}

CommonTypeVar::CommonTypeVar(bool matchIgnoresCase) : m_matchIgnoresCase(matchIgnoresCase) {}

// ---------------------------------------------------------------------------------------------
// Loading

bool CommonTypeVar::ReadVeskOxil(CommonVarGatherer& myVarGatgerer) {
    try {
        auto root = OpenOxilConnection(kRoot);
        if (!root)
            return false;
        if (!LoadSymbolTable(*root))
            return false;
        root->Close();
        // Twice as many buckets as variables keeps the chains short for the per-record lookups.
        m_definitions.SetSize(std::max<qint32>(1, 2 * myVarGatgerer.TotalVariable()));
        m_scanValid = false;

        m_facilityFailures.clear();
        myVarGatgerer.MoveFirst();
        while (!myVarGatgerer.EOF_Facility()) {
            const QString f = myVarGatgerer.Current_Facility();
            ReadFacilityDefinitions(f, myVarGatgerer);
            myVarGatgerer.MoveNext_Facility();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CommonTypeVar::ReadFacilityDefinitions(const QString& f, CommonVarGatherer& myVarGatgerer) {
    QString cause;
    auto cnn = OpenOxilConnection(f, &cause);
    if (!cnn) {
        NoteFacilityFailure(f, QStringLiteral("its database could not be opened: ") + cause);
        return;
    }
    // The first definition that cannot be read makes the facility's set incomplete; reading on
    // would only repeat the failure.
    for (; !myVarGatgerer.EOF_Variable() && !m_facilityFailures.contains(f);
         myVarGatgerer.MoveNext_Variable())
        ExpandVaridToRecord(f, myVarGatgerer.Current_Variable(), *cnn);
    try {
        cnn->Close();
    } catch (const std::exception&) {
    }
}

void CommonTypeVar::NoteFacilityFailure(const QString& f, const QString& cause) {
    if (!m_facilityFailures.contains(f))
        m_facilityFailures.insert(f, cause);
}

QString CommonTypeVar::FacilityFailure(const QString& facilID) const {
    return m_facilityFailures.value(facilID.toUpper());
}

std::unique_ptr<ado::Connection> CommonTypeVar::OpenOxilConnection(const QString& database,
                                                                   QString* cause) const {
    ConnectionManager cm;
    if (!InitConnectionManager(cm)) {
        if (gMsgBoxHandler)
            gMsgBoxHandler->QelMsgBox(Variant(QStringLiteral("Unable to init Vesk Oxil Connection Manager")),
                                      kExclamation);
        if (cause)
            *cause = QStringLiteral("the connection manager could not be initialised");
        return nullptr;
    }
    auto cnn = std::make_unique<ado::Connection>();
    try {
        if (database == kRoot)
            cm.ConfigCnn4QELROOT(*cnn);
        else
            cm.ConfigCnn4FACILITY(*cnn, database);
        cnn->Open();
    } catch (const std::exception& e) {
        if (cause)
            *cause = QelError::oneLine(e);
        return nullptr;
    }
    return cnn;
}

bool CommonTypeVar::LoadSymbolTable(ado::Connection& root) {
    QList<std::pair<Variant, Variant>> rows;
    ado::Recordset rs;
    rs.Open(QStringLiteral("select * from Symbols"), &root, ado::adOpenStatic, ado::adLockReadOnly);
    while (!rs.EOF_()) {
        rows.append({rs.value(QStringLiteral("Symbol")), rs.value(QStringLiteral("AllowNumeric"))});
        rs.MoveNext();
    }
    rs.Close();
    return LoadSymbolRows(rows);
}

bool CommonTypeVar::LoadSymbolRows(const QList<std::pair<Variant, Variant>>& rows) {
    m_symbolTexts.fill(QString());
    m_symbolAllowNumeric.fill(0);
    int slot = 1;
    for (const auto& [symbol, allowNumeric] : rows) {
        if (symbol.isNull())
            continue;
        if (slot > MaxSymbols) {
            CommonGlobals::WriteToActivityLog(
                QStringLiteral("Unable to load the variable definitions: table Symbols holds more than %1 "
                               "qualifier symbols.")
                    .arg(MaxSymbols),
                0);
            return false;
        }
        m_symbolAllowNumeric.at(static_cast<std::size_t>(slot)) =
            allowNumeric.isNull() ? 0 : allowNumeric.toInt16();
        m_symbolTexts.at(static_cast<std::size_t>(slot)) = symbol.text().trimmed();
        ++slot;
    }
    SymbolCount = static_cast<qint16>(slot);
    return true;
}

void CommonTypeVar::ExpandVaridToRecord(const QString& facilID, qint32 varid, ado::Connection& cnn) {
    const QString key = definitionKey(facilID, varid);
    if (m_definitions.Exists(key))
        return;
    try {
        ado::Recordset rs;
        rs.Open(kVarQuery, &cnn, {Variant(varid)}, ado::adOpenStatic, ado::adLockReadOnly);
        if (rs.EOF_()) {
            // Deleted since the variables were gathered: it has nothing to import into.
            rs.Close();
            return;
        }
        auto rec = std::make_shared<CommonTypeVarRec>();
        FillRecord(
            *rec, facilID, varid, [&rs](const QString& name) { return rs.value(name); },
            [&](CommonTypeVarRec& r) { ReadSymbolRules(r, varid, cnn); });
        rs.Close();
        m_definitions.Add(key, Variant(std::static_pointer_cast<VariantObject>(rec)));
        m_scanValid = false;
    } catch (const std::exception& e) {
        const auto* q = dynamic_cast<const QelError*>(&e);
        CommonGlobals::WriteToActivityLog(
            QStringLiteral("Error in Sub ExpandVaridToRecord(VarId = %1): Error %2  %3")
                .arg(varid)
                .arg(q ? q->number() : 0)
                .arg(q ? q->description() : QString::fromLocal8Bit(e.what())),
            0);
        // A missing right, a lost connection or a definition the load refuses: leaving the
        // variable out would drop its values in silence, so the facility is not imported.
        NoteFacilityFailure(facilID.toUpper(),
                            QStringLiteral("the definition of variable %1 could not be read: %2")
                                .arg(varid)
                                .arg(QelError::oneLine(e)));
    }
}

void CommonTypeVar::FillRecord(CommonTypeVarRec& rec, const QString& facilID, qint32 varid,
                               const std::function<Variant(const QString&)>& column,
                               const std::function<void(CommonTypeVarRec&)>& readRules) {
    rec.setVarType(column(QStringLiteral("vartype")).toString());
    rec.setId(varid);
    const Variant approval = column(QStringLiteral("SOURCE_CNN_APPROVAL"));
    rec.setDataApproval(approval.isNull() ? 0 : approval.toInt32());
    rec.setDecPlaces(column(QStringLiteral("decplaces")));
    rec.setDesc(column(QStringLiteral("description")));
    rec.setFacilID(facilID);
    rec.setName(column(QStringLiteral("name")));
    rec.setNumber(column(QStringLiteral("varnum")).toInt32());
    rec.setUnits(column(QStringLiteral("units")));
    rec.setLimsLocation(column(QStringLiteral("lims_loc")));
    rec.setLimsTest(column(QStringLiteral("lims_test")));
    rec.setLimsUD1(column(QStringLiteral("lims_ud1")));
    rec.setLimsUD2(column(QStringLiteral("lims_ud2")));
    rec.setLimsUD3(column(QStringLiteral("lims_ud3")));

    const Variant allowSymbol = column(QStringLiteral("allowsymbol"));
    rec.setAllowSymbol(allowSymbol.isNumeric() && allowSymbol.toDouble() == -1.0);
    if (rec.gAllowSymbol() && readRules)
        readRules(rec);

    bool limitToList = false;
    if (VarTypeFunctions::IsVarTypeTextParameter(rec.gVarType())) {
        const Variant limit = column(QStringLiteral("limit_to_list"));
        limitToList = limit.isNumeric() && limit.toDouble() != 0.0;
    }
    rec.setLimitToLIST(limitToList);
    if (limitToList)
        rec.LoadTextListHash(column(QStringLiteral("list")).text());
}

void CommonTypeVar::ReadSymbolRules(CommonTypeVarRec& rec, qint32 varid, ado::Connection& cnn) const {
    // A vardesc without rule columns keeps the rules read so far; the variable is still loaded.
    // Any other failure (a missing right, a lost connection) would convert its values without
    // their rules, so it fails the definition.
    try {
        ado::Recordset rs;
        rs.Open(kRuleQuery, &cnn, {Variant(varid)}, ado::adOpenStatic, ado::adLockReadOnly);
        if (!rs.EOF_()) {
            QList<Variant> rules;
            QList<Variant> factors;
            for (int k = 1; k <= RuleColumns; ++k) {
                rules.append(rs.value(QStringLiteral("symbolrule%1").arg(k)));
                factors.append(rs.value(QStringLiteral("symbolfactor%1").arg(k)));
            }
            ApplySymbolRules(rec, rules, factors);
        }
        rs.Close();
    } catch (const QelError& e) {
        if (!IsMissingColumnState(e.sqlState()))
            throw;
    }
}

bool CommonTypeVar::IsMissingColumnState(const QString& sqlState) {
    // 42703: an undefined column (PostgreSQL); 42S22: a column not found (ODBC).
    return sqlState == QLatin1String("42703") || sqlState == QLatin1String("42S22");
}

void CommonTypeVar::ApplySymbolRules(CommonTypeVarRec& rec, const QList<Variant>& rules,
                                     const QList<Variant>& factors) const {
    // Only the first ten symbol slots have rule columns.
    for (int k = 1; k <= RuleColumns && k <= rules.size() && k <= factors.size(); ++k) {
        const Variant& r = rules.at(k - 1);
        const Variant& f = factors.at(k - 1);
        const qint16 rule = r.isNumeric() ? r.toInt16() : qint16(1);
        const double factor = f.isNumeric() ? f.toDouble() : 0.0;
        const auto slot = static_cast<std::size_t>(k);
        if (!m_symbolTexts.at(slot).isEmpty())
            rec.AddSymbol(m_symbolTexts.at(slot), m_symbolAllowNumeric.at(slot) == 1, rule, factor);
    }
}

void CommonTypeVar::AddVarRecord(const std::shared_ptr<CommonTypeVarRec>& rec) {
    m_definitions.Add(definitionKey(rec->gFacilID(), rec->gID()),
                      Variant(std::static_pointer_cast<VariantObject>(rec)));
    m_scanValid = false;
}

// ---------------------------------------------------------------------------------------------
// Lookups

std::shared_ptr<CommonTypeVarRec> CommonTypeVar::GetVarRecord(const QString& facilID, qint32 varid) const {
    const Variant v = m_definitions.item(definitionKey(facilID, varid));
    if (!v.isObject())
        return nullptr;
    return v.as<CommonTypeVarRec>();
}

void CommonTypeVar::AppendMatch(QString& list, const QString& facilID, const QString& varid) {
    if (!list.isEmpty())
        list += QLatin1Char('\t');
    list += facilID + QLatin1Char('~') + varid;
}

bool CommonTypeVar::IsInArray(const QStringList& array, const QString& value) {
    return array.contains(value);
}

QString CommonTypeVar::findMatches(const QString& facilID, const QString& aLIMS_Loc,
                                   const Predicate& more) const {
    QString list;
    if (m_definitions.count() == 0)
        return list;
    const QString location = fold(aLIMS_Loc);
    for (const ScanEntry& entry : scanList()) {
        if (entry.facility != facilID)
            continue;
        const CommonTypeVarRec* rec = entry.rec.get();
        if (!rec || fold(rec->gLimsLocation()) != location)
            continue;
        if (!more || more(*rec))
            AppendMatch(list, entry.facility, entry.varid);
    }
    return list;
}

const std::vector<CommonTypeVar::ScanEntry>& CommonTypeVar::scanList() const {
    if (m_scanValid)
        return m_scan;
    m_scan.clear();
    if (m_definitions.count() > 0) {
        for (const QString& key : m_definitions.Keys())
            m_scan.push_back({key.section(QLatin1Char('~'), 0, 0), key.section(QLatin1Char('~'), 1, 1),
                              m_definitions.item(key).as<CommonTypeVarRec>()});
    }
    m_scanValid = true;
    return m_scan;
}

QString CommonTypeVar::GetVarFromLoc(const QString& facilID, const QString& aLIMS_Loc) const {
    return findMatches(facilID, aLIMS_Loc, nullptr);
}

QString CommonTypeVar::GetVarFromLocTest(const QString& facilID, const QString& aLIMS_Loc,
                                         const QString& aLIMS_Test) const {
    return findMatches(facilID, aLIMS_Loc,
                       [&](const CommonTypeVarRec& r) { return fold(r.gLimsTest()) == fold(aLIMS_Test); });
}

QString CommonTypeVar::GetVarFromLocTestL(const QString& facilID, const QString& aLIMS_Loc,
                                          const QString& aLIMS_TestL, const QString& aSeparator) const {
    return findMatches(facilID, aLIMS_Loc, [&](const CommonTypeVarRec& r) {
        return IsInArray(fold(r.gLimsTest()).split(aSeparator), fold(aLIMS_TestL)) && r.gLimsUd1().isEmpty();
    });
}

QString CommonTypeVar::GetVarFromLocTestUd1(const QString& facilID, const QString& aLIMS_Loc,
                                            const QString& aLIMS_Test, const QString& aLIMS_Ud1) const {
    return findMatches(facilID, aLIMS_Loc, [&](const CommonTypeVarRec& r) {
        return fold(r.gLimsTest()) == fold(aLIMS_Test) && fold(r.gLimsUd1()) == fold(aLIMS_Ud1);
    });
}

QString CommonTypeVar::GetVarFromLocTestUd2(const QString& facilID, const QString& aLIMS_Loc,
                                            const QString& aLIMS_Test, const QString& aLIMS_Ud2) const {
    return findMatches(facilID, aLIMS_Loc, [&](const CommonTypeVarRec& r) {
        return fold(r.gLimsTest()) == fold(aLIMS_Test) && fold(r.gLimsUd2()) == fold(aLIMS_Ud2);
    });
}

QString CommonTypeVar::GetVarFromLocTestLud1(const QString& facilID, const QString& aLIMS_Loc,
                                             const QString& aLIMS_TestL, const QString& aLIMS_Ud1,
                                             const QString& aSeparator) const {
    return findMatches(facilID, aLIMS_Loc, [&](const CommonTypeVarRec& r) {
        return IsInArray(fold(r.gLimsTest()).split(aSeparator), fold(aLIMS_TestL)) &&
               (r.gLimsUd1().isEmpty() || fold(r.gLimsUd1()) == fold(aLIMS_Ud1));
    });
}

QString CommonTypeVar::GetVarFromLocTestUd1Ud2(const QString& facilID, const QString& aLIMS_Loc,
                                               const QString& aLIMS_Test, const QString& aLIMS_Ud1,
                                               const QString& aLIMS_Ud2) const {
    return findMatches(facilID, aLIMS_Loc, [&](const CommonTypeVarRec& r) {
        return fold(r.gLimsTest()) == fold(aLIMS_Test) && fold(r.gLimsUd1()) == fold(aLIMS_Ud1) &&
               fold(r.gLimsUd2()) == fold(aLIMS_Ud2);
    });
}

QString CommonTypeVar::GetVarFromLocTestUd1Ud2Ud3(const QString& facilID, const QString& aLIMS_Loc,
                                                  const QString& aLIMS_Test, const QString& aLIMS_Ud1,
                                                  const QString& aLIMS_Ud2, const QString& aLIMS_Ud3) const {
    return findMatches(facilID, aLIMS_Loc, [&](const CommonTypeVarRec& r) {
        return fold(r.gLimsTest()) == fold(aLIMS_Test) && fold(r.gLimsUd1()) == fold(aLIMS_Ud1) &&
               fold(r.gLimsUd2()) == fold(aLIMS_Ud2) && fold(r.gLimsUd3()) == fold(aLIMS_Ud3);
    });
}
