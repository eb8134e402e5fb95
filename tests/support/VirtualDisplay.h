#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

// A virtual display (Xvfb) with the built program's window on it, driven with xdotool as a user
// would: for end-to-end tests of what the real window does. Everything it starts ends with it.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when Xvfb and xdotool are at hand, else what is missing.
    static QString MissingTools();
    // Starts Xvfb on a display it picks itself; answers an error text, empty on success.
    QString start();
    // Starts the program of the app folder in interactive mode on the display.
    bool startProgram(const QString& appFolder);
    // Runs xdotool on the display; answers its output.
    QString xdotool(const QStringList& args) const;
    // The first visible window whose title matches the pattern, waiting up to seconds for it;
    // empty when none appeared.
    QString findWindow(const QString& title, int seconds = 60) const;
    // Gives the window the keyboard, then sends the keys.
    void keys(const QString& window, const QStringList& keys) const;
    // A left click at x, y of the window.
    void click(const QString& window, int x, int y) const;
    // Asks until the answer is yes, for up to seconds.
    static bool pollFor(const std::function<bool()>& ready, int seconds = 60);

private:
    QProcess m_xvfb;
    QProcess m_program;
    QString m_display;
};
