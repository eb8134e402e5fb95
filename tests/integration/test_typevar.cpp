/*
 * Integration tests of loading variable definitions: a CommonVarGatherer lists facility and
 * variable-id pairs, and CommonTypeVar::ReadVeskOxil reads their vardesc rows and symbol rules
 * from each facility's database. A facility that cannot be read is kept as that facility's
 * failure, and the rest of the load goes on. The suite setup adds one facility, makes sure two
 * symbols exist in the root symbols table, notes the order the symbols come back in, and fills
 * vardesc with four rows. Each test's SetUp then gathers ids from that facility and from one that
 * has no database. Tests that cut rights or rename columns undo the change right after the read,
 * before any assertion.
 */
#include "core/CommonGlobals.h"
#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "import/CommonTypeVar.h"
#include "import/CommonVarGatherer.h"
#include "support/ActivityCapture.h"
#include "support/GlobalConfigScope.h"
#include "support/PlantDb.h"

#include <gtest/gtest.h>

namespace {

// Holds the four rows written in SetUpTestSuite; GetVarRecord and FacilityFailure below also find
// it when asked as "tvar_a".
const QString kFacility = QStringLiteral("TVAR_A");
// No addFacility call is made for it, so opening it fails and FacilityFailure reports that its
// database could not be opened.
const QString kGone = QStringLiteral("TVAR_GONE"); // gathered, but no database

// Every test's gathering visits the facilities with the same login and reads these columns: they
// stay readable, so a fault made here reaches only the definitions read here, not the services
// of tests running beside it.
const QString kGatheredColumns = QStringLiteral("varid, n4_interface_id, n4_enabled");

// The rights that leave the login only `columns` of vardesc, and the rights that give it back.
struct ColumnRights {
    QString fault;
    QString undo;
};

// Revoking the table-wide SELECT and granting a column SELECT leaves QELDBA only the listed
// columns; the undo drops the column grant and restores the table grant. The list goes into the
// SQL as it stands, so it must be a valid column list such as kGatheredColumns.
ColumnRights onlyColumnsReadable(const QString& columns) {
    return {QString("REVOKE SELECT ON vardesc FROM \"QELDBA\"; GRANT SELECT (%1) ON vardesc TO \"QELDBA\"")
                .arg(columns),
            QString("REVOKE SELECT (%1) ON vardesc FROM \"QELDBA\"; GRANT SELECT ON vardesc TO \"QELDBA\"")
                .arg(columns)};
}

struct Rule {
    QString symbol;
    bool allowNumeric = false;
    qint16 rule = 0;
    double factor = 0;
};

// Reads the rules for indexes 0 to SymbolCount - 1 in order; a record whose SymbolCount is 0, such
// as Level, gives an empty list.
QList<Rule> rulesOf(const CommonTypeVarRec& rec) {
    QList<Rule> rules;
    for (qint16 i = 0; i < rec.SymbolCount; ++i) {
        Rule r;
        rec.GetSymbolByIndex(i, r.symbol, r.allowNumeric, r.rule, r.factor);
        rules.append(r);
    }
    return rules;
}

class TypeVarDb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PlantDb::instance().available())
            return;
        PlantDb& db = PlantDb::instance();
        db.addFacility(kFacility);
        // The symbols the engine tests rely on too; the table is shared, so only add what is missing.
        db.psql("QELROOT", "INSERT INTO symbols (symbol, allownumeric) SELECT '<', 1 WHERE NOT EXISTS "
                           "(SELECT 1 FROM symbols WHERE symbol = '<');"
                           "INSERT INTO symbols (symbol, allownumeric) SELECT 'ND', -1 WHERE NOT EXISTS "
                           "(SELECT 1 FROM symbols WHERE symbol = 'ND');");
        // The tests take this order as the slot order: the symbol at position i has its rule and
        // factor in symbolrule<i+1> and symbolfactor<i+1>, and rulesOf is expected to list the
        // symbols in this order.
        symbolSlots =
            db.psql("QELROOT", "select trim(symbol) from symbols where symbol is not null").split('\n');
        // Turns the zero-based position of '<' into its column number: if '<' comes back third, lt
        // is 3, and Flow's rule 2 and factor 0.5 go into symbolrule3 and symbolfactor3.
        const int lt = static_cast<int>(symbolSlots.indexOf("<")) + 1;

        // Dropping NOT NULL on vartype lets the Broken row carry a null type code; the DELETE
        // clears rows left by earlier runs.
        db.psql(kFacility, "ALTER TABLE vardesc ALTER COLUMN vartype DROP NOT NULL; DELETE FROM vardesc;");
        // Each row covers its own cases: Flow (1) has null decimal places, approval 2 and
        // allowsymbol -1 with one rule. State (2) is a text list with a repeat of Open in another
        // case and a blank. Level (3) has allowsymbol 1, and Broken (4) has a null vartype. Ids 1,
        // 2 and 4 share location AB-1.
        db.psql(
            kFacility,
            QStringLiteral(
                "INSERT INTO vardesc (varid, varnum, name, vartype, units, decplaces, description,"
                " source_cnn_approval, lims_loc, lims_test, lims_ud1, lims_ud2, lims_ud3, allowsymbol,"
                " limit_to_list, list, symbolrule%1, symbolfactor%1) VALUES"
                " (1, 101, 'Flow', 'P', 'm3', NULL, 'Inlet flow', 2, 'AB-1', 't', 'u1', 'RESULT2', 'NO', -1,"
                "  0, NULL, 2, 0.5),"
                " (2, 102, 'State', 'T', NULL, 9999, NULL, NULL, 'AB-1', NULL, NULL, NULL, NULL, 0, 1,"
                "  E'Open\\tClosed\\topen\\t \\tShut', NULL, NULL),"
                " (3, 103, 'Level', 'P', NULL, 2, NULL, 0, 'CD-2', NULL, NULL, NULL, NULL, 1, 0, NULL, 3, 1),"
                " (4, 104, 'Broken', NULL, NULL, 2, NULL, 0, 'AB-1', NULL, NULL, NULL, NULL, 0, 0, NULL,"
                "  NULL, NULL);")
                .arg(lt));
    }

    void SetUp() override {
        K52907_REQUIRE_PLANTDB();
        PlantDb::instance().configure(m_scope.config());
        m_scope.config().DefineTree("TARGET\\IGNORECASEDURINGMATCH\\ENABLED", "FALSE");
        // 99 has no vardesc row, so it stands for a gathered variable that no longer exists.
        for (qint32 id : {1, 2, 3, 4, 99})
            m_gatherer.ADHOCAddVariable(kFacility, id);
        m_gatherer.ADHOCAddVariable(kGone, 1);
    }

    static inline QStringList symbolSlots;
    GlobalConfigScope m_scope;
    CommonVarGatherer m_gatherer;
};

} // namespace

