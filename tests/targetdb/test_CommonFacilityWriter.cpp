#include "targetdb/CommonFacilityWriter.h"

#include "core/HashTable.h"
#include "targetdb/VarTypeFunctions.h"

#include <gtest/gtest.h>

namespace {
// A lock date as the facility database hands it over: an exact date and time.
OleDate moment(const QDate& day, int secondOfDay) {
    return OleDate::fromDateTime(QDateTime(day, QTime(0, 0).addSecs(secondOfDay)));
}
} // namespace

TEST(CommonFacilityWriter, comments_are_cut_to_2000_characters) {
    EXPECT_EQ(CommonFacilityWriter::CutComment(QString(2001, 'x')).size(), 2000);
    EXPECT_EQ(CommonFacilityWriter::CutComment(QString(2000, 'x')).size(), 2000);
    EXPECT_EQ(CommonFacilityWriter::CutComment(QStringLiteral("short")), QStringLiteral("short"));
}

TEST(CommonFacilityWriter, a_comment_is_never_cut_between_the_halves_of_a_character) {
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 halves
    ASSERT_EQ(pair.size(), 2);
    // The pair would straddle the cut: it goes whole, the comment ends one place earlier.
    EXPECT_EQ(CommonFacilityWriter::CutComment(QString(1999, 'a') + pair + "z"), QString(1999, 'a'));
    // A pair that ends at the cut is kept.
    const QString endsAtCut = QString(1998, 'a') + pair + "zz";
    EXPECT_EQ(CommonFacilityWriter::CutComment(endsAtCut), QString(1998, 'a') + pair);
}

TEST(CommonFacilityWriter, a_value_at_the_lock_date_is_written_for_every_slot_length) {
    // Slot starts are sums of day fractions that may land a hair below the exact instant; with
    // the lock date on any slot start of a day, the value of that slot is still written and
    // the slot before it refused.
    struct Slot {
        const char* code;
        int seconds;
    } lengths[] = {{"4", 14400}, {"H", 3600}, {"3", 1800}, {"F", 900}, {"5", 300}, {"1", 60}, {"9", 1}};
    const QDate day(2015, 11, 6);
    for (const Slot& s : lengths) {
        int refusedAtLock = 0;
        int admittedBefore = 0;
        for (int start = s.seconds; start < 86400; start += s.seconds) {
            const OleDate lock = moment(day, start);
            const QString code = QString::fromLatin1(s.code);
            if (CommonFacilityWriter::BeforeLockDate(GetFrequencySlotStart(lock, code), lock))
                ++refusedAtLock;
            if (!CommonFacilityWriter::BeforeLockDate(GetFrequencySlotStart(moment(day, start - 1), code),
                                                      lock))
                ++admittedBefore;
        }
        EXPECT_EQ(refusedAtLock, 0) << "code " << s.code;
        EXPECT_EQ(admittedBefore, 0) << "code " << s.code;
    }
}

TEST(CommonFacilityWriter, lock_date_refuses_only_what_is_earlier) {
    const OleDate lock = OleDate::dateSerial(2014, 2, 3);
    EXPECT_FALSE(CommonFacilityWriter::BeforeLockDate(lock, lock));
    EXPECT_TRUE(CommonFacilityWriter::BeforeLockDate(lock.addSeconds(-1), lock));
    EXPECT_FALSE(CommonFacilityWriter::BeforeLockDate(lock.addSeconds(1), lock));
}

TEST(CommonFacilityWriter, stored_status_precedence) {
    struct Case {
        bool found;
        qint32 approval;
        qint32 stored;
        bool kept;
    } cases[] = {
        {true, 1, 1, false}, // equal status overwrites
        {true, 0, 2, true},  // higher stored status is kept
        {true, 3, 2, false}, // lower stored status is replaced
        {false, 0, 9, false} // no stored row always writes
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommonFacilityWriter::StoredStatusWins(c.found, c.approval, c.stored), c.kept)
            << c.found << " " << c.approval << " " << c.stored;
}

TEST(CommonFacilityWriter, without_facility_or_lock_date_every_write_fails_untouched) {
    HashTable ainfo;
    ainfo.Add(QStringLiteral("remark"), QStringLiteral("x"));
    CommonFacilityWriter fresh; // lock date never set
    EXPECT_FALSE(fresh.WriteToVeskOxil("F", 1, OleDate::now(), 1.0, "1", 0, &ainfo));
    EXPECT_FALSE(fresh.WriteCOMtoVeskOxil("P", 1, OleDate::now(), "c"));
    EXPECT_FALSE(fresh.ConnectionAlive());

    CommonFacilityWriter noFacility;
    noFacility.setFacilID(QString());
    noFacility.setLockDate(OleDate::dateSerial(2000, 1, 1));
    EXPECT_FALSE(noFacility.WriteToVeskOxil("P", 1, OleDate::now(), 1.0, "1", 0, nullptr));
    EXPECT_FALSE(noFacility.ApprovalLevelDisabledWrite);
    EXPECT_EQ(noFacility.PerfromedWriteDateStamp.serial(), 0.0);
    EXPECT_FALSE(noFacility.ConnectionAlive());
}
