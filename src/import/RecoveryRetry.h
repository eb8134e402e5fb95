#pragma once

#include <QString>
#include <functional>

// A source read and a target write retry in the same way when their connection fails: as many
// tries as "<section>\RECOVERY\ATTEMPTS" allows, the connection dropped after each failed try so
// the next opens a fresh one, and before each further try two lines (the count of tries still to
// come) and a wait of "<section>\RECOVERY\SECONDS"; one line when the tries are spent. One loop
// keeps the two in step; operators' tools match its lines, so their texts stay as they always were.
class RecoveryRetry {
public:
    // What one try came to. Refused ends the loop at once: the other end refused the data itself,
    // and sending it again cannot help.
    enum class Try { Succeeded, Failed, Refused };
    enum class Result { Succeeded, Refused, GaveUp };

    // section: "SOURCE" or "TARGET"; peer: how the lines name the other end. The settings are
    // read here through NumberSetting: a value that cannot be used is named and replaced.
    RecoveryRetry(const QString& section, const QString& peer);

    // Tries until a try succeeds or is refused, or the tries are spent; after each failed try,
    // dropConnection, then, when a try is left, the retry lines and the wait.
    Result Run(const std::function<Try()>& attempt, const std::function<void()>& dropConnection);

    qint32 Attempts() const { return m_attempts; }
    // The tries the last Run made.
    qint32 Tried() const { return m_tried; }

    // The wait a seconds text comes to under the seconds setting's rule (NumberSetting).
    static qint64 WaitMilliseconds(const QString& secondsText);

private:
    void LogRetry(qint32 triesLeft) const;

    QString m_peer;
    qint32 m_attempts = 0;
    QString m_secondsText;
    qint64 m_waitMs = 0;
    qint32 m_tried = 0;
};