TEST_F(TypeVarDb, LoadsDefinitionsWithRulesAndTextLists) {
    ActivityCapture activity;
    CommonTypeVar defs(false);
    ASSERT_TRUE(defs.ReadVeskOxil(m_gatherer));
    EXPECT_EQ(defs.SymbolCount, symbolSlots.size() + 1);

    auto flow = defs.GetVarRecord("tvar_a", 1);
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->gFacilID(), kFacility);
    EXPECT_EQ(flow->gNumber(), 101);
    EXPECT_EQ(flow->gName(), "Flow");
    EXPECT_EQ(flow->gUnits(), "m3");
    EXPECT_EQ(flow->gVarType(), "P");
    EXPECT_EQ(flow->gDecPlaces(), 5) << "Null decimal places";
    EXPECT_EQ(flow->gDesc(), "Inlet flow");
    EXPECT_EQ(flow->gDataApproval(), 2);
    EXPECT_EQ(flow->gLimsLocation(), "AB-1");
    EXPECT_EQ(flow->gLimsTest(), "t");
    EXPECT_EQ(flow->gLimsUd1(), "u1");
    EXPECT_EQ(flow->gLimsUd2(), "RESULT2");
    EXPECT_EQ(flow->gLimsUd3(), "NO");
    EXPECT_TRUE(flow->gAllowSymbol());
    EXPECT_FALSE(flow->gLimitToLIST()) << "not a text parameter";

    // One rule per loaded symbol (within the ten rule columns), in slot order.
    const QList<Rule> rules = rulesOf(*flow);
    // Flow gets one rule per loaded symbol, capped at RuleColumns: symbols past that count get no
    // rule.
    ASSERT_EQ(rules.size(), std::min<qsizetype>(symbolSlots.size(), CommonTypeVar::RuleColumns));
    for (qsizetype i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].symbol, symbolSlots[i]);
        // Only the columns of '<' were given values; the others are null and read back as rule 1
        // and factor 0.
        if (rules[i].symbol == "<") {
            EXPECT_TRUE(rules[i].allowNumeric);
            EXPECT_EQ(rules[i].rule, 2);
            EXPECT_EQ(rules[i].factor, 0.5);
        } else {
            EXPECT_EQ(rules[i].rule, 1) << "Null rule column";
            EXPECT_EQ(rules[i].factor, 0) << "Null factor column";
        }
        // The symbols table marks numbers as allowed with 1, while vardesc's allowsymbol counts -1
        // as true, as Level's 1 shows below.
        if (rules[i].symbol == "ND") {
            EXPECT_FALSE(rules[i].allowNumeric) << "AllowNumeric -1 does not allow numbers";
        }
    }

    auto state = defs.GetVarRecord(kFacility, 2);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->gDecPlaces(), 9999);
    EXPECT_EQ(state->gDataApproval(), 0) << "Null approval";
    EXPECT_TRUE(state->gLimitToLIST());
    // The list 'Open\tClosed\topen\t \tShut' gives the positions Open 1, Closed 2 and Shut 3. The
    // repeat 'open' and the blank are skipped, lookups ignore case even with the case switch off,
    // and an unknown text gives 0.
    EXPECT_EQ(state->GetTextListHashIndex("open"), 1);
    EXPECT_EQ(state->GetTextListHashIndex("CLOSED"), 2);
    EXPECT_EQ(state->GetTextListHashIndex("Shut"), 3) << "duplicates and blanks take no position";
    EXPECT_EQ(state->GetTextListHashIndex("ajar"), 0);

    auto level = defs.GetVarRecord(kFacility, 3);
    ASSERT_TRUE(level);
    EXPECT_FALSE(level->gAllowSymbol()) << "allowsymbol 1 is not -1";
    EXPECT_EQ(level->SymbolCount, 0);

    EXPECT_FALSE(defs.GetVarRecord(kFacility, 4)) << "Null type code";
    EXPECT_FALSE(defs.GetVarRecord(kFacility, 99)) << "no row";
    EXPECT_FALSE(defs.GetVarRecord(kGone, 1)) << "facility database missing";
    EXPECT_EQ(defs.count(), 3);
    // Only variable 4 is logged; the missing row 99 and the database that cannot be opened write
    // no activity line.
    ASSERT_EQ(activity.lines.size(), 1);
    EXPECT_TRUE(activity.lines.first().startsWith("Error in Sub ExpandVaridToRecord(VarId = 4): Error 94  "))
        << activity.lines.first().toStdString();
    // A definition that cannot be read, or a database that cannot be opened, leaves the
    // facility's set incomplete: it must not be imported.
    EXPECT_TRUE(
        defs.FacilityFailure("tvar_a").startsWith("the definition of variable 4 could not be read: 94 - "))
        << defs.FacilityFailure(kFacility).toStdString();
    EXPECT_TRUE(defs.FacilityFailure(kGone).startsWith("its database could not be opened: "))
        << defs.FacilityFailure(kGone).toStdString();
}

