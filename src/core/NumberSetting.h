#pragma once

#include <QList>
#include <QString>

// Every whole number the program takes from its settings is read here, so that a value typed
// wrong can never turn into a run that reads nothing, a storm of imports or a number nobody
// chose. Each key has one rule (range and default) in NumberSetting.cpp; a value that cannot be
// used as written is replaced by the default (no number), the number rounded (a fraction, a half
// to the even neighbour) or the nearest end of the range (a number outside it, unless the rule
// says the default),
// and a level-0 line names the key, the value and what is used instead, once per value: again
// only when the value changes.
//
// A new key is one line in the table of rules in NumberSetting.cpp, and its readers call
// NumberSetting::Read(key).
class NumberSetting {
public:
    // What a number outside the range comes to: the nearest end, or the default where an end
    // would be harmful (a time limit of one second ends every conversion).
    enum class Beyond { NearestEnd, Default };
    struct Rule {
        QString key;
        qint32 low;
        qint32 high;
        qint32 fallback;
        Beyond beyond = Beyond::NearestEnd;
    };
    // What a text comes to under a key's rule: the value used, and why the text itself could
    // not be (empty when it could).
    struct Checked {
        qint32 value = 0;
        QString why;
        // A fraction rounded (a half to the even neighbour) to a value within the range: not
        // usable as written, but the value is what the text means.
        bool rounded = false;
        bool usable() const { return why.isEmpty(); }
    };

    // The value of key in the process's settings, checked; logs an unusable value (see above).
    static qint32 Read(const QString& key);
    // The check alone, without a line: for the dialogs and for callers that hold the text.
    static Checked Check(const QString& key, const QString& text);
    // The rule of key, or nullptr when the key has none.
    static const Rule* RuleOf(const QString& key);
    static const QList<Rule>& Rules();
    // "a whole number from <low> to <high>", as lines and boxes describe a rule.
    static QString RangeText(const Rule& rule);
    // Forgets which values were reported (each test starts like a new process).
    static void ForgetReported();
};
