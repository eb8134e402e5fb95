// The size limit of an export file: a whole number of megabytes from 1 to 1,048,576, else the
// default, and the cause that names the file's size and the limit.
#include "core/QELConfiguration.h"
#include "import/source/CustomConfiguration.h"
#include "import/source/ExportFileSizeLimit.h"
#include "support/GlobalConfigScope.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs a setting text with the megabytes it must give; the loop shifts the megabytes
// left by 20 to compare them in bytes.
struct SizeSetting {
    const char* text;
    qint64 megabytes;
};

TEST(ExportFileSizeLimitSetting, AWholeNumberOfMegabytesElseTheDefault) {
    GlobalConfigScope config;
    config.config().DefineTree(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI"),
                               QStringLiteral("FALSE"));
    CustomConfiguration::DefineCustomTree();
    EXPECT_EQ(config.config().item(CustomConfiguration::KeyMaxFileMegabytes), "1024")
        << "declared with its default";
    // The default of 1024 MB is 1024 << 20 = 2^30 bytes, which is what qint64(1) << 30 spells.
    EXPECT_EQ(ExportFileSizeLimit::Bytes(), qint64(1) << 30);
    // Values from 1 to 1,048,576 are taken as they are. "1048577", "0", "-5", "" and "huge" fall
    // back to 1024. "2.5" gives 2, so a fractional text is cut to its whole part.
    for (const SizeSetting& c :
         {SizeSetting{"1024", 1024}, SizeSetting{"1", 1}, SizeSetting{"4096", 4096},
          SizeSetting{"1048576", 1048576}, SizeSetting{"1048577", 1024}, SizeSetting{"0", 1024},
          SizeSetting{"-5", 1024}, SizeSetting{"", 1024}, SizeSetting{"huge", 1024}, SizeSetting{"2.5", 2}}) {
        config.config().setItem(CustomConfiguration::KeyMaxFileMegabytes, QString::fromLatin1(c.text));
        EXPECT_EQ(ExportFileSizeLimit::Bytes(), c.megabytes << 20) << c.text;
    }
}

TEST(ExportFileSizeLimitSetting, TheCauseNamesTheSizeAndTheLimit) {
    // 3221225472 is 3 << 30 and 1073741824 is 1 << 30. The cause gives both in bytes, and the
    // limit also in MB as the setting holds it.
    EXPECT_EQ(ExportFileSizeLimit::Cause(3221225472, 1073741824),
              "it is 3221225472 bytes, more than the limit of 1073741824 bytes (K52907\\MAX_FILE_MEGABYTES = "
              "1024 MB) for an export file");
}

} // namespace
