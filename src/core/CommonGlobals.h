#pragma once

#include <QString>

// The activity list of the main window, as the core sees it.
class IActivityList {
public:
    virtual ~IActivityList() = default;
    virtual int count() const = 0;
    virtual void clear() = 0;
    virtual void addLine(const QString& line) = 0;
    // Selects (and so scrolls to) the last line.
    virtual void selectLast() = 0;
};

// Asks the user for the configuration password before a protected save; the user interface
// installs it. Answers false when the user cancelled or the password was wrong.
class IConfigPasswordPrompt {
public:
    virtual ~IConfigPasswordPrompt() = default;
    virtual bool confirmSave() = 0;
};

namespace CommonGlobals {
// User-visible progress: the activity list (interactive mode) and always the log file.
void WriteToActivityLog(const QString& line, qint16 level = 0);
// The same for a routine line written once per value; its file write may wait a moment.
void WriteToActivityLogSoon(const QString& line, qint16 level = 0);
// Adds a line to the activity list only (no log line).
void WriteToActivityListOnly(const QString& line);
void setActivityList(IActivityList* list);
IActivityList* activityList();
void setConfigPasswordPrompt(IConfigPasswordPrompt* prompt);
// The user interface's save of the configuration.
bool SaveConfiguration();
} // namespace CommonGlobals
