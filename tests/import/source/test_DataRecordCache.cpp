#include "SourceFixture.h"

using namespace sourcetest;

namespace {

class DataRecordCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetCaches();
        for (int i = 0; i < 3; ++i)
            CustomConfiguration::AppendDataPoint(i % 2 ? "ODD" : "EVEN", OleDate(45000.0 + i), i + 0.5);
    }
    void TearDown() override { resetCaches(); }
    std::shared_ptr<CommonTypeLimsMatchRec> scratch;
};

} // namespace

// A walk reuses the record it built only once nobody holds it: a record a caller keeps stays as
// it was handed out.
TEST_F(DataRecordCacheTest, HeldRecordsOfAWalkKeepTheirValues) {
    const auto first = gDataRecords.view(0, scratch);
    const auto second = gDataRecords.view(1, scratch);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->LimsLocation, QStringLiteral("EVEN"));
    EXPECT_DOUBLE_EQ(first->LimsResult.toDouble(), 0.5);
    EXPECT_EQ(second->LimsLocation, QStringLiteral("ODD"));
    EXPECT_EQ(second->LimsCollectedDate, OleDate(45001.0));
    EXPECT_EQ(second->LimsTest, QStringLiteral("NULL"));
}

TEST_F(DataRecordCacheTest, ARecordLetGoIsReusedWithNothingLeftFromItsUser) {
    const CommonTypeLimsMatchRec* built = nullptr;
    {
        const auto rec = gDataRecords.view(0, scratch);
        built = rec.get();
        rec->LimsUnits = Variant(QStringLiteral("degC"));
    }
    const auto next = gDataRecords.view(2, scratch);
    EXPECT_EQ(next.get(), built);
    EXPECT_TRUE(next->LimsUnits.isEmpty());
    EXPECT_DOUBLE_EQ(next->LimsResult.toDouble(), 2.5);
}

// A record taken by index is the cached one: a change to it is what later walks see, and the
// files the records came from are set on it too.
TEST_F(DataRecordCacheTest, RecordTakenByIndexKeepsItsChanges) {
    gDataRecords[1]->LimsResult = Variant(QStringLiteral("<10"));
    gDataRecords.setSourceFile(0, 3, 7);
    const auto walked = gDataRecords.view(1, scratch);
    EXPECT_EQ(walked->LimsResult.toString(), QStringLiteral("<10"));
    EXPECT_EQ(walked->SourceFile, 7);
    EXPECT_EQ(gDataRecords.sourceFile(0), 7);
    EXPECT_EQ(gDataRecords.view(0, scratch)->SourceFile, 7);
}