TEST_F(TypeVarDb, OnlyAVariableThatNoLongerExistsIsLeftOutQuietly) {
    ActivityCapture activity;
    CommonVarGatherer g;
    for (qint32 id : {1, 99, 3})
        g.ADHOCAddVariable(kFacility, id);
    CommonTypeVar defs(false);
    ASSERT_TRUE(defs.ReadVeskOxil(g));
    // Id 99 leaves no failure and no log line, unlike the null type code of variable 4, which
    // fails the facility.
    EXPECT_EQ(defs.count(), 2);
    EXPECT_EQ(defs.FacilityFailure(kFacility), "");
    EXPECT_TRUE(activity.lines.isEmpty()) << activity.lines.join('\n').toStdString();
}

TEST_F(TypeVarDb, DefinitionsThatCannotBeReadFailTheFacilityButMissingRuleColumnsDoNot) {
    const QString definitionColumns =
        "varid, varnum, name, vartype, units, decplaces, description, "
        "source_cnn_approval, lims_loc, lims_test, lims_ud1, lims_ud2, lims_ud3, "
        "allowsymbol, limit_to_list, list, n4_interface_id, n4_enabled";
    const ColumnRights noDefinitions = onlyColumnsReadable(kGatheredColumns);
    // The definition columns stay readable but no symbolrule or symbolfactor column does: variable
    // 1 allows symbols, so reading its rules is refused.
    const ColumnRights noRules = onlyColumnsReadable(definitionColumns);
    const struct {
        const char* what;
        QString fault;
        QString undo;
        const char* failure; // part of the facility's failure, or empty when it loads
    } cases[] = {
        {"no right on the definition columns", noDefinitions.fault, noDefinitions.undo, "permission denied"},
        {"no right on the rule columns", noRules.fault, noRules.undo, "permission denied"},
        {"a vardesc without rule columns", "ALTER TABLE vardesc RENAME COLUMN symbolrule10 TO e2e_rule10",
         "ALTER TABLE vardesc RENAME COLUMN e2e_rule10 TO symbolrule10", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommonVarGatherer g;
        g.ADHOCAddVariable(kFacility, 1); // allows symbols: its rules are read too
        // The fault is applied just before the read and undone right after it, before any ASSERT
        // can end the test and leave the fault in place.
        PlantDb::instance().psql(kFacility, c.fault);
        CommonTypeVar defs(false);
        const bool read = defs.ReadVeskOxil(g);
        PlantDb::instance().psql(kFacility, c.undo);
        ASSERT_TRUE(read) << "the other facilities are still loaded";
        if (*c.failure) {
            EXPECT_FALSE(defs.GetVarRecord(kFacility, 1));
            EXPECT_TRUE(defs.FacilityFailure(kFacility).contains(c.failure))
                << defs.FacilityFailure(kFacility).toStdString();
        } else {
            ASSERT_TRUE(defs.GetVarRecord(kFacility, 1));
            EXPECT_EQ(defs.GetVarRecord(kFacility, 1)->SymbolCount, 0) << "loaded without rules";
            EXPECT_EQ(defs.FacilityFailure(kFacility), "");
        }
    }
}

TEST_F(TypeVarDb, FindsVariablesByLocationWithTheCaseSwitch) {
    for (const char* setting : {"FALSE", "true", "TRUE"}) {
        m_scope.config().setItem("TARGET\\IGNORECASEDURINGMATCH\\ENABLED", setting);
        CommonTypeVar defs;
        ASSERT_TRUE(defs.ReadVeskOxil(m_gatherer));
        // Only the exact text TRUE switches case-insensitive matching on; "true" leaves it off.
        const bool ignoreCase = QString(setting) == "TRUE";
        EXPECT_EQ(defs.MatchIgnoresCase(), ignoreCase) << setting;
        // GetVarFromLoc returns tab-separated "facility~varid" entries, compared as a set because
        // their order is not checked. Broken (4) shares AB-1 but has no record, so it is not
        // listed.
        const QStringList exact = defs.GetVarFromLoc(kFacility, "AB-1").split('\t');
        EXPECT_EQ(QSet<QString>(exact.begin(), exact.end()), (QSet<QString>{"TVAR_A~1", "TVAR_A~2"}));
        EXPECT_EQ(defs.GetVarFromLoc(kFacility, "ab-1").isEmpty(), !ignoreCase) << setting;
        EXPECT_EQ(defs.GetVarFromLoc(kFacility, "CD-2"), "TVAR_A~3");
        EXPECT_EQ(defs.GetVarFromLoc(kGone, "AB-1"), "");
    }
}

TEST_F(TypeVarDb, UnreachableRootFailsTheLoad) {
    m_scope.config().setItem("VESKOXIL\\VESKOXIL_CONNECTION_PASSWORD", "wrong");
    CommonTypeVar defs(false);
    // A root database that cannot be reached fails the whole load, unlike a single facility that
    // cannot be read.
    EXPECT_FALSE(defs.ReadVeskOxil(m_gatherer));
}

TEST_F(TypeVarDb, SeveralFacilitiesAreDefinedAndReportedInTheGatheringsOrder) {
    // Six facilities; the second and the fourth cannot be read.
    const QStringList facilities = {"TVAR_R1", "TVAR_R2", "TVAR_R3", "TVAR_R4", "TVAR_R5", "TVAR_R6"};
    const ColumnRights rights = onlyColumnsReadable(kGatheredColumns);
    CommonVarGatherer g;
    for (qsizetype k = 1; k <= facilities.size(); ++k) {
        const QString f = PlantDb::instance().addFacility(facilities[k - 1]);
        // Facility k gets variables k*10+1 and k*10+2 at locations L<id>: for k = 3, ids 31 and 32
        // sit at L31 and L32.
        PlantDb::instance().psql(
            f, QString("DELETE FROM vardesc; INSERT INTO vardesc (varid, varnum, vartype, "
                       "lims_loc, allowsymbol, limit_to_list) VALUES (%1, %1, 'P', 'L%1', 0, 0), "
                       "(%2, %2, 'P', 'L%2', 0, 0);")
                   .arg(k * 10 + 1)
                   .arg(k * 10 + 2));
        g.ADHOCAddVariable(f, static_cast<qint32>(k * 10 + 1));
        g.ADHOCAddVariable(f, static_cast<qint32>(k * 10 + 2));
    }
    ActivityCapture activity;
    PlantDb::instance().psql("TVAR_R2", rights.fault);
    PlantDb::instance().psql("TVAR_R4", rights.fault);
    CommonTypeVar defs(false);
    const bool read = defs.ReadVeskOxil(g);
    PlantDb::instance().psql("TVAR_R2", rights.undo);
    PlantDb::instance().psql("TVAR_R4", rights.undo);
    ASSERT_TRUE(read);

    EXPECT_EQ(defs.count(), 8) << "two variables of each readable facility";
    for (int k : {1, 3, 5, 6}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(defs.FacilityFailure(facilities[k - 1]), "");
        ASSERT_TRUE(defs.GetVarRecord(facilities[k - 1], k * 10 + 2));
        EXPECT_EQ(defs.GetVarFromLoc(facilities[k - 1], QString("L%1").arg(k * 10 + 2)),
                  QString("%1~%2").arg(facilities[k - 1]).arg(k * 10 + 2));
    }
    for (int k : {2, 4}) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(defs.GetVarRecord(facilities[k - 1], k * 10 + 1));
        EXPECT_TRUE(defs.FacilityFailure(facilities[k - 1]).contains("permission denied"));
    }
    // There is one line per failed facility, naming its first variable, in the gathering's order:
    // 21 of TVAR_R2, then 41 of TVAR_R4.
    ASSERT_EQ(activity.lines.size(), 2) << activity.lines.join('\n').toStdString();
    EXPECT_TRUE(activity.lines[0].contains("VarId = 21")) << activity.lines[0].toStdString();
    EXPECT_TRUE(activity.lines[1].contains("VarId = 41")) << activity.lines[1].toStdString();
}
