#pragma once

#include "core/CommonGlobals.h"

class QListWidget;

// The core's view of the main window's activity list. Selecting a line changes the list's
// current row, which the main window mirrors in its status bar.
class ActivityListAdapter : public IActivityList {
public:
    explicit ActivityListAdapter(QListWidget* list) : m_list(list) {}

    int count() const override;
    void clear() override;
    void addLine(const QString& line) override;
    void selectLast() override;

    // Appends a line to the installed activity list without selecting it (so the status bar keeps
    // its text) and without a log line; the list keeps the same size limits as the activity log.
    static void AddLineOnly(const QString& line);
    // Lays out and paints the installed list at once, for callers about to block the thread.
    static void PaintNow();

private:
    QListWidget* m_list;
};
