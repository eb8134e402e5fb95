#pragma once

#include <QString>
#include <QtGlobal>

// The message boxes the configuration dialogs share, shown through the process-wide message-box
// handler (nothing is shown when there is none).
namespace ConfigBoxes {
inline constexpr qint32 Plain = 0;
inline constexpr qint32 Critical = 16;
inline constexpr qint32 Question = 32;
inline constexpr qint32 Exclamation = 48;
inline constexpr qint32 Information = 64;

inline const QString RefreshFailed = QStringLiteral("Failed to refresh UI from CONFIG");
inline const QString ApplyFailed = QStringLiteral("Unable to apply settings");
inline const QString SaveFailed = QStringLiteral("Unable to save configuration");
inline const QString Saved = QStringLiteral("Saved successfully");
inline const QString HelpFailed = QStringLiteral("Unable to display help");
inline const QString ValidationTitle = QStringLiteral("Validation failed");
inline const QString InitManagerFailed = QStringLiteral("Unable to init Vesk Oxil Connection Manager");
inline const QString ConnectFailedTitle = QStringLiteral("Failed to connect to Vesk Oxil");

int show(const QString& prompt, qint32 buttons = Plain, const QString& title = QString());
// "Invalid value provided for '<key>': <range> is needed. Will use previous value.", titled
// "Validation failed".
void outOfRange(const QString& key, const QString& range);
// "Error :", a line break and the error text, titled "Failed to connect to Vesk Oxil".
void connectFailed(const QString& errorText);
} // namespace ConfigBoxes
