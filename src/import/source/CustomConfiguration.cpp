#include "import/source/CustomConfiguration.h"

#include "core/NumberSetting.h"
#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"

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
    // No limit at all would let one hanging conversion hold the service for good; a day is the
    // most it may hold it (the rule in NumberSetting).
    const NumberSetting::Checked checked =
        NumberSetting::Check(KeyHelperTimeout, gConfig->item(KeyHelperTimeout));
    if (valid)
        *valid = checked.usable();
    return checked.value;
}

void GetCustomAInfoSourceFields(QString& fields) {
    fields.clear();
}

void CustomConfigureCollector() {}

} // namespace CustomConfiguration
