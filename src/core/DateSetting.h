#pragma once

#include "core/OleDate.h"

#include <QString>

// A date the program takes from its settings ("MM-dd-yyyy HH:mm:ss", or any text the settings
// have always taken as a date). A text that is no date is named at level 0 with the date used
// instead, as NumberSetting names numbers, so that a date typed wrong never ends a run unnamed.
class DateSetting {
public:
    // The date in key, or fallback (named) when the text is no date.
    static OleDate Read(const QString& key, const OleDate& fallback);
    // The check alone: false when text is no date.
    static bool Check(const QString& text, OleDate& date);
};
