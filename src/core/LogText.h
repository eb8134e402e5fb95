#pragma once

#include <QString>

// Texts as they reach the log and the activity list. Ids, names, comments, paths and database
// messages come from outside; a line break in one of them would let it write a line of its own
// into the log (a forged time stamp and "Import was successful.", say). So every line break and
// other control character is shown escaped, and one log line is always one line.
class LogText {
public:
    // The text on one line: "\n" and "\r" for line feed and carriage return, "\xHH" for the other
    // control characters and "\uHHHH" for the Unicode line and paragraph separators. Tabs stay:
    // the program's own lines use them as column separators, and they end no line. Backslashes
    // stay as they are (setting keys and connection texts hold them).
    static QString oneLine(const QString& text);
};
