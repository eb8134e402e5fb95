#pragma once

#include <QString>

// The helper's exchange files have fixed names in its folder, so every process of the program
// folder (the service, a main window, a second service) must convert through them one at a time:
// an exclusive lock (flock) on a lock file beside the helper, held from writing the input to
// removing the output. The lock belongs to the open file, so it ends with the process however
// that ends; the lock file itself stays.
class HelperExchangeLock {
public:
    // The lock file "K52907_Helper.lock" in the helper's folder.
    explicit HelperExchangeLock(const QString& helperFolder);
    ~HelperExchangeLock();
    HelperExchangeLock(const HelperExchangeLock&) = delete;
    HelperExchangeLock& operator=(const HelperExchangeLock&) = delete;

    // Tries for the lock until it is had or waitMilliseconds have passed, processing pending
    // events between tries so that the program stays responsive; true when it is held. On false,
    // failure() says why.
    bool acquire(qint64 waitMilliseconds);
    bool held() const { return m_fd >= 0 && m_held; }
    const QString& path() const { return m_path; }
    const QString& failure() const { return m_failure; }

    // How long a conversion waits for another one: K52907_HELPER_LOCK_SECONDS (a whole number of
    // seconds, 0 or more), else 300 seconds.
    static qint64 WaitMilliseconds();

private:
    bool open();
    // Keeps the open lock file only when it is the program's own; otherwise closes it.
    bool ownLockFile();
    // Says on standard error, once per process, that the lock file is refused and why.
    void tellOnce(const QString& why) const;
    void release();

    QString m_path;
    QString m_failure;
    int m_fd = -1;
    bool m_held = false;
};
