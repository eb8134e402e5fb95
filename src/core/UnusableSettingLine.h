#pragma once

#include <QString>

// The one level-0 line that names a setting the program cannot use as written and what it uses
// instead. A value is named once, and again only when it (or what is used for it) changes, so a
// file left wrong does not fill the log at every run. The checked readers of numbers, dates and
// switches all name their values through it.
class UnusableSettingLine {
public:
    // "The setting <key> is '<text>', which cannot be used: <why>; <used> is used instead."
    static QString Text(const QString& key, const QString& text, const QString& why, const QString& used);
    // Writes the line unless the same text with the same replacement was the last one named.
    static void Report(const QString& key, const QString& text, const QString& why, const QString& used);
    // The key's value can be used as written: a later unusable one is named anew.
    static void Usable(const QString& key);
    // Forgets which values were named (each test starts like a new process).
    static void ForgetReported();
};
