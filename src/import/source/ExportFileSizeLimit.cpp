#include "import/source/ExportFileSizeLimit.h"

#include "core/ProgramGlobals.h"
#include "core/ProgramLog.h"
#include "core/QELConfiguration.h"
#include "core/QelError.h"
#include "core/VbConvert.h"
#include "import/source/CustomConfiguration.h"

namespace {
constexpr qint64 BytesPerMegabyte = 1024 * 1024;
}

qint64 ExportFileSizeLimit::Bytes() {
    bool valid = true;
    const qint64 megabytes = Megabytes(&valid);
    if (!valid)
        ProgramLog::Activity(
            QStringLiteral("Invalid setting %1 = '%2'; export files of up to %3 MB are read.")
                .arg(CustomConfiguration::KeyMaxFileMegabytes,
                     gConfig->item(CustomConfiguration::KeyMaxFileMegabytes))
                .arg(megabytes),
            0);
    return megabytes * BytesPerMegabyte;
}

qint64 ExportFileSizeLimit::Megabytes(bool* valid) {
    const QString text = gConfig->item(CustomConfiguration::KeyMaxFileMegabytes);
    qint64 megabytes = 0;
    try {
        const double d = VbConvert::isNumericText(text) ? VbConvert::parseDouble(text) : 0;
        if (d >= 1 && d <= MaxMegabytes)
            megabytes = VbConvert::roundHalfEven(d);
    } catch (const QelError&) {
        megabytes = 0;
    }
    const bool ok = megabytes >= 1;
    if (valid)
        *valid = ok;
    return ok ? megabytes : DefaultMegabytes;
}

QString ExportFileSizeLimit::Cause(qint64 size, qint64 limit) {
    return QStringLiteral("it is %1 bytes, more than the limit of %2 bytes (%3 = %4 MB) for an export file")
        .arg(size)
        .arg(limit)
        .arg(CustomConfiguration::KeyMaxFileMegabytes)
        .arg(limit / BytesPerMegabyte);
}
