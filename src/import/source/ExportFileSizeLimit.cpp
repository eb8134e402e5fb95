/*
 * Converts the megabyte setting into a byte limit for export files, and words why a file over that
 * limit is set aside.
 */
#include "import/source/ExportFileSizeLimit.h"

#include "core/NumberSetting.h"
#include "import/source/CustomConfiguration.h"

namespace {
constexpr qint64 BytesPerMegabyte = 1024 * 1024;
}

qint64 ExportFileSizeLimit::Bytes() {
    // Multiplied in 64 bits, so 1024 megabytes gives 1,073,741,824 bytes.
    return qint64(NumberSetting::Read(CustomConfiguration::KeyMaxFileMegabytes)) * BytesPerMegabyte;
}

QString ExportFileSizeLimit::Cause(qint64 size, qint64 limit) {
    return QStringLiteral("it is %1 bytes, more than the limit of %2 bytes (%3 = %4 MB) for an export file")
        .arg(size)
        .arg(limit)
        .arg(CustomConfiguration::KeyMaxFileMegabytes)
        .arg(limit / BytesPerMegabyte);
}
