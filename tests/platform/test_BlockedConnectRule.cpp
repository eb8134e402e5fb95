// When a connect is tried while connects given up earlier still block in the driver: again once
// the cause may be gone, and never past the bound of blocked connects.
#include "platform/ado/AbandonedConnects.h"
#include "platform/ado/BlockedConnectRule.h"

#include <gtest/gtest.h>

namespace {

using ado::odbc::AbandonedConnects;
using ado::odbc::BlockedConnectRule;
using Verdict = BlockedConnectRule::Verdict;

struct RuleCase {
    const char* name;
    // How long ago each blocked connect with the same settings was given up.
    QList<qint64> sameSettings;
    qsizetype blocked;
    qsizetype trying;
    Verdict verdict;
};

class BlockedConnectRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(BlockedConnectRules, Judge) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(BlockedConnectRule::Judge(c.sameSettings, c.blocked, c.trying), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, BlockedConnectRules,
    ::testing::Values(RuleCase{"noneBlocks", {}, 0, 0, Verdict::Try},
                      RuleCase{"otherSettingsBlock", {}, 2, 0, Verdict::Try},
                      RuleCase{"givenUpJustNow", {0}, 1, 0, Verdict::GiveUpAtOnce},
                      RuleCase{"firstWaitNotOver", {19}, 1, 0, Verdict::GiveUpAtOnce},
                      RuleCase{"firstWaitOver", {20}, 1, 0, Verdict::Try},
                      // The wait runs from the youngest; it doubles with each one that blocks.
                      RuleCase{"secondWaitNotOver", {90, 39}, 2, 0, Verdict::GiveUpAtOnce},
                      RuleCase{"secondWaitOver", {90, 40}, 2, 0, Verdict::Try},
                      RuleCase{"boundReachedWaitNotOver", {200, 120, 79}, 3, 0, Verdict::GiveUpAtOnce},
                      RuleCase{"boundReachedWaitOver", {200, 120, 80}, 3, 0, Verdict::Stuck},
                      RuleCase{"boundReachedByOtherSettings", {}, 3, 0, Verdict::Stuck},
                      RuleCase{"boundReachedWithTheseAmongThem", {25}, 3, 0, Verdict::Stuck},
                      // Connects being tried may all block: they hold places until they end.
                      RuleCase{"triesFillTheBound", {}, 0, 3, Verdict::Wait},
                      RuleCase{"triesAndBlockedFillTheBound", {30}, 1, 2, Verdict::Wait},
                      RuleCase{"aPlaceLeft", {}, 1, 1, Verdict::Try}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(BlockedConnectRule, TheWaitDoublesUpToTheBound) {
    EXPECT_EQ(BlockedConnectRule::WaitSeconds(0), 0);
    EXPECT_EQ(BlockedConnectRule::WaitSeconds(1), 20);
    EXPECT_EQ(BlockedConnectRule::WaitSeconds(2), 40);
    EXPECT_EQ(BlockedConnectRule::WaitSeconds(3), 80);
    EXPECT_EQ(BlockedConnectRule::WaitSeconds(7), 80);
}

// Admit counts the connects it lets through until they end, so that connects tried at once on
// several threads cannot pass the bound; Stuck names what still blocks once a connect was due past
// the bound, and nothing as soon as one of them ends, since a new connect can then be tried.
TEST(AbandonedConnects, AdmitsNoMoreThanTheBoundAndNamesTheStuckConnects) {
    const QByteArray a = AbandonedConnects::KeyOf({'a', 0});
    const QByteArray b = AbandonedConnects::KeyOf({'b', 0});
    QList<qint64> ages;
    for (int i = 0; i < BlockedConnectRule::MostBlocked; ++i)
        ASSERT_EQ(AbandonedConnects::Admit(b, &ages), Verdict::Try);
    EXPECT_EQ(AbandonedConnects::Admit(b, &ages), Verdict::Wait);
    AbandonedConnects::EndTry();
    EXPECT_EQ(AbandonedConnects::Admit(b, &ages), Verdict::Try);
    for (int i = 0; i < BlockedConnectRule::MostBlocked; ++i)
        AbandonedConnects::EndTry();

    const quint64 first = AbandonedConnects::Add(a, QStringLiteral("server 'x', database 'A'"));
    const quint64 second = AbandonedConnects::Add(a, QStringLiteral("server 'x', database 'A'"));
    const quint64 third = AbandonedConnects::Add(b, QStringLiteral("server 'x', database 'B'"));
    EXPECT_EQ(AbandonedConnects::Admit(a, &ages), Verdict::GiveUpAtOnce);
    EXPECT_EQ(ages.size(), 2);
    EXPECT_EQ(AbandonedConnects::Count(), 3);
    EXPECT_TRUE(AbandonedConnects::Stuck().isEmpty()) << "no connect was due past the bound";

    AbandonedConnects::MarkStuck();
    const QList<AbandonedConnects::Held> held = AbandonedConnects::Stuck();
    ASSERT_EQ(held.size(), 3);
    EXPECT_EQ(held.first().label, QStringLiteral("server 'x', database 'A'"));
    EXPECT_EQ(held.last().label, QStringLiteral("server 'x', database 'B'"));

    AbandonedConnects::Remove(second);
    EXPECT_TRUE(AbandonedConnects::Stuck().isEmpty());
    EXPECT_EQ(AbandonedConnects::Admit(a, &ages), Verdict::GiveUpAtOnce);
    EXPECT_EQ(ages.size(), 1);
    AbandonedConnects::Remove(first);
    AbandonedConnects::Remove(third);
    EXPECT_EQ(AbandonedConnects::Count(), 0);
}

} // namespace
