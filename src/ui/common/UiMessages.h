#pragma once

#include <QString>
#include <QtGlobal>

// Message boxes of the windows, through the process-wide message-box handler.
namespace UiMessages {
inline constexpr qint32 Warning = 48;
inline constexpr qint32 Information = 64;
inline constexpr qint32 OkCancelQuestion = 1 + 32;
inline constexpr int AnswerOk = 1;

// The answer code of the box; 0 when no handler is installed.
int box(const QString& prompt, qint32 buttons = 0, const QString& title = QString());
int warning(const QString& prompt, const QString& title = QString());
// A box that only tells (OK alone) and never holds an import or source read: while one runs, its
// events are processed between records and a box that waited there would stop it, so the box is
// shown without waiting; otherwise it is box().
void tell(const QString& prompt, qint32 icon = 0, const QString& title = QString());
// Opens a help topic; when it cannot be displayed, the warning "Unable to display help" says so
// (told, never waited for).
void showHelp(const QString& topic);
} // namespace UiMessages
