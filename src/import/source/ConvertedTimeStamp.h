#pragma once

#include "core/OleDate.h"

#include <QString>

// The time stamps of the helper's data points. The helper writes them in one fixed layout, and a
// stamp outside it is refused rather than guessed at: a wrong guess would file the value under
// another hour.
namespace ConvertedTimeStamp {
// Strict "yyyy-MM-ddTHH:mm:ss" (blanks around it allowed); out-of-range parts carry over. A year
// of four digits is taken as written; a date before the year 100 or after 9999 is refused.
OleDate Parse(const QString& text, bool& ok);
} // namespace ConvertedTimeStamp
