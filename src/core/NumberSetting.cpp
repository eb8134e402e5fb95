#include "core/NumberSetting.h"

#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "core/QelError.h"
#include "core/UnusableSettingLine.h"
#include "core/VbConvert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One line per key: key, lowest, highest, default (and Beyond::Default where a number outside
// the range takes the default rather than the nearest end). The default is the one the key is declared
// with (a test holds the two together).
const QList<NumberSetting::Rule>& rules() {
    static const QList<NumberSetting::Rule> table = {
        {QStringLiteral("OPTIONS\\LOG_VERBOSITY"), 0, 9, 0},
        {QStringLiteral("OPTIONS\\KEEP_LOGS_FOR"), 7, 1000, 30},
        {QStringLiteral("OPTIONS\\REFRESH_STATUS_SECONDS"), 1, 99, 1},
        {QStringLiteral("OPTIONS\\REFRESH_LOG_SECONDS"), 0, 86400, 2},
        {QStringLiteral("OPTIONS\\REFRESH_LOGSIZE"), 0, 1 << 30, 4096},
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_HOUR"), 0, 23, 0},
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY_MINUTE"), 0, 59, 1},
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY_MINUTE"), 0, 59, 1},
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY_MINUTE"), 1, 1440, 10},
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\STARTDATE_SHIFT_MINUTE"), -14400, 14400, 0},
        {QStringLiteral("SOURCE\\RECOVERY\\ATTEMPTS"), 0, 1000, 6},
        {QStringLiteral("SOURCE\\RECOVERY\\SECONDS"), 0, 3600, 10},
        {QStringLiteral("TARGET\\RECOVERY\\ATTEMPTS"), 0, 1000, 6},
        {QStringLiteral("TARGET\\RECOVERY\\SECONDS"), 0, 3600, 10},
        {QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_TIMEOUT"), 0, 3600, 15},
        {QStringLiteral("VESKOXIL\\VESKOXIL_CONNECTION_COMMAND_TIMEOUT"), 0, 86400, 30},
        {QStringLiteral("VESKOXIL\\N4_SERVER_INTERFACE_ID"), 0, 2147483647, 0},
        {QStringLiteral("K52907\\MAXFILES"), 1, 1000000, 1000},
        {QStringLiteral("K52907\\MAXKEPTRUNS"), 1, 1000000, 5, NumberSetting::Beyond::Default},
        // A limit of 1 MB for a value far too large would set aside every real export file.
        {QStringLiteral("K52907\\MAX_FILE_MEGABYTES"), 1, 1048576, 1024, NumberSetting::Beyond::Default},
        {QStringLiteral("K52907\\HELPER_TIMEOUT_SECONDS"), 1, 86400, 600, NumberSetting::Beyond::Default},
    };
    return table;
}

// The number a text holds, when it holds one (in any form the settings have always taken).
bool numberOf(const QString& text, double& value) {
    if (!VbConvert::isNumericText(text))
        return false;
    try {
        value = VbConvert::parseDouble(text);
        return std::isfinite(value);
    } catch (const QelError&) {
        return false;
    }
}

} // namespace

const QList<NumberSetting::Rule>& NumberSetting::Rules() {
    return rules();
}

const NumberSetting::Rule* NumberSetting::RuleOf(const QString& key) {
    for (const Rule& rule : rules())
        if (rule.key.compare(key, Qt::CaseInsensitive) == 0)
            return &rule;
    return nullptr;
}

QString NumberSetting::RangeText(const Rule& rule) {
    return QStringLiteral("a whole number from %1 to %2").arg(rule.low).arg(rule.high);
}

NumberSetting::Checked NumberSetting::Check(const QString& key, const QString& text) {
    const Rule* rule = RuleOf(key);
    if (rule == nullptr)
        throw QelError(QelErrors::InvalidProcedureCall,
                       QStringLiteral("No rule for the number setting ") + key);
    Checked checked;
    double number = 0;
    if (!numberOf(text, number)) {
        checked.value = rule->fallback;
        checked.why =
            QStringLiteral("it is no whole number (") + RangeText(*rule) + QStringLiteral(" is needed)");
        return checked;
    }
    // A fraction is rounded, a half to the even neighbour, as every whole-number conversion of
    // the program does; one step beyond either end is far enough to tell it lies outside.
    const qint64 whole =
        VbConvert::roundHalfEven(std::clamp(number, double(rule->low) - 1.0, double(rule->high) + 1.0));
    checked.value = static_cast<qint32>(std::clamp<qint64>(whole, rule->low, rule->high));
    if (whole != checked.value) {
        checked.why = RangeText(*rule) + QStringLiteral(" is needed");
        if (rule->beyond == Beyond::Default)
            checked.value = rule->fallback;
    } else if (number != std::trunc(number)) {
        checked.rounded = true;
        checked.why = QStringLiteral("it is no whole number (") + RangeText(*rule) +
                      QStringLiteral(" is needed), so it is rounded");
    }
    return checked;
}

qint32 NumberSetting::Read(const QString& key) {
    const QString text = gConfig ? gConfig->item(key) : QString();
    const Checked checked = Check(key, text);
    if (checked.usable())
        UnusableSettingLine::Usable(key);
    else
        UnusableSettingLine::Report(key, text, checked.why, QString::number(checked.value));
    return checked.value;
}

void NumberSetting::ForgetReported() {
    UnusableSettingLine::ForgetReported();
}
