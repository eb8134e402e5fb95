#include "core/SwitchSetting.h"

#include "core/ProgramGlobals.h"
#include "core/QELConfiguration.h"
#include "core/QelError.h"
#include "core/UnusableSettingLine.h"

namespace {

const QString Yes = QStringLiteral("YES");
const QString No = QStringLiteral("NO");

// One line per key: key, and what a text that is neither YES nor NO comes to.
const QList<SwitchSetting::Rule>& rules() {
    static const QList<SwitchSetting::Rule> table = {
        // Settings that were asked to be protected stay protected.
        {QStringLiteral("OPTIONS\\ENCRYPT_PROTECT_CONFIG"), true},
        {QStringLiteral("OPTIONS\\PASSWORD_PROTECT_CONFIG"), false},
        // An unclear switch asks for the login rather than let anyone import.
        {QStringLiteral("OPTIONS\\PASSWORD_PROTECT_INTERACTIVE_IMPORT"), true},
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\DAILY"), true},
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\HOURLY"), false},
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SCHEDULE\\MINUTELY"), false},
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\SUBMIT_CALC_REQUEST"), true},
        // A run that may be a trial writes nothing: the operator can see what it would have done.
        {QStringLiteral("OPTIONS\\AUTOMATED_IMPORT\\REAL_OPERATION_MODE"), false},
    };
    return table;
}

} // namespace

const QList<SwitchSetting::Rule>& SwitchSetting::Rules() {
    return rules();
}

const SwitchSetting::Rule* SwitchSetting::RuleOf(const QString& key) {
    for (const Rule& rule : rules())
        if (rule.key.compare(key, Qt::CaseInsensitive) == 0)
            return &rule;
    return nullptr;
}

QString SwitchSetting::Text(bool value) {
    return value ? Yes : No;
}

SwitchSetting::Checked SwitchSetting::Check(const QString& key, const QString& text) {
    const Rule* rule = RuleOf(key);
    if (rule == nullptr)
        throw QelError(QelErrors::InvalidProcedureCall,
                       QStringLiteral("No rule for the switch setting ") + key);
    const QString word = text.trimmed();
    if (word.compare(Yes, Qt::CaseInsensitive) == 0)
        return {true, true};
    if (word.compare(No, Qt::CaseInsensitive) == 0)
        return {false, true};
    return {rule->unclear, false};
}

bool SwitchSetting::Read(const QString& key) {
    const QString text = gConfig ? gConfig->item(key) : QString();
    const Checked checked = Check(key, text);
    if (checked.usable)
        UnusableSettingLine::Usable(key);
    else
        UnusableSettingLine::Report(key, text, QStringLiteral("YES or NO is needed"), Text(checked.value));
    return checked.value;
}

void SwitchSetting::ReadAll() {
    for (const Rule& rule : rules())
        (void)Read(rule.key);
}
