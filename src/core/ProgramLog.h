#pragma once

#include <QString>
#include <QStringList>

// The one way code writes a line of its own. Before the logger exists (start-up, most unit tests)
// a line has nowhere to go and is dropped rather than crashing its caller. Outside text is passed
// as it is: the logger makes every line one line.
namespace ProgramLog {
// A line in the log file only, written when the verbosity reaches level.
void Line(const QString& text, qint16 level = 0);
// Whether a line of the level would be written: lines made by the million (one per record) are
// skipped unbuilt when nobody reads them.
bool Enabled(qint16 level);
// A line the user follows: the activity list (interactive mode) and the log file.
void Activity(const QString& text, qint16 level = 0);
// Activity lines that belong together (a listing of thousands), each as Activity writes it, the
// file receiving them in one write instead of one write a line.
void Activities(const QStringList& lines, qint16 level = 0);
} // namespace ProgramLog
