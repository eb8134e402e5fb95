#pragma once

#include <QList>
#include <QString>

// Every YES/NO switch the program takes from its settings is read here, by one rule, so that a
// switch typed another way never does something other than what the operator chose without a
// word. YES and NO are taken in any case and with spaces around them ("yes", " YES "); any other
// text ("Y", "TRUE", empty) cannot be read as either and is named at level 0 with the value used
// instead, once per value (again only when the value changes), as NumberSetting names numbers.
//
// The value used for such a text is the key's own, in the table of rules in SwitchSetting.cpp:
// the default, or the safe side where the default is not (a run that writes nothing, settings
// that stay protected). A new switch is one line in that table, and its readers call
// SwitchSetting::Read(key).
class SwitchSetting {
public:
    struct Rule {
        QString key;
        // What a text that is neither YES nor NO comes to.
        bool unclear;
    };
    // What a text comes to under a key's rule: the value used, and whether the text said it.
    struct Checked {
        bool value = false;
        bool usable = true;
    };

    // The value of key in the process's settings; names an unusable text (see above).
    static bool Read(const QString& key);
    // Reads every switch, so that each unusable text is named although the switch is read only
    // later, or not at all in this run (the calculation request of a test run).
    static void ReadAll();
    // The check alone, without a line: for the dialogs and for callers that hold the text.
    static Checked Check(const QString& key, const QString& text);
    // The rule of key, or nullptr when the key has none.
    static const Rule* RuleOf(const QString& key);
    static const QList<Rule>& Rules();
    // "YES" or "NO".
    static QString Text(bool value);
};
