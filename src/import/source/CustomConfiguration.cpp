#include "import/source/CustomConfiguration.h"

#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "core/QelError.h"
#include "core/VbConvert.h"

namespace CustomConfiguration {

void DefineCustomTree() {
    gConfig->DefineTree(KeyGroup, QString());
    gConfig->DefineTree(KeyImportPath, QString());
    gConfig->DefineTree(KeyMaxFiles, QStringLiteral("1000"));
    gConfig->DefineTree(KeyHelperTimeout, QString::number(DefaultHelperTimeoutSeconds));
    gConfig->DefineTree(KeyMaxKeptRuns, QStringLiteral("5"));
    gConfig->DefineTree(KeyMaxFileMegabytes, QStringLiteral("1024"));
    gConfig->setItem(QStringLiteral("OPTIONS\\NOIU\\ASKFORDATES\\HIDE_UI"), QStringLiteral("TRUE"));
}

qint32 HelperTimeoutSeconds(bool* valid) {
    const QString text = gConfig->item(KeyHelperTimeout);
    qint64 seconds = 0;
    try {
        // No limit at all would let one hanging conversion hold the service for good; a day is
        // the most it may hold it.
        const double d = VbConvert::isNumericText(text) ? VbConvert::parseDouble(text) : 0;
        if (d > 0 && d <= MaxHelperTimeoutSeconds)
            seconds = VbConvert::roundHalfEven(d);
    } catch (const QelError&) {
        seconds = 0;
    }
    const bool ok = seconds >= 1;
    if (valid)
        *valid = ok;
    return ok ? static_cast<qint32>(seconds) : DefaultHelperTimeoutSeconds;
}

void GetCustomAInfoSourceFields(QString& fields) {
    fields.clear();
}

void CustomConfigureCollector() {}

} // namespace CustomConfiguration
