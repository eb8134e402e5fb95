#pragma once

#include <QString>

// A service manager keeps what a service writes to its standard error (the journal) and shows
// nothing of the program's own log. So in service mode a start that fails and a due import that
// cannot run each say so there too, in one line, besides the log; Qt's own chatter (warnings of
// the offscreen platform nobody can act on) goes to the log instead, so that the journal holds
// only lines an operator must read.
class ServiceErrorLine {
public:
    // "K52907: <text>" on standard error in service mode (nothing otherwise); the text is made
    // one line as in the log.
    static void Write(const QString& text);
    // Sends Qt's debug, info and warning messages to the log (level 2) instead of standard
    // error; critical and fatal ones still reach standard error. For service mode, before the
    // application object exists.
    static void RouteQtMessagesToLog();
};
